// The folder part of the file browser built by the real factory on a mounted USB disk: the flat
// list entered through the pre-read, published in LW 9300 and CurrentUsbDir, falling back to
// "/disk/"; the folder tree selected, unfolded and folded in place; and the factory's order.
#include <typeinfo>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VBrowseBar.h"
#include "tests/gui_browser/browser_env.h"

namespace browser_test {
namespace {

class FolderList : public BrowserEnv {
 protected:
  // The flat list's rows: "../" first, then the rest in any order.
  std::vector<std::string> flat() const {
    std::vector<std::string> r = rowsOf(folders());
    if (!r.empty()) std::sort(r.begin() + 1, r.end());
    return r;
  }
  std::vector<std::string> flatOf(const std::string& rel) const {
    std::vector<std::string> r = subFolders(rel);
    r.insert(r.begin(), "../");
    return r;
  }
  int rowOf(const std::string& name) const {
    const std::vector<std::string> r = rowsOf(folders());
    const auto it = std::find(r.begin(), r.end(), name);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
  }
  // Into the folder of that row, through the pre-read.
  void enter(const std::string& name) {
    const int row = rowOf(name);
    ASSERT_GE(row, 0) << name;
    ASSERT_EQ(tap(folders(), row), 1) << name;
    settle();
  }
};

TEST_F(FolderList, EntersFoldersOnlyOnceEachPreReadHasFinished) {
  folder("line1/recipes");
  folder("line2");
  openBrowser();
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(typeid(*f), typeid(VCmpFolderList));
  settle();
  // "/disk/": its sub-folders are the mounted disks.
  EXPECT_EQ(flat(), flatOf("disk"));
  EXPECT_EQ(rowOf("usb1/") > 0, true);
  EXPECT_EQ(usbDirWords(), "/disk/");
  EXPECT_EQ(iconsOf(f, 0), std::vector<uint8_t>{VStrList::kFolderUp});
  EXPECT_EQ(iconsOf(f, rowOf("usb1/")), std::vector<uint8_t>{VStrList::kFolder});
  // Row 0 at "/disk/" stays there.
  EXPECT_EQ(tap(f, 0), 2);
  EXPECT_TRUE(f->dir->isEqualTo("/disk/"));
  // A touch enters at once; the rows follow once the pre-read has finished. A touch meanwhile only
  // moves the selection.
  const int usb = rowOf("usb1/");
  const uint32_t started = slotStartNumber(kSlotPreReadUsb);
  EXPECT_EQ(tap(f, usb), 1);
  EXPECT_GT(slotStartNumber(kSlotPreReadUsb), started) << "read on the pre-read thread";
  EXPECT_TRUE(f->dir->isEqualTo("/disk/usb1/"));
  EXPECT_NE(VFolderShare::ChgDirOk.load(), VFolderShare::kChgDirIdle);
  EXPECT_EQ(f->selected, usb);
  // Running or finished, the pre-read's result is not taken before the next scan.
  EXPECT_EQ(tap(f, 0), 2);
  EXPECT_EQ(f->selected, 0);
  EXPECT_TRUE(f->dir->isEqualTo("/disk/usb1/"));
  EXPECT_EQ(flat(), flatOf("disk")) << "the rows wait for the pre-read";
  settle();
  EXPECT_EQ(flat(), flatOf("media/sda1"));
  EXPECT_EQ(f->selected, -1);
  EXPECT_EQ(f->rowCount, static_cast<int>(flatOf("media/sda1").size()));
  EXPECT_EQ(usbDirWords(), "/disk/usb1/");
  EXPECT_STREQ(VFolderShare::CurrentUsbDir, "/disk/usb1/");
  enter("line1/");
  EXPECT_EQ(flat(), flatOf("media/sda1/line1"));
  EXPECT_EQ(usbDirWords(), "/disk/usb1/line1/");
  // Row 0 one folder up, twice: back at "/disk/".
  ASSERT_EQ(tap(f, 0), 1);
  settle();
  EXPECT_EQ(usbDirWords(), "/disk/usb1/");
  ASSERT_EQ(tap(f, 0), 1);
  settle();
  EXPECT_EQ(usbDirWords(), "/disk/");
  EXPECT_EQ(flat(), flatOf("disk"));
}

TEST_F(FolderList, FallsBackToTheDisksWhenItsFolderGoes) {
  folder("line1");
  struct Case {
    const char* name;
    std::function<void(VCmpFolderList*)> lose;
  };
  const Case cases[] = {
      {"the disk removed while shown",
       [this](VCmpFolderList*) {
         partitions("");
         UsbDev.checkBlkStore();
       }},
      {"a folder that cannot be opened", [](VCmpFolderList* f) { f->dir->go("/disk/usb1/missing/"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    partitions(kUsb1);
    UsbDev.checkBlkStore();
    openBrowser();
    if (HasFatalFailure()) return;
    VCmpFolderList* f = folders();
    settle();
    enter("usb1/");
    enter("line1/");
    ASSERT_EQ(usbDirWords(), "/disk/usb1/line1/");
    const uint32_t mask = UsbDev.status.load();
    k.lose(f);
    settle();
    EXPECT_TRUE(f->dir->isEqualTo("/disk/"));
    EXPECT_EQ(usbDirWords(), "/disk/");
    EXPECT_EQ(flat(), flatOf("disk"));
    EXPECT_EQ(f->diskMask, UsbDev.status.load());
    if (std::string(k.name).find("removed") != std::string::npos) {
      EXPECT_NE(UsbDev.status.load(), mask);
      EXPECT_EQ(rowOf("usb1/"), -1);
    }
  }
}

TEST_F(FolderList, APreReadThatCannotStartItsThreadRunsAtOnce) {
  folder("line1");
  openBrowser();
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  settle();
  const unsigned long kept = threadGroup[kSlotPreReadUsb].exchange(1);  // the slot is held
  const uint32_t started = slotStartNumber(kSlotPreReadUsb);
  EXPECT_EQ(tap(f, rowOf("usb1/")), 1);
  EXPECT_EQ(VFolderShare::ChgDirOk.load(), VFolderShare::kChgDirFolders) << "read on the main loop";
  tick();
  EXPECT_EQ(VFolderShare::ChgDirOk.load(), VFolderShare::kChgDirIdle);
  EXPECT_EQ(flat(), flatOf("media/sda1"));
  EXPECT_EQ(slotStartNumber(kSlotPreReadUsb), started);
  threadGroup[kSlotPreReadUsb] = kept;
}

TEST_F(FolderList, LongFoldersArePublishedWholeOrNotAtAll) {
  // "/disk/usb1/" and a name of 58 and "/": 70 characters; then one that passes 255.
  const std::string name70(70 - 12, 'm');
  const std::string deep(200, 'd'), deeper(100, 'e');
  folder(name70);
  folder(deep + "/" + deeper);
  openBrowser();
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  settle();
  enter("usb1/");
  enter(name70 + "/");
  const std::string path70 = "/disk/usb1/" + name70 + "/";
  ASSERT_EQ(path70.size(), 70u);
  EXPECT_TRUE(f->dir->isEqualTo(path70.c_str()));
  EXPECT_EQ(usbDirWords(), "") << "a folder that does not fit the words is no text there";
  EXPECT_EQ(std::string(VFolderShare::CurrentUsbDir), path70);
  ASSERT_EQ(tap(f, 0), 1);
  settle();
  enter(deep + "/");
  const std::string path212 = "/disk/usb1/" + deep + "/";
  EXPECT_TRUE(f->dir->isEqualTo(path212.c_str()));
  // Its sub-folder would make 313 characters: not entered, only selected.
  const int row = rowOf(deeper + "/");
  ASSERT_GT(row, 0);
  EXPECT_EQ(tap(f, row), 2);
  EXPECT_EQ(f->selected, row);
  EXPECT_TRUE(f->dir->isEqualTo(path212.c_str()));
  EXPECT_EQ(VFolderShare::ChgDirOk.load(), VFolderShare::kChgDirIdle);
  EXPECT_EQ(std::string(VFolderShare::CurrentUsbDir), path212);
}

TEST_F(FolderList, ARowNamedUpAnywhereButFirstLeadsNowhere) {
  openBrowser();
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  settle();
  f->dir->go("/disk/usb1/");
  f->dir->loadDirs(f->loaded);
  f->delStrList();
  const char folderIcon[2] = {static_cast<char>(VStrList::kFolder), 0};
  for (const char* n : {"a/", "b/", "../", "./", "c/d/"}) new VStrList(&f->rows, n, folderIcon);
  f->rowCount = 5;
  f->selected = -1;
  for (int row : {2, 3, 4}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(tap(f, row), 2);
    EXPECT_TRUE(f->dir->isEqualTo("/disk/usb1/"));
    EXPECT_EQ(VFolderShare::ChgDirOk.load(), VFolderShare::kChgDirIdle);
  }
}

// ---- the tree ----

TEST_F(FolderList, TheTreeSelectsThenUnfoldsAndFolds) {
  folder("line1/recipes/old");
  folder("line1/logs");
  folder("leaf");
  openBrowser(true);
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(typeid(*f), typeid(VCmpFolderTree));
  EXPECT_EQ(f->dealDblClick(), 0);
  settle();
  // The top level: the disks, without "." and "..", folded and closed.
  EXPECT_EQ(sorted(rowsOf(f)), subFolders("disk"));
  const auto find = [&](const std::string& n) {
    const std::vector<std::string> r = rowsOf(f);
    const auto it = std::find(r.begin(), r.end(), n);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
  };
  const std::vector<uint8_t> folded{VStrList::kFolded, VStrList::kClosedFolder};
  const std::vector<uint8_t> unfolded{VStrList::kUnfolded, VStrList::kClosedFolder};
  const int usb = find("usb1/");
  ASSERT_GE(usb, 0);
  EXPECT_EQ(iconsOf(f, usb), folded);
  struct Step {
    std::string row;
    std::string path;  // published by the touch
    uint8_t mark;      // the row's fold mark after it
    bool children;     // the row shows its children
  };
  const Step steps[] = {
      {"usb1/", "/disk/usb1/", VStrList::kFolded, false},   // selected
      {"usb1/", "/disk/usb1/", VStrList::kUnfolded, true},  // unfolded
      {"  line1/", "/disk/usb1/line1/", VStrList::kFolded, false},
      {"  line1/", "/disk/usb1/line1/", VStrList::kUnfolded, true},
      {"    recipes/", "/disk/usb1/line1/recipes/", VStrList::kFolded, false},
      {"usb1/", "/disk/usb1/", VStrList::kUnfolded, true},  // selected again
      {"usb1/", "/disk/usb1/", VStrList::kFolded, false},   // folded
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.row + " " + st.path);
    const int row = find(st.row);
    ASSERT_GE(row, 0);
    EXPECT_EQ(tap(f, row), 1);
    EXPECT_EQ(usbDirWords(), st.path);
    EXPECT_EQ(f->selected, row);
    settle();
    EXPECT_EQ(f->rowCount, static_cast<int>(rowsOf(f).size()));
    const VStrList* e = VStrList::GetStrObj(&f->rows, row);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->icons[0], st.mark);
    EXPECT_EQ(e->children.next != &e->children, st.children);
  }
  // The last touches folded usb1/ again: its children are gone.
  const VStrList* u = VStrList::GetStrObj(&f->rows, find("usb1/"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->children.next, &u->children);
  EXPECT_EQ(iconsOf(f, find("usb1/")), folded);
  // Open usb1/ again: its children come back folded; a folder without sub-folders loses its mark.
  ASSERT_EQ(tap(f, find("usb1/")), 1);
  settle();
  const int leaf = find("  leaf/");
  ASSERT_GE(leaf, 0);
  EXPECT_EQ(iconsOf(f, leaf), folded);
  ASSERT_EQ(tap(f, leaf), 1);
  settle();
  ASSERT_EQ(tap(f, leaf), 1);
  EXPECT_EQ(iconsOf(f, leaf), (std::vector<uint8_t>{VStrList::kBlank, VStrList::kClosedFolder}));
  EXPECT_EQ(usbDirWords(), "/disk/usb1/leaf/");
  // Below the rows: nothing.
  EXPECT_EQ(tap(f, -1), 2);
}

TEST_F(FolderList, TheFactoryBuildsTheThreeListsThenTheirBars) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "list");
    openBrowser(tree);
    if (HasFatalFailure()) return;
    std::vector<std::string> kinds;
    for (VCmpBase* c : cmps()) {
      const std::type_info& t = typeid(*c);
      kinds.push_back(t == typeid(VCmpFolderTree)   ? "tree"
                      : t == typeid(VCmpFolderList) ? "folders"
                      : t == typeid(VCmpFileList)   ? "files"
                      : t == typeid(VCmpPkgHmiList) ? "projects"
                      : t == typeid(VBrowseHBar)    ? "hbar"
                      : t == typeid(VBrowseLeft)    ? "left"
                      : t == typeid(VBrowseRight)   ? "right"
                      : t == typeid(VBrowseVBar)    ? "vbar"
                      : t == typeid(VBrowseUp)      ? "up"
                      : t == typeid(VBrowseDown)    ? "down"
                                                    : "other");
    }
    std::vector<std::string> want{tree ? "tree" : "folders", "files", "projects"};
    for (int i = 0; i < 3; ++i)
      for (const char* k : {"hbar", "left", "right", "vbar", "up", "down"}) want.push_back(k);
    EXPECT_EQ(kinds, want);
    const std::vector<VCmpBase*> c = cmps();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[3 + 6 * i])->owner, c[i]);
      EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[6 + 6 * i])->owner, c[i]);
      EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[3 + 6 * i])->installFlags, 0u);
    }
    // The layout: the folder part at the left, the file list and the project list at the right.
    const int s = glob_append_info.loadSysScrBarWd();
    const int F = (320 - 2 * s) / 2;
    EXPECT_EQ(c[0]->frame, VRect(0, 0, F, 240 - s));
    EXPECT_EQ(c[1]->frame, VRect(320 - F - s, 0, F, 120 - s));
    EXPECT_EQ(c[2]->frame, VRect(320 - F - s, 120, F, 120 - s));
  }
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// A browser no larger than its bars: its lists have no area, and they still scan, draw and take
// touches.
TEST_F(FolderList, ABrowserSmallerThanItsBarsLeavesItsListsWithoutArea) {
  openBrowser(false, desc(30, 20));
  if (HasFatalFailure()) return;
  for (int i = 0; i < 3; ++i) {
    VCmpBase* c = cmps()[static_cast<size_t>(i)];
    EXPECT_GE(c->frame.width(), 0);
    EXPECT_GE(c->frame.height(), 0);
  }
  settle();
  EXPECT_EQ(usbDirWords(), "/disk/");
  EXPECT_EQ(tap(folders(), 1), 1);
  settle();
  EXPECT_EQ(usbDirWords(), "/disk/usb1/");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// A tree row whose path would pass the walker's 255 characters is only selected: the current
// folder and its words stay; touched again, it neither unfolds nor moves the folder.
TEST_F(FolderList, ATreeRowTooDeepForThePathIsOnlySelected) {
  const std::string deep(200, 'd'), deeper(100, 'e');
  folder(deep + "/" + deeper);
  openBrowser(true);
  if (HasFatalFailure()) return;
  VCmpFolderList* f = folders();
  settle();
  const auto find = [&](const std::string& n) {
    const std::vector<std::string> r = rowsOf(f);
    const auto it = std::find(r.begin(), r.end(), n);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
  };
  for (const std::string& row :
       {std::string("usb1/"), std::string("usb1/"), "  " + deep + "/", "  " + deep + "/"}) {
    ASSERT_EQ(tap(f, find(row)), 1) << row;
    settle();
  }
  const std::string path = "/disk/usb1/" + deep + "/";
  ASSERT_EQ(std::string(VFolderShare::CurrentUsbDir), path);
  const int row = find("    " + deeper + "/");
  ASSERT_GT(row, 0);
  EXPECT_EQ(tap(f, row), 1);
  EXPECT_EQ(f->selected, row);
  EXPECT_EQ(tap(f, row), 2);
  EXPECT_TRUE(f->dir->isEqualTo(path.c_str()));
  EXPECT_EQ(std::string(VFolderShare::CurrentUsbDir), path);
  EXPECT_EQ(usbDirWords(), "");  // the 212 characters do not fit the words
  EXPECT_EQ(iconsOf(f, row)[0], VStrList::kFolded);
}

}  // namespace
}  // namespace browser_test
