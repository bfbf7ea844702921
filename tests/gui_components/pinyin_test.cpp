// Pinyin input on a small index of the tests' own: the lookup of the longest syllable, the eight
// candidate buttons from an offset, the adaptation of a list, the syllable a choice consumes, a
// press on a candidate into a text entry, pinyin mode as the text entry and LB 9100 switch it
// (rows 8 and 9 of the poll), backspace and clear while letters are typed, a button's glyph.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VSysMsg.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpSpellItem.h"
#include "gui/components/VCmpTextSet.h"
#include "gui/components/VPinyinIndex.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VPollTargets.h"
#include "gui/screen/VSysMWin.h"
#include "gui/widget/VHoldMsg.h"
#include "tests/gui_components/entry_env.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/text_entries.h"

namespace entry_test {
namespace {

constexpr int kTextWord = 320;

// n GB2312 pairs of one row: (lead, 0xA1), (lead, 0xA2), ...
std::vector<uint8_t> pairs(uint8_t lead, int n) {
  std::vector<uint8_t> s;
  for (int i = 0; i < n; ++i) {
    s.push_back(lead);
    s.push_back(static_cast<uint8_t>(0xA1 + i));
  }
  s.push_back(0);
  return s;
}
uint16_t code(uint8_t lead, int i) { return static_cast<uint16_t>(lead | (0xA1 + i) << 8); }

// The tests' index: each syllable's characters in a row of their own.
struct SmallIndex {
  static constexpr uint8_t kA = 0xB0, kAi = 0xB1, kBa = 0xB2, kLa = 0xB3, kLv = 0xB4, kZa = 0xB5, kZha = 0xB6,
                           kZhon = 0xB7, kZhong = 0xB8, kGa = 0xB9;
  static constexpr int kAiCount = 25;

  SmallIndex() {
    strings = {{0},           pairs(kA, 2),  pairs(kAi, kAiCount), pairs(kBa, 3),   pairs(kLa, 1),
               pairs(kLv, 2), pairs(kZa, 1), pairs(kZha, 1),       pairs(kZhon, 9), pairs(kZhong, 10),
               pairs(kGa, 3)};
    auto s = [this](int i) { return strings[static_cast<size_t>(i)].data(); };
    for (auto& l : lists) l = {{"", s(0)}, {nullptr, nullptr}};
    list('a') = {{"", s(1)}, {"i", s(2)}, {nullptr, nullptr}};
    list('b') = {{"", s(3)}, {"a", s(3)}, {nullptr, nullptr}};
    list('g') = {{"", s(10)}, {"a", s(10)}, {nullptr, nullptr}};
    list('l') = {{"", s(4)}, {"a", s(4)}, {"v", s(5)}, {nullptr, nullptr}};
    list('z') = {{"", s(6)},    {"a", s(6)},    {"h", s(7)},       {"ha", s(7)},
                 {"hon", s(8)}, {"hong", s(9)}, {nullptr, nullptr}};
    for (size_t i = 0; i < 26; ++i) heads[i] = lists[i].data();
  }
  std::vector<PyIndexItem>& list(char head) { return lists[static_cast<size_t>(head - 'a')]; }
  // The string whose characters are in row lead.
  uint8_t* of(uint8_t lead) {
    for (auto& s : strings)
      if (s[0] == lead) return s.data();
    return nullptr;
  }
  uint8_t* empty() { return strings[0].data(); }

