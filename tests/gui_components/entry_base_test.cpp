// What the entries share before the entry class: the keypad record and its placements, the option
// words, and the end of the entry in progress.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/components/VCmpInput.h"
#include "gui/components/VCursorInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace {

// Checks the small state holders directly, without opening an entry window: the keypad record is
// decoded, placed and encoded, the two option words are queried bit by bit, and finishInput() is
// run on state prepared by hand. The last test needs the board fixture because the entry's text
// and position bits live in panel registers, while the caret and the held message are globals.
TEST(KeypadRecord, PlacementsOnTheScreen) {
  const VRect screen = VRect::fromEdges(0, 0, 799, 479);
  // Edges are inclusive, so centring works with 101 by 51: (800 - 101) / 2 is 349 and (480 - 51) /
  // 2 is 214, rounded down.
  const VRect win = VRect::fromEdges(30, 40, 130, 90);  // 101 x 51
  struct Case {
    int32_t h, v;
    VRect want;
  } cases[] = {
      {1, 1, VRect::fromEdges(349, 214, 449, 264)},
      {0, 0, VRect::fromEdges(0, 0, 100, 50)},
      {2, 2, VRect::fromEdges(699, 429, 799, 479)},
      {5, -1, win},  // as recorded
  };
  for (const Case& c : cases) {
    KeypadRecord k;
    k.horizontal = c.h, k.vertical = c.v;
    EXPECT_EQ(k.place(win, screen), c.want) << c.h << "," << c.v;
  }
}

// The fields are 32-bit little-endian, so four 0xFF bytes read as -1. Clearing option bit 0 hides
// the number 7 without erasing it.
TEST(KeypadRecord, RecordAndWindowNumber) {
  uint8_t rec[KeypadRecord::kSize] = {1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  KeypadRecord k = KeypadRecord::decode(rec);
  EXPECT_EQ(k.keypadNo(), 7);
  EXPECT_EQ(k.vertical, -1);
  uint8_t back[KeypadRecord::kSize];
  k.encode(back);
  EXPECT_EQ(std::memcmp(rec, back, sizeof rec), 0);
  k.options = 0;  // bit 0 clear: no keypad window
  EXPECT_EQ(k.keypadNo(), -1);
  EXPECT_EQ(KeypadRecord().keypadNo(), -1);
}

TEST(EntryOptions, BitsOfEitherWord) {
  EntryOptions o;
  // The low four bits are single options. The decimals are the top two nibbles: 0xA for the upper
  // limit, 3 for the lower.
  o.numeric = 0x3A00000Fu;
  EXPECT_TRUE(o.isDynamicBound() && o.isUpflowBlink() && o.isDownflowBlink() && o.isDispSign());
  EXPECT_EQ(o.upperDecimals(), 0xA);
  EXPECT_EQ(o.lowerDecimals(), 3);
  EXPECT_TRUE(o.isKeyBdValid());
  o.text = EntryOptions::kNoKeypad | EntryOptions::kRevsTxt | (4u << 24);
  EXPECT_FALSE(o.isKeyBdValid());
  EXPECT_FALSE(o.hasWriteReg());
  EXPECT_TRUE(o.isRevsWords(4));
  EXPECT_FALSE(o.isRevsWords(2));
  EXPECT_EQ(o.visibleLines(), 4);
  EntryOptions t;
  EXPECT_FALSE(t.isRevsBytes(false));
  EXPECT_TRUE(t.isRevsBytes(true));  // LB 9137
  t.numeric = EntryOptions::kInSequence | EntryOptions::kWriteReg;
  EXPECT_TRUE(t.isSeqValid() && t.hasWriteReg());
}

class FinishInput : public regcomm_test::RegcommBoard {};

TEST_F(FinishInput, ClearsTheEntryItsTextBitsAndCaret) {
  VLwObj::setScreenRect(0, 0, 799, 479);
  uint8_t text[32] = {'1', '2', '.', '5'};
  ASSERT_EQ(lw().storeInputContent(text), 1);
  lw().setInputLocalBit(VPoint(700, 400));
  // The bits must be set beforehand, or the zero checks after finishInput() would prove nothing.
  ASSERT_NE(lw().readLBDat(9060, 10) | lw().readLBDat(9080, 2), 0);
  oldInputMsg.kind = VHoldMsg::kEntry;
  oldInputMsg.word2 = 1;
  uint8_t buf[8] = {};
  cursor_info.setCorsorInfo(nullptr, nullptr, buf, VFont(), VRect(), VRect(), 1, 8, 1, 0, 0, 0);
  cursor_info.clipLength = 3;

  finishInput();
  EXPECT_EQ(oldInputMsg.kind, VHoldMsg::kFree);
  EXPECT_EQ(oldInputMsg.word2, 0);
  // Two characters share a word, so the four typed ones fill 9060 and 9061 and both have to be
  // cleared.
  EXPECT_EQ(lw().readLwDat(9060), 0);
  EXPECT_EQ(lw().readLwDat(9061), 0);
  EXPECT_EQ(lw().readLBDat(9060, 10), 0);
  EXPECT_EQ(lw().readLBDat(9080, 2), 0);
  EXPECT_EQ(cursor_info.buffer, nullptr);
  EXPECT_EQ(cursor_info.clipLength, 0u);
}

}  // namespace
