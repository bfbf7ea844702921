// The numeric entry in a window on the panel's own words: typing by format and alignment, the
// editing keys, Enter through the write queue with the window's mode-set messages, the register
// value shown with sign, overflow and blink, stepping with keys, passwords, and the limits from a
// register pair with their published texts.
#include <gtest/gtest.h>

#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "tests/gui_components/entry_env.h"

namespace entry_test {
namespace {

// Drives an entry component through its own calls. start() stores a value in the panel word, opens
// a window holding the entry, lets a tick read the value and presses the entry, so the keys that
// follow go to it. The tests then compare views of the same state: the field's cells with '_' for
// a blank one, the panel words that publish the typed text, and the word that Enter writes. Key
// and Enter calls answer 1 when accepted and 2 when refused. Tests that loop over cases close the
// window at the end of a pass, so entry 0 belongs to the current case.
class DigitSet : public EntryEnv {
 protected:
  // One entry opened, its value read, then pressed (current).
  VCmpDigitSet* start(const pb::DigitEntryDesc& d, int value = 0) {
    // The value is stored before the window opens, so the first tick already reads it.
    setLw(kValueWord, value);
    openEntries({{0x306, digitWriter(d)}});
    // A fatal check inside a helper leaves just that helper, so the failure is tested here before
    // a component is looked up.
    if (HasFatalFailure()) return nullptr;
    auto* e = cmp<VCmpDigitSet>(0);
    if (e == nullptr) return nullptr;
    // The read has to come before the press, because a current entry no longer takes over changes
    // of its register (see NoRefreshWhileCurrent).
    tick();
    press(e);
    return e;
  }
  // Bit 19 is masked out of the error word, so other errors raised at the same time don't affect
  // the answer.
  bool dataInputFailed() const { return (VPLCErrInfo::errorInfoCode[0].load() >> 19) & 1; }
};

// The first key replaces the value shown, and later keys push the text left. After 12.55 both
// fraction digits are used, so 6 is refused although one cell is still blank. A refused key must
// leave the cells as they were.
TEST_F(DigitSet, TypingShiftsInFromTheRightUpToTheFractionDigits) {
  VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord));  // 3 + 2 digits, right aligned: 6 cells
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->isInputNow());
  EXPECT_EQ(e->length, 6);
  EXPECT_EQ(cells(e), "__0.00");
  struct Step {
    char key;
    int result;
    const char* cells;
  } steps[] = {{'1', 1, "_____1"}, {'2', 1, "____12"}, {'.', 1, "___12."}, {'5', 1, "__12.5"},
               {'5', 1, "_12.55"}, {'6', 2, "_12.55"}, {'.', 2, "_12.55"}, {'x', 2, "_12.55"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("key ") + s.key);
    EXPECT_EQ(e->inputASC(s.key), s.result);
    EXPECT_EQ(cells(e), s.cells);
  }
}

// The same key can pass or fail by format: '.' passes with two fraction digits and fails with
// none, '-' passes for types 0 and 5 but not for 1 and 4. Type 2 stops after F and type 3 after 1.
TEST_F(DigitSet, KeysTheFormatRefuses) {
  struct Case {
    uint8_t type, frac;
    char key;
    int result;
  } cases[] = {{1, 2, '-', 2}, {1, 2, '.', 1}, {0, 0, '.', 2}, {0, 0, '-', 1}, {2, 0, 'F', 1},
               {2, 0, 'g', 2}, {3, 0, '2', 2}, {3, 0, '1', 1}, {4, 0, '-', 2}, {5, 2, '-', 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.type) << " key " << c.key);
    VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord, c.type, 3, c.frac));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->inputASC(c.key), c.result);
    closeWindow();
  }
}

// Removing the last digit leaves a 0 that doesn't count as typed text, so edited() is false and 3
// gives "3__", not "03_". Clear ends in the same state.
TEST_F(DigitSet, BackspaceToZeroAndTheNextKeyReplacesIt) {
  VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord, 0, 3, 0, 0));  // left aligned
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->inputASC('7'), 1);
  EXPECT_EQ(cells(e), "7__");
  e->dealBackSpace();
  EXPECT_EQ(cells(e), "0__");
  EXPECT_FALSE(VCmpInput::edited());
  EXPECT_EQ(e->inputASC('3'), 1);
  EXPECT_EQ(cells(e), "3__") << "the first key after it replaces the 0";
  EXPECT_EQ(e->inputASC('4'), 1);
  EXPECT_EQ(cells(e), "34_");
  e->dealClear();
  EXPECT_EQ(cells(e), "0__");
}