  std::vector<std::vector<uint8_t>> strings;
  std::array<std::vector<PyIndexItem>, 26> lists;
  const PyIndexItem* heads[26] = {};
};

class Pinyin : public EntryEnv {
 protected:
  void SetUp() override {
    EntryEnv::SetUp();
    if (HasFatalFailure()) return;
    resetSpell();
    pyIndex = index_.heads;
    keptTargets_ = pollTargets;
    pollTargets = defaultPollTargets();
    lw().clrLBDat(sysreg::kLbPinyin, 1);
    lw().clrLBDat(sysreg::kLbCapsLock, 1);
    VLwObj::pollState.spellSwSign = 0;
  }
  void TearDown() override {
    spell_.reset();
    resetSpell();
    pyIndex = PY_index_headletter;
    pollTargets = keptTargets_;
    lw().clrLBDat(sysreg::kLbPinyin, 1);
    EntryEnv::TearDown();
  }
  static void resetSpell() {
    VSpellInfo& s = hzkSpellInfo;
    if (s.hzk16 != nullptr) std::fclose(s.hzk16);
    s.hzk16 = nullptr;
    s.flags = 0;
    s.candOffset = 0;
    std::memset(s.letters, 0, sizeof s.letters);
    s.candidates = nullptr;
    s.target = nullptr;
  }

  // The pinyin window with its eight buttons (hidden), and a glyph file of one glyph for
  // (0xB0, 0xA1) when `font` is set.
  void openSpellWindow(bool font = true) {
    if (font) {
      ASSERT_TRUE(pb::writeBytes(board_.path("work/hzk16"),
                                 pb::hzk16File({{code(0xB0, 0), pb::encodeHzk16Glyph(kGlyph)}})));
      hzkSpellInfo.hzk16 = openHzkFile();
      ASSERT_NE(hzkSpellInfo.hzk16, nullptr);
    }
    spell_ = std::make_unique<VSpellMWin>();
    ASSERT_EQ(spell_->open(-1), 1);
    for (VCmpSpellItem* b : hzkSpellInfo.buttons) ASSERT_NE(b, nullptr);
  }
  bool spellShown() const { return spell_ != nullptr && spell_->isVisible(); }

  // The window with a text entry of 8 words from LW 320 in the 16-pixel bitmap font, and the
  // pinyin window.
  VCmpTextSet* openTextEntry(bool font = true) {
    pb::TextEntryDesc d;
    d.entry.face = bitmode_test::colourFace(10, 10, lwWord(kTextWord, 8));
    d.entry.editLeft = 2, d.entry.editTop = 2, d.entry.editRight = 37, d.entry.editBottom = 17;
    d.fontHeight = 16;
    openEntries({{0x307, [d](uint32_t at, uint32_t* end) { return pb::textEntryRecords(at, d, 26, end); }}});
    if (HasFatalFailure()) return nullptr;
    openSpellWindow(font);
    if (HasFatalFailure()) return nullptr;
    return cmp<VCmpTextSet>(0);
  }
  // Pinyin switched on through LB 9100 and the poll's row 9.
  void switchPinyin(int on) {
    if (on)
      lw().setLBDat(sysreg::kLbPinyin, 1);
    else
      lw().clrLBDat(sysreg::kLbPinyin, 1);
    lw().disposeSpellSw();
  }
  static void typeLetters(const char* s) {
    for (; *s; ++s) ASSERT_EQ(VCmpFunction::keyboardInput(kKeyChar, static_cast<unsigned char>(*s)), 1);
  }
  static std::vector<uint16_t> buttonCodes() {
    std::vector<uint16_t> out;
    for (VCmpSpellItem* b : hzkSpellInfo.buttons) out.push_back(b != nullptr ? b->code : 0xFFFF);
    return out;
  }
  // The codes of candidates first .. first + n - 1 of row lead, then empty buttons.
  static std::vector<uint16_t> shows(uint8_t lead, int first, int n) {
    std::vector<uint16_t> out(8, 0);
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = code(lead, first + i);
    return out;
  }
  static std::string letters() { return hzkSpellInfo.letters; }

