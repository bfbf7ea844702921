// The operator's finger through the real programs: servo boots datahub and gui on model 100, the
// board tool taps and drags the touch screen, and the touch point and the pressed bit reach the
// segment through gui's touch reader and dispatch; on a calibrated board raw records land where the
// stored matrix maps them, and the board tool still lands where it is asked; a dark screen is only
// woken by the first tap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "shared/touch_block.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/project_builder.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
using Clock = std::chrono::steady_clock;

// raw = (4X + Y + 300, -X + 6Y + 900): a skewed 12-bit panel.
TouchMatrix::Point rawOf(TouchMatrix::Point s) { return {4 * s.x + s.y + 300, -s.x + 6 * s.y + 900}; }

class TouchUnderServo : public servo_program_test::ServoRun {
 protected:
  void boot(project_builder::Project p = {}) {
    writeProject(std::move(p));
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    startServo();
    panel_.emplace(shmid_, semid_);
    ASSERT_TRUE(panel_->ok());
    ASSERT_TRUE(waitFor([&] { return panel_->guiPid() != 0; }, 15s)) << console();
    ASSERT_TRUE(panel_->beating(5s)) << console();
  }
  void TearDown() override {
    if (panel_) panel_->close();
    if (servo_ > 0) ::kill(servo_, SIGTERM);
    if (servo_ > 0) board_.waitProgram(servo_, 15s);
  }
  // The board tool's command line; true when it ends with 0.
  static bool runBoard(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(BOARD_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) ::dup2(devnull, 2);
      ::execv(BOARD_PROGRAM, argv.data());
      ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // A board command, tried again while gui's reader has not opened the touch device yet.
  void board(std::vector<std::string> args) {
    args.insert(args.begin() + 1, board_.root());
    ASSERT_TRUE(waitFor([&] { return runBoard(args); }, 10s)) << console();
  }
  std::array<int, 2> touchPoint() {
    const auto w = panel_->lw(sysreg::kLwTouchX, 2);
    return {static_cast<int16_t>(w[0]), static_cast<int16_t>(w[1])};
  }
  // The touch point (x, y) with the pressed bit back at 0; how long that took.
  std::chrono::milliseconds landed(int x, int y, std::chrono::milliseconds timeout = 5s) {
    const auto t0 = Clock::now();
    const bool ok = waitFor(
        [&] {
          return touchPoint() == std::array<int, 2>{x, y} && !panel_->lb(sysreg::kLbTouchPressed);
        },
        timeout);
    EXPECT_TRUE(ok) << "at " << touchPoint()[0] << "," << touchPoint()[1];
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
  }
  void writeBlock(const EeTouchBlock& b) {
    std::array<uint8_t, EeTouchBlock::kSize> bytes{};
    b.encode(bytes);
    for (const char* f : {"dev/eeprom", "dev/sram-mmap"}) {
      std::fstream s(board_.path(f), std::ios::in | std::ios::out | std::ios::binary);
      s.seekp(SramMap::kTouchBlock);
      s.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }
  size_t gpioLines() const {
    std::ifstream in(board_.path("log/gpio.log"));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }

  std::optional<Panel> panel_;
};

TEST_F(TouchUnderServo, TapAndDragReachTheTouchRegisters) {
  makeBoard(100);
  boot();
  // The first tap also waits for the reader; the next ones are timed from the command.
  board({"tap", "20", "30"});
  landed(20, 30);
  board({"tap", "100", "50"});
  EXPECT_LE(landed(100, 50).count(), 200) << "from the tap to the registers";
  // A drag of small steps is pressed where it starts: without a move threshold no move is sent.
  board({"drag", "400", "300", "600", "400"});
  landed(400, 300);
  // A fast swipe (two samples far apart) is pressed where the finger settled: its end point.
  board({"drag", "10", "10", "500", "420", "--steps", "2"});
  landed(500, 420);
}

TEST_F(TouchUnderServo, CalibratedBoardMapsRawRecordsAndTheToolStillLandsWhereAsked) {
  makeBoard(100);
  const std::array<TouchMatrix::Point, 3> S{{{780, 20}, {20, 460}, {780, 460}}};
  const std::array<TouchMatrix::Point, 3> R{rawOf(S[0]), rawOf(S[1]), rawOf(S[2])};
  const auto m = TouchMatrix::fromPoints(S, R);
  ASSERT_TRUE(m);
  EeTouchBlock b;
  b.maxX = uint16_t(rawOf({0, 0}).x);
  b.maxY = uint16_t(rawOf({0, 0}).y);
  b.minX = uint16_t(rawOf({800, 480}).x);
  b.minY = uint16_t(rawOf({800, 480}).y);
  b.matrix = *m;
  b.seal();
  writeBlock(b);
  boot();
  // Raw records written straight into the device, as the controller would give them.
  const auto raw = rawOf({200, 100});
  const std::vector<board_tool::TouchSample> s = {
      {1, int16_t(raw.x), int16_t(raw.y), 100}, {1, int16_t(raw.x), int16_t(raw.y), 101}, {0, 0, 0, 102}};
  ASSERT_TRUE(waitFor([&] { return board_tool::feedTouch(board_.root(), s); }, 10s));
  landed(200, 100);
  board({"tap", "123", "321"});
  landed(123, 321);
}

// The screen saver switches the light off after a minute; the next tap only switches it on.
TEST_F(TouchUnderServo, DarkScreenIsOnlyWokenByTheFirstTap) {
  makeBoard(100);
  project_builder::Project p;
  p.setSetting32(project_builder::settings::kScreenSaverMinutes, 1);
  boot(p);
  panel_->setLb(sysreg::kLbWakeOnly, true);
  board({"tap", "50", "60"});  // the countdown starts again with every press
  landed(50, 60);
  ASSERT_TRUE(waitFor([&] { return panel_->lb(sysreg::kLbBacklightOff); }, 90s)) << console();
  EXPECT_FALSE(panel_->lb(sysreg::kLbBacklightOn));
  const size_t lines = gpioLines();
  board({"tap", "70", "80"});
  landed(70, 80);  // the touch point is written all the same
  EXPECT_TRUE(waitFor([&] { return panel_->lb(sysreg::kLbBacklightOn); }, 2s));
  EXPECT_FALSE(panel_->lb(sysreg::kLbBacklightOff));
  EXPECT_GT(gpioLines(), lines) << "the backlight line switched";
}

}  // namespace
}  // namespace gui_program_test
