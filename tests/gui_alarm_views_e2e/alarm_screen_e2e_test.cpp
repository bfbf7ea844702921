// The demo's alarm screen end to end: servo boots the real datahub and gui on a board with the demo
// project and the simulated PLC driver, the screen is opened through the MORE key and the screens
// menu. A tap on the door button sets LB 103: the alarm bar scrolls "Door open" in from the right
// (a later picture of the band is the earlier one moved left by whole steps of 4 pixels) and the
// event display's first row shows the event in the text's ink; a double tap on the row turns it to
// the acknowledged colour; a second tap on the button recovers the event (the recover colour) and
// the bar runs empty. Each state is kept as a PNG of the frame buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"

namespace gui_program_test {
namespace {

namespace av = demo::alarm_views;
using namespace std::chrono_literals;
using test_support::waitFor;

class AlarmScreenEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_.plcSettings.delayMs = 2;
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(av::kWin, int(av::kColour), &error)) << error << demo_.console();
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  // The screen's w x h area at (x0, y0), row by row; empty without a screen.
  std::vector<uint16_t> area(int x0, int y0, int w, int h) const {
    const auto s = demo_.screen();
    std::vector<uint16_t> out;
    if (s.empty()) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(s[static_cast<size_t>((y0 + y) * demo::kScreenW + x0 + x)]);
    return out;
  }
  std::vector<uint16_t> band() const { return area(av::kBarX, av::kBarY, av::kBarW, av::kBarH); }
  std::vector<uint16_t> firstRow() const { return area(av::kEventX, av::kEventY, av::kEventW, av::kTextH); }
  static int count(const std::vector<uint16_t>& px, uint32_t colour) {
    int n = 0;
    for (uint16_t p : px) n += p == colour ? 1 : 0;
    return n;
  }
  static bool onlyBrush(const std::vector<uint16_t>& px) {
    return !px.empty() && count(px, av::kColour) == static_cast<int>(px.size());
  }
  // The shift by which `later` is `earlier` moved left: the whole steps k x 2 for which every
  // column that both show agrees; none when no such shift exists.
  static std::optional<int> shiftLeft(const std::vector<uint16_t>& earlier,
                                      const std::vector<uint16_t>& later) {
    for (int d = av::kBarStep; d < av::kBarW; d += av::kBarStep) {
      bool same = true;
      for (int y = 0; y < av::kBarH && same; ++y)
        for (int x = 0; x + d < av::kBarW && same; ++x)
          same = later[static_cast<size_t>(y * av::kBarW + x)] ==
                 earlier[static_cast<size_t>(y * av::kBarW + x + d)];
      if (same) return d;
    }
    return std::nullopt;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  bool tapAt(int x, int y, uint16_t stamp) const {
    std::string error;
    return board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, stamp), &error);
  }
  // Two presses close together in time and place: the panel takes the second as a double touch.
  bool doubleTapAt(int x, int y) const {
    std::string error;
    auto samples = board_tool::tapSamples(x, y, 100);
    for (const auto& s : board_tool::tapSamples(x, y, 110)) samples.push_back(s);
    return board_tool::feedTouch(demo_.board.root(), samples, &error);
  }
  bool tapDoor() const { return tapAt(av::kDoorX + av::kKeyW / 2, av::kDoorY + av::kKeyH / 2, 1); }

  DemoRun demo_;
};

TEST_F(AlarmScreenEndToEnd, TheDoorAlarmScrollsInItsEventIsAcknowledgedAndRecovers) {
  ASSERT_TRUE(onlyBrush(band())) << "no alarm: the band is not painted";
  ASSERT_TRUE(onlyBrush(firstRow())) << "no event yet";

  // The door opens: LB 103 set, the alarm raised, the event triggered.
  ASSERT_TRUE(tapDoor());
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(av::kDoorLb); }, 10s)) << demo_.console();

  // The text enters the band from the right and moves left by whole steps.
  std::vector<uint16_t> first;
  ASSERT_TRUE(waitFor(
      [&] {
        first = band();
        return !first.empty() && !onlyBrush(first);
      },
      10s))
      << "the text enters the band";
  dump("alarm screen bar entering");
  std::vector<uint16_t> later;
  ASSERT_TRUE(waitFor(
      [&] {
        later = band();
        return !later.empty() && later != first && count(later, av::kTextInk) > count(first, av::kTextInk);
      },
      10s))
      << "the text moves on";
  dump("alarm screen bar moved");
  const std::optional<int> moved = shiftLeft(first, later);
  ASSERT_TRUE(moved.has_value()) << "the later band is the earlier one moved left";
  EXPECT_EQ(*moved % av::kBarStep, 0);

  // The event's row in the text's ink.
  ASSERT_TRUE(waitFor([&] { return count(firstRow(), av::kTextInk) > 20; }, 10s)) << "the event row shows";
  dump("alarm screen event triggered");

  // A double touch on the row acknowledges it.
  ASSERT_TRUE(doubleTapAt(av::kEventX + 100, av::kEventY + av::kTextH / 2));
  ASSERT_TRUE(waitFor(
      [&] {
        const auto row = firstRow();
        return count(row, av::kAckColour) > 20 && count(row, av::kTextInk) == 0;
      },
      10s))
      << "the row turns to the acknowledged colour";
  dump("alarm screen event acknowledged");

  // The door shuts: the event recovers and the band runs empty.
  ASSERT_TRUE(tapDoor());
  ASSERT_TRUE(waitFor([&] { return !demo_.panel->lb(av::kDoorLb); }, 10s));
  ASSERT_TRUE(waitFor(
      [&] {
        const auto row = firstRow();
        return count(row, av::kRecoverColour) > 20 && count(row, av::kAckColour) == 0;
      },
      10s))
      << "the row turns to the recover colour";
  // Every column of the band leaves it after width / step ticks.
  ASSERT_TRUE(waitFor([&] { return onlyBrush(band()); }, 90s)) << "the band runs empty";
  dump("alarm screen event recovered");
}

}  // namespace
}  // namespace gui_program_test