  const pb::GlyphRows kGlyph = {
      "#..............#", ".#", "..#", "", "....####", "", "", "", "", "", "", "", "", "", "",
      "###############"};
  SmallIndex index_;
  std::unique_ptr<VSpellMWin> spell_;
  PollTargets keptTargets_;
};

TEST_F(Pinyin, LookupTakesTheLongestSyllable) {
  struct Case {
    const char* letters;
    uint8_t* candidates;
    int length;
  };
  SmallIndex& x = index_;
  const Case cases[] = {
      {"zhon", x.of(SmallIndex::kZhon), 4},
      {"zhongg", x.of(SmallIndex::kZhong), 5},
      {"zhx", x.of(SmallIndex::kZha), 2},
      {"lv", x.of(SmallIndex::kLv), 2},
      {"bx", x.of(SmallIndex::kBa), 1},
      {"aix", x.of(SmallIndex::kAi), 2},
      {"i", x.empty(), 1},
      {"A", nullptr, 0},
      {"1", nullptr, 0},
      {"", nullptr, 0},
      {"\xB0\xA1", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(FindHzkTab(c.letters), c.candidates);
    EXPECT_EQ(FindNextPyIdx(c.letters), c.length);
  }
}

TEST_F(Pinyin, ButtonsShowEightCandidatesFromTheOffset) {
  openSpellWindow();
  if (HasFatalFailure()) return;
  VSpellInfo& s = hzkSpellInfo;
  s.candidates = index_.of(SmallIndex::kAi);  // 25 characters
  struct Case {
    int offset, first, n;
  };
  const Case cases[] = {{100, 24, 1}, {24, 24, 1}, {-5, 0, 8}, {0, 0, 8}, {17, 17, 8}, {20, 20, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    s.candOffset = -1;
    s.updateSpellHzkCode(c.offset);
    EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, c.first, c.n));
    EXPECT_EQ(s.candOffset, c.offset);
  }
  // The same offset again fills nothing; -1 forces the next fill.
  s.updateSpellHzkCode(8);
  for (VCmpSpellItem* b : s.buttons) b->code = 0x1234;
  s.updateSpellHzkCode(8);
  EXPECT_EQ(buttonCodes(), std::vector<uint16_t>(8, 0x1234));
  s.candOffset = -1;
  s.updateSpellHzkCode(8);
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, 8, 8));
  // An empty list (i, u, v) and no list empty all eight, whatever the offset.
  for (uint8_t* list : {index_.empty(), static_cast<uint8_t*>(nullptr)}) {
    for (VCmpSpellItem* b : s.buttons) b->code = 0x1234;
    s.candidates = list;
    s.candOffset = -1;
    s.updateSpellHzkCode(3);
    EXPECT_EQ(buttonCodes(), std::vector<uint16_t>(8, 0));
  }
}

TEST_F(Pinyin, AChosenCharacterMovesForward) {
  struct Case {
    int chosen;  // index in the list, -1 a code it does not hold
    int result;
    int to;  // where it stands afterwards
  };
  const Case cases[] = {{11, 1, 3}, {9, 1, 1}, {24, 1, 16}, {8, 0, 8}, {4, 0, 4}, {0, 0, 0}, {-1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    std::vector<uint8_t> list = pairs(SmallIndex::kAi, SmallIndex::kAiCount);
    hzkSpellInfo.candidates = list.data();
    const unsigned chosen = c.chosen >= 0 ? code(SmallIndex::kAi, c.chosen) : code(0xC0, 0);
    EXPECT_EQ(hzkSpellInfo.adapt(chosen), c.result);
    // The reference order: the chosen one taken out and put in at its new place.
    std::vector<uint16_t> want, got;
    for (int i = 0; i < SmallIndex::kAiCount; ++i) want.push_back(code(SmallIndex::kAi, i));
    if (c.result == 1) std::rotate(want.begin() + c.to, want.begin() + c.chosen, want.begin() + c.chosen + 1);
    for (size_t i = 0; i + 1 < list.size(); i += 2)
      got.push_back(static_cast<uint16_t>(list[i] | list[i + 1] << 8));
    EXPECT_EQ(got, want);
    EXPECT_EQ(list.back(), 0);
  }
  hzkSpellInfo.candidates = nullptr;
  EXPECT_EQ(hzkSpellInfo.adapt(code(SmallIndex::kAi, 11)), -1) << "no candidates";
  // A code that straddles two characters is none of them.
  std::vector<uint8_t> list = pairs(SmallIndex::kAi, SmallIndex::kAiCount);
  hzkSpellInfo.candidates = list.data();
  EXPECT_EQ(hzkSpellInfo.adapt(static_cast<unsigned>(0xA2 | SmallIndex::kAi << 8)), -1);
  hzkSpellInfo.candidates = nullptr;
}

TEST_F(Pinyin, AChoiceConsumesTheSyllableUsed) {
  openEntries({});
  if (HasFatalFailure()) return;
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {{"zhongg", "g"}, {"zhong", ""}, {"zhongguo", "guo"}, {"bx", "x"}, {"zhong1", ""},
                        {"A", ""},       {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::memset(hzkSpellInfo.letters, 0x55, sizeof hzkSpellInfo.letters);
    std::strcpy(hzkSpellInfo.letters, c.before);
    hzkSpellInfo.delOldPyItem();
    EXPECT_EQ(letters(), c.after);
    const size_t n = std::strlen(c.after);
    for (size_t i = n; i < sizeof hzkSpellInfo.letters; ++i) EXPECT_EQ(hzkSpellInfo.letters[i], 0) << i;
    EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), c.after);
  }
}

