// The notepad in a window on the panel's own words: its record and visible lines, typing that
// inserts at the caret and pushes the end out, backspace over single bytes, GB2312 pairs and UTF-16
// units, a selection deleted before a key, the touched character, Esc in and out of pinyin mode,
// Enter writing the block (at most N x L bytes of a longer register) and the page after it, the
// register text read with LB 9138, page turns through LW 9170, the first 32 bytes published, and
// records whose sizes give nothing to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpNotepad.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VPollTargets.h"
#include "tests/gui_components/entry_env.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/notes.h"

namespace entry_test {
namespace {

constexpr int kWord = 700;

// A notepad of 200 x 80 at (0, 0) on `words` LW words from 700, its edit area (0, 0)-(199, 79),
// the bitmap font 16 high (5 visible lines unless options say otherwise).
pb::NotepadDesc notepad(uint16_t lines, uint16_t length, int16_t words, uint32_t options = 0) {
  pb::NotepadDesc d;
  d.entry.face = bitmode_test::colourFace(0, 0, lwWord(kWord, words));
  d.entry.face.right = 199;
  d.entry.face.bottom = 79;
  d.entry.editLeft = 0, d.entry.editTop = 0, d.entry.editRight = 199, d.entry.editBottom = 79;
  d.fontColour = 0xFFFF;
  d.fontHeight = 16;
  d.lines = lines;
  d.lineLength = length;
  d.options = options;
  return d;
}
BitEnv::Writer padWriter(const pb::NotepadDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::notepadRecords(at, d, version, end); };
}

class Notepad : public EntryEnv {
 protected:
  void SetUp() override {
    EntryEnv::SetUp();
    if (HasFatalFailure()) return;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    // The bitmap font's glyphs, so that characters have a width and ink.
    tuneProject = [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); };
    pollTargets = defaultPollTargets();
    std::memcpy(fonts_, VFont::globFontInfTab, sizeof fonts_);
  }
  void TearDown() override {
    lw().clrLBDat(sysreg::kLbAsciiText, 1);
    lw().clrLBDat(sysreg::kLbPinyin, 1);
    hzkSpellInfo.flags = 0;
    std::memcpy(VFont::globFontInfTab, fonts_, sizeof fonts_);
    EntryEnv::TearDown();
  }
  // The words from LW 700 holding `text` (low byte first), the rest 0.
  void setText(const std::string& text, int words) {
    for (int i = 0; i < words; ++i) {
      const auto lo = static_cast<uint8_t>(2 * i < int(text.size()) ? text[2 * i] : 0);
      const auto hi = static_cast<uint8_t>(2 * i + 1 < int(text.size()) ? text[2 * i + 1] : 0);
      setLw(kWord + i, lo | hi << 8);
    }
  }
  // Opened, its register read; pressed when `start`.
  VCmpNotepad* open(const pb::NotepadDesc& d, bool start = true) {
    openEntries({{0x30b, padWriter(d)}});
    if (HasFatalFailure()) return nullptr;
    VFont::initFontTab();
    auto* n = cmp<VCmpNotepad>(0);
    if (n == nullptr) return nullptr;
    tick();
    if (start) press(n);
    return n;
  }
  static std::string text(const VCmpNotepad* n) {
    return std::string(reinterpret_cast<const char*>(n->buffer), n->textBytes());
  }
  static std::string zeros(size_t k) { return std::string(k, '\0'); }

  FontInfo fonts_[VFont::kPairs][2];
};

