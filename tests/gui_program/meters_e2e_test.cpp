// The demo's screen "Meters" end to end: servo boots the real datahub and gui on a board of model
// 100 with the demo project and the simulated PLC driver on device port 0, and the screen is opened
// through the base screen's MORE key and the screens menu. Band limits written into the driver's
// memory colour the meter's bands, and a value written there swings the needle in the frame buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gui/base/VCommon.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace me = demo::meters;
using namespace std::chrono_literals;
using test_support::waitFor;

class MetersEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(me::kWin, me::kColour, 10s, &error)) << error << "\n" << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  bool setWords(uint32_t address, std::vector<uint16_t> v) {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                  static_cast<int>(address), v);
  }
  // The screen pixel at distance d from the dial's centre at angle a, rounded as the dial rounds.
  int dialPixel(int a, int d) const {
    const int c = (me::kMeterSize - 1) / 2;
    return demo_.pixel(me::kMeterX + c + static_cast<int>((int64_t{VCos(a)} * d + 32768) / 65536),
                       me::kMeterY + c + static_cast<int>((int64_t{VSin(a)} * d + 32768) / 65536));
  }
  // The kite's middle line at angle a: inside it from a quarter of the needle to near its tip.
  bool needleAt(int a) const {
    for (int d : {me::kNeedleLength / 3, me::kNeedleLength / 2, me::kNeedleLength - 8})
      if (dialPixel(a, d) != int(me::kNeedle)) return false;
    return true;
  }

  DemoRun demo_;
};

TEST_F(MetersEndToEnd, BandLimitsFromThePlcColourTheBandsAndAPlcValueSwingsTheNeedle) {
  // Bands 30-70: the low band over the first 81 degrees from 135, the high band over the last 81.
  const int bandMiddle = me::kBandRadius - me::kBandWidth / 2;
  ASSERT_TRUE(setWords(me::kBandsPlc, {30, 70}));
  ASSERT_TRUE(setWords(me::kMeterPlc, {0}));
  ASSERT_TRUE(waitFor(
      [&] {
        return dialPixel(150, bandMiddle) == int(me::kLowBand) &&
               dialPixel(270, bandMiddle) == int(me::kNormal) &&
               dialPixel(30, bandMiddle) == int(me::kHighBand) && needleAt(135);
      },
      10s))
      << demo_.console();
  dump("meter_0");
  // 50 of 0-100: straight up; 100: the end, lower right.
  ASSERT_TRUE(setWords(me::kMeterPlc, {50}));
  ASSERT_TRUE(waitFor([&] { return needleAt(270) && !needleAt(135); }, 10s)) << demo_.console();
  dump("meter_50");
  ASSERT_TRUE(setWords(me::kMeterPlc, {100}));
  ASSERT_TRUE(waitFor([&] { return needleAt(45) && !needleAt(270); }, 10s)) << demo_.console();
  dump("meter_100");
  // New band limits 10-90 move the bands' edges: the low band ends at 162 degrees, and 180 is in the
  // normal band now.
  ASSERT_TRUE(setWords(me::kBandsPlc, {10, 90}));
  ASSERT_TRUE(waitFor(
      [&] {
        return dialPixel(150, bandMiddle) == int(me::kLowBand) &&
               dialPixel(180, bandMiddle) == int(me::kNormal);
      },
      10s))
      << demo_.console();
  EXPECT_TRUE(needleAt(45));
  dump("meter_bands_10_90");
}

}  // namespace
}  // namespace gui_program_test
