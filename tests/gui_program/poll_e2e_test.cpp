// The system-register poll end to end: servo boots the real datahub and gui on a board of model
// 100 with the demo project; a client of datahub on loopback writes the system registers as a
// PLC-side peer would. What changes on the screen is seen in the frame buffer (PNGs kept), the
// rest in the segment, the disks and the information window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/info_window_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/fonts.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using test_support::waitFor;

// Above 65535, so the password fills both words of an lw2 write: low word 8379, high word 1. A
// login that read one word alone would not match it.
constexpr uint32_t kAdminPassword = 73915;
// Not 0, so that kLwUserRights tells a logged-in user from the 0 expected after logout.
constexpr uint32_t kAdminRights = 0x15;

// Each test gets its own boot of the programs. Commands go in through client_ and are answered by
// datahub; results are read elsewhere, from the segment through demo_.panel, from the frame buffer
// or from the board's files, so a passing test shows that the write reached the gui and took
// effect.
class PollEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before boot(), since the account and the font library have to be in the project that the
    // programs load.
    demo_.customize = [this](project_builder::Project& p) {
      p.users = {project_builder::projectUser("admin", kAdminPassword, kAdminRights)};
      project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
      // The SD card and USB disk 1.
      std::ofstream(at("proc/partitions")) << "major minor  #blocks  name\n\n"
                                           << " 179     5    7744512 mmcblk0p5\n"
                                           << "   8     1    3915744 sda1\n";
      // The directories the two partitions stand for: the tests put files here and name them to
      // the panel as /disk/sd/ and /disk/usb1/.
      fs::create_directories(at("media/part5"));
      fs::create_directories(at("media/sda1"));
    };
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(client_.connect(demo_.datahubPort, 10s)) << demo_.console();
  }
  // gtest runs this after a fatal failure in SetUp as well, so client_ may never have connected
  // when it is closed here. The client goes first, while datahub is still running.
  void TearDown() override {
    client_.close();
    demo_.end();
  }

  std::string at(const std::string& rel) const { return demo_.board.path(rel); }
  // A file that cannot be opened gives an empty string, so comparing with a non-empty text also
  // fails when the file is missing.
  std::string slurp(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
  }

  // A write through datahub, answered with success.
  bool remote(uint8_t type, int address, int16_t count, const Bytes& data) {
    // The count is in elements of the register type: bits for LB, which has an element size of 0,
    // and 16-bit words for LW. The data must match it, as in 2 words with 4 bytes. No answer, an
    // undecodable one, another code or a result other than 1 all give false.
    VRegAddr a;
    a.regType = type;
    a.elemBytes = type == sysreg::kTypeLb ? 0 : 2;
    a.addrUnit = a.elemBytes;
    a.address = uint32_t(address);
    a.count = count;
    const auto answer = client_.ask(regpack::encodeRequest(regpack::Request::write(a, data)));
    const auto decoded = answer ? regpack::decodeAnswer(*answer) : std::nullopt;
    return decoded && decoded->code == regpack::REALTIME_WRITE && decoded->result == 1;
  }
  // ASSERT_TRUE returns from this helper alone: after a refused write the test is marked failed,
  // but its body runs on. The same holds for lw, lw2 and text.
  void lb(int n, int v) { ASSERT_TRUE(remote(sysreg::kTypeLb, n, 1, {uint8_t(v)})) << demo_.console(); }
  void lw(int n, int v) {
    Bytes b(2);
    byteio::put_u16le(b.data(), uint16_t(v));
    ASSERT_TRUE(remote(sysreg::kTypeLw, n, 1, b));
  }
  // Low word at n, high word at n + 1, the order lw2Seen puts together again.
  void lw2(int n, uint32_t v) {
    Bytes b(4);
    byteio::put_u32le(b.data(), v);
    ASSERT_TRUE(remote(sysreg::kTypeLw, n, 2, b));
  }
  // Zeros fill the words behind the text, so nothing of a longer earlier text remains: "admin" in
  // 16 words is 5 characters and 27 zero bytes. An empty s clears all the words. s must fit in 2 *
  // words bytes, as the copy has no bound of its own.
  void text(int n, int words, const std::string& s) {
    Bytes b(size_t(2 * words), 0);
    std::copy(s.begin(), s.end(), b.begin());
    ASSERT_TRUE(remote(sysreg::kTypeLw, n, int16_t(words), b));
  }
  // The segment as another program of the panel sees it.
  bool lbSeen(int n) { return demo_.panel->lb(n); }
  int lwSeen(int n) { return demo_.panel->lw(n, 1)[0]; }
  // Both words come from one lw() call and so from one hold of the semaphore; two calls could pair
  // halves of different values.
  uint32_t lw2Seen(int n) {
    const auto w = demo_.panel->lw(n, 2);
    return uint32_t(w[0]) | uint32_t(w[1]) << 16;
  }

  std::vector<uint16_t> screen() const { return demo_.screen(); }
  void dump(const std::string& name) {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }
  // Waits until the information window shows message `index` as drawn from the rules.
  bool showsMessage(int index, const std::string& png) {
    const auto want = test_support::infoWindowPicture(demo_.board.workDir() + "/HMI0.hmi", demo::kScreenW,
                                                      demo::kScreenH, index);
    // Guards the comparison itself: an expected picture with hardly any text would match an empty
    // window.
    EXPECT_GT(want.textPixels, 40);
    // Kept outside the lambda so that the last picture taken is still there for firstDifference
    // after a timeout.
    std::vector<uint16_t> got;
    const bool shown = waitFor(
        [&] {
          got = test_support::screenPart(screen(), demo::kScreenW, want);
          return got == want.px;
        },
        10s);
    // Dumped before the check, so the PNG is kept for a failed comparison too.
    dump(png);
    EXPECT_TRUE(shown) << test_support::firstDifference(got, want.px, want.width);
    return shown;
  }

  DemoRun demo_;
  datahub_it::Client client_;
};

