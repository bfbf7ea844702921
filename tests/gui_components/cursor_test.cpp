// The entry caret on a grid of text: the line discipline of double-byte characters, caret moves
// and paging with the published LW 9170, 9520 and 9521, selection rectangles and the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpDummy.h"
#include "gui/components/VCursorInfo.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace {

constexpr int kH = 16, kC = 8, kWide = 16;

class Cursor : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    saved_[0] = VFont::globFontInfTab[kH / 8][0];
    saved_[1] = VFont::globFontInfTab[kH / 8][1];
    VFont::globFontInfTab[kH / 8][0].width = kC;
    VFont::globFontInfTab[kH / 8][1].width = kWide;
  }
  void TearDown() override {
    VFont::globFontInfTab[kH / 8][0] = saved_[0];
    VFont::globFontInfTab[kH / 8][1] = saved_[1];
    cursor_info.resetCursorInfo();
    RegcommBoard::TearDown();
  }
  // A text of `lines` x `length` bytes, multi-line when more than one line shows.
  VCursorInfo& start(const char* text, unsigned lines, unsigned length, unsigned visible,
                     unsigned first = 0) {
    std::memset(buf_, 0, sizeof buf_);
    std::memcpy(buf_, text, std::strlen(text));
    cursor_info.setCorsorInfo(nullptr, nullptr, buf_, VFont(0, 0, kH), VRect(0, 0, kC, kH),
                              VRect(10, 20, 200, 100), lines, length, visible, first, visible > 1, 0);
    return cursor_info;
  }
  std::string line(unsigned i, unsigned length) const {
    return std::string(reinterpret_cast<const char*>(buf_) + i * length, length);
  }
  int lwWord(int a) { return lw().readLwDat(a); }

  unsigned char buf_[256] = {};
  FontInfo saved_[2];
};

TEST_F(Cursor, PairAtALineEndStartsTheNextLine) {
  VCursorInfo& c = start("abc\xB0\xA1xyz", 2, 4, 2);
  c.updateLineIdx();
  EXPECT_EQ(line(0, 4), "abc ");
  EXPECT_EQ(line(1, 4), "\xB0\xA1xy");  // the last byte of the buffer is lost

  // An entry of single-byte characters keeps a Latin-1 byte at a line end.
  start("abc\xE9xyz", 2, 4, 2);
  c.setTextMode(0, 1);
  c.updateLineIdx();
  EXPECT_EQ(line(0, 4), "abc\xE9");
  EXPECT_EQ(line(1, 4), std::string("xyz\0", 4));
}

TEST_F(Cursor, CaretOnTheSecondByteGoesBackAndIsWide) {
  VCursorInfo& c = start(
      "a\xB0\xA1"
      "b",
      1, 4, 1);
  c.column = 2;
  c.changeDispRect();
  EXPECT_EQ(c.column, 1u);
  EXPECT_EQ(c.caretRect.left, kC);
  EXPECT_EQ(c.caretRect.width(), kWide);
  EXPECT_EQ(lwWord(VCursorInfo::kColumnLw), 1);
  EXPECT_EQ(lwWord(VCursorInfo::kRowLw), 0);
  // A step right passes the whole pair.
  c.rightMovOneChar();
  EXPECT_EQ(c.column, 3u);
  EXPECT_EQ(c.caretRect.width(), kC);
}

TEST_F(Cursor, MovesAndPaging) {
  std::string text(10 * 4, 'x');
  VCursorInfo& c = start(text.c_str(), 10, 4, 3);
  EXPECT_EQ(lwWord(VCursorInfo::kFirstLineLw), 0);
  c.movToEnd();
  EXPECT_EQ(c.firstLine, 7u);
  EXPECT_EQ(c.row, 2u);
  EXPECT_EQ(c.column, 3u);
  EXPECT_TRUE(c.flags & VCursorInfo::kLineEnd);
  EXPECT_EQ(lwWord(VCursorInfo::kFirstLineLw), 7);
  c.rightMovOneChar();  // last column of the last line: stays, marked
  EXPECT_EQ(c.column, 3u);
  EXPECT_EQ(c.row, 2u);
  EXPECT_TRUE(c.flags & VCursorInfo::kLineEnd);

  c.movToStart();
  EXPECT_EQ(c.firstLine, 0u);
  EXPECT_FALSE(c.flags & VCursorInfo::kLineEnd);
  c.leftMovOneChar();  // nothing before the start
  EXPECT_EQ(c.caretIndex(), 0u);
  c.row = 2;
  c.turnOverPage(9);  // beyond the end: the last full page, the caret kept on screen
  EXPECT_EQ(c.firstLine, 7u);
  EXPECT_EQ(c.row, 0u);
  EXPECT_TRUE(c.flags & VCursorInfo::kFirstLineChanged);
  EXPECT_EQ(lwWord(VCursorInfo::kFirstLineLw), 7);
  c.upMovOneChar();  // row 0 scrolls up
  EXPECT_EQ(c.firstLine, 6u);
  c.downMovOneChar();
  EXPECT_EQ(c.row, 1u);
}

TEST_F(Cursor, MultiLineCaretStaysInsideTheText) {
  VCursorInfo& c = start("abcdef", 4, 4, 4);
  c.row = 3;
  c.column = 3;
  c.changeDispRect();
  EXPECT_EQ(c.row, 1u);
  EXPECT_EQ(c.column, 2u);
}

