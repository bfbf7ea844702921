// The demo's numeric entry through the real programs: servo boots datahub and gui on a board of
// model 44 (touch and panel keys). A PLC value above the upper limit shows in the upper-overflow
// colour; a tap on the entry opens its keypad window centred on the screen, as its keypad record
// places it, and sets no position bits (those are for entries without a keypad window). Panel keys
// bound by the base screen's key table step a value into the entry and Enter writes it. The screens
// are kept as PNG dumps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
  }
  // With `sdCard` the operation log has its card.
  void boot(bool sdCard = false) {
    std::string error;
    demo_.model = 44;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, sdCard, &error))
        << error;
  }
  std::optional<uint16_t> word() const {
    const auto w = demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                         static_cast<int>(demo::kNumEntryWord), 1);
    if (!w || w->empty()) return std::nullopt;
    return (*w)[0];
  }
  // A panel key pressed and released, then a moment for the gui to take it.
  void key(uint8_t code, int times = 1) {
    std::string error;
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(board_tool::feedKey(demo_.board.root(), code, 1, &error)) << error;
      std::this_thread::sleep_for(150ms);
    }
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
  boot();
  if (HasFatalFailure()) return;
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

// Panel keys bound by the base screen's key table step 12.50 into the entry its tap started: the
// field is right-aligned and "  0.00" at the start, the caret on its last cell. The first Next gives
// the entry the keypad focus; from then on Prev and Next move the caret and Up steps the digit under
// it. Enter writes 1250, logs "Setpoint(12.50)" and closes the keypad window.
TEST_F(EntryEndToEnd, PanelKeysStepTheValueAndEnterWritesIt) {
  boot(true);
  if (HasFatalFailure()) return;
  const std::string sd = demo_.board.path("disk/sd"), logDir = sd + "/log/" + demo::kOperLogName;
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(9153) && std::filesystem::exists(sd + "/log"); }, 10s))
      << demo_.console();
  ASSERT_TRUE(setWord(0));
  EXPECT_TRUE(waitFor([&] { return editPixels(demo_.screen(), whitish) > 10; }, 10s)) << demo_.console();
  const int left = 399 - demo::kNumKeypadW / 2, top = 239 - demo::kNumKeypadH / 2;
  const int colour = static_cast<int>(demo::kNumKeypadColour);
  auto keypadShown = [&] { return demo_.pixel(left + 2, top + 2) == colour; };
  std::string error;
  ASSERT_TRUE(demo_.tap(demo::kNumEntry, &error)) << error;
  ASSERT_TRUE(waitFor(keypadShown, 5s)) << demo_.console();

  key(demo::kPanelNextCode);     // the focus onto the entry
  key(demo::kPanelPrevCode, 3);  // "  0.00", the caret on cell 2
  key(demo::kPanelUpCode, 2);    // "  2.00"
  key(demo::kPanelPrevCode);     // the blank cell 1 becomes "0"
  key(demo::kPanelUpCode);       // " 12.00"
  key(demo::kPanelNextCode, 3);  // over the point onto cell 4
  key(demo::kPanelUpCode, 5);    // " 12.50"
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(word(), std::optional<uint16_t>(0)) << "nothing is written before Enter";
  EXPECT_TRUE(keypadShown());
  dump("entry_keys_stepped.png");
  key(demo::kPanelEnterCode);

  EXPECT_TRUE(waitFor([&] { return word() == std::optional<uint16_t>(1250); }, 5s))
      << (word() ? std::to_string(*word()) : std::string("no word")) << demo_.console();
  EXPECT_TRUE(waitFor([&] { return !keypadShown(); }, 5s)) << "the keypad window closes";
  std::u16string logText;
  EXPECT_TRUE(waitFor(
      [&] {
        logText = DemoRun::dayFileText(logDir);
        return logText.find(u"Setpoint(12.50)") != std::u16string::npos;
      },
      5s))
      << demo_.console();
  EXPECT_TRUE(waitFor([&] { return editPixels(demo_.screen(), whitish) > 20; }, 5s));
  dump("entry_keys_enter.png");
}

}  // namespace
}  // namespace entry_e2e_test
