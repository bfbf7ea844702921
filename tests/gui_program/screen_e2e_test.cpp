// The panel's screen end to end: servo boots the real datahub and gui on a board of model 100 with
// the demo project's screens, and the frame buffer shows the demo's start screen pixel for pixel as drawn
// here from the rules. The PNG is kept for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/servo_program/servo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_screens.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;

class ScreenEndToEnd : public servo_program_test::ServoRun {};

TEST_F(ScreenEndToEnd, TheDemoProjectsStartScreenIsOnTheFrameBuffer) {
  makeBoard(100);
  // The demo's screens, with ports that drive nothing.
  project_builder::Project p;
  demo::addDemoScreens(p);
  writeProject(p);
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();

  const std::vector<uint16_t> want = test_support::demoStartScreen();
  std::vector<uint16_t> got;
  const bool same = waitFor(
      [&] {
        got = test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH);
        test_support::loadLampAsIn(got, want);  // the lamp shows the panel's own load
        return got == want;
      },
      20s);
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(
      board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/demo_start.png", &error))
      << error;
  EXPECT_TRUE(same) << test_support::firstDifference(got, want, demo::kScreenW) << "\n" << console();
  // The bar's windows where the rules put them: the work window's last column and the lamp strip's
  // first one border the client area.
  const auto f = test_support::demoBarFrames();
  EXPECT_EQ(f.clientRight - f.clientLeft + 1, demo::kScreenW - demo::kWorkW - demo::kLamps * demo::kBarH);
}

}  // namespace
}  // namespace gui_program_test
