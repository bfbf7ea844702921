// The demo's text entry end to end: servo boots the real datahub and gui on a board with the demo
// project and the simulated PLC driver. The entry shows the PLC's text; a tap opens its keypad
// window where its keypad record places it; a text typed on the keyboard and Enter write the
// entry's 8 words into the driver's memory, and the keypad window closes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;

std::vector<uint16_t> words(const std::string& text) {
  std::vector<uint16_t> w(demo::kTextWords, 0);
  for (size_t i = 0; i < text.size() && i / 2 < w.size(); ++i)
    w[i / 2] |= static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << (8 * (i % 2)));
  return w;
}

class TextEntryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
  }
  void TearDown() override { demo_.end(); }

  std::optional<std::vector<uint16_t>> plcText() const {
    return demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, demo::kTextWord,
                                 demo::kTextWords);
  }
  // The edit area's pixels, row by row.
  std::vector<uint16_t> editArea() const {
    const auto s = demo_.screen();
    std::vector<uint16_t> out;
    if (s.empty()) return out;
    const int x0 = demo::kTextEntryX + demo::kTextEditInset,
              x1 = demo::kTextEntryX + demo::kTextEntryW - demo::kTextEditInset;
    const int y0 = demo::kTextEntryY + demo::kTextEditInset,
              y1 = demo::kTextEntryY + demo::kTextEntryH - demo::kTextEditInset;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.push_back(s[static_cast<size_t>(y * demo::kScreenW + x)]);
    return out;
  }
  // Pixels of the edit area that are not the field's colour: the text's ink.
  static int ink(const std::vector<uint16_t>& area) {
    int n = 0;
    for (uint16_t p : area) n += p != demo::kTextField && p != demo::kTextFieldPressed;
    return n;
  }
  bool keypadShown() const {
    // The middle of the placed window, and just outside its left edge, which stays the screen.
    return demo_.pixel(demo::kTextKeypadLeft + demo::kTextKeypadW / 2,
                       demo::kTextKeypadTop + demo::kTextKeypadH / 2) == demo::kTextKeypadColour &&
           demo_.pixel(demo::kTextKeypadLeft - 2, demo::kTextKeypadTop + demo::kTextKeypadH / 2) !=
               demo::kTextKeypadColour;
  }
  void dump(const std::string& name) {
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, nullptr));
  }

  DemoRun demo_;
};

TEST_F(TextEntryEndToEnd, TapTypeAndEnterWriteTheEightWords) {
  ASSERT_TRUE(demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, demo::kTextWord,
                                     words("BATCH-07")));
  // The field, then the PLC's text in it.
  ASSERT_TRUE(waitFor(
      [&] { return demo_.pixel(demo::kTextEntryX + 3, demo::kTextEntryY + 3) == demo::kTextField; }, 20s))
      << demo_.console();
  std::this_thread::sleep_for(3s);
  dump("dbg.png");
  ASSERT_TRUE(waitFor([&] { return ink(editArea()) > 20; }, 10s)) << demo_.console();
  const std::vector<uint16_t> before = editArea();
  EXPECT_FALSE(keypadShown());

  std::string error;
  ASSERT_TRUE(demo_.tap(demo::Place{demo::kTextEntryX, demo::kTextEntryY}, &error)) << error;
  ASSERT_TRUE(waitFor([&] { return keypadShown(); }, 10s)) << "the keypad window at its placement\n"
                                                           << demo_.console();
  dump("demo_text_entry_keypad.png");

  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "MIX-12\r", &error)) << error;
  const std::vector<uint16_t> want = words("MIX-12          ");
  EXPECT_TRUE(waitFor([&] { return plcText() == want; }, 10s)) << "the 8 words in the PLC's memory";
  EXPECT_TRUE(waitFor([&] { return !keypadShown(); }, 10s)) << "Enter closes the keypad window";
  // Read back from the PLC, the typed text shows instead of the old one.
  EXPECT_TRUE(waitFor(
      [&] {
        const auto now = editArea();
        return ink(now) > 20 && now != before;
      },
      10s));
  dump("demo_text_entry_written.png");
}

}  // namespace
}  // namespace gui_program_test
