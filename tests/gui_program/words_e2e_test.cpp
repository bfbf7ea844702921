// The demo's word components end to end: servo boots the real datahub and gui on a board of model
// 100 with the demo project and the simulated PLC driver on device port 0. Taps on the word switch
// step the PLC word through its states and the word lamp's face follows on the frame buffer; the
// word set button, held, steps its PLC word at the press and then on even ticks after its delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_words.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::waitFor;

constexpr demo::Place kLamp{demo::kWordLampX, demo::kWordY};
constexpr demo::Place kSwitch{demo::kWordSwitchX, demo::kWordY};
constexpr demo::Place kSet{demo::kWordSetX, demo::kWordY};

std::array<uint8_t, 3> rgbOf(uint16_t c) {
  const int r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2)};
}

class WordsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
  }
  void TearDown() override { demo_.end(); }

  int plcWord(uint32_t a) const {
    const auto w =
        demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a), 1);
    return w && !w->empty() ? (*w)[0] : -1;
  }
  bool setPlcWord(uint32_t a, uint16_t v) const {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a),
                                  {v});
  }
  struct WordWrite {
    int64_t tUs;  // the driver's time stamp (the monotonic clock)
    int value;
  };
  // The driver's writes of PLC word a, in order.
  std::vector<WordWrite> wordWrites(uint32_t a) const {
    std::vector<WordWrite> out;
    for (const auto& c : demo_.plc->calls(DemoRun::kPort, "zq_plc_write")) {
      if (c.num("type") != demo::kPlcWordType || c.num("addr") != a ||
          c.num("station") != DemoRun::kStation || !c.has("data"))
        continue;
      const std::string& d = c.fields.at("data");
      if (d.size() < 4) continue;
      const int lo = std::stoi(d.substr(0, 2), nullptr, 16), hi = std::stoi(d.substr(2, 2), nullptr, 16);
      out.push_back({c.num("t_us"), lo | hi << 8});
    }
    return out;
  }
  // Whether both word faces show state s in the frame buffer, every pixel.
  bool facesShow(int s) const {
    const auto screen = demo_.screen();
    if (screen.empty()) return false;
    for (const demo::Place& at : {kLamp, kSwitch})
      for (int y = at.y; y < at.y + demo::kWordH; ++y)
        for (int x = at.x; x < at.x + demo::kWordW; ++x)
          if (screen[static_cast<size_t>(y * demo::kScreenW + x)] != demo::kWordColours[s]) return false;
    return true;
  }
  // The screen kept as a PNG dump of dev/fb0, and its word faces compared with the reference of
  // state s: both rectangles filled with the state's colour.
  void dumpAndCompare(int s, const std::string& name) {
    const std::string dir = SCREEN_DUMP_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    std::string error;
    ASSERT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(), path, &error)) << error;
    test_support::Picture pic;
    ASSERT_TRUE(test_support::readPng(path, &pic));
    ASSERT_EQ(pic.width, demo::kScreenW);
    const auto want = rgbOf(demo::kWordColours[s]);
    int wrong = 0;
    for (const demo::Place& at : {kLamp, kSwitch})
      for (int y = at.y; y < at.y + demo::kWordH; ++y)
        for (int x = at.x; x < at.x + demo::kWordW; ++x) wrong += pic.at(x, y) != want ? 1 : 0;
    EXPECT_EQ(wrong, 0) << name;
  }
  void tap(const demo::Place& at) {
    std::string error;
    ASSERT_TRUE(demo_.tap(at, &error)) << error;
  }

  DemoRun demo_;
};

TEST_F(WordsEndToEnd, SwitchStepsThePlcWordAndTheLampFollows) {
  ASSERT_TRUE(setPlcWord(demo::kWordPlc, 10));
  ASSERT_TRUE(waitFor([&] { return facesShow(0); }, 20s)) << demo_.console();
  dumpAndCompare(0, "words_10");
  if (HasFatalFailure()) return;
  // 10 -> 20 -> 30 -> 10: one tap per state, the word in the driver's memory first, then the faces.
  const int states[] = {1, 2, 0};
  for (int s : states) {
    SCOPED_TRACE(s);
    tap(kSwitch);
    EXPECT_TRUE(
        waitFor([&] { return plcWord(demo::kWordPlc) == static_cast<int>(demo::kWordValues[s]); }, 3s));
    EXPECT_TRUE(waitFor([&] { return facesShow(s); }, 3s));
    dumpAndCompare(s, "words_" + std::to_string(demo::kWordValues[s]) + (s == 0 ? "_again" : ""));
    // The next tap only after the switch has seen its own write come back.
    std::this_thread::sleep_for(300ms);
  }
  // A value outside the table: both faces are gone, and the blank switch has no touch area (its
  // face shows its own register here); a table value brings them back.
  ASSERT_TRUE(setPlcWord(demo::kWordPlc, 15));
  EXPECT_TRUE(waitFor([&] { return demo_.colourAt(kLamp) != demo::kWordColours[0]; }, 3s));
  std::this_thread::sleep_for(300ms);
  tap(kSwitch);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(plcWord(demo::kWordPlc), 15);
  ASSERT_TRUE(setPlcWord(demo::kWordPlc, 20));
  EXPECT_TRUE(waitFor([&] { return facesShow(1); }, 3s));
}

TEST_F(WordsEndToEnd, SetButtonHeldStepsAtThePressAndThenOnEvenTicks) {
  ASSERT_TRUE(setPlcWord(demo::kWordSetPlc, 0));
  ASSERT_TRUE(demo_.showsState(kSet, 0, 20s)) << demo_.console();
  // The button held 2 s; every step it makes is a write in the driver's log with its time stamp
  // (how soon the press steps is the row "tap to the PLC word" of bench/pairs).
  const size_t before = wordWrites(demo::kWordSetPlc).size();
  std::string error;
  ASSERT_TRUE(demo_.hold(kSet, 2000, &error)) << error;
  // The last step is in the driver's memory once it is logged.
  std::vector<WordWrite> writes;
  ASSERT_TRUE(waitFor(
      [&] {
        writes = wordWrites(demo::kWordSetPlc);
        return writes.size() > before && plcWord(demo::kWordSetPlc) == writes.back().value;
      },
      10s))
      << demo_.console();
  writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_GE(writes.size(), 3u) << demo_.console();
  // One step of 1 each time.
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].value, static_cast<int>(i) + 1) << i;
  // Then nothing for the delay of 10 ticks (950 ms; a loaded machine only makes it longer).
  EXPECT_GT(writes[1].tUs - writes[0].tUs, (10 * 95 - 150) * 1000);
  // Then a step on every even tick: 190 ms apart (the median, so that a slow turn does not decide).
  std::vector<int64_t> gaps;
  for (size_t i = 2; i < writes.size(); ++i) gaps.push_back(writes[i].tUs - writes[i - 1].tUs);
  ASSERT_FALSE(gaps.empty());
  std::sort(gaps.begin(), gaps.end());
  const int64_t median = gaps[gaps.size() / 2];
  EXPECT_GT(median, 140 * 1000);
  EXPECT_LT(median, 400 * 1000);
  // Nothing after the release (the word itself: the busy call log turns over within seconds).
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(plcWord(demo::kWordSetPlc), writes.back().value);
}

}  // namespace
}  // namespace gui_program_test