// The word starts at 55, so the 0 written for a lone minus can be told from no write. The value is
// scaled by the two fraction digits, 12.5 to 1250, while the log keeps the text as typed.
TEST_F(DigitSet, EnterWritesLogsAndEndsALoneMinusWritesZero) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.entry.control.extended.emplace();
  d.entry.control.extended->flags = 0x2000;  // the operation log
  d.entry.control.logText = u"Speed";
  struct Case {
    const char* keys;
    int written;
    const char16_t* log;
  } cases[] = {{"12.5", 1250, u"\tSpeed(12.5)"}, {"-", 0, u"\tSpeed(-)"}, {"-3", -300, u"\tSpeed(-3)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    drainLog();
    VCmpDigitSet* e = start(d, 55);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(type(e, c.keys), 1);
    EXPECT_EQ(e->dealEnter(), 1);
    EXPECT_EQ(lwAt(kValueWord), c.written);
    EXPECT_FALSE(e->isInputNow());
    EXPECT_EQ(oldInputMsg.kind, 0);
    EXPECT_EQ(drainLog(), std::vector<std::u16string>{c.log});
    EXPECT_EQ(lwText(9060), "") << "the typed text is no longer published";
    tick();
    EXPECT_EQ(cells(e), c.written == 1250 ? "_12.50" : c.written == 0 ? "__0.00" : "_-3.00");
    closeWindow();
  }
}

// Limits are judged at Enter, not while typing, and they are inclusive: 100.01 is 10001 and
// refused, and one backspace leaves 100.0, which is 10000 and accepted.
TEST_F(DigitSet, OutOfLimitsSendsRefusedAndRaisesDataInputFailed) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.trait.hs = 10000;  // 100.00
  d.trait.ls = 0;
  VCmpDigitSet* e = start(d, 7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(type(e, "100.01"), 1) << "a value outside the limits can be typed";
  EXPECT_FALSE(dataInputFailed());
  EXPECT_EQ(e->dealEnter(), 2);
  EXPECT_TRUE(dataInputFailed());
  EXPECT_TRUE(e->isInputNow()) << "the entry stays current with its text";
  EXPECT_EQ(cells(e), "100.01");
  EXPECT_EQ(lwAt(kValueWord), 7);
  e->dealBackSpace();
  EXPECT_EQ(e->dealEnter(), 1);
  EXPECT_EQ(lwAt(kValueWord), 10000);
}

// Escape must withdraw the published text as well as the typed cells. The tick afterwards redraws
// the field from the word, which still holds 4200.
TEST_F(DigitSet, EscapeDiscardsAndTheValueReturns) {
  VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord), 4200);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cells(e), "_42.00");
  type(e, "9");
  EXPECT_EQ(lwText(9060), "9");
  e->dealEsc();
  EXPECT_FALSE(e->isInputNow());
  EXPECT_EQ(lwText(9060), "");
  tick();
  EXPECT_EQ(cells(e), "_42.00");
  EXPECT_EQ(lwAt(kValueWord), 4200);
}

// Two ticks pass with 9900 in the word and the field keeps 1.00. After Escape the next tick
// catches up.
TEST_F(DigitSet, NoRefreshWhileCurrent) {
  VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord), 100);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cells(e), "__1.00");
  setLw(kValueWord, 9900);
  tick();
  tick();
  EXPECT_EQ(cells(e), "__1.00");
  e->dealEsc();
  tick();
  EXPECT_EQ(cells(e), "_99.00");
}

