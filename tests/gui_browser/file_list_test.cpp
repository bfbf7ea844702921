// The file browser's file list and project list on a mounted USB disk: the filter of LW 9364, the
// first file chosen and published in LW 9332 after every folder change, the projects of the
// package that LW 9332 names (only a bare name of the file list's folder), and LW 9365.
#include "tests/gui_browser/browser_env.h"
#include "tools/projectbuilder/package.h"

namespace browser_test {
namespace {

class FileList : public BrowserEnv {
 protected:
  // The browser open in /disk/usb1/<sub>.
  void openIn(const std::string& sub) {
    openBrowser();
    if (HasFatalFailure()) return;
    settle();
    folders()->dir->go(("/disk/usb1/" + sub).c_str());
    settle();
    ASSERT_TRUE(files()->dir->isEqualTo(files()->loaded));
  }
  static std::vector<uint8_t> package(const std::vector<std::string>& descriptions) {
    pb::Package pkg;
    for (const std::string& d : descriptions) {
      pb::PackageProject p;
      p.description = d;
      pkg.projects.push_back(p);
    }
    return pkg.build().value();
  }
};

TEST_F(FileList, ListsTheFilesOfItsFilter) {
  for (const char* n : {"a.pkg", "b.rcp", "a.pkg.bak", "A.PKG", "c.txt", "d.rcp.pkg"})
    file(std::string("f/") + n);
  folder("f/sub.pkg");
  struct Case {
    int filter;
    std::vector<std::string> want;
  };
  const std::vector<std::string> pkgs{"a.pkg", "a.pkg.bak", "d.rcp.pkg"};
  const std::vector<std::string> rcps{"b.rcp", "d.rcp.pkg"};
  const std::vector<std::string> both{"a.pkg", "a.pkg.bak", "b.rcp", "d.rcp.pkg"};
  const Case cases[] = {{1, pkgs}, {2, pkgs}, {3, rcps}, {4, rcps}, {5, both}, {0, both}, {-1, both}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.filter);
    setWord(sysreg::kLwBrowserFunction, k.filter);
    openIn("f/");
    if (HasFatalFailure()) return;
    VCmpFileList* l = files();
    EXPECT_EQ(sorted(rowsOf(l)), k.want);
    EXPECT_EQ(l->rowCount, static_cast<int>(k.want.size()));
    // Icons by the first ending of the filter that the name contains.
    for (int i = 0; i < l->rowCount; ++i) {
      const std::string n = rowsOf(l)[static_cast<size_t>(i)];
      const bool pkgFirst = k.filter != 3 && k.filter != 4 && n.find(".pkg") != std::string::npos;
      EXPECT_EQ(iconsOf(l, i), std::vector<uint8_t>{pkgFirst ? VStrList::kPkgFile : VStrList::kRcpFile}) << n;
    }
    EXPECT_EQ(l->selected, 0);
    EXPECT_EQ(usbFileWords(), rowsOf(l)[0]);
  }
}

TEST_F(FileList, ChoosesTheFirstFileOfEveryFolderAndATouchedOne) {
  file("f/one.pkg");
  file("f/two.rcp");
  folder("empty");
  const std::string name70 = std::string(66, 'n') + ".rcp";
  file("long/" + name70);
  openIn("f/");
  if (HasFatalFailure()) return;
  VCmpFileList* l = files();
  ASSERT_EQ(l->rowCount, 2);
  const std::vector<std::string> rows = rowsOf(l);
  EXPECT_EQ(usbFileWords(), rows[0]);
  // The chosen row again: nothing written.
  setUsbFileWords("other.pkg");
  EXPECT_EQ(tap(l, 0), 2);
  EXPECT_EQ(usbFileWords(), "other.pkg");
  EXPECT_EQ(tap(l, -1), 2);
  EXPECT_EQ(tap(l, 1), 1);
  EXPECT_EQ(l->selected, 1);
  EXPECT_EQ(usbFileWords(), rows[1]);
  EXPECT_EQ(l->dealDblClick(), 1);
  // Another folder: its first file, at once; an empty folder an empty name.
  folders()->dir->go("/disk/usb1/empty/");
  settle();
  EXPECT_EQ(l->rowCount, 0);
  EXPECT_EQ(usbFileWords(), "");
  folders()->dir->go("/disk/usb1/f/");
  settle();
  EXPECT_EQ(l->selected, 0);
  EXPECT_EQ(usbFileWords(), rows[0]);
  // A name longer than the words: published empty rather than cut.
  folders()->dir->go("/disk/usb1/long/");
  settle();
  ASSERT_EQ(rowsOf(l), std::vector<std::string>{name70});
  EXPECT_EQ(usbFileWords(), "");
}

TEST_F(FileList, WaitsForTheFolderPartsPreRead) {
  file("f/one.pkg");
  openIn("");
  if (HasFatalFailure()) return;
  VCmpFileList* l = files();
  VFolderShare::ChgDirOk = VFolderShare::kChgDirRunning;
  l->dir->go("/disk/usb1/f/");
  l->isRefreshCmp();
  EXPECT_EQ(l->rowCount, 0);
  EXPECT_STREQ(l->loaded, "/disk/usb1/");
  VFolderShare::ChgDirOk = VFolderShare::kChgDirIdle;
  l->isRefreshCmp();
  EXPECT_EQ(rowsOf(l), std::vector<std::string>{"one.pkg"});
  EXPECT_STREQ(l->loaded, "/disk/usb1/f/");
}

TEST_F(FileList, TheProjectListFollowsTheNameOfAPackageInTheFolder) {
  bytes("p/two.pkg", package({"first", "second"}));
  std::vector<uint8_t> bad = package({"first", "second"});
  bad[22] = 0xFF, bad[23] = 0xFF;  // the second description far behind the end
  bytes("p/bad.pkg", bad);
  std::vector<uint8_t> many = package({"first", "second"});
  many[0] = 0xE9, many[1] = 0x03;  // 1,001 projects
  bytes("p/many.pkg", many);
  bytes("p/long.pkg", package({std::string(300, 'd')}));
  file("p/notes.rcp");
  file("p/empty.pkg", "");
  bytes("other/x.pkg", package({"elsewhere"}));
  openIn("p/");
  if (HasFatalFailure()) return;
  VCmpPkgHmiList* l = projects();
  ASSERT_NE(l, nullptr);
  struct Case {
    std::string name;  // into LW 9332 (64 bytes at most)
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"two.pkg", {"HMI0:first", "HMI1:second"}},
      {"bad.pkg", {"HMI0:first", "Unvalid HMI"}},
      {"many.pkg", {}},
      {"long.pkg", {"HMI0:" + std::string(255, 'd')}},
      {"missing.pkg", {}},
      {"empty.pkg", {}},
      {"notes.rcp", {}},
      {"../other/x.pkg", {}},
      {"../../etc/x.pkg", {}},
      {"a/b.pkg", {}},
      {"..", {}},
      {std::string(60, 'z') + ".pkg", {}},  // 64 bytes, no terminator in the words
      {"two.pkg", {"HMI0:first", "HMI1:second"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name.substr(0, 20));
    setWord(sysreg::kLwPackageProject, 7);
    setUsbFileWords(k.name);
    tick();
    EXPECT_EQ(std::string(l->pkgName), k.name);
    EXPECT_EQ(rowsOf(l), k.want);
    EXPECT_EQ(l->rowCount, static_cast<int>(k.want.size()));
    EXPECT_EQ(l->selected, 0);
    EXPECT_EQ(word(sysreg::kLwPackageProject), 0);
    for (int i = 0; i < l->rowCount; ++i) EXPECT_EQ(iconsOf(l, i), std::vector<uint8_t>{VStrList::kProject});
  }
  // Touches: another project is chosen and published; the chosen one, or below the rows, nothing.
  EXPECT_EQ(tap(l, 1), 1);
  EXPECT_EQ(word(sysreg::kLwPackageProject), 1);
  setWord(sysreg::kLwPackageProject, 9);
  EXPECT_EQ(tap(l, 1), 2);
  EXPECT_EQ(tap(l, -1), 2);
  EXPECT_EQ(word(sysreg::kLwPackageProject), 9);
  // The same name again: the list stays as it is.
  tick();
  EXPECT_EQ(l->selected, 1);
}

}  // namespace
}  // namespace browser_test
