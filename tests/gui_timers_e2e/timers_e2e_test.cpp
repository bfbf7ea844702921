// The demo's timers and window components end to end: servo boots the real datahub and gui on a
// board with the demo project and the simulated PLC driver, the screens are opened through the MORE
// key and the screens menu. On the motion screen the loop switch lets the loop timer run LW 410 up
// to 100 and down to 0, and the moving picture stands where LW 410 puts it once the loop stops. On
// the timers screen PLC word 100 reaches LW 420, the macro counts LW 440, leaving the screen adds
// one to LW 441; PLC bit 3 shows window 20 at the direct component's place and clearing it closes
// the window; the word switch opens window 21 at the indirect component's place, a move by its title
// bar writes its new corner to LW 432-433, LW 432 + 10 moves it 10 pixels right, and window 22 takes
// the place the words hold. The screens are kept as PNG dumps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace mo = demo::motion;
namespace tm = demo::timers;
using namespace std::chrono_literals;
using test_support::waitFor;

class TimersEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_.plcSettings.delayMs = 2;
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void open(uint16_t win, uint32_t colour) {
    std::string error;
    ASSERT_TRUE(demo_.openMoreScreen(win, int(colour), &error)) << error << demo_.console();
  }
  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void tapKey(int x, int y) { tapAt(x + tm::kKeyW / 2, y + tm::kKeyH / 2); }
  int lw(int n) { return static_cast<int16_t>(demo_.panel->lw(n, 1)[0]); }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  // Whether every pixel of the w x h area at (x, y) has the colour.
  bool filled(int x, int y, int w, int h, uint32_t colour) const {
    const auto s = demo_.screen();
    if (s.empty()) return false;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        if (s[static_cast<size_t>(j * demo::kScreenW + i)] != colour) return false;
    return true;
  }
  // The body of a shown window (below its title bar) with its corner at (x, y).
  bool windowAt(int x, int y, uint32_t colour) const {
    return filled(x, y + tm::kTitleH, tm::kWinCmpW, tm::kWinCmpH - tm::kTitleH, colour);
  }
  bool waitWindowAt(int x, int y, uint32_t colour) const {
    return waitFor([&] { return windowAt(x, y, colour); }, 10s);
  }

  DemoRun demo_;
};

TEST_F(TimersEndToEnd, TheLoopTimerRunsThePictureToAndFro) {
  open(mo::kWin, mo::kColour);
  demo_.panel->setLw(int(mo::kMoveLw), 0);
  tapKey(mo::kLoopSwitchX, mo::kKeysY);
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(int(mo::kLoopLb)); }, 10s));
  // The loop passes both limits again and again: a turn missed by a busy test waits for the next.
  EXPECT_TRUE(waitFor([&] { return lw(int(mo::kMoveLw)) == mo::kMoveMax; }, 60s));
  EXPECT_TRUE(waitFor([&] { return lw(int(mo::kMoveLw)) == 0; }, 60s));
  EXPECT_TRUE(
      waitFor([&] { return lw(int(mo::kMoveLw)) % mo::kLoopStep == 0 && lw(int(mo::kMoveLw)) > 0; }, 60s));
  dump("motion_looping");
  // Off: the loop stops where it is, and the picture stands at the place of that value.
  tapKey(mo::kLoopSwitchX, mo::kKeysY);
  ASSERT_TRUE(waitFor([&] { return !demo_.panel->lb(int(mo::kLoopLb)); }, 10s));
  const auto pictureAt = [&] {
    const int v = lw(int(mo::kMoveLw));
    const int x = mo::kMoveX + v * mo::kMovePixels / mo::kMoveMax;
    return filled(x, mo::kMoveY, mo::kMoveW, mo::kMoveH, mo::kMoveColour) && lw(int(mo::kMoveLw)) == v;
  };
  EXPECT_TRUE(waitFor(pictureAt, 10s)) << "LW 410 " << lw(int(mo::kMoveLw));
  dump("motion_stopped");
  const int stopped = lw(int(mo::kMoveLw));
  EXPECT_EQ(stopped % mo::kLoopStep, 0);
  EXPECT_GE(stopped, 0);
  EXPECT_LE(stopped, mo::kMoveMax);
}

