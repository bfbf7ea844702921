// The demo's screen "PLC control" end to end: servo boots the real datahub and gui on a board of
// model 100 with the demo project, and the screen is opened through the base screen's MORE key and
// the screens menu. The switch raises and clears the bit alarm on LB 2500 (its lamp follows, the
// beeper line pulses); the LIGHT key writes 1 into LW 2510, which the PLC-control action answers by
// switching the backlight off and writing 0 back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/gpio_sim.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_panel.h"

namespace {

namespace fs = std::filesystem;
namespace pc = demo::plc_control;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kBeepLine = 95;      // model 100's beeper
constexpr int kLbLightOff = 9018;  // set when the backlight went off

class PlcDemoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(pc::kWin, int(pc::kColour))) << demo_.console();
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void tapKey(int x, int y) { tapAt(x + pc::kKeyW / 2, y + pc::kKeyH / 2); }
  int lampCorner() const { return demo_.pixel(pc::kLampX + 2, pc::kRowY + 2); }
  static uint32_t beeperChanges() { return board::sim::gpio_line_changes(0, kBeepLine).value_or(0); }

  gui_program_test::DemoRun demo_;
};

TEST_F(PlcDemoEndToEnd, TheSwitchRaisesTheAlarmAndTheLightKeyIsAnswered) {
  ASSERT_TRUE(waitFor([&] { return lampCorner() == pc::kOff; }, 10s)) << demo_.console();
  const uint32_t quiet = beeperChanges();
  tapKey(pc::kSwitchX, pc::kRowY);
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(pc::kAlarmLb); }, 5s)) << demo_.console();
  EXPECT_TRUE(waitFor([&] { return lampCorner() == pc::kOn; }, 5s));
  // The raise pulses the beeper at once and every turn after (the tap's own click is one pulse).
  EXPECT_TRUE(waitFor([&] { return beeperChanges() >= quiet + 8; }, 5s)) << demo_.console();
  fs::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                          std::string(SCREEN_DUMP_DIR) + "/demo_plc_control.png", &error))
      << error;
  tapKey(pc::kSwitchX, pc::kRowY);
  ASSERT_TRUE(waitFor([&] { return !demo_.panel->lb(pc::kAlarmLb); }, 5s)) << demo_.console();
  EXPECT_TRUE(waitFor([&] { return lampCorner() == pc::kOff; }, 5s));

  // LIGHT: LW 2510 = 1, answered with the light off and 0 written back.
  ASSERT_FALSE(demo_.panel->lb(kLbLightOff));
  tapKey(pc::kLightX, pc::kLightY);
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lb(kLbLightOff); }, 5s)) << demo_.console();
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(pc::kLightOffLw, 1)[0] == 0; }, 5s));
}

}  // namespace
