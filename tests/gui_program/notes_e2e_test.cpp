// The demo's screen "Notes" end to end: servo boots the real datahub and gui on a board with the
// demo project and the simulated PLC driver on device port 0, and the screen is opened through the
// base screen's MORE key and the screens menu. A value written into the driver's memory for PLC
// word 100 shows right aligned in its display, the scaled display of PLC word 101 takes its
// overflow colour above its limit and blinks, and a tap on a display starts no input; two lines
// typed into the notepad with a caret move reach its words at Enter. On the screen "Pad" a drag
// leaves a stroke of the pen's colour and width, and the clear key takes it away. The screens are
// kept as PNG dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/gui_program/more_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_notes.h"
#include "tools/demo/demo_pad.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace nt = demo::notes;
namespace pd = demo::pad;
using namespace std::chrono_literals;
using test_support::waitFor;

// A rectangle of the screen: corner and size.
struct Area {
  int x, y, w, h;
};
// The edit area of a display whose field starts at x.
Area editOf(int x, int w) {
  return {x + nt::kDispInset, nt::kDispY + nt::kDispInset, w - 2 * nt::kDispInset,
          nt::kDispH - 2 * nt::kDispInset};
}
const Area kWordEdit = editOf(nt::kWordDispX, nt::kDigitDispW);
const Area kScaledEdit = editOf(nt::kScaledDispX, nt::kDigitDispW);

// The columns of an area that carry ink (not the field's white), as first and last; {-1, -1} for none.
struct Ink {
  int first = -1, last = -1, red = 0, pixels = 0;
  int span() const { return first < 0 ? 0 : last - first + 1; }
};
Ink inkOf(const std::vector<uint16_t>& s, const Area& a) {
  Ink k;
  if (s.empty()) return k;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x) {
      const uint16_t p = s[static_cast<size_t>(y * demo::kScreenW + x)];
      if (p == demo::kTextField) continue;
      ++k.pixels;
      const int r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
      // The overflow colour, pure red blended into white: red stays full, green and blue drop.
      if (r >= 28 && g < 2 * r - 8 && b < r - 4) ++k.red;
      const int c = x - a.x;
      if (k.first < 0 || c < k.first) k.first = c;
      k.last = std::max(k.last, c);
    }
  return k;
}

class NotesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { openScreen(nt::kWin, nt::kColour); }
  // Boots the demo and opens the further screen `win` through MORE and the menu.
  void openScreen(uint16_t win, uint32_t colour) {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(openMoreScreen(demo_, win, colour, &error)) << error << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(tapScreenAt(demo_, x, y, &error)) << error;
  }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  bool setPlcWord(uint32_t a, uint16_t v) const {
    return demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a),
                                  {v});
  }
  int plcWord(uint32_t a) const {
    const auto w =
        demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, static_cast<int>(a), 1);
    return w && !w->empty() ? (*w)[0] : -1;
  }
  // The position bits an entry without a keypad window sets as it starts.
  int placeBits() {
    int n = 0;
    for (int a = 9060; a <= 9069; ++a) n += demo_.panel->lb(a);
    return n + demo_.panel->lb(9080) + demo_.panel->lb(9081);
  }

  DemoRun demo_;
};