// The rows [top, bottom] of a screen.
std::vector<uint16_t> rows(const std::vector<uint16_t>& s, int top, int bottom) {
  // A missing or short screen gives no rows, which differ from any real expectation, so a waitFor
  // around it goes on polling. bottom is included, hence the + 1.
  if (s.size() < size_t(demo::kScreenW) * size_t(bottom + 1)) return {};
  return std::vector<uint16_t>(s.begin() + std::ptrdiff_t(top * demo::kScreenW),
                               s.begin() + std::ptrdiff_t((bottom + 1) * demo::kScreenW));
}

// A screen turned by 180 degrees.
std::vector<uint16_t> turned(std::vector<uint16_t> s) {
  // Reversing the row-by-row pixels moves (x, y) to (width - 1 - x, height - 1 - y), which is the
  // half turn. It works on a band of full rows as well as on a whole screen.
  std::reverse(s.begin(), s.end());
  return s;
}

TEST_F(PollEndToEnd, Lb9043HidesTheTaskBarWindowsAndLb9163TurnsThePicture) {
  const test_support::DemoBarFrames f = test_support::demoBarFrames();
  // The load lamp shows the panel's own load, which the test does not decide: its square is left
  // out of every comparison (where the turned picture puts it, once turned).
  auto withoutLoadLamp = [&](std::vector<uint16_t> s, bool isTurned = false) {
    if (s.size() < size_t(demo::kScreenW) * demo::kScreenH) return s;
    // The lamps are squares of side kBarH; the load lamp is the second from lampsLeft.
    const int left = f.lampsLeft + demo::kBarH;
    for (int y = f.top; y <= f.bottom; ++y)
      for (int x = left; x < left + demo::kBarH; ++x) {
        // x and y stay upright coordinates; a turned screen has the same lamp pixel mirrored in
        // both axes.
        const int px = isTurned ? demo::kScreenW - 1 - x : x, py = isTurned ? demo::kScreenH - 1 - y : y;
        s[size_t(py) * demo::kScreenW + size_t(px)] = 0;
      }
    return s;
  };
  // The expected bars are drawn from the rules, not captured, and are masked like the captures, so
  // the lamp's zeros agree on both sides.
  const auto barShown = rows(withoutLoadLamp(test_support::demoStartScreen(true)), f.top, f.bottom);
  const auto barHidden = rows(withoutLoadLamp(test_support::demoStartScreen(false)), f.top, f.bottom);
  auto bar = [&] { return rows(withoutLoadLamp(screen()), f.top, f.bottom); };
  ASSERT_TRUE(waitFor([&] { return bar() == barShown; }, 10s))
      << test_support::firstDifference(bar(), barShown, demo::kScreenW);
  dump("poll_start.png");

  lb(sysreg::kLbHideAllWins, 1);
  EXPECT_TRUE(waitFor([&] { return bar() == barHidden; }, 5s))
      << test_support::firstDifference(bar(), barHidden, demo::kScreenW);
  dump("poll_task_bar_hidden.png");

  // Cleared: all four come back, the fast-select window (minimised at start) with them.
  lb(sysreg::kLbHideAllWins, 0);
  EXPECT_TRUE(waitFor([&] { return bar() == barShown; }, 5s))
      << test_support::firstDifference(bar(), barShown, demo::kScreenW);
  // Counted over the whole screen against half the window's area, so whatever is drawn on the
  // window in other colours does not matter.
  EXPECT_TRUE(waitFor(
      [&] {
        const auto s = screen();
        return !s.empty() &&
               std::count(s.begin(), s.end(), uint16_t(demo::kFastColour)) >= demo::kFastW * demo::kFastH / 2;
      },
      5s));
  dump("poll_task_bar_shown.png");

  // Turned by 180 degrees: the bar's rows show at the top, turned.
  const auto upright = withoutLoadLamp(screen());
  lb(sysreg::kLbScreenTurn, 1);
  // Rows 0 to h are as many as top to bottom. The bar lands there because its last row is the
  // screen's last, which the half turn makes row 0.
  const int h = f.bottom - f.top;
  const auto want = turned(rows(upright, f.top, f.bottom));
  auto turnedBar = [&] { return rows(withoutLoadLamp(screen(), true), 0, h); };
  EXPECT_TRUE(waitFor([&] { return turnedBar() == want; }, 5s))
      << test_support::firstDifference(turnedBar(), want, demo::kScreenW);
  dump("poll_turned.png");
  lb(sysreg::kLbScreenTurn, 0);
  EXPECT_TRUE(waitFor([&] { return bar() == rows(upright, f.top, f.bottom); }, 5s));
}

