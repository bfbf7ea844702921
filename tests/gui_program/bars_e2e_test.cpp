// The demo's screen "Bars" end to end: servo boots the real datahub and gui on a board of model 100
// with the demo project and the simulated PLC driver on device port 0, and the screen is opened
// through the base screen's MORE key and the screens menu. A value written into the driver's memory
// moves the rightward bar's fill edge in the frame buffer; a value below the lower limit blinks the
// fill between the colour below the limit and the background until the value is back in range,
// where the fill stays shown; a tap on the word set button moves the upward bar's fill from its
// bias.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace ba = demo::bars;
using namespace std::chrono_literals;
using test_support::waitFor;

class BarsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(ba::kWin, int(ba::kColour))) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  bool setLevel(uint16_t v) {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                  static_cast<int>(ba::kLevelPlc), {v});
  }
  // The rightward bar's pixel at inner position p of its fill axis, halfway down.
  int levelAt(int p) const { return demo_.pixel(ba::kBarX + 1 + p, ba::kBarY + ba::kBarH / 2); }
  // Whether the fill covers inner positions [0, to) and the background begins at to.
  bool levelEdgeAt(int to) const {
    return levelAt(0) == int(ba::kBarFill) && levelAt(to - 1) == int(ba::kBarFill) &&
           levelAt(to) == int(ba::kBarBack);
  }

  DemoRun demo_;
};

TEST_F(BarsEndToEnd, APlcValueMovesTheFillEdgeAndBelowTheLimitTheFillBlinksUntilItIsBack) {
  // 298 inner pixels: 50 fills 149 of them, 60 fills 178.8, so 178.
  ASSERT_TRUE(setLevel(50));
  ASSERT_TRUE(waitFor([&] { return levelEdgeAt(149); }, 10s)) << demo_.console();
  dump("bars_50");
  ASSERT_TRUE(setLevel(60));
  ASSERT_TRUE(waitFor([&] { return levelEdgeAt(178); }, 10s)) << demo_.console();
  dump("bars_60");
  // 10 is below 20: the fill, 29 pixels, alternates between red and the background.
  ASSERT_TRUE(setLevel(10));
  for (int phase = 0; phase < 3; ++phase) {
    ASSERT_TRUE(
        waitFor([&] { return levelAt(5) == int(ba::kBarBelow) && levelAt(29) == int(ba::kBarBack); }, 10s))
        << "phase " << phase;
    if (phase == 0) dump("bars_10_shown");
    ASSERT_TRUE(waitFor([&] { return levelAt(5) == int(ba::kBarBack); }, 10s)) << "phase " << phase;
    if (phase == 0) dump("bars_10_off");
  }
  // Back within the limits: shown, and it stays so for many blink phases.
  ASSERT_TRUE(setLevel(50));
  ASSERT_TRUE(waitFor([&] { return levelEdgeAt(149); }, 10s));
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(levelAt(5), int(ba::kBarFill)) << "look " << i;
    std::this_thread::sleep_for(20ms);
  }
  dump("bars_back");
}

TEST_F(BarsEndToEnd, TheWordSetButtonMovesTheUpwardBarFromItsBias) {
  tapAt(ba::kAddX + demo::motion::kKeyW / 2, ba::kKeysY + demo::motion::kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lw(ba::kLevelLw, 1)[0] == 10; }, 10s)) << demo_.console();
  // 178 inner rows of the upward bar: the bias 50 at 89 from the top, 10 at 161: the fill over
  // rows [89, 161), above it the white background.
  const int x = ba::kBiasX + ba::kBiasW / 2, y0 = ba::kBiasY + 1;
  ASSERT_TRUE(waitFor(
      [&] {
        return demo_.pixel(x, y0 + 89) == int(ba::kBiasFill) &&
               demo_.pixel(x, y0 + 160) == int(ba::kBiasFill) && demo_.pixel(x, y0 + 88) == int(ba::kWhite) &&
               demo_.pixel(x, y0 + 161) == int(ba::kWhite);
      },
      10s))
      << demo_.console();
  dump("bars_bias_10");
}

}  // namespace
}  // namespace gui_program_test