TEST_F(Notepad, RecordAndVisibleLines) {
  struct Case {
    int16_t fontHeight;
    uint32_t options;
    int visible;
  } cases[] = {{16, 0, 5}, {20, 0, 4}, {0, 0, 1}, {100, 0, 1}, {16, 6u << 24, 6}, {16, 1u << 24 | 0x2, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "font " << k.fontHeight << " options " << std::hex << k.options);
    pb::NotepadDesc d = notepad(4, 10, 20, k.options);
    d.fontHeight = k.fontHeight;
    VCmpNotepad* n = open(d, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->lineCount, 4u);
    EXPECT_EQ(n->lineLength, 10u);
    EXPECT_EQ(n->visible, k.visible);
    EXPECT_EQ(n->bandHeight(), 80 / k.visible);
    ASSERT_NE(n->buffer, nullptr);
    EXPECT_EQ(n->isUnicodeTxt(), (k.options & 0x2) != 0);
    EXPECT_EQ(win_.firstEntry, n) << "an entry of the window";
    closeWindow();
  }
}

TEST_F(Notepad, TypingInsertsAtTheCaretAndPushesTheLastByteOut) {
  const std::string full = "0123456789abcdefghijABCDEFGHIJklmnopqrst";
  setText(full, 20);
  VCmpNotepad* n = open(notepad(4, 10, 20));
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(n->isInputNow());
  EXPECT_EQ(text(n), full);
  EXPECT_EQ(cursor_info.caretIndex(), 0u) << "the caret at the start";
  EXPECT_EQ(n->inputASC('X'), 1);
  EXPECT_EQ(text(n), "X" + full.substr(0, 39)) << "the last byte of line 3 is lost";
  EXPECT_EQ(cursor_info.caretIndex(), 1u);
  EXPECT_EQ(n->inputASC('Y'), 1);
  EXPECT_EQ(text(n).substr(0, 4), "XY01");
  EXPECT_EQ(n->refreshState(), VCmpBase::kRefreshChanged);
  EXPECT_FALSE(VCmpInput::edited()) << "the first key keeps the text";
}

TEST_F(Notepad, BackspaceByCharacter) {
  struct Case {
    const char* name;
    std::string before;
    uint32_t options;
    int caretRights;  // caret moves right from the start
    std::string after;
    unsigned caret;
  } cases[] = {
      {"at the start", "abc", 0, 0, "abc", 0},
      {"one byte", "abc", 0, 2, "ac", 1},
      {"a GB2312 pair", "a\xD6\xD0z", 0, 2, "az", 1},
      {"UTF-16", std::string("a\0b\0c\0", 6), 0x2, 2, std::string("a\0c\0", 4), 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setText(k.before, 20);
    VCmpNotepad* n = open(notepad(4, 10, 20, k.options));
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < k.caretRights; ++i) cursor_info.rightMovOneChar();
    n->dealBackSpace();
    EXPECT_EQ(text(n), k.after + zeros(40 - k.after.size()));
    EXPECT_EQ(cursor_info.caretIndex(), k.caret);
    closeWindow();
  }
}

TEST_F(Notepad, WideCharactersAndTheLastByte) {
  setText("", 20);
  VCmpNotepad* n = open(notepad(2, 4, 4));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->inputOrientChar(0xD0D6), 1);  // first byte 0xD6
  EXPECT_EQ(text(n), "\xD6\xD0" + zeros(6));
  EXPECT_EQ(cursor_info.caretIndex(), 2u) << "one character right";
  // The caret on the buffer's last byte: the character takes the last two.
  for (const char c : std::string("abcde")) n->inputASC(c);
  cursor_info.movToEnd();
  ASSERT_EQ(cursor_info.caretIndex(), 7u);
  EXPECT_EQ(n->inputUnicode(0xB1B0), 1);
  EXPECT_EQ(text(n).substr(6), "\xB0\xB1");
}

