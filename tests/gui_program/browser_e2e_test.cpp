// The demo's screen "Files" end to end: servo boots the real datahub and gui on a board with USB
// disk 1 inserted (medium sda1, mounted by gui's disk watcher), and the file browser is opened by
// the screen's function key 1329. Taps walk the folder list into the disk and a folder, each once
// its pre-read has finished, as LW 9300 shows to a second program attached to the segment; the
// file list chooses its first file and a touched one in LW 9332, by the filter of LW 9364; the
// package list chooses a project in LW 9365; and with LB 9152 set the browser's folder part is a
// tree whose rows select, unfold and fold.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_browser.h"
#include "tools/demo/demo_more.h"
#include "tools/projectbuilder/package.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace br = demo::browser;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kBarW = 20;  // the settings' scroll-bar width: the demo sets none

// The rows' pitch: the line height of the demo's TrueType font 1 at the browser's height in points
// (96 dots an inch), as FreeType gives it.
int lineHeight(const char* fontFile, int points) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return -1;
  int h = -1;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, fontFile, 0, &face) == 0) {
    if (FT_Set_Char_Size(face, 0, points * 64, 96, 96) == 0)
      h = static_cast<int>(face->size->metrics.height / 64);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return h;
}
const int kPitch = lineHeight(DemoRun::kFont, br::kFontHeight);
// The three lists on the screen: the folder part at the browser's left, the file list and the
// project list at its right.
constexpr int kLeft = br::kBrowserX + br::kListX, kTop = br::kBrowserY + br::kListY;
constexpr int kListW = (br::kListW - 2 * kBarW) / 2;
constexpr int kFilesX = kLeft + br::kListW - kListW - kBarW;
constexpr int kFilesH = br::kListH / 2 - kBarW;
constexpr int kProjectsY = kTop + kFilesH + kBarW;

class BrowserEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_GT(kPitch, 0) << DemoRun::kFont;
    demo_.usbDisk = true;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    // The disk as the run command's board has it: folders, a package of two projects and a recipe.
    const std::string disk = demo_.board.path("media/sda1");
    fs::create_directories(disk + "/line1");
    fs::create_directories(disk + "/line2");
    project_builder::Package pkg;
    for (const char* d : {"mixing", "filling"}) {
      project_builder::PackageProject p;
      p.description = d;
      pkg.projects.push_back(p);
    }
    const std::vector<uint8_t> bytes = pkg.build().value();
    std::ofstream(disk + "/line1/line1.pkg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(disk + "/line1/line1.rcp") << "recipes";
    ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(sysreg::kLbSdPresent + 1); }, 30s)) << demo_.console();
    openScreen();
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
    // Taps apart in time, so that two on one place are not a double touch.
    std::this_thread::sleep_for(400ms);
  }
  void openScreen() {
    tapAt(demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 30s))
        << demo_.console();
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != br::kWin) ++i;
    ASSERT_LT(i, screens.size());
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    tapAt(at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(br::kColour); }, 30s)) << demo_.console();
  }
  // The browser opened by function key 1329: its folder part has published "/disk/".
  void openBrowser() {
    tapAt(br::kPackagesX + br::kKeyW / 2, br::kKeyY + br::kKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return folder() == "/disk/"; }, 30s)) << folder() << demo_.console();
  }
  void dump(const std::string& name) {
    std::string error;
    fs::create_directories(SCREEN_DUMP_DIR);
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  // 32 words of 8-bit text, low byte first, as another program of the panel reads them.
  std::string text(int first) {
    std::string s;
    for (uint16_t w : demo_.panel->lw(first, 32)) {
      s.push_back(static_cast<char>(w & 0xFF));
      s.push_back(static_cast<char>(w >> 8));
    }
    return s.substr(0, s.find('\0'));
  }
  std::string folder() { return text(sysreg::kLwUsbDir); }
  std::string file() { return text(sysreg::kLwUsbFile); }
  int project() { return demo_.panel->lw(sysreg::kLwPackageProject, 1)[0]; }

  // The row of a folder's entry in the flat list: "../" first, then the folder's order.
  int folderRow(const std::string& boardFolder, const std::string& name) const {
    int row = 1;
    for (const auto& e : fs::directory_iterator(demo_.board.path(boardFolder))) {
      if (!e.is_directory()) continue;
      if (e.path().filename() == name) return row;
      ++row;
    }
    return -1;
  }
  // The files of a folder that contain one of the endings, in the folder's order.
  std::vector<std::string> filesOf(const std::string& boardFolder,
                                   const std::vector<std::string>& endings) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(demo_.board.path(boardFolder))) {
      const std::string n = e.path().filename().string();
      if (e.is_directory()) continue;
      for (const std::string& end : endings)
        if (n.find(end) != std::string::npos) {
          out.push_back(n);
          break;
        }
    }
    return out;
  }
  void tapRow(int x, int y, int row) { tapAt(x + 40, y + row * kPitch + kPitch / 2); }
  // Whether row k of a list shows anything but the browser window's colour.
  bool inked(int x, int y, int row) const {
    for (int yy = y + row * kPitch + 1; yy < y + (row + 1) * kPitch - 1; ++yy)
      for (int xx = x + 2; xx < x + kListW - 2; xx += 2)
        if (demo_.pixel(xx, yy) != int(br::kBrowserColour)) return true;
    return false;
  }

  DemoRun demo_;
};