TEST_F(NotesEndToEnd, PlcWordsShowInTheirDisplaysAndATapStartsNothing) {
  if (!fs::exists(DemoRun::kFont))
    GTEST_SKIP() << "no " << DemoRun::kFont << ": the displays' texts stay blank";
  // PLC word 100 at 0: one digit at the right end of the field.
  ASSERT_TRUE(setPlcWord(demo::kWordPlc, 0));
  ASSERT_TRUE(waitFor([&] { return inkOf(demo_.screen(), kWordEdit).pixels > 0; }, 10s)) << demo_.console();
  const Ink zero = inkOf(demo_.screen(), kWordEdit);
  EXPECT_GT(zero.first, kWordEdit.w / 2) << "right aligned";
  // 1234: four digits, ending where the one did.
  ASSERT_TRUE(setPlcWord(demo::kWordPlc, 1234));
  ASSERT_TRUE(waitFor([&] { return inkOf(demo_.screen(), kWordEdit).span() > 3 * zero.span(); }, 10s))
      << demo_.console();
  dump("notes_word_1234");
  const Ink digits = inkOf(demo_.screen(), kWordEdit);
  EXPECT_LE(std::abs(digits.last - zero.last), 2);
  EXPECT_LT(digits.span(), 5 * zero.span());
  EXPECT_EQ(digits.red, 0);

  // PLC word 101: 400 of 0-800 shows 50.0 in the ink; 900 is above the limit, red and blinking.
  ASSERT_TRUE(setPlcWord(demo::kWordSetPlc, 400));
  ASSERT_TRUE(waitFor(
      [&] {
        const Ink k = inkOf(demo_.screen(), kScaledEdit);
        return k.pixels > 0 && k.red == 0;
      },
      10s));
  ASSERT_TRUE(setPlcWord(demo::kWordSetPlc, 900));
  ASSERT_TRUE(waitFor([&] { return inkOf(demo_.screen(), kScaledEdit).red > 0; }, 10s)) << demo_.console();
  dump("notes_scaled_over");
  ASSERT_TRUE(waitFor([&] { return inkOf(demo_.screen(), kScaledEdit).pixels == 0; }, 10s))
      << "the blink's dark phase";
  ASSERT_TRUE(waitFor([&] { return inkOf(demo_.screen(), kScaledEdit).red > 0; }, 10s)) << "and back";

  // A tap on each display, then BACK: once the menu shows, the taps were dispatched before it, and
  // none started an entry or wrote its word.
  ASSERT_TRUE(setPlcWord(demo::kWordSetPlc, 400));
  tapAt(nt::kWordDispX + nt::kDigitDispW / 2, nt::kDispY + nt::kDispH / 2);
  tapAt(nt::kLettersDispX + nt::kLettersDispW / 2, nt::kLettersDispY + nt::kDispH / 2);
  tapAt(demo::kBackX + demo::kMenuKeyW / 2, demo::kBackY + demo::kMenuKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 10s)) << demo_.console();
  EXPECT_EQ(placeBits(), 0);
  EXPECT_EQ(demo_.panel->lw(9060, 16), std::vector<uint16_t>(16, 0)) << "no text being typed";
  EXPECT_EQ(plcWord(demo::kWordPlc), 1234);
}

TEST_F(NotesEndToEnd, TwoLinesTypedWithACaretMoveAndEnterLeaveTheTextInTheWords) {
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(nt::kNoteX + 3, nt::kNoteY + 3) == demo::kTextField; }, 10s));
  tapAt(nt::kNoteX + nt::kNoteW / 2, nt::kNoteY + nt::kNoteH / 2);
  // The notepad has no keypad window: the position bits tell that its input started.
  ASSERT_TRUE(waitFor([&] { return placeBits() > 0; }, 10s)) << demo_.console();
  // A run of one repeated byte is one held key: a doubled letter goes as two calls.
  std::string error;
  for (const char* part : {"Valve 7 open at 9:15", "Filter change", "d"})
    ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), part, &error)) << error;
  // The keyboard and the touch screen are read apart: the caret's column and row (LW 9520, 9521)
  // tell where the typing stands.
  auto caretAt = [&](int column, int row) {
    return waitFor(
        [&] {
          return demo_.panel->lw(9520, 2) == std::vector<uint16_t>{uint16_t(column), uint16_t(row)};
        },
        10s);
  };
  ASSERT_TRUE(caretAt(14, 1)) << "behind the 'd' of line 1";
  // The caret one character left, then a key inserted there.
  const nt::CaretKey& left = nt::kCaretKeys[0];
  ASSERT_EQ(left.direction, 2);
  tapAt(left.x + demo::kMenuKeyW / 2, left.y + demo::kMenuKeyH / 2);
  ASSERT_TRUE(caretAt(13, 1));
  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "!", &error)) << error;
  ASSERT_TRUE(caretAt(14, 1));
  dump("notes_typed");
  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "\r", &error)) << error;
  std::string want = std::string("Valve 7 open at 9:15") + "Filter change!d";
  want.resize(nt::kNoteLines * nt::kNoteLength, '\0');
  auto words = [&] {
    std::string got;
    for (uint16_t w : demo_.panel->lw(static_cast<int>(nt::kNoteLw), nt::kNoteLines * nt::kNoteLength / 2)) {
      got += static_cast<char>(w & 0xFF);
      got += static_cast<char>(w >> 8);
    }
    return got;
  };
  EXPECT_TRUE(waitFor([&] { return words() == want; }, 10s)) << words();
  EXPECT_TRUE(waitFor([&] { return placeBits() == 0; }, 10s)) << "Enter ended the input";
  dump("notes_written");
}