// Option bit 0x8 puts a plus before positive values. With zero fill the sign stays in the first
// cell and the zeros follow it; with blank fill it stands directly before the digit.
TEST_F(DigitSet, SignOption) {
  struct Case {
    uint8_t align, intDigits;
    int value;
    const char* cells;
  } cases[] = {{0, 6, 5, "+5____"}, {0, 6, -5, "-5____"}, {2, 6, 5, "+00005"}, {1, 6, 5, "____+5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord, 0, c.intDigits, 0, c.align);
    d.options = 0x8;
    setLw(kValueWord, c.value);
    openEntries({{0x306, digitWriter(d)}});
    if (HasFatalFailure()) return;
    tick();
    EXPECT_EQ(cells(cmp<VCmpDigitSet>(0)), c.cells);
    closeWindow();
  }
}

TEST_F(DigitSet, UpperOverflowBlinksEveryEightTicks) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.trait.hs = 10000;
  d.trait.ls = 0;
  d.options = 0x2;
  d.upperColour = 0xF800;
  setLw(kValueWord, 12345);
  openEntries({{0x306, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  ASSERT_NE(e, nullptr);
  tick();
  EXPECT_EQ(cells(e), "123.45");
  // -2 means above the upper limit: 12345 against 10000. The value is still shown in full.
  EXPECT_EQ(e->isDataLegal(nullptr), -2);
  ASSERT_TRUE(e->flags & VCmpInput::kBlinking);
  // The phase toggles once at least 8 ticks passed since the last toggle.
  int toggles = 0;
  uint32_t phase = e->flags & VCmpInput::kBlinkPhase;
  for (int i = 0; i < 32; ++i) {
    tick();
    if ((e->flags & VCmpInput::kBlinkPhase) != phase) ++toggles, phase ^= VCmpInput::kBlinkPhase;
  }
  // 32 ticks hold at most four spans of 8. Three toggles are accepted too, because the count need
  // not start on a toggle.
  EXPECT_GE(toggles, 3);
  EXPECT_LE(toggles, 4);
  setLw(kValueWord, 5000);
  tick();
  // Back in range, the phase bit must go together with the blinking bit.
  EXPECT_EQ(e->flags & (VCmpInput::kBlinking | VCmpInput::kBlinkPhase), 0u);
}

// For model 0, Next and Prev move the caret; for 233, Next steps the digit like Up. In the last
// step Down turns the 0 under the caret into '.', the character before 0 in the stepping order.
TEST_F(DigitSet, SteppingWithKeysAndModelsWhereNextCountsUp) {
  for (int model : {0, 233}) {
    SCOPED_TRACE(model);
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord, 0, 3, 0, 1));  // right aligned, 3 cells
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cells(e), "__0");
    EXPECT_EQ(cursor_info.caretIndex(), 2u) << "the caret starts at the right end";
    EXPECT_EQ(e->doUp(), 1);
    EXPECT_EQ(cells(e), "__1");
    EXPECT_EQ(e->doNext(), 1);
    if (model == 233) {
      EXPECT_EQ(cells(e), "__2") << "Next counts up";
    } else {
      EXPECT_EQ(e->doPrev(), 1);
      EXPECT_EQ(cells(e), "_01") << "the blank cell under the caret becomes 0";
      EXPECT_EQ(e->doDown(), 1);
      EXPECT_EQ(cells(e), "_.1");
    }
    closeWindow();
  }
  EXPECT_EQ(getSignIdx('-'), 0);
  EXPECT_EQ(getSignIdx('.'), 1);
  EXPECT_EQ(getSignIdx('5'), -1);
}

// Type 0 steps through '-', '.', 0 to 9 and wraps, so 9 goes up to '-'. Type 2 runs from 9 to A
// and keeps lower case once there. A blank becomes 0 in both directions. The calls change the
// character in place, hence two copies.
TEST_F(DigitSet, IncAndDecByFormat) {
  struct Case {
    uint8_t type;
    unsigned char from, up, down;
  } cases[] = {{0, '9', '-', '8'}, {0, '0', '1', '.'}, {0, '.', '0', '-'}, {2, '9', 'A', '8'},
               {2, 'F', '0', 'E'}, {2, 'a', 'b', '9'}, {3, '1', '0', '0'}, {4, '*', '0', '9'},
               {4, '9', '0', '8'}, {0, ' ', '0', '0'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.from);
    openEntries({{0x306, digitWriter(digitEntry(10, 10, kValueWord, c.type, 3, 0))}});
    if (HasFatalFailure()) return;
    auto* e = cmp<VCmpDigitSet>(0);
    unsigned char a = c.from, b = c.from;
    EXPECT_EQ(e->incDigitVal(&a), 1);
    EXPECT_EQ(e->decDigitVal(&b), 1);
    EXPECT_EQ(a, c.up);
    EXPECT_EQ(b, c.down);
    closeWindow();
  }
}

