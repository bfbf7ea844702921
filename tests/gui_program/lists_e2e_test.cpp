// The demo's screen "Lists" end to end: servo boots the real datahub and gui on a board with the
// demo project and the simulated PLC driver on device port 0, and the screen is opened through the
// base screen's MORE key and the screens menu. The selection list's bar arrow scrolls it by a row
// and a tap on the fifth row writes that state's value into the driver's memory, the highlight
// following when the value comes back; the drop-down list opens from its display part and its
// button, writes and closes on a row, and closes without a write on a second press of the button.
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
namespace li = demo::lists;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kBarW = 20;  // the settings' scroll-bar width: the demo sets none

class ListsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(setWord(20));
    tapAt(demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 30s))
        << demo_.console();
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != li::kWin) ++i;
    ASSERT_LT(i, screens.size());
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    tapAt(at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(li::kColour); }, 30s)) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
    // Taps apart in time, so that two on one place are not a double touch.
    std::this_thread::sleep_for(400ms);
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  bool setWord(int v) {
    return demo_.plc->write_words(0, 1, demo::kPlcWordType, li::kWord, {static_cast<uint16_t>(v)});
  }
  int word() const {
    const auto w = demo_.plc->read_words(0, 1, demo::kPlcWordType, li::kWord, 1);
    return w && !w->empty() ? (*w)[0] : -1;
  }
  // The driver's writes of the word, in order.
  size_t wordWrites() const {
    size_t n = 0;
    for (const auto& c : demo_.plc->calls(0, "zq_plc_write"))
      if (c.num("type") == demo::kPlcWordType && c.num("addr") == static_cast<int64_t>(li::kWord)) ++n;
    return n;
  }
  // Whether view row k of the selection list shows the selection (its right part, clear of text).
  bool selectionAt(int k) const {
    return demo_.pixel(li::kSelX + li::kSelW - kBarW - 20, li::kSelY + k * li::kPitch + li::kPitch / 2) ==
           int(li::kSelColour);
  }
  int highlightedRow() const {
    for (int k = 0; k < 3; ++k)
      if (selectionAt(k)) return k;
    return -1;
  }
  // Whether the drop-down list's pop-up shows (its right part, clear of text and the selection).
  bool popUpOpen() const {
    return demo_.pixel(li::kDropX + li::kDropW - kBarW - 20, li::kDropY + li::kPitch + li::kDropDown - 4) !=
           int(li::kColour);
  }

  DemoRun demo_;
};

TEST_F(ListsEndToEnd, TheSelectionListScrollsWritesAndFollowsTheWord) {
  // Word 20: state 1, the second row of the view.
  ASSERT_TRUE(waitFor([&] { return highlightedRow() == 1; }, 30s)) << demo_.console();
  dump("lists_selection_start");
  // The bar's down arrow, below the bar in the last column of the list's area: one row a press.
  const int arrowX = li::kSelX + li::kSelW - kBarW / 2, arrowY = li::kSelY + li::kSelH - kBarW / 2;
  tapAt(arrowX, arrowY);
  EXPECT_TRUE(waitFor([&] { return highlightedRow() == 0; }, 30s)) << highlightedRow();
  tapAt(arrowX, arrowY);
  EXPECT_TRUE(waitFor([&] { return highlightedRow() == -1; }, 30s)) << highlightedRow();
  dump("lists_selection_scrolled");
  // Rows 2, 3 and 4 in view: the fifth row is the third; its value is written, and the highlight
  // moves there once the word has it.
  ASSERT_TRUE(demo_.plc->clear_log(0));
  tapAt(li::kSelX + 40, li::kSelY + 2 * li::kPitch + li::kPitch / 2);
  EXPECT_TRUE(waitFor([&] { return word() == li::valueOf(4); }, 30s)) << word();
  EXPECT_TRUE(waitFor([&] { return wordWrites() > 0; }, 30s));
  EXPECT_TRUE(waitFor([&] { return highlightedRow() == 2; }, 30s)) << highlightedRow();
  dump("lists_selection_written");
}

TEST_F(ListsEndToEnd, TheDropDownListOpensWritesAndCloses) {
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(li::kDropX, li::kDropY) == int(li::kFrameColour); }, 30s))
      << demo_.console();
  EXPECT_FALSE(popUpOpen());
  const int displayX = li::kDropX + 40, displayY = li::kDropY + li::kPitch / 2;
  const int buttonX = li::kDropX + li::kDropW - kBarW / 2;
  // The display part opens the pop-up as the button does.
  tapAt(displayX, displayY);
  ASSERT_TRUE(waitFor([&] { return popUpOpen(); }, 30s)) << demo_.console();
  dump("lists_drop_open");
  // A row of the pop-up: its value written, the pop-up closed.
  ASSERT_TRUE(demo_.plc->clear_log(0));
  tapAt(li::kDropX + 40, li::kDropY + li::kPitch + 2 * li::kPitch + li::kPitch / 2);
  EXPECT_TRUE(waitFor([&] { return word() == li::valueOf(2); }, 30s)) << word();
  EXPECT_TRUE(waitFor([&] { return !popUpOpen(); }, 30s));
  EXPECT_TRUE(waitFor([&] { return wordWrites() > 0; }, 30s));
  dump("lists_drop_written");
  // The button opens it, a second press closes it, and nothing is written: the driver's log from
  // here on holds no write of the word until a row of the selection list writes one, after the
  // two presses.
  ASSERT_TRUE(demo_.plc->clear_log(0));
  tapAt(buttonX, displayY);
  EXPECT_TRUE(waitFor([&] { return popUpOpen(); }, 30s));
  tapAt(buttonX, displayY);
  EXPECT_TRUE(waitFor([&] { return !popUpOpen(); }, 30s));
  dump("lists_drop_closed");
  tapAt(li::kSelX + 40, li::kSelY + li::kPitch / 2);
  EXPECT_TRUE(waitFor([&] { return wordWrites() > 0; }, 30s));
  EXPECT_EQ(wordWrites(), 1u);
  EXPECT_TRUE(waitFor([&] { return word() != li::valueOf(2); }, 30s)) << "the selection list's write";
}

}  // namespace
}  // namespace gui_program_test