TEST_F(Notepad, ASelectionIsDeletedBeforeTheKey) {
  setText("abcdefghij", 20);
  VCmpNotepad* n = open(notepad(4, 10, 20));
  ASSERT_NE(n, nullptr);
  cursor_info.selStart = 2;
  cursor_info.selEnd = 5;
  EXPECT_EQ(n->inputASC('Z'), 1);
  EXPECT_EQ(text(n), "abZfghij" + zeros(32));
  EXPECT_EQ(cursor_info.selStart, -1);
  // Drawn with a selection open: the highlight inverted in the edit image.
  n->update();
  const VMemory plain = n->editImage;
  cursor_info.selStart = 0;
  cursor_info.selEnd = 3;
  n->update();
  VRect sel[3];
  ASSERT_EQ(cursor_info.loadSelectRect(sel), 1);
  int inverted = 0, outside = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      if (n->editImage.getMemPixel(x, y) == plain.getMemPixel(x, y)) continue;
      ++(sel[0].contains(VPoint(x, y)) ? inverted : outside);
    }
  EXPECT_EQ(inverted, sel[0].width() * sel[0].height());
  EXPECT_EQ(outside, 0);
}

TEST_F(Notepad, ATouchOnTheCurrentNotepadPutsTheCaretOnTheCharacter) {
  setText("abcdefghijklmnopqrstuvwxyz", 20);
  VCmpNotepad* n = open(notepad(4, 10, 20));
  ASSERT_NE(n, nullptr);
  const int c = cursor_info.charWidth(), h = n->bandHeight();
  // Window 1 stands at (10, 20), the notepad at its corner.
  curMsg = VMsg{};
  curMsg.x = static_cast<int16_t>(10 + 3 * c + 1);
  curMsg.y = static_cast<int16_t>(20 + h + 2);
  press(n);
  EXPECT_EQ(cursor_info.row, 1u);
  EXPECT_EQ(cursor_info.column, 3u);
  EXPECT_EQ(cursor_info.caretIndex(), 13u);
}

TEST_F(Notepad, EscapeLeavesPinyinModeFirst) {
  setText("abc", 20);
  VCmpNotepad* n = open(notepad(4, 10, 20));
  ASSERT_NE(n, nullptr);
  n->inputASC('x');
  lw().setLBDat(sysreg::kLbPinyin, 1);
  hzkSpellInfo.flags |= VSpellInfo::kSwitchOn;
  n->dealEsc();
  EXPECT_EQ(lb(sysreg::kLbPinyin), 0);
  EXPECT_TRUE(n->isInputNow()) << "the input goes on";
  hzkSpellInfo.flags &= ~VSpellInfo::kSwitchOn;
  n->dealEsc();
  EXPECT_FALSE(n->isInputNow());
  EXPECT_EQ(text(n), zeros(40));
  tick();
  EXPECT_EQ(text(n), "abc" + zeros(37)) << "the register's text again, the typed one discarded";
}

TEST_F(Notepad, EnterWritesTheBlockAndShowsSpacesAndTheFirstPage) {
  pb::NotepadDesc d = notepad(8, 4, 16);
  d.entry.control.extended.emplace();
  d.entry.control.extended->flags = 0x2000;
  d.entry.control.logText = u"Note";
  setText("", 16);
  VCmpNotepad* n = open(d);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->visible, 5);
  for (const char c : std::string("hello world, notes!")) n->inputASC(c);
  cursor_info.turnOverPage(3);
  tick();
  EXPECT_EQ(n->firstLine, 3u) << "a page turn moves the first line";
  drainLog();
  EXPECT_EQ(n->dealEnter(), 1);
  EXPECT_FALSE(n->isInputNow());
  EXPECT_EQ(lwText(kWord, 16), "hello world, notes!");
  EXPECT_EQ(drainLog(), std::vector<std::u16string>{u"\tNote"});
  EXPECT_EQ(text(n), std::string(32, ' '));
  EXPECT_EQ(n->firstLine, 0u);
  tick();
  EXPECT_EQ(text(n), "hello world, notes!" + zeros(13)) << "read back";
}