// Stars match the number of digits, three for 987, and they also replace the text kept as the
// previous entry. The value word still receives the real 987.
TEST_F(DigitSet, PasswordShowsOnlyStarsInTheWordsAndTheLog) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord, 4, 4, 0);
  d.entry.control.extended.emplace();
  d.entry.control.extended->flags = 0x2000;
  d.entry.control.logText = u"Code";
  VCmpDigitSet* e = start(d, 1234);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isSecretValue());
  EXPECT_EQ(lwText(9380), "****") << "the previous entry text";
  EXPECT_EQ(type(e, "987"), 1);
  EXPECT_EQ(lwText(9060), "***");
  press(e);
  EXPECT_EQ(lwText(9380), "***");
  drainLog();
  EXPECT_EQ(e->dealEnter(), 1);
  EXPECT_EQ(lwAt(kValueWord), 987);
  EXPECT_EQ(drainLog(), std::vector<std::u16string>{u"\tCode(***)"});
}

// 30 integer digits, the point and 9 fraction digits would take 40 cells. No point is typed, so
// the integer digits run out at 30 before the cells do. The surplus backspaces must end at a
// single 0.
TEST_F(DigitSet, AFortyCellFieldIsLimitedToThirtyTwo) {
  VCmpDigitSet* e = start(digitEntry(10, 10, kValueWord, 4, 30, 9));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->length, 32);
  for (int i = 0; i < 40; ++i) e->inputASC('1' + i % 9);
  e->outPutEditor();
  EXPECT_EQ(lwText(9060).size(), 30u) << "the 30 integer digits of the 32 cells";
  for (int i = 0; i < 40; ++i) e->dealBackSpace();
  EXPECT_EQ(cells(e).back(), '0');
}

// The lower limit comes from the first word of the pair and the upper from the second. Both are
// published as texts with decimals and as whole numbers, 123.45 as 123 and -0.05 as 0. An accepted
// Enter clears the texts.
TEST_F(DigitSet, LimitsFromARegisterPairAndTheirPublishedTexts) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.options = 0x1;
  d.limits = lwWord(310, 2);  // lower LW 310, upper LW 311
  setLw(310, -5);
  setLw(311, 12345);
  VCmpDigitSet* e = start(d, 0);
  ASSERT_NE(e, nullptr);
  tick();
  EXPECT_EQ(static_cast<int32_t>(e->trait.hs), 12345);
  EXPECT_EQ(static_cast<int32_t>(e->trait.ls), -5);
  EXPECT_EQ(lwText(9180, 8), "123.45");
  EXPECT_EQ(lwText(9190, 8), "-0.05");
  EXPECT_EQ(lwAt(9002), 123);
  EXPECT_EQ(lwAt(9004), 0);
  type(e, "123.46");
  EXPECT_EQ(e->dealEnter(), 2);
  e->dealClear();
  type(e, "-0.05");
  EXPECT_EQ(e->dealEnter(), 1);
  EXPECT_EQ(lwAt(kValueWord), -5);
  EXPECT_EQ(lwText(9180, 8), "") << "the published limits are cleared";
}

// The variant also answers to the base type, so the second lookup must succeed whichever class the
// factory chose.
TEST_F(DigitSet, FactoryBuildsTheVariantOfModelsWithoutTouch) {
  eeHwInfo.setModelCode(0);
  openEntries({{0x306, digitWriter(digitEntry(10, 10, kValueWord))}});
  if (HasFatalFailure()) return;
  const bool touch = VCmpFactory::current().touchModel;
  EXPECT_EQ(cmp<VCmpDovDigitSet>(0) != nullptr, !touch);
  EXPECT_NE(cmp<VCmpDigitSet>(0), nullptr);
}

}  // namespace
}  // namespace entry_test