TEST_F(Pinyin, PressingACandidatePutsItIntoTheEntry) {
  VCmpTextSet* e = openTextEntry();
  if (HasFatalFailure()) return;
  switchPinyin(1);
  ASSERT_EQ(e->dealButtonDown(), 1);
  EXPECT_TRUE(spellShown());
  typeLetters("zhongg");
  EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), "zhongg");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZhong, 0, 8));

  // The first candidate: its two bytes typed into the entry, the syllable consumed, the rest
  // looked up.
  ASSERT_EQ(hzkSpellInfo.buttons[0]->dealButtonDown(), 1);
  EXPECT_EQ(e->field.text[0], SmallIndex::kZhong);
  EXPECT_EQ(e->field.text[1], 0xA1);
  // Published to LW 9060, the 16 bytes of the text in the second half of its 32.
  EXPECT_EQ(lw().readLwDat(sysreg::kLwEntryText + 8) & 0xFFFF, code(SmallIndex::kZhong, 0)) << "published";
  EXPECT_EQ(letters(), "g");
  EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), "g");
  EXPECT_EQ(hzkSpellInfo.candidates, index_.of(SmallIndex::kGa));
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kGa, 0, 3));

  // The last letters chosen: none left, no candidates.
  ASSERT_EQ(hzkSpellInfo.buttons[2]->dealButtonDown(), 1);
  EXPECT_EQ(e->field.text[2], SmallIndex::kGa);
  EXPECT_EQ(e->field.text[3], 0xA3);
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(hzkSpellInfo.candidates, nullptr);
  EXPECT_EQ(buttonCodes(), std::vector<uint16_t>(8, 0));

  // An empty button arms a move of its window at the touch point; the entry is left alone.
  curMsg.x = 57;
  curMsg.y = 23;
  oldMovCtrMsg.clear();
  const std::vector<uint8_t> text(e->field.text, e->field.text + e->field.length);
  ASSERT_EQ(hzkSpellInfo.buttons[5]->dealButtonDown(), 1);
  EXPECT_EQ(oldMovCtrMsg.kind, VHoldMsg::kMoveArmed);
  EXPECT_EQ(oldMovCtrMsg.window, static_cast<VWinIf*>(spell_.get()));
  EXPECT_EQ(oldMovCtrMsg.point, VPoint(57, 23));
  EXPECT_EQ(std::vector<uint8_t>(e->field.text, e->field.text + e->field.length), text);
  oldMovCtrMsg.clear();

  // Enter ends the input and pinyin mode with it.
  EXPECT_EQ(VCmpFunction::keyboardInput(kKeyEnter, 0), 1);
  EXPECT_FALSE(spellShown());
  EXPECT_EQ(hzkSpellInfo.flags & VSpellInfo::kEntryActive, 0u);
  EXPECT_EQ(hzkSpellInfo.target, nullptr);
}

