// The demo as a person meets it through the real programs: every component of the base screen has
// its label drawn beside it, whole and in the label ink (the screen kept as a PNG); and the board
// tool's hold keeps a momentary button pressed for the time asked; the MORE key opens the screens menu.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::waitFor;

int64_t monotonicUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class DemoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
  }
  void TearDown() override { demo_.end(); }

  DemoRun demo_;
};

// Where the ink of a label lies on the screen: its columns and whether each of its lines has some.
struct Ink {
  int left = INT32_MAX, right = -1;
  int full = 0;  // pixels of the ink colour itself
  std::vector<bool> lines;
};
Ink inkOf(const std::vector<uint16_t>& screen, const demo::Label& l) {
  Ink ink;
  const int lines = (l.at.bottom - l.at.top + 1) / demo::kLabelLine;
  ink.lines.assign(static_cast<size_t>(lines), false);
  for (int y = l.at.top; y <= l.at.bottom; ++y)
    for (int x = l.at.left; x <= l.at.right; ++x) {
      const uint16_t v = screen[static_cast<size_t>(y * demo::kScreenW + x)];
      if (v == demo::kBaseFore || v == demo::kBaseBack) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      if (v == (demo::kLabelInk & 0xFFFF)) ++ink.full;
      const size_t line = static_cast<size_t>((y - l.at.top) / demo::kLabelLine);
      if (line < ink.lines.size()) ink.lines[line] = true;
    }
  return ink;
}

TEST_F(DemoEndToEnd, EveryComponentOfTheBaseScreenHasItsLabelBesideIt) {
  if (!fs::exists(DemoRun::kFont)) GTEST_SKIP() << "no " << DemoRun::kFont << ": the labels stay blank";
  const std::vector<demo::Label> labels = demo::baseLabels();
  // Each label in the ink, from the side it is aligned to (under a component from its left edge, left
  // of one up to its right edge), with nothing cut at the other side, every line of it drawn.
  auto whole = [&](const std::vector<uint16_t>& s, const demo::Label& l, std::string* why) {
    const Ink ink = inkOf(s, l);
    const bool left = l.at.right < l.component.left;
    const int lines = static_cast<int>(std::count(l.text.begin(), l.text.end(), u'\r')) + 1;
    bool drawn = ink.full > 0;
    for (int i = 0; i < lines; ++i)
      drawn = drawn && i < static_cast<int>(ink.lines.size()) && ink.lines[size_t(i)];
    const bool aligned = left ? ink.right >= l.at.right - 3 : ink.left <= l.at.left + 3;
    const bool uncut = left ? ink.left > l.at.left : ink.right < l.at.right;
    *why = "ink columns " + std::to_string(ink.left) + "-" + std::to_string(ink.right) + ", " +
           std::to_string(ink.full) + " pixels of the ink colour";
    return drawn && aligned && uncut;
  };
  std::vector<uint16_t> screen;
  const bool all = waitFor(
      [&] {
        screen = demo_.screen();
        std::string why;
        return !screen.empty() && std::all_of(labels.begin(), labels.end(),
                                              [&](const demo::Label& l) { return whole(screen, l, &why); });
      },
      10s);
  fs::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                          std::string(SCREEN_DUMP_DIR) + "/demo_labels.png", &error))
      << error;
  ASSERT_FALSE(screen.empty());
  if (!all)
    for (const demo::Label& l : labels) {
      std::string why;
      EXPECT_TRUE(whole(screen, l, &why)) << "label at (" << l.at.left << ", " << l.at.top << "): " << why;
    }
}

// The MORE key switches to the screens menu, whose BACK key switches back to the base screen: the
// menu's colour where the base screen shows its pattern, then the pattern again.
TEST_F(DemoEndToEnd, TheMoreKeyOpensTheScreensMenuAndItsBackKeyReturns) {
  // A point that no component or label of either screen covers.
  constexpr int kX = 20, kY = 20;
  auto at = [&](const std::vector<uint16_t>& s) { return s.empty() ? -1 : int(s[kY * demo::kScreenW + kX]); };
  auto tapKey = [&](int x, int y) {
    std::string error;
    EXPECT_TRUE(board_tool::feedTouch(
        demo_.board.root(), board_tool::tapSamples(x + demo::kMenuKeyW / 2, y + demo::kMenuKeyH / 2, 1),
        &error))
        << error;
  };
  auto base = [&](int v) { return v == demo::kBaseFore || v == demo::kBaseBack; };
  ASSERT_TRUE(waitFor([&] { return base(at(demo_.screen())); }, 10s));
  tapKey(demo::kKeyMore.x, demo::kKeyMore.y);
  EXPECT_TRUE(waitFor([&] { return at(demo_.screen()) == demo::kMenuColour; }, 10s)) << demo_.console();
  fs::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/demo_menu.png",
                                          &error))
      << error;
  tapKey(demo::kBackX, demo::kBackY);
  EXPECT_TRUE(waitFor([&] { return base(at(demo_.screen())); }, 10s)) << demo_.console();
}

// board hold on the momentary button of PLC bit 2: the driver writes the bit 1 at the press and 0
// only when the pen is let go, which is at least the time held after the hold began.
TEST_F(DemoEndToEnd, BoardHoldKeepsAMomentaryBitOnForTheTimeHeld) {
  constexpr int kHeldMs = 1500;
  // The poll's reads fill the call log by megabytes a second: no turn to the next log file while
  // the writes are looked for.
  sim_plc::Control c;
  c.logMax = 1L << 30;
  ASSERT_TRUE(demo_.plc->set_control(DemoRun::kPort, c));
  ASSERT_TRUE(demo_.plc->clear_log(DemoRun::kPort));
  const int64_t began = monotonicUs();
  const std::string cmd = std::string(BOARD_PROGRAM) + " hold " + demo_.board.root() + " " +
                          std::to_string(demo::kSetPlc2.cx()) + " " + std::to_string(demo::kSetPlc2.cy()) +
                          " --ms " + std::to_string(kHeldMs);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ASSERT_TRUE(waitFor([&] { return demo_.bitWrites(2).size() >= 2; }, 5s)) << demo_.console();
  EXPECT_EQ(demo_.bitWrites(2), (std::vector<std::string>{"01", "00"}));
  std::vector<long long> at;
  for (const auto& c : demo_.plc->calls(DemoRun::kPort, "zq_plc_write"))
    if (c.num("type") == DemoRun::kBitType && c.num("addr") == 2) at.push_back(c.num("t_us"));
  ASSERT_EQ(at.size(), 2u);
  EXPECT_LT(at[0], at[1]);
  EXPECT_GE(at[1] - began, int64_t{kHeldMs} * 1000) << "the bit went back to 0 before the pen was let go";
  EXPECT_FALSE(demo_.plcBit(2));
}

}  // namespace
}  // namespace gui_program_test