TEST_F(Notepad, TheRegisterTextAndItsFilter) {
  setText(
      "A\tB\x01"
      "C",
      20);
  lw().setLBDat(sysreg::kLbAsciiText, 1);
  VCmpNotepad* n = open(notepad(4, 10, 20), false);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(text(n).substr(0, 5), "A B C");
  EXPECT_EQ(text(n).substr(5, 1), " ") << "the 0 bytes behind as well";
  lw().clrLBDat(sysreg::kLbAsciiText, 1);
  tick();
  EXPECT_EQ(text(n).substr(0, 6), std::string("A\tB\x01"
                                              "C\0",
                                              6));
}

TEST_F(Notepad, PageTurnsThroughTheSystemWord) {
  setText(std::string(40, 't'), 20);  // the caret keeps to the text: a page of it on every line
  pb::NotepadDesc d = notepad(10, 4, 20);
  VCmpNotepad* n = open(d);
  ASSERT_NE(n, nullptr);
  setLw(VCursorInfo::kFirstLineLw, 4);
  lw().disposeCaretPage();
  tick();
  EXPECT_EQ(n->firstLine, 4u);
  EXPECT_EQ(cursor_info.flags & VCursorInfo::kFirstLineChanged, 0u) << "taken";
  // Past the end: the last page.
  setLw(VCursorInfo::kFirstLineLw, 9);
  lw().disposeCaretPage();
  tick();
  EXPECT_EQ(n->firstLine, 5u);
}

TEST_F(Notepad, OnlyTheFirst32BytesArePublished) {
  setText("", 30);
  VCmpNotepad* n = open(notepad(4, 15, 30));
  ASSERT_NE(n, nullptr);
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (const char c : typed) n->inputASC(c);
  n->outPutEditor();
  EXPECT_EQ(lwText(9060), typed.substr(0, 32));
}

TEST_F(Notepad, ARegisterLongerThanTheText) {
  // 60 bytes on a notepad of 4 x 10: 40 bytes read, 40 written, the rest of the register untouched.
  std::string reg(60, 'r');
  setText(reg, 30);
  VCmpNotepad* n = open(notepad(4, 10, 30));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(text(n), std::string(40, 'r'));
  n->dealClear();
  n->inputASC('w');
  EXPECT_EQ(n->dealEnter(), 1);
  EXPECT_EQ(lwText(kWord, 30), "w" + std::string(20, 'r')) << "40 bytes written, the last 20 kept";
}

TEST_F(Notepad, SizesThatGiveNothingToDraw) {
  // Drawn under the address checker: no band reaches past the edit image, no line past the buffer.
  struct Case {
    const char* name;
    uint16_t lines, length;
    uint32_t options;
    bool buffer;
    int band;
  } cases[] = {
      {"V = 6 over N = 4", 4, 10, 6u << 24, true, 13},
      {"V above the edit height", 4, 10, 100u << 24, true, 0},
      {"N = 0", 0, 10, 0, false, 16},
      {"L = 0", 4, 0, 0, false, 16},
      {"65535 x 65535", 65535, 65535, 0, false, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setText("ABCDEFGHIJ0123456789KLMNOPQRST0123456789", 20);
    VCmpNotepad* n = open(notepad(k.lines, k.length, 20, k.options), false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->buffer != nullptr, k.buffer);
    EXPECT_EQ(n->bandHeight(), k.band);
    EXPECT_EQ(n->textBytes(), k.buffer ? 40u : 0u);
    EXPECT_EQ(n->update(), 1);
    if (!k.buffer) {
      int ink = 0;
      for (int y = 0; y < n->editImage.height; ++y)
        for (int x = 0; x < n->editImage.width; ++x) ink += n->editImage.getMemPixel(x, y) != 0;
      EXPECT_EQ(ink, 0) << "no text, nothing drawn";
    }
    EXPECT_EQ(press(n), k.buffer ? 1 : 2);
    EXPECT_EQ(n->isInputNow(), k.buffer);
    if (n->isInputNow()) n->dealEsc();
    closeWindow();
  }
}

}  // namespace
}  // namespace entry_test