TEST_F(Pinyin, ACandidateWithoutAnEntryOnlyConsumesTheLetters) {
  openSpellWindow();
  if (HasFatalFailure()) return;
  std::strcpy(hzkSpellInfo.letters, "zhongg");
  hzkSpellInfo.updateHzkBySpell();
  hzkSpellInfo.buttons[0]->code = code(SmallIndex::kZhong, 0);
  ASSERT_EQ(hzkSpellInfo.buttons[0]->dealButtonDown(), 1);
  EXPECT_EQ(letters(), "g");
}

TEST_F(Pinyin, ModeStartsWithEntryAndSwitchAndEndsWithEither) {
  VCmpTextSet* e = openTextEntry();
  if (HasFatalFailure()) return;
  struct Case {
    uint32_t flags;
    bool shown;
  };
  const Case cases[] = {{0, false},
                        {VSpellInfo::kEntryActive, false},
                        {VSpellInfo::kSwitchOn, false},
                        {VSpellInfo::kEntryActive | VSpellInfo::kSwitchOn, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    spell_->minimize();
    hzkSpellInfo.flags = c.flags;
    hzkSpellInfo.candOffset = 7;
    setLw(sysreg::kLwPinyinPage, 5);
    hzkSpellInfo.startSpellMode();
    EXPECT_EQ(spellShown(), c.shown);
    EXPECT_EQ(hzkSpellInfo.candOffset, c.shown ? 0 : 7);
    EXPECT_EQ(lwAt(sysreg::kLwPinyinPage), c.shown ? 0 : 5);
  }

  // Ending does nothing while both bits are set.
  hzkSpellInfo.target = e;
  std::strcpy(hzkSpellInfo.letters, "zh");
  hzkSpellInfo.updateHzkBySpell();
  hzkSpellInfo.endSpellMode();
  EXPECT_TRUE(spellShown());
  EXPECT_EQ(letters(), "zh");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZha, 0, 1));
  // The switch off: letters, LW 9152 and LW 9150 cleared, the window hidden, the entry kept for
  // the input that goes on.
  const uint8_t zh[32] = {'z', 'h'};
  lw().storeSpellContent(zh);
  setLw(sysreg::kLwPinyinPage, 16);
  hzkSpellInfo.candOffset = 16;
  hzkSpellInfo.flags = VSpellInfo::kEntryActive;
  hzkSpellInfo.endSpellMode();
  EXPECT_FALSE(spellShown());
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), "");
  EXPECT_EQ(lwAt(sysreg::kLwPinyinPage), 0);
  EXPECT_EQ(hzkSpellInfo.candOffset, 0);
  EXPECT_EQ(hzkSpellInfo.target, e);
  // The candidates of the letters go with them: a later start shows no stale characters.
  EXPECT_EQ(hzkSpellInfo.candidates, nullptr);
  EXPECT_EQ(buttonCodes(), std::vector<uint16_t>(8, 0));
  // Once the input has ended too, the entry is forgotten; a hidden window stays hidden.
  hzkSpellInfo.flags = 0;
  hzkSpellInfo.endSpellMode();
  EXPECT_EQ(hzkSpellInfo.target, nullptr);
  EXPECT_FALSE(spellShown());
}

TEST_F(Pinyin, WithoutTheGlyphFileStartingRaisesMessageZero) {
  VCmpTextSet* e = openTextEntry(false);
  if (HasFatalFailure()) return;
  switchPinyin(1);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgSystemError), 0);
  ASSERT_EQ(e->dealButtonDown(), 1);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgSystemError), 1);
  EXPECT_FALSE(spellShown());
  VSysMsg::clearErrorInfo(VSysMsg::kMsgSystemError);
}