// The drawing pad's screen, reached through the menu as the Notes screen is.
class PadEndToEnd : public NotesEndToEnd {
 protected:
  void SetUp() override { openScreen(demo::pad::kWin, demo::pad::kColour); }
  void tapKey(const demo::pad::Key& k) { tapAt(k.x + demo::kMenuKeyW / 2, k.y + demo::kMenuKeyH / 2); }
  // The pad's pixels of one colour on the screen.
  int padPixels(uint16_t colour) const {
    const auto s = demo_.screen();
    int n = 0;
    for (int y = pd::kPadY; y < pd::kPadY + pd::kPadH && !s.empty(); ++y)
      for (int x = pd::kPadX; x < pd::kPadX + pd::kPadW; ++x)
        n += s[static_cast<size_t>(y * demo::kScreenW + x)] == colour;
    return n;
  }
};

TEST_F(PadEndToEnd, ADragLeavesAStrokeOfThePenColourAndTheClearKeyRemovesIt) {
  ASSERT_TRUE(waitFor([&] { return padPixels(pd::kPadBack) > pd::kPadW * pd::kPadH / 2; }, 10s));
  EXPECT_EQ(padPixels(pd::kRed), 0);
  // Red, width 5: the keys write LW 9008 and 9007, which the pen takes on the next turn.
  tapKey(pd::key(1027, pd::kRed));
  tapKey(pd::key(1026, 5));
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lw(9007, 2) == std::vector<uint16_t>{5, pd::kRed}; }, 10s));
  std::string error;
  const int x0 = pd::kPadX + 40, x1 = pd::kPadX + 240, y = pd::kPadY + pd::kPadH / 2;
  // The pen goes down and stays: the press draws a dot, and from then on the pad has every pixel
  // of movement reported (before the press is handled the reader would pass over the moves).
  ASSERT_TRUE(board_tool::feedTouch(
      demo_.board.root(), {{1, int16_t(x0), int16_t(y), 1}, {1, int16_t(x0), int16_t(y), 2}}, &error))
      << error;
  ASSERT_TRUE(waitFor([&] { return padPixels(pd::kRed) > 0; }, 10s)) << "the dot of the press";
  ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::dragSamples(x0, y, x1, y, 20, 3), &error))
      << error;
  // A stroke 5 wide along the drag: red pixels on the row of the drag from near its start to near its end.
  ASSERT_TRUE(waitFor([&] { return padPixels(pd::kRed) >= 5 * 150; }, 10s)) << padPixels(pd::kRed);
  dump("pad_stroke");
  const auto s = demo_.screen();
  int across = 0;
  for (int x = pd::kPadX + 50; x < pd::kPadX + 230; ++x)
    across += s[static_cast<size_t>(y * demo::kScreenW + x)] == pd::kRed;
  EXPECT_GE(across, 170) << "the stroke follows the drag";
  tapKey(pd::key(1028, 0));
  ASSERT_TRUE(waitFor([&] { return padPixels(pd::kRed) == 0; }, 10s)) << "cleared";
  dump("pad_cleared");
}

}  // namespace
}  // namespace gui_program_test
