// The entry cycle shared by every entry: one current entry in the whole program, the keypad
// window at its placement or the position bits instead, the input order of a window, the confirm
// hooks, and the edit area in the painted component.
#include <gtest/gtest.h>

#include "gui/base/VGlobInfo.h"
#include "gui/components/VPinyinIndex.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_components/entry_env.h"

namespace entry_test {
namespace {

// Drives digit entries through the window's press, tick and close path, and checks the shared
// state they leave behind: the entry held in oldInputMsg, the open keypad window, the position
// bits and the confirmation record. A test writes its entries into window 1 with openEntries,
// presses one, and lets tick() bring the keypad and the input state up to date before looking.
// Because the current entry and the confirmation record are globals, a test ends its input or
// resets the record instead of relying on a fresh process.
class EntryCycle : public EntryEnv {
 protected:
  // The defaults h = 1 and v = 1 centre the keypad on the screen. Bit 0 of options decides whether
  // the keypad window is used at all; with it clear the window number is still stored but the
  // entry falls back to the position bits.
  static pb::DigitEntryDesc withKeypad(int x, uint32_t word, uint32_t options, int32_t h = 1, int32_t v = 1) {
    pb::DigitEntryDesc d = digitEntry(x, 10, word);
    d.entry.keypad = pb::KeypadDesc{options, kKeypadWin, h, v};
    return d;
  }
  // Adds up LB 9060 to 9069 plus LB 9080 and 9081, so 0 proves that none of the twelve bits is
  // set, whichever quarter or edge the entry lies in.
  int placeBits() {
    int n = 0;
    for (int a = 9060; a <= 9069; ++a) n += lb(a);
    return n + lb(9080) + lb(9081);
  }
};

TEST_F(EntryCycle, KeypadWindowAtItsPlacementAndASecondEntryDiscardsTheFirst) {
  setLw(300, 100);
  setLw(301, 200);
  // A and B share keypad window 2, C has none set (option bit 0 clear).
  openEntries({{0x306, digitWriter(withKeypad(10, 300, 1))},
               {0x306, digitWriter(withKeypad(60, 301, 1))},
               {0x306, digitWriter(withKeypad(110, 301, 0))}});
  if (HasFatalFailure()) return;
  auto *a = cmp<VCmpDigitSet>(0), *b = cmp<VCmpDigitSet>(1), *c = cmp<VCmpDigitSet>(2);
  ASSERT_TRUE(a && b && c);
  tick();
  press(a);
  tick();
  VManageWindow* k = KvHmiObj.FindPopMWin(kKeypadWin);
  ASSERT_NE(k, nullptr) << "the keypad window opened";
  // Centred on the 800 x 480 screen: 101 x 51.
  EXPECT_EQ(k->frame, VRect::fromEdges(349, 214, 449, 264));
  EXPECT_EQ(placeBits(), 0) << "a keypad window sets no position bits";
  // Leaves typed text that was never confirmed, so the later switch to B has something to throw
  // away. LW 300 holds 100, which two fraction digits show as 1.00, right-aligned in 3 + 2 + 1 = 6
  // cells.
  type(a, "7");
  press(b);
  tick();
  EXPECT_TRUE(b->isInputNow());
  EXPECT_FALSE(a->isInputNow());
  EXPECT_EQ(cells(a), "__1.00") << "A's typed text is discarded";
  EXPECT_EQ(KvHmiObj.FindPopMWin(kKeypadWin), k) << "one keypad number keeps the window";
  press(c);
  tick();
  EXPECT_EQ(KvHmiObj.FindPopMWin(kKeypadWin), nullptr) << "B's keypad closed for C";
  // C's component centre (129, 19) moved by window 1's corner: the left upper quarter.
  EXPECT_GT(placeBits(), 0);
  // Adding window 1's corner (10, 20) to the component centre gives (139, 39), well inside the
  // left upper part of 800 x 480, hence LB 9060 on and LB 9064 off.
  EXPECT_EQ(lb(9060), 1);
  EXPECT_EQ(lb(9064), 0);
  c->dealEsc();
  EXPECT_EQ(placeBits(), 0);
}

// The keypad is fully described here, bit 0 included, yet option 0x200 of the entry overrides it:
// neither the window nor the position bits appear, while the input itself still starts. openKeyWin
// then answers 0 and closeKeyWin -1, as nothing was opened.
TEST_F(EntryCycle, NoKeypadOptionOpensNothingAndSetsNoBits) {
  pb::DigitEntryDesc d = withKeypad(10, 300, 1);
  d.options = 0x200;
  openEntries({{0x306, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  tick();
  EXPECT_EQ(e->openKeyWin(), 0);
  press(e);
  tick();
  EXPECT_TRUE(e->isInputNow());
  EXPECT_EQ(KvHmiObj.FindPopMWin(kKeypadWin), nullptr);
  EXPECT_EQ(placeBits(), 0);
  EXPECT_EQ(e->closeKeyWin(), -1);
  closeWindow();
  EXPECT_EQ(oldInputMsg.kind, 0) << "closing the window ends the input";
}

// Placement 0 puts the window at the left or top edge and 2 at the right or bottom one: 800 - 101
// = 699 and 480 - 51 = 429. With 7 the window stays where its own record puts it, (30, 40).
TEST_F(EntryCycle, PlacementsOfTheKeypadWindow) {
  struct Case {
    int32_t h, v;
    VRect frame;
  } cases[] = {{0, 0, VRect::fromEdges(0, 0, 100, 50)},
               {2, 2, VRect::fromEdges(699, 429, 799, 479)},
               {7, 7, VRect::fromEdges(30, 40, 130, 90)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
    openEntries({{0x306, digitWriter(withKeypad(10, 300, 1, c.h, c.v))}});
    if (HasFatalFailure()) return;
    tick();
    press(cmp<VCmpDigitSet>(0));
    tick();
    VManageWindow* k = KvHmiObj.FindPopMWin(kKeypadWin);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->frame, c.frame);
    cmp<VCmpDigitSet>(0)->dealEsc();
    tick();
    EXPECT_EQ(KvHmiObj.FindPopMWin(kKeypadWin), nullptr) << "Esc closes the keypad window";
    // The next round loads a new project, so the window goes first and the component is looked up
    // again by index instead of being kept in a pointer.
    closeWindow();
  }
}

// The upper 16 bits of a sequence are the group and the lower 16 the number in it: 0x10005 is
// group 1, number 5. Sorted by that value the list runs B, A, C, although A was built first.
TEST_F(EntryCycle, InputOrderByGroupAndNumber) {
  auto seq = [](int x, uint32_t n) {
    pb::DigitEntryDesc d = digitEntry(x, 10, 300);
    d.options = 0x400;
    d.entry.sequence = n;
    return d;
  };
  // Built A, B, C, D; D has no input-order option.
  pb::DigitEntryDesc d = digitEntry(160, 10, 300);
  // This number would come before B's if it counted. Without option 0x400 the entry reports
  // sequence 0 and stays out of the list.
  d.entry.sequence = 0x10001;
  openEntries({{0x306, digitWriter(seq(10, 0x10005))},
               {0x306, digitWriter(seq(60, 0x10002))},
               {0x306, digitWriter(seq(110, 0x20001))},
               {0x306, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto *a = cmp<VCmpDigitSet>(0), *b = cmp<VCmpDigitSet>(1), *c = cmp<VCmpDigitSet>(2),
       *e = cmp<VCmpDigitSet>(3);
  std::vector<VCmpInput*> order;
  for (const VListHead* n = win_.inputList.next; n != &win_.inputList; n = n->next)
    order.push_back(VCmpInput::fromSeqNode(n));
  EXPECT_EQ(order, (std::vector<VCmpInput*>{b, a, c}));
  EXPECT_EQ(e->seqNo(), 0u);
  EXPECT_EQ(win_.firstEntry, a);
  tick();
  press(a);
  EXPECT_EQ(a->dealEnter(), 1);
  // Inside group 1 A is the last, so its successor is B again. The new entry is checked after a
  // tick, not directly after the call.
  EXPECT_EQ(win_.inputNext(a), 1);
  tick();
  EXPECT_TRUE(b->isInputNow()) << "Enter on A wraps to B";
  EXPECT_EQ(win_.inputNext(b), 1);
  tick();
  EXPECT_TRUE(a->isInputNow());
  EXPECT_EQ(win_.inputNext(c), 0) << "C is alone in its group";
  EXPECT_EQ(win_.inputNext(e), 0);
}

// Confirmation has two ends, tried one after the other: ent() completes the entry, and polling()
// running out cancels it. The first stores 4 as 400 because of the two fraction digits; the second
// must leave that 400, where a stored 5 would read 500.
TEST_F(EntryCycle, ConfirmRunsEnterAndATimeOutEscapes) {
  pb::DigitEntryDesc d = digitEntry(10, 10, 300);
  d.entry.control.extended.emplace();
  d.entry.control.extended->flags = 0x1000;  // confirmation, 2 x 10 ticks
  d.entry.control.extended->confirmTime = 2;
  setLw(300, 0);
  openEntries({{0x306, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  tick();
  EXPECT_EQ(e->maxConfirmTime(), 0) << "pressing an entry never asks";
  EXPECT_EQ(e->entryConfirmTime(), 2);
  press(e);
  type(e, "4");
  OpCnfmCtrl = e->getOpCnfmInf();
  EXPECT_EQ(OpCnfmCtrl.flags & VOpConfirmCtrl::kEntry, 1u);
  EXPECT_EQ(OpCnfmCtrl.remaining, 20);
  OpCnfmCtrl.ent();
  EXPECT_EQ(lwAt(300), 400) << "the confirmation ran dealEnter";
  EXPECT_FALSE(e->isInputNow());

  press(e);
  type(e, "5");
  OpCnfmCtrl = e->getOpCnfmInf();
  // Shortens the countdown from 20 so that few polls are needed. The loop's limit of 30 rounds
  // keeps a countdown that never ends from hanging the test.
  OpCnfmCtrl.remaining = 2;
  for (int i = 0; i < 30 && e->isInputNow(); ++i) {
    tick();
    OpCnfmCtrl.polling();
  }
  EXPECT_FALSE(e->isInputNow()) << "the time-out ran dealEsc";
  EXPECT_EQ(lwAt(300), 400);
  // The confirmation record is global and was filled from this entry, so it is emptied before the
  // entry goes away with its window.
  OpCnfmCtrl.init();
}

TEST_F(EntryCycle, LostActivityEndsTheInputAndLockKeepsOthersOut) {
  pb::DigitEntryDesc d = digitEntry(10, 10, 300);
  d.entry.control.enable.emplace();
  d.entry.control.enable->flags = 0x01;  // bit 0 of LB 120
  d.entry.control.enable->reg = bitmode_test::lbBit(120);
  d.entry.control.enable->flags |= 0x04;
  lw().setLBDat(120, 1);
  openEntries({{0x306, digitWriter(d)}, {0x306, digitWriter(digitEntry(60, 10, 301))}});
  if (HasFatalFailure()) return;
  auto *e = cmp<VCmpDigitSet>(0), *f = cmp<VCmpDigitSet>(1);
  tick();
  press(e);
  ASSERT_TRUE(e->isInputNow());
  lw().setLBDat(sysreg::kLbEntryInterlock, 1);
  EXPECT_EQ(f->dealButtonDown(), 2) << "LB 9135 keeps a second entry out";
  EXPECT_TRUE(e->isInputNow());
  // The interlock is lifted before the enable bit is dropped, so the end of the input below can
  // come from the enable condition alone.
  lw().clrLBDat(sysreg::kLbEntryInterlock, 1);
  lw().clrLBDat(120, 1);
  tick();
  tick();
  EXPECT_FALSE(e->isInputNow()) << "the enable condition went";
  EXPECT_EQ(e->dealButtonDown(), 2);
}

// A target whose one dirty rectangle is its whole image.
struct Target : VKvWidget {
  Target() {
    image.init(200, 120, 16, 0);
    r = VRect(0, 0, 200, 120);
  }
  // Answering nullptr from index 1 on ends the list of dirty rectangles, so paint() handles the
  // whole image as one region.
  const VRect* getDirtyRect(int i) override { return i == 0 ? &r : nullptr; }
  VRect r;
};

TEST_F(EntryCycle, BlinkPhaseHidesTheEditAreaAndFocusInvertsOnlyTheFrame) {
  openEntries({{0x306, digitWriter(digitEntry(10, 10, 300))}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  tick();
  e->display();
  // Fills the edit image with a value the face does not use, so a painted pixel tells which layer
  // it came from. The edit area starts at (10, 10) + (2, 2) = (12, 12).
  for (int y = 0; y < e->editImage.height; ++y)
    for (int x = 0; x < e->editImage.width; ++x) e->editImage.setMemPixel(x, y, 0x1234);
  // (20, 15) lies in the edit area, (11, 11) on the frame outside it.
  auto paintAt = [&](int x, int y) {
    // A new target for each sample, so a pixel left by an earlier paint cannot pass for the
    // present one.
    Target t;
    e->paint(&t);
    return screen_test::px(t.image, x, y);
  };
  EXPECT_EQ(paintAt(20, 15), 0x1234u);
  EXPECT_EQ(paintAt(11, 11), bitmode_test::kColour0);
  e->flags |= VCmpInput::kBlinkPhase;
  EXPECT_EQ(paintAt(20, 15), bitmode_test::kColour0) << "only the face shows";
  e->flags &= ~VCmpInput::kBlinkPhase;
  e->flags |= VKvWidget::kFocused;
  EXPECT_EQ(paintAt(20, 15), 0x1234u);
  EXPECT_EQ(paintAt(11, 11), bitmode_test::kColour0 ^ 0xFFFFu);
  e->flags &= ~VKvWidget::kFocused;
}

}  // namespace
}  // namespace entry_test

namespace entry_test {
namespace {

TEST_F(EntryCycle, PrintsTheFaceAndTheEditImageAtItsScreenPlace) {
  openEntries({{0x306, digitWriter(digitEntry(10, 10, 300))}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  tick();
  for (int y = 0; y < e->editImage.height; ++y)
    for (int x = 0; x < e->editImage.width; ++x) e->editImage.setMemPixel(x, y, 0x1234);
  // Window (10, 20), component (10, 10), edit rectangle (2, 2): the edit area from (22, 32).
  auto printed = [&](int flags, uint32_t* face) {
    // The two samples lie on either side of the edit area's corner (22, 32): (21, 31) must show
    // the face under any flags, (25, 35) changes with them.
    VMemory page(320, 240, 16);
    page.clrMemory();
    const int r = e->collectPrintData(page, flags);
    *face = screen_test::px(page, 21, 31);
    return std::make_pair(r, screen_test::px(page, 25, 35));
  };
  // One pixel put through the same threshold() supplies the expected monochrome value. The last
  // check makes sure that value differs from 0x1234, or the comparison would prove nothing.
  VMemory grey(1, 1, 16);
  grey.setMemPixel(0, 0, 0x1234);
  grey.threshold();
  uint32_t face = 0;
  EXPECT_EQ(printed(0, &face).second, bitmode_test::kColour0) << "the face alone";
  EXPECT_EQ(face, bitmode_test::kColour0);
  EXPECT_EQ(printed(1, &face), std::make_pair(1, 0x1234u));
  EXPECT_EQ(face, bitmode_test::kColour0) << "outside the edit area the face";
  EXPECT_EQ(printed(1 | 0x10000, &face).second, screen_test::px(grey, 0, 0)) << "reduced for monochrome";
  EXPECT_NE(screen_test::px(grey, 0, 0), 0x1234u);
}

TEST_F(EntryCycle, PinyinLettersAreHeldUpToThirtyOne) {
  openEntries({{0x306, digitWriter(digitEntry(10, 10, 300))}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitSet>(0);
  hzkSpellInfo.letters[0] = 0;
  // The qualified call runs VCmpInput's own version, not an override. After 31 letters the end is
  // overwritten: the calls for i = 31 and 32 write f and then g into index 30.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(e->VCmpInput::inputHzk('a' + i % 26), 1);
  EXPECT_EQ(std::strlen(hzkSpellInfo.letters), 31u);
  EXPECT_EQ(hzkSpellInfo.letters[30], 'a' + 32 % 26) << "a further letter replaces the last";
  EXPECT_EQ(lwText(9152), std::string(hzkSpellInfo.letters));
  // Looked up again: the candidates of the longest syllable (a), shown from the first.
  EXPECT_EQ(hzkSpellInfo.candidates, FindHzkTab("a"));
  EXPECT_EQ(hzkSpellInfo.candOffset, 0);
  hzkSpellInfo.letters[0] = 0;
  hzkSpellInfo.candidates = nullptr;
}

}  // namespace
}  // namespace entry_test