TEST_F(BrowserEndToEnd, WalksIntoTheDiskAndChoosesAFileAndAProject) {
  openBrowser();
  if (HasFatalFailure()) return;
  dump("browser_disks");
  // "/disk/": "../" and the mounted disk.
  EXPECT_TRUE(inked(kLeft, kTop, 0));
  EXPECT_TRUE(inked(kLeft, kTop, 1));
  EXPECT_FALSE(inked(kLeft, kTop, 2));
  // Both kinds of file from here on.
  demo_.panel->setLw(sysreg::kLwBrowserFunction, 5);
  const int usb = folderRow("disk", "usb1");
  ASSERT_EQ(usb, 1);
  tapRow(kLeft, kTop, usb);
  ASSERT_TRUE(waitFor([&] { return folder() == "/disk/usb1/"; }, 30s)) << folder();
  const int line1 = folderRow("media/sda1", "line1");
  ASSERT_GT(line1, 0);
  ASSERT_TRUE(waitFor([&] { return inked(kLeft, kTop, line1); }, 30s));
  tapRow(kLeft, kTop, line1);
  ASSERT_TRUE(waitFor([&] { return folder() == "/disk/usb1/line1/"; }, 30s)) << folder();
  // The file list: its first file chosen at once, the other one by a tap.
  const std::vector<std::string> both = filesOf("media/sda1/line1", {".pkg", ".rcp"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(waitFor([&] { return file() == both[0]; }, 30s)) << file();
  dump("browser_line1");
  tapRow(kFilesX, kTop, 1);
  EXPECT_TRUE(waitFor([&] { return file() == both[1]; }, 30s)) << file();
  // The package's projects: "HMI0:mixing" and "HMI1:filling"; a tap on the second chooses it.
  if (file() != "line1.pkg") tapRow(kFilesX, kTop, 0);
  ASSERT_TRUE(waitFor([&] { return file() == "line1.pkg"; }, 30s)) << file();
  ASSERT_TRUE(waitFor([&] { return inked(kFilesX, kProjectsY, 1); }, 30s));
  EXPECT_FALSE(inked(kFilesX, kProjectsY, 2));
  EXPECT_EQ(project(), 0);
  tapRow(kFilesX, kProjectsY, 1);
  EXPECT_TRUE(waitFor([&] { return project() == 1; }, 30s)) << project();
  dump("browser_project");
  // Packages only: one folder up and back in, and the file list shows the package alone.
  demo_.panel->setLw(sysreg::kLwBrowserFunction, 2);
  tapRow(kLeft, kTop, 0);
  ASSERT_TRUE(waitFor([&] { return folder() == "/disk/usb1/"; }, 30s)) << folder();
  ASSERT_TRUE(waitFor([&] { return inked(kLeft, kTop, line1); }, 30s));
  tapRow(kLeft, kTop, line1);
  ASSERT_TRUE(waitFor([&] { return folder() == "/disk/usb1/line1/"; }, 30s)) << folder();
  EXPECT_TRUE(waitFor([&] { return file() == "line1.pkg"; }, 30s)) << file();
  EXPECT_TRUE(waitFor([&] { return inked(kFilesX, kTop, 0) && !inked(kFilesX, kTop, 1); }, 30s));
  dump("browser_packages");
}

TEST_F(BrowserEndToEnd, TheTreeSelectsUnfoldsAndFoldsAFolder) {
  // The switch of LB 9152, then the browser: its folder part is a tree.
  tapAt(br::kTreeX + demo::pinyin::kKeyW / 2, br::kKeyY + demo::pinyin::kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(br::kTreeLb); }, 30s));
  openBrowser();
  if (HasFatalFailure()) return;
  // The top level: the one disk.
  ASSERT_TRUE(waitFor([&] { return inked(kLeft, kTop, 0); }, 30s));
  EXPECT_FALSE(inked(kLeft, kTop, 1));
  // The first tap publishes the folder, the second unfolds it, the third folds it.
  tapRow(kLeft, kTop, 0);
  ASSERT_TRUE(waitFor([&] { return folder() == "/disk/usb1/"; }, 30s)) << folder();
  tapRow(kLeft, kTop, 0);
  EXPECT_TRUE(waitFor([&] { return inked(kLeft, kTop, 1) && inked(kLeft, kTop, 2); }, 30s));
  dump("browser_tree_unfolded");
  tapRow(kLeft, kTop, 0);
  EXPECT_TRUE(waitFor([&] { return !inked(kLeft, kTop, 1); }, 30s));
  dump("browser_tree_folded");
  EXPECT_EQ(folder(), "/disk/usb1/");
}

}  // namespace
}  // namespace gui_program_test