TEST_F(Pinyin, PollRowsFollowLw9150AndLb9100) {
  VCmpTextSet* e = openTextEntry();
  if (HasFatalFailure()) return;
  ASSERT_EQ(e->dealButtonDown(), 1);
  EXPECT_FALSE(spellShown()) << "the switch is off";
  switchPinyin(1);
  EXPECT_TRUE(spellShown()) << "row 9 starts pinyin mode for the entry taking input";
  typeLetters("ai");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, 0, 8));
  // Row 8: the page from LW 9150 every turn, refilled only when it changed.
  setLw(sysreg::kLwPinyinPage, 8);
  lw().disposeSpellPage();
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, 8, 8));
  hzkSpellInfo.buttons[0]->code = 0x1234;
  lw().disposeSpellPage();
  EXPECT_EQ(hzkSpellInfo.buttons[0]->code, 0x1234);
  setLw(sysreg::kLwPinyinPage, 24);
  lw().disposeSpellPage();
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, 24, 1));
  // A letter looked up starts the list again, LW 9150 with it.
  typeLetters("x");
  EXPECT_EQ(lwAt(sysreg::kLwPinyinPage), 0);
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kAi, 0, 8));
  switchPinyin(0);
  EXPECT_FALSE(spellShown());
  EXPECT_EQ(letters(), "");
  EXPECT_TRUE(e->isInputNow()) << "the input goes on without pinyin";
  // Letters now go to the entry itself.
  typeLetters("q");
  EXPECT_EQ(letters(), "");
  switchPinyin(1);
  EXPECT_TRUE(spellShown());
}

TEST_F(Pinyin, BackspaceAndClearActOnTheLetters) {
  VCmpTextSet* e = openTextEntry();
  if (HasFatalFailure()) return;
  switchPinyin(1);
  ASSERT_EQ(e->dealButtonDown(), 1);
  typeLetters("zho");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZha, 0, 1)) << "zho: the longest syllable is zh";
  EXPECT_EQ(VCmpFunction::keyboardInput(kKeyBackspace, 0), 1);
  EXPECT_EQ(letters(), "zh");
  EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), "zh");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZha, 0, 1));
  typeLetters("ong");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZhong, 0, 8));
  // Clear empties the letters and keeps the buttons.
  EXPECT_EQ(VCmpFunction::keyboardInput(kKeyClear, 0), 1);
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(lwText(sysreg::kLwPinyinLetters), "");
  EXPECT_EQ(buttonCodes(), shows(SmallIndex::kZhong, 0, 8));
  EXPECT_EQ(e->field.text[0], 0) << "nothing reached the entry's text";
}

TEST_F(Pinyin, AButtonDrawsItsGlyphAtFourFour) {
  openSpellWindow();
  if (HasFatalFailure()) return;
  VCmpSpellItem* b = hzkSpellInfo.buttons[0];
  b->code = code(0xB0, 0);
  EXPECT_EQ(b->isRefreshCmp(), 1);
  EXPECT_EQ(b->shown, b->code);
  EXPECT_EQ(b->isRefreshCmp(), 0) << "shown already";
  ASSERT_EQ(b->update(), 1);
  auto expected = [&](int x, int y) -> uint32_t {
    const int gx = x - VCmpSpellItem::kGlyphAt, gy = y - VCmpSpellItem::kGlyphAt;
    if (gx < 0 || gy < 0 || gx >= 16 || gy >= 16) return 0;
    const std::string& row = kGlyph[static_cast<size_t>(gy)];
    return static_cast<size_t>(gx) < row.size() && row[static_cast<size_t>(gx)] == '#' ? 0x8888u : 0u;
  };
  int ink = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(screen_test::px(b->image, x, y), expected(x, y)) << x << "," << y;
      ink += expected(x, y) != 0;
    }
  EXPECT_GT(ink, 20);
  // An empty code draws nothing.
  b->code = 0;
  EXPECT_EQ(b->isRefreshCmp(), 1);
  ASSERT_EQ(b->update(), 1);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(screen_test::px(b->image, x, y), 0u) << x << "," << y;
}

}  // namespace
}  // namespace entry_test