TEST_F(PollEndToEnd, AccountsLogInAndAWrongPasswordShowsMessage24) {
  // Name and password go in before the command bit, because setting the bit starts the login with
  // what the registers then hold.
  text(sysreg::kLwUserName, 16, "admin");
  lw2(sysreg::kLwUserPassword, kAdminPassword);
  lb(sysreg::kLbLogin, 1);
  ASSERT_TRUE(waitFor([&] { return lw2Seen(sysreg::kLwUserRights) == kAdminRights; }, 5s)) << demo_.console();
  // The rights are given before the command bit is cleared: the clear is waited for, not looked at once.
  EXPECT_TRUE(waitFor([&] { return !lbSeen(sysreg::kLbLogin); }, 5s)) << "the command is cleared";
  // Looked at once, without a wait: it relies on the password being cleared no later than the
  // command bit.
  EXPECT_EQ(lw2Seen(sysreg::kLwUserPassword), 0u) << "the entered password is cleared";

  lb(sysreg::kLbLogout, 1);
  // Rights of 0 are needed before the wrong password is tried; otherwise the last check could see
  // those of the first login.
  ASSERT_TRUE(waitFor([&] { return lw2Seen(sysreg::kLwUserRights) == 0; }, 5s));

  lw2(sysreg::kLwUserPassword, kAdminPassword + 1);
  lb(sysreg::kLbLogin, 1);
  showsMessage(VPLCErrInfo::kMsgPasswordError, "poll_wrong_password.png");
  EXPECT_EQ(lw2Seen(sysreg::kLwUserRights), 0u);
}

TEST_F(PollEndToEnd, ACutOnTheCardPastedIntoAUsbFolderMovesTheFile) {
  // The panel has to have found both disks before a path on them can be used.
  ASSERT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbSdPresent) && lbSeen(sysreg::kLbUsb1Present); }, 5s));
  put("media/part5/report 1.txt", "shift totals");
  fs::create_directories(at("media/sda1/archive"));
  text(sysreg::kLwUsbDir, 32, "/disk/sd/");
  text(sysreg::kLwUsbFile, 32, "report 1.txt");
  // The command comes last, after the directory and file it works on. Its return to 0 is the sign
  // that those registers may be written again for the paste.
  lw(sysreg::kLwFileCommand, 2);
  ASSERT_TRUE(waitFor([&] { return lwSeen(sysreg::kLwFileCommand) == 0; }, 5s));
  // The cut only marks the file; it must stay in place until the paste.
  EXPECT_TRUE(fs::exists(at("media/part5/report 1.txt")));

  text(sysreg::kLwUsbDir, 32, "/disk/usb1/archive/");
  // Clears the name left from the cut, so the paste is given a folder alone and the file has to
  // keep its own name.
  text(sysreg::kLwUsbFile, 32, "");
  lw(sysreg::kLwFileCommand, 3);
  EXPECT_TRUE(waitFor([&] { return fs::exists(at("media/sda1/archive/report 1.txt")); }, 10s))
      << demo_.console();
  EXPECT_FALSE(fs::exists(at("media/part5/report 1.txt")));
  EXPECT_EQ(slurp("media/sda1/archive/report 1.txt"), "shift totals");
}

TEST_F(PollEndToEnd, ClearingTheCardsHistoryRaisesOperationComplete) {
  // The USB disk is waited for too: its history surviving proves nothing unless the panel could
  // have reached it.
  ASSERT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbSdPresent) && lbSeen(sysreg::kLbUsb1Present); }, 5s));
  const std::vector<std::string> history = {"media/part5/historystore/e1.evt",
                                            "media/part5/historystore/s1.trd", "media/part5/trend/t.csv",
                                            "media/part5/event/e.csv", "media/part5/log/l.csv"};
  for (const auto& f : history) put(f, "x");
  // On the card but outside the history directories, so it shows that the clearing is limited to
  // those.
  put("media/part5/keep.txt", "kept");
  put("media/sda1/historystore/u.evt", "usb");
  lb(sysreg::kLbClearDiskFirst, 1);
  // The message marks the end of the clearing, which is why the files and the command bit are then
  // checked once, without waiting.
  ASSERT_TRUE(showsMessage(VPLCErrInfo::kMsgOperationComplete, "poll_operation_complete.png"))
      << demo_.console();
  for (const auto& f : history) EXPECT_FALSE(fs::exists(at(f))) << f;
  EXPECT_EQ(slurp("media/part5/keep.txt"), "kept");
  EXPECT_EQ(slurp("media/sda1/historystore/u.evt"), "usb") << "only the card was asked for";
  EXPECT_FALSE(lbSeen(sysreg::kLbClearDiskFirst));
}

}  // namespace
}  // namespace gui_program_test
