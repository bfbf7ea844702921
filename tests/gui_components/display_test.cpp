// The numeric and text displays of newer projects in a window on the panel's own words: built by
// the factory from entry records, they show the value as the entries do (overflow blink, limits
// from a register pair read every scan, the text filter) and take nothing: a touch is no press,
// plays no sound and starts no input, the keypad focus passes them by, and only grade and right
// conditions still disable them.
#include <gtest/gtest.h>

#include <string>

#include "gui/components/VCmpDispEx.h"
#include "gui/display/VCmpEarlyDisp.h"
#include "gui/media/VAudio.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_components/entry_env.h"
#include "tools/projectbuilder/text_entries.h"

namespace entry_test {
namespace {

constexpr int kTextWord = 320;

pb::TextEntryDesc textDisplay(int x, int y) {
  pb::TextEntryDesc d;
  d.entry.face = bitmode_test::colourFace(x, y, lwWord(kTextWord, 4));
  d.entry.editLeft = 2, d.entry.editTop = 2, d.entry.editRight = 37, d.entry.editBottom = 17;
  return d;
}
BitEnv::Writer textWriter(const pb::TextEntryDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::textEntryRecords(at, d, version, end); };
}

// A target whose one dirty rectangle is its whole image.
struct PaintTarget : VKvWidget {
  PaintTarget() {
    image.init(200, 120, 16, 0);
    r = VRect(0, 0, 200, 120);
  }
  const VRect* getDirtyRect(int i) override { return i == 0 ? &r : nullptr; }
  VRect r;
};

class Displays : public EntryEnv {
 protected:
  void TearDown() override {
    globSafeGrade = 0;
    lw().clrLBDat(sysreg::kLbAsciiText, 1);
    EntryEnv::TearDown();
  }
  // A touch at the component's centre as the window's touch walk runs it.
  int touch(const VCmpBase* c) {
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(win_.frame.left + (c->frame.left + c->frame.right) / 2);
    curMsg.y = static_cast<int16_t>(win_.frame.top + (c->frame.top + c->frame.bottom) / 2);
    return win_.dealButtonDown();
  }
};

TEST_F(Displays, ATouchIsNoPressNoSoundAndNoInput) {
  pb::DigitEntryDesc digit = digitEntry(10, 10, kValueWord);
  digit.entry.keypad = pb::KeypadDesc{1, kKeypadWin, 1, 1};
  digit.entry.sound[0] = 0;  // sound 0: a request at every press
  pb::TextEntryDesc text = textDisplay(60, 10);
  text.entry.keypad = digit.entry.keypad;
  text.entry.sound = digit.entry.sound;
  struct Case {
    int32_t code;
    BitEnv::Writer write;
    int walk;     // the window's touch walk: 4 nothing took it, else the beep bits
    bool starts;  // the press starts input and asks for its sound
  } cases[] = {{0x203, digitWriter(digit), 4, false},
               {0x204, textWriter(text), 4, false},
               {0x306, digitWriter(digit), 1, true},  // the entry itself, for contrast
               {0x307, textWriter(text), 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << k.code);
    setLw(kValueWord, 123);
    openEntries({{k.code, k.write}});
    if (HasFatalFailure()) return;
    VCmpInput* c = cmp<VCmpInput>(0);
    ASSERT_NE(c, nullptr);
    tick();
    VRect hot[4];
    EXPECT_EQ(c->hotRects(hot, 4), k.starts ? 1 : 0);
    const uint32_t sounds = VAudio::requests();
    EXPECT_EQ(touch(c), k.walk);
    if (!k.starts) {
      EXPECT_EQ(c->dealButtonUp(), 0);
    }
    tick();
    EXPECT_EQ(VAudio::requests() - sounds, k.starts ? 1u : 0u);
    EXPECT_EQ(VCmpInput::current(), k.starts ? c : nullptr);
    EXPECT_EQ(KvHmiObj.FindPopMWin(kKeypadWin) != nullptr, k.starts);
    EXPECT_EQ(win_.firstEntry != nullptr, k.starts) << "displays are in no input list";
    if (VCmpInput::current() != nullptr) VCmpInput::current()->dealEsc();
    closeWindow();
  }
}

TEST_F(Displays, KeypadNavigationPassesThemBy) {
  openEntries({{0x306, digitWriter(digitEntry(10, 10, kValueWord))},
               {0x203, digitWriter(digitEntry(60, 10, kValueWord))},
               {0x204, textWriter(textDisplay(110, 10))},
               {0x306, digitWriter(digitEntry(10, 60, kValueWord))}});
  if (HasFatalFailure()) return;
  VCmpBase *a = cmp(0), *b = cmp(3);
  for (int i : {1, 2}) EXPECT_EQ(cmp(i)->flags & VKvWidget::kFocusable, 0u) << i;
  std::vector<VCmpBase*> seen;
  for (int i = 0; i < 4; ++i) {
    win_.doNext();
    seen.push_back(win_.focus);
  }
  EXPECT_EQ(seen, (std::vector<VCmpBase*>{a, b, a, b}));
}

TEST_F(Displays, UpperOverflowBlinksEveryEightTicks) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.trait.hs = 10000;
  d.trait.ls = 0;
  d.options = 0x2;
  d.upperColour = 0xF800;
  setLw(kValueWord, 12345);
  openEntries({{0x203, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitDispEx>(0);
  ASSERT_NE(e, nullptr);
  tick();
  EXPECT_EQ(cells(e), "123.45");
  ASSERT_TRUE(e->flags & VCmpInput::kBlinking);
  // Every phase lasts 8 ticks: over 33 ticks the phase changes at ticks 8, 16, 24 and 32 after
  // the first toggle's tick, so 4 changes, each 8 apart.
  std::vector<int> at;
  uint32_t phase = e->flags & VCmpInput::kBlinkPhase;
  for (int i = 1; i <= 33; ++i) {
    tick();
    if ((e->flags & VCmpInput::kBlinkPhase) != phase) at.push_back(i), phase ^= VCmpInput::kBlinkPhase;
  }
  ASSERT_GE(at.size(), 3u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], VCmpDigitSet::kBlinkTicks);
  setLw(kValueWord, 5000);
  tick();
  EXPECT_EQ(cells(e), "_50.00");
  EXPECT_EQ(e->flags & (VCmpInput::kBlinking | VCmpInput::kBlinkPhase), 0u);
}

TEST_F(Displays, DynamicLimitsAreReadEveryScan) {
  pb::DigitEntryDesc d = digitEntry(10, 10, kValueWord);
  d.options = 0x1 | 0x2;  // limits from LW 310-311, upper blink
  d.limits = lwWord(310, 2);
  setLw(310, 0);
  setLw(kValueWord, 5000);
  struct Step {
    int upper;
    bool blinking;
  } steps[] = {{6000, false}, {4000, true}, {5000, false}, {-1, true}};
  openEntries({{0x203, digitWriter(d)}});
  if (HasFatalFailure()) return;
  auto* e = cmp<VCmpDigitDispEx>(0);
  ASSERT_NE(e, nullptr);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.upper);
    setLw(311, s.upper);
    tick();
    EXPECT_EQ(static_cast<int32_t>(e->trait.hs), s.upper);
    EXPECT_EQ((e->flags & VCmpInput::kBlinking) != 0, s.blinking);
    EXPECT_EQ(cells(e), "_50.00");
  }
}

