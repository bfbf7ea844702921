// The demo's screen "Meters" end to end: servo boots the real datahub and gui on a board of model
// 100 with the demo project and the simulated PLC driver on device port 0, and the screen is opened
// through the base screen's MORE key and the screens menu. Band limits written into the driver's
// memory colour the meter's bands, and a value written there swings the needle in the frame buffer;
// a drag of the slider's thumb writes the value it stands for, seen in the driver's write log, and
// the thumb settles where the register puts it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(MetersEndToEnd, DraggingTheSliderWritesTheValueItsThumbStandsForAndTheThumbFollowsTheRegister) {
  const int y = me::kSliderY + me::kSliderH / 2;
  // The thumb's left edge at `left` of the track: its colour there, the track's just before.
  auto thumbAt = [&](int left) {
    return demo_.pixel(me::kSliderX + left + 1, y - 10) == int(me::kThumbColour) &&
           demo_.pixel(me::kSliderX + left - 1, y - 10) == int(me::kTrackColour);
  };
  // A drag as `board drag` feeds it, from x0 to x1 of the track: the press first, and once the
  // thumb has jumped to the finger (the panel takes moves from then on), the moves and the release.
  auto dragAlong = [&](int x0, int pressedLeft, int x1, uint16_t stamp) {
    // The press: two steady pen-down samples, as a tap begins.
    std::vector<board_tool::TouchSample> press = board_tool::tapSamples(me::kSliderX + x0, y, stamp);
    press.pop_back();
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), press, &error)) << error;
    ASSERT_TRUE(waitFor([&] { return thumbAt(pressedLeft); }, 10s)) << "pressed\n" << demo_.console();
    std::vector<board_tool::TouchSample> rest = board_tool::dragSamples(
        me::kSliderX + x0, y, me::kSliderX + x1, y, 6, static_cast<uint16_t>(stamp + 2));
    rest.erase(rest.begin());
    // The finger rests at the end before it lifts: the touch reader smooths successive samples, so
    // the last move reaches the end only from two samples there.
    const board_tool::TouchSample up = rest.back();
    rest.pop_back();
    for (int i = 0; i < 2; ++i) {
      board_tool::TouchSample still = rest.back();
      still.stamp = static_cast<uint16_t>(still.stamp + 1);
      rest.push_back(still);
    }
    rest.push_back(up);
    rest.back().stamp = static_cast<uint16_t>(rest[rest.size() - 2].stamp + 1);
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), rest, &error)) << error;
  };
  // The driver's word, and its writes logged since the log was last emptied (the busy log turns
  // over within seconds, so each drag starts it afresh).
  auto word = [&] {
    const auto w = demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                         static_cast<int>(me::kSliderPlc), 1);
    return w && !w->empty() ? static_cast<int>((*w)[0]) : -1;
  };
  // 282 pixels of travel for 0-100; at 0 the thumb's left edge is one pixel in.
  ASSERT_TRUE(setWords(me::kSliderPlc, {0}));
  ASSERT_TRUE(waitFor([&] { return thumbAt(1); }, 10s)) << demo_.console();
  dump("slider_0");
  // Pressed at 60: 51 of 282 is 18, back on the track at 51. Dragged to the middle, the thumb's
  // centre at 150: 141 of 282 is 50.
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  dragAlong(60, 51, 150, 1);
  if (HasFatalFailure()) return;
  std::vector<std::string> writes;
  ASSERT_TRUE(waitFor([&] { return !(writes = demo_.wordWrites(me::kSliderPlc)).empty(); }, 10s))
      << demo_.console();
  EXPECT_EQ(writes, std::vector<std::string>{"3200"}) << "one queued write of the one value";
  EXPECT_EQ(word(), 50);
  // 50 of 0-100 is 141 of 282: the thumb settles with its left edge at 142.
  ASSERT_TRUE(waitFor([&] { return thumbAt(142); }, 10s)) << demo_.console();
  dump("slider_50");
  // Pressed at 200 (191 of 282 is 68, back on the track at 192) and dragged beyond the end of the
  // track: the maximum.
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  dragAlong(200, 192, me::kSliderW + 30, 20);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return !(writes = demo_.wordWrites(me::kSliderPlc)).empty(); }, 10s))
      << demo_.console();
  EXPECT_EQ(writes, std::vector<std::string>{"6400"});
  EXPECT_EQ(word(), 100);
  // 100 puts the thumb at the last place a value gives, travel - 1 = 281: its left edge at 282.
  ASSERT_TRUE(waitFor([&] { return thumbAt(282); }, 10s)) << demo_.console();
  dump("slider_100");
}

}  // namespace
}  // namespace gui_program_test