TEST_F(TimersEndToEnd, TheTimersCopyCountAndCountTheClosings) {
  ASSERT_TRUE(demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                     int(tm::kSourcePlc), {1234}));
  open(tm::kWin, tm::kColour);
  EXPECT_TRUE(waitFor([&] { return lw(int(tm::kCopyLw)) == 1234; }, 10s));
  ASSERT_TRUE(demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                     int(tm::kSourcePlc), {4321}));
  EXPECT_TRUE(waitFor([&] { return lw(int(tm::kCopyLw)) == 4321; }, 10s));
  // The macro adds one every 10 ticks.
  const int counted = lw(int(tm::kMacroLw));
  EXPECT_TRUE(waitFor([&] { return lw(int(tm::kMacroLw)) >= counted + 3; }, 30s)) << demo_.console();
  EXPECT_EQ(lw(int(tm::kMacroSpareLw)), 1) << "the macro's mode word plus one";
  dump("timers_counting");
  // Leaving the screen adds exactly one, each time.
  const int left = lw(int(tm::kLeftLw));
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    tapAt(demo::kBackX + demo::kMenuKeyW / 2, demo::kBackY + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 10s));
    EXPECT_TRUE(waitFor([&] { return lw(int(tm::kLeftLw)) == left + i; }, 10s));
    open(tm::kWin, tm::kColour);
    // The screen runs a while (the macro counts twice more): nothing more is added while it is open.
    const int now = lw(int(tm::kMacroLw));
    EXPECT_TRUE(waitFor([&] { return lw(int(tm::kMacroLw)) >= now + 2; }, 30s));
    EXPECT_EQ(lw(int(tm::kLeftLw)), left + i);
  }
}

TEST_F(TimersEndToEnd, ThePlcBitShowsTheStatusWindowAtTheComponentsPlace) {
  ASSERT_TRUE(demo_.setPlcBit(int(tm::kShowBit), false));
  open(tm::kWin, tm::kColour);
  EXPECT_TRUE(filled(tm::kWinCmpX, tm::kDirectY, tm::kWinCmpW, tm::kWinCmpH, tm::kColour));
  ASSERT_TRUE(demo_.setPlcBit(int(tm::kShowBit), true));
  EXPECT_TRUE(waitWindowAt(tm::kWinCmpX, tm::kDirectY, tm::kStatusColour)) << demo_.console();
  dump("timers_status_window");
  ASSERT_TRUE(demo_.setPlcBit(int(tm::kShowBit), false));
  EXPECT_TRUE(waitFor(
      [&] { return filled(tm::kWinCmpX, tm::kDirectY, tm::kWinCmpW, tm::kWinCmpH, tm::kColour); }, 10s));
  // The operator's switch sets it again.
  tapKey(tm::kSwitchX, tm::kSwitchY);
  EXPECT_TRUE(waitFor([&] { return demo_.plcBit(int(tm::kShowBit)); }, 10s));
  EXPECT_TRUE(waitWindowAt(tm::kWinCmpX, tm::kDirectY, tm::kStatusColour));
}

TEST_F(TimersEndToEnd, TheChosenWindowIsMovedByItsTitleBarAndThroughItsPositionWords) {
  open(tm::kWin, tm::kColour);
  // The timers of the screen's opening put the component's corner into the position words.
  ASSERT_TRUE(waitFor(
      [&] { return lw(int(tm::kPosLw)) == tm::kWinCmpX && lw(int(tm::kPosLw) + 1) == tm::kIndirectY; }, 10s));
  tapKey(tm::kStepperX, tm::kIndirectY);
  ASSERT_TRUE(waitFor([&] { return lw(int(tm::kWinNoLw)) == int(tm::kFirstWin); }, 10s));
  ASSERT_TRUE(waitWindowAt(tm::kWinCmpX, tm::kIndirectY, tm::kFirstColour)) << demo_.console();
  dump("timers_window_21");
  // Moved by its title bar (a touch there takes the window, the next touch puts it): its new corner
  // reaches the position words, where the window shows.
  const int x0 = tm::kWinCmpX + tm::kWinCmpW / 2, y0 = tm::kIndirectY + tm::kTitleH / 2;
  tapAt(x0, y0);
  tapAt(x0 + 60, y0 - 30);
  ASSERT_TRUE(waitFor([&] { return lw(int(tm::kPosLw)) != tm::kWinCmpX; }, 10s));
  int x = 0, y = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        x = lw(int(tm::kPosLw));
        y = lw(int(tm::kPosLw) + 1);
        return windowAt(x, y, tm::kFirstColour);
      },
      10s))
      << x << ", " << y;
  EXPECT_GT(x, tm::kWinCmpX);
  EXPECT_LT(y, tm::kIndirectY);
  dump("timers_window_put");
  // 10 more in LW 432: 10 pixels right.
  demo_.panel->setLw(int(tm::kPosLw), static_cast<uint16_t>(x + 10));
  EXPECT_TRUE(waitWindowAt(x + 10, y, tm::kFirstColour));
  EXPECT_EQ(lw(int(tm::kPosLw) + 1), y);
  dump("timers_window_moved");
  // The switch steps to window 22: 21 closes, and 22 stands where the position words put it.
  tapKey(tm::kStepperX, tm::kIndirectY);
  ASSERT_TRUE(waitFor([&] { return lw(int(tm::kWinNoLw)) == int(tm::kSecondWin); }, 10s));
  EXPECT_TRUE(waitWindowAt(x + 10, y, tm::kSecondColour));
  dump("timers_window_22");
}

}  // namespace
}  // namespace gui_program_test