TEST_F(Displays, OnlyGradeAndRightConditionsDisableThem) {
  // The enable condition: the register test on LB 40 (off), with or without a grade of 3; the
  // extended control shows the forbid sign.
  struct Case {
    int32_t code;
    uint8_t flags;
    bool enabled;
  } cases[] = {{0x203, 0x01 | 0x04, true},
               {0x203, 0x01 | 0x04 | 0x08, false},
               {0x204, 0x01 | 0x04, true},
               {0x204, 0x08, false},
               {0x306, 0x01 | 0x04, false}};
  // The forbid sign's colour (settings byte 348).
  tuneProject = [](pb::Project& p) { p.setSetting32(348, 0xF800); };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << k.code << " flags 0x" << int(k.flags));
    pb::ControlRecords ctl;
    ctl.enable.emplace();
    ctl.enable->flags = k.flags;
    ctl.enable->reg = bitmode_test::lbBit(40);
    ctl.enable->grade = 3;
    ctl.extended.emplace();
    ctl.extended->flags = 0x4000;
    pb::DigitEntryDesc digit = digitEntry(10, 10, kValueWord);
    pb::TextEntryDesc text = textDisplay(10, 10);
    digit.entry.control = text.entry.control = ctl;
    openEntries({{k.code, k.code == 0x204 ? textWriter(text) : digitWriter(digit)}});
    if (HasFatalFailure()) return;
    VCmpBase* c = cmp(0);
    ASSERT_NE(c, nullptr);
    globSafeGrade = 0;
    tick();
    EXPECT_EQ(c->isEnable(), k.enabled ? 1 : 0);
    EXPECT_EQ((c->flags & VKvWidget::kDisabled) == 0, k.enabled);
    if (!k.enabled) {
      // The forbid sign: the painted component differs from its enabled look inside the sign only.
      PaintTarget disabled, enabled;
      c->display();
      c->paint(&disabled);
      globSafeGrade = 3;
      lw().setLBDat(40, 1);
      tick();
      c->display();
      EXPECT_EQ(c->flags & VKvWidget::kDisabled, 0u);
      c->paint(&enabled);
      const VRect sign = VCmpBase::forbidSignRect(c->frame.width(), c->frame.height());
      int inside = 0, outside = 0;
      for (int y = c->frame.top; y <= c->frame.bottom; ++y)
        for (int x = c->frame.left; x <= c->frame.right; ++x) {
          if (disabled.image.getMemPixel(x, y) == enabled.image.getMemPixel(x, y)) continue;
          ++(sign.contains(VPoint(x - c->frame.left, y - c->frame.top)) ? inside : outside);
        }
      EXPECT_GT(inside, 0);
      EXPECT_EQ(outside, 0);
      globSafeGrade = 0;
      lw().clrLBDat(40, 1);
    }
    closeWindow();
  }
}

