// The demo's numeric entry through the real programs: servo boots datahub and gui on a board of
// model 44 (touch and panel keys). A PLC value above the upper limit shows in the upper-overflow
// colour; a tap on the entry opens its keypad window centred on the screen, as its keypad record
// places it, and sets no position bits (those are for entries without a keypad window). Both
// screens are kept as PNG dumps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace entry_e2e_test {
namespace {

using namespace std::chrono_literals;
using gui_program_test::DemoRun;
using test_support::waitFor;

// The pixels of the entry's edit area on the screen that satisfy `is`.
template <class F>
int editPixels(const std::vector<uint16_t>& s, F is) {
  int n = 0;
  if (s.empty()) return 0;
  const int x0 = demo::kNumEntry.x + demo::kNumEditInset,
            x1 = demo::kNumEntry.x + demo::kNumEntryW - 1 - demo::kNumEditInset;
  const int y0 = demo::kNumEntry.y + demo::kNumEditInset,
            y1 = demo::kNumEntry.y + demo::kCmpH - 1 - demo::kNumEditInset;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (is(s[static_cast<size_t>(y * demo::kScreenW + x)])) ++n;
  return n;
}
bool reddish(uint16_t p) { return (p >> 11) >= 24 && ((p >> 5) & 63) < 16 && (p & 31) < 8; }
bool whitish(uint16_t p) { return (p >> 11) >= 24 && ((p >> 5) & 63) >= 48 && (p & 31) >= 24; }

class EntryEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(DemoRun::kFont)) GTEST_SKIP() << "no TrueType font for the entry's text";
    std::string error;
    demo_.model = 44;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
  }
  void TearDown() override { demo_.end(); }
  bool setWord(int v) {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                  static_cast<int>(demo::kNumEntryWord), {static_cast<uint16_t>(v)});
  }
  void dump(const std::string& name) {
    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }
  DemoRun demo_;
};

TEST_F(EntryEndToEnd, OverflowColourAndTheKeypadWindowAtItsPlacement) {
  // 123.45 lies above the upper limit 100.00: the text shows in the upper-overflow colour.
  ASSERT_TRUE(setWord(12345));
  EXPECT_TRUE(waitFor([&] { return editPixels(demo_.screen(), reddish) > 20; }, 10s)) << demo_.console();
  EXPECT_EQ(editPixels(demo_.screen(), whitish), 0);
  dump("entry_overflow.png");
  // 12.50 within the limits: the text colour.
  ASSERT_TRUE(setWord(1250));
  EXPECT_TRUE(waitFor([&] { return editPixels(demo_.screen(), whitish) > 20; }, 5s));
  EXPECT_EQ(editPixels(demo_.screen(), reddish), 0);

  // The tap opens the keypad window, 200 x 120 centred on the 800 x 480 screen.
  const int left = 399 - demo::kNumKeypadW / 2, top = 239 - demo::kNumKeypadH / 2;
  const int right = left + demo::kNumKeypadW - 1, bottom = top + demo::kNumKeypadH - 1;
  auto at = [&](int x, int y) { return demo_.pixel(x, y); };
  const int colour = static_cast<int>(demo::kNumKeypadColour);
  EXPECT_NE(at(left + 2, top + 2), colour);
  std::string error;
  ASSERT_TRUE(demo_.tap(demo::kNumEntry, &error)) << error;
  EXPECT_TRUE(
      waitFor([&] { return at(left + 2, top + 2) == colour && at(right - 2, bottom - 2) == colour; }, 5s))
      << demo_.console();
  EXPECT_NE(at(left - 3, top + 2), colour);
  EXPECT_NE(at(right + 3, bottom - 2), colour);
  dump("entry_keypad.png");
  for (int b = 9060; b <= 9069; ++b) EXPECT_FALSE(demo_.panel->lb(b)) << "LB " << b;
  // The register is not shown while the entry takes input.
  ASSERT_TRUE(setWord(12345));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(editPixels(demo_.screen(), reddish), 0);
}

}  // namespace
}  // namespace entry_e2e_test