TEST_F(Cursor, MoveToAPoint) {
  VCursorInfo& c = start(
      "a\xB0\xA1"
      "bcd",
      2, 6, 2);
  c.moveTo(VPoint(kC + 3, kH + 2));  // row 1
  EXPECT_EQ(c.row, 1u);
  c.moveTo(VPoint(kC + kC + 3, 0));  // inside the pair: its first byte
  EXPECT_EQ(c.row, 0u);
  EXPECT_EQ(c.column, 1u);
  c.moveTo(VPoint(-5, -5));
  EXPECT_EQ(c.column, 0u);
  c.moveTo(VPoint(1000, 0));
  EXPECT_EQ(c.column, 5u);
  // A caret height of 0 gives row 0.
  c.caretRect = VRect(0, 0, kC, 0);
  c.moveTo(VPoint(0, 50));
  EXPECT_EQ(c.row, 0u);
}

TEST_F(Cursor, SelectionRectangles) {
  std::string text(6 * 8, 'x');
  VCursorInfo& c = start(text.c_str(), 6, 8, 4);
  VRect r[3];
  EXPECT_EQ(c.loadSelectRect(r), 0);
  c.selStart = 2, c.selEnd = 5;
  ASSERT_EQ(c.loadSelectRect(r), 1);
  EXPECT_EQ(r[0], VRect(2 * kC, 0, 3 * kC, kH));
  c.selStart = 8 * 2 + 1, c.selEnd = 6;  // backwards over lines 0-2
  ASSERT_EQ(c.loadSelectRect(r), 3);
  EXPECT_EQ(r[0], VRect(6 * kC, 0, 2 * kC, kH));
  EXPECT_EQ(r[1], VRect(0, 2 * kH, 2 * kC, kH));
  EXPECT_EQ(r[2], VRect(0, kH, 8 * kC, kH));
}

TEST_F(Cursor, ClipboardCutPasteAndCancel) {
  VCursorInfo& c = start("0123456789", 1, 12, 1);
  c.selStart = 7, c.selEnd = 2;
  ASSERT_EQ(c.cutTextToBuf(), 1);
  EXPECT_EQ(c.clipLength, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_), 12), std::string("01789\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(c.column, 2u);
  EXPECT_EQ(c.selStart, -1);
  ASSERT_EQ(c.pasteTextFromBuf(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_), 10), "0123456789");
  EXPECT_EQ(c.column, 2u);

  // 20 bytes with 5 bytes of room: 5 go in, the tail is lost.
  start("abcdefghij", 1, 10, 1);
  std::memcpy(c.clipboard, "ABCDEFGHIJKLMNOPQRST", 20);
  c.clipLength = 20;
  c.column = 5;
  ASSERT_EQ(c.pasteTextFromBuf(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_), 10), "abcdeABCDE");

  c.cancel();
  EXPECT_EQ(c.clipLength, 0u);
  EXPECT_EQ(c.buffer, nullptr);
  EXPECT_EQ(c.pasteTextFromBuf(), 0);
  EXPECT_EQ(c.updateCursor(), 0);
}

TEST_F(Cursor, BlinkAndTheCaretImage) {
  glob_append_info.clear();
  glob_append_info.setU32(glob_field::kColorBits, 16);
  glob_append_info.setU32(glob_field::kCursorColour, 0xF800);
  cursor_info.initCursor();
  VManageWindow win;
  VCmpDummy cmp;
  std::memset(buf_, 0, sizeof buf_);
  std::memcpy(buf_, "ab", 2);
  // The caret image is 144 high; a taller caret shows only that much.
  cursor_info.setCorsorInfo(&win, &cmp, buf_, VFont(0, 0, kH), VRect(0, 0, kC, 200), VRect(3, 4, 100, 300), 1,
                            8, 1, 0, 0, 0);
  VCursorInfo& c = cursor_info;
  c.column = 1;
  c.caretRect = VRect(kC, 0, kC, 200);
  VCursorInfo::blinkTick(9);
  EXPECT_FALSE(c.flags & VCursorInfo::kBlink);
  EXPECT_TRUE(c.getCursorCutRect().isEmpty());  // hidden phase
  VCursorInfo::blinkTick(16);
  ASSERT_TRUE(c.flags & VCursorInfo::kBlink);
  EXPECT_EQ(c.getCursorCutRect(), VRect(3 + kC, 4, kC, 200));

  VMemory target(64, 200, 16);
  c.copyCursorBufTo(target, VRect(0, 0, 64, 200));
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool on = target.getMemPixel(x, y) == VColor(0xF800);
      lit += on;
      const bool inCaret = x >= 3 + kC && x < 3 + 2 * kC && y >= 4 && y < 4 + VCursorInfo::kImageSide;
      ASSERT_EQ(on, inCaret) << x << "," << y;
    }
  }
  EXPECT_EQ(lit, kC * VCursorInfo::kImageSide);
  VCursorInfo::blinkTick(24);
  EXPECT_FALSE(c.flags & VCursorInfo::kBlink);
  c.cancel();
  VCursorInfo::blinkTick(32);
  EXPECT_FALSE(c.flags & VCursorInfo::kBlink);  // no input: no blink
}

}  // namespace