TEST_F(Displays, TheTextDisplayShowsTheRegisterTextFiltered) {
  const char kText[8] = {'A', 'B', '\t', 'C', 0x01, 'D', 0, 0};
  for (int i = 0; i < 4; ++i)
    setLw(kTextWord + i, static_cast<uint8_t>(kText[2 * i]) | static_cast<uint8_t>(kText[2 * i + 1]) << 8);
  openEntries({{0x204, textWriter(textDisplay(10, 10))}});
  if (HasFatalFailure()) return;
  auto* t = cmp<VCmpTextDispEx>(0);
  ASSERT_NE(t, nullptr);
  tick();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->field.text), 7), std::string(kText, 7));
  lw().setLBDat(sysreg::kLbAsciiText, 1);
  uint8_t shown[text_entry::kTextBytes] = {};
  t->shownText(shown);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown), 6), "AB C D");
}

TEST_F(Displays, TheFactoryBuildsThemAboveFormatSeven) {
  struct Case {
    int32_t version;
    bool display;
  } cases[] = {{7, false}, {8, true}, {26, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    openEntries({{0x203, digitWriter(digitEntry(10, 10, kValueWord), k.version)},
                 {0x204, textWriter(textDisplay(60, 10), k.version)}},
                k.version);
    if (HasFatalFailure()) return;
    EXPECT_EQ(cmp<VCmpDigitDispEx>(0) != nullptr, k.display);
    EXPECT_EQ(cmp<VCmpTextDispEx>(1) != nullptr, k.display);
    if (k.display) {
      EXPECT_EQ(cmp<VCmpMessage>(0)->regs[VCmpMessage::kGroupEnable].part, nullptr);
    } else {
      EXPECT_NE(cmp<VCmpDigitDisp>(0), nullptr) << "the older display kinds";
      EXPECT_NE(cmp<VCmpTextDisp>(1), nullptr);
    }
    closeWindow();
  }
}

}  // namespace
}  // namespace entry_test
