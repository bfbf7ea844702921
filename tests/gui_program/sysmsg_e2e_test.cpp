// System messages on the panel's screen through the real programs: servo boots the real datahub and
// gui on a board of model 100 with the demo project's screens. The removable disks come and go
// (mount points linked, their folders, the present bits seen by a second program, the mount log),
// and a card at 2 % free shows "SD Card Full" in the information window of the frame buffer, pixel
// for pixel as drawn here from the rules. The PNG is kept for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VSysRegs.h"
#include "shared/sharemem.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/info_window_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/fonts.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace fs = std::filesystem;

constexpr const char* kPartHead = "major minor  #blocks  name\n\n";
constexpr const char* kSdSmall = " 179     1        999 mmcblk0p1\n";
constexpr const char* kSdPart5 = " 179     5    7744512 mmcblk0p5\n";
constexpr const char* kUsb1 = "   8     1    3915744 sda1\n";

class SysMsgEndToEnd : public servo_program_test::ServoRun {
 protected:
  std::string at(const std::string& rel) const { return board_.path(rel); }
  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
  }
  void partitions(const std::string& rows) const { put("proc/partitions", std::string(kPartHead) + rows); }
  bool isLinkTo(const std::string& rel, const std::string& targetRel) const {
    std::error_code ec;
    return fs::is_symlink(at(rel), ec) && fs::read_symlink(at(rel), ec) == fs::path(at(targetRel));
  }
  bool present(const std::string& rel) const {
    struct stat st {};
    return ::lstat(at(rel).c_str(), &st) == 0;
  }
  int modeOf(const std::string& rel) const {
    struct stat st {};
    return ::stat(at(rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  std::vector<std::string> mountLog() const {
    std::ifstream in(at("log/mount.log"));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // LB n as a second program attached to the panel's segment sees it.
  bool lbSeen(int n) {
    if (!observer_) observer_ = ShareMemAttach::attach(shmid_);
    if (!observer_) return false;
    auto seg = ShareMemSeg::open(observer_->bytes());
    return seg && seg->lb(n);
  }
  // The demo's screens with the demo font.
  void bootDemo() {
    project_builder::Project p;
    demo::addDemoScreens(p);
    project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
    writeProject(p);
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
  }
  void dump(const std::string& name) {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }

  std::optional<ShareMemAttach> observer_;
};

TEST_F(SysMsgEndToEnd, DisksComeAndGoAndAFullCardShowsInTheInformationWindow) {
  makeBoard(100);
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  fs::create_directories(at("media/part5"));
  fs::create_directories(at("media/sda1"));
  bootDemo();

  // Both disks linked within 2 s of the start, with their folders, and seen by another program.
  ASSERT_TRUE(
      waitFor([&] { return isLinkTo("disk/sd", "media/part5") && isLinkTo("disk/usb1", "media/sda1"); }, 4s))
      << console();
  for (const char* disk : {"part5", "sda1"})
    for (const char* sub : {"historystore", "trend", "event", "exmem", "log", "scr"})
      EXPECT_EQ(modeOf("media/" + std::string(disk) + "/" + sub), 0700) << disk << "/" << sub;
  EXPECT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbSdPresent) && lbSeen(sysreg::kLbUsb1Present); }, 3s));
  bool vfat = false;
  for (const std::string& l : mountLog())
    if (l.find("vfat 0x10 iocharset=cp936 ok") != std::string::npos) vfat = true;
  EXPECT_TRUE(vfat) << ::testing::PrintToString(mountLog());

  // The card at 2 % free: the information window shows "SD Card Full".
  put("media/part5.statfs", "7744512 154890 512\n");
  const auto want = test_support::infoWindowPicture(board_.workDir() + "/HMI0.hmi", demo::kScreenW,
                                                    demo::kScreenH, VPLCErrInfo::kMsgSdFull);
  ASSERT_GT(want.textPixels, 40);  // the text is drawn, not only the brush
  std::vector<uint16_t> got;
  const bool shown = waitFor(
      [&] {
        got = test_support::screenPart(
            test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH), demo::kScreenW, want);
        return got == want.px;
      },
      10s);
  dump("sd_card_full.png");
  EXPECT_TRUE(shown) << test_support::firstDifference(got, want.px, want.width);

  // The USB disk pulled: unmounted at the next poll, its bit cleared.
  partitions(std::string(kSdSmall) + kSdPart5);
  EXPECT_TRUE(waitFor([&] { return !lbSeen(sysreg::kLbUsb1Present); }, 3s));
  EXPECT_FALSE(present("disk/usb1"));
  // Back, then pulled while busy: the bit stays until the file goes.
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  ASSERT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbUsb1Present); }, 3s));
  put("media/sda1.busy", "");
  partitions(std::string(kSdSmall) + kSdPart5);
  ASSERT_TRUE(waitFor(
      [&] {
        for (const std::string& l : mountLog())
          if (l == "umount /disk/usb1 refused") return true;
        return false;
      },
      3s));
  std::this_thread::sleep_for(1200ms);  // one more poll
  EXPECT_TRUE(lbSeen(sysreg::kLbUsb1Present));
  fs::remove(at("media/sda1.busy"));
  EXPECT_TRUE(waitFor([&] { return !lbSeen(sysreg::kLbUsb1Present); }, 3s));
  EXPECT_FALSE(present("disk/usb1"));
  EXPECT_TRUE(lbSeen(sysreg::kLbSdPresent));
}

}  // namespace
}  // namespace gui_program_test
