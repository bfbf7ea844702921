// The text entry in a window on the panel's own words: its record, the register text while idle,
// typing and Enter writing the words through the write queue, byte and word order both ways, the
// LB 9138 display filter, Esc, UTF-16 text and a register longer than the text.
#include <cstring>
#include <string>

#include "gui/components/VCmpTextSet.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/text_entries.h"

namespace bitmode_test {
namespace {

constexpr int kWord = 300;

class TextEntry : public BitEnv {
 protected:
  void TearDown() override {
    lw().clrLBDat(sysreg::kLbSwapTextBytes, 1);
    lw().clrLBDat(sysreg::kLbAsciiText, 1);
    BitEnv::TearDown();
  }
  // An entry of `words` words (elements of elemBytes) from LW 300, left aligned, logging as "Tag".
  static pb::TextEntryDesc desc(int words, uint32_t options = 0, int elemBytes = 2) {
    pb::TextEntryDesc d;
    VRegAddr r = regcomm_test::regAddr(255, static_cast<uint8_t>(elemBytes), kWord,
                                       static_cast<int16_t>(words), kNativeId);
    r.addrUnit = 2;
    d.entry.face = colourFace(10, 10, r);
    d.entry.editLeft = 2, d.entry.editTop = 2, d.entry.editRight = 37, d.entry.editBottom = 17;
    d.entry.control.extended.emplace();
    d.entry.control.extended->flags = 0x2000;  // the operation log
    d.entry.control.logText = u"Tag";
    d.options = options;
    return d;
  }
  VCmpTextSet* open(const pb::TextEntryDesc& d, int32_t version = 26) {
    openWindow({{0x307, [d, version](uint32_t at,
                                     uint32_t* end) { return pb::textEntryRecords(at, d, version, end); }}},
               version);
    return cmp<VCmpTextSet>(0);
  }
  // Bytes into LW words from `word` on, low byte first.
  void setText(const std::string& s, int word = kWord) {
    for (size_t i = 0; i < s.size(); i += 2) {
      const uint16_t w =
          static_cast<uint8_t>(s[i]) | (i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) << 8 : 0);
      ASSERT_EQ(lw().writeLwDat(word + static_cast<int>(i / 2), &w), 1);
    }
  }
  std::string lwText(int bytes, int word = kWord) {
    std::string s;
    for (int i = 0; i < bytes; i += 2) {
      const int w = lw().readLwDat(word + i / 2);
      s += static_cast<char>(w & 0xFF);
      s += static_cast<char>((w >> 8) & 0xFF);
    }
    return s;
  }
  static std::string text(const VCmpTextSet* c) {
    return std::string(reinterpret_cast<const char*>(c->field.text), static_cast<size_t>(c->field.length));
  }
  static void type(VCmpTextSet* c, const std::string& s) {
    for (char ch : s) {
      ASSERT_EQ(c->inputASC(static_cast<uint8_t>(ch)), VCmpInput::kTaken);
      c->outPutEditor();
    }
  }
};

TEST_F(TextEntry, RecordAndTheRegisterTextWhileIdle) {
  struct Case {
    int32_t version;
    uint32_t written, read;  // text options
  } cases[] = {{26, 0x5, 0x5}, {22, 0x2, 0x2}, {21, 0x1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    pb::TextEntryDesc d = desc(8, k.written);
    d.fontHeight = 16;
    d.align = 3;
    if (k.version >= 26) d.entry.keypad = pb::KeypadDesc{1, 7, 1, 1};
    VCmpTextSet* c = open(d, k.version);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->options.text, k.read);
    EXPECT_EQ(c->font.height, 16);
    EXPECT_EQ(c->field.length, 16);
    EXPECT_FALSE(c->field.leftAligned);
    EXPECT_EQ(c->keypad.keypadNo(), k.version >= 26 ? 7 : -1);
    closeWindow();
  }
  VCmpTextSet* c = open(desc(8));
  setText("HELLO\0\0\0", kWord);
  tick();
  EXPECT_EQ(text(c), std::string("HELLO") + std::string(11, '\0'));
  EXPECT_EQ(c->refreshState(), 0u);  // drawn
}

TEST_F(TextEntry, TypedTextIsPublishedAndEnterWritesItsEightWords) {
  setText(std::string(16, 'z'));
  VCmpTextSet* c = open(desc(8));
  tick();
  press(c);
  ASSERT_TRUE(c->isInputNow());
  type(c, "PUMP-7");
  // The keypad reads what is typed in LW 9060-9075: the text in the last 16 bytes.
  EXPECT_EQ(lwText(16, 9068), "PUMP-7          ");
  EXPECT_EQ(lwText(16, kWord), std::string(16, 'z'));  // nothing written while typing
  tick();
  EXPECT_EQ(text(c), "PUMP-7          ");  // the scan leaves the typed text alone
  EXPECT_EQ(c->dealEnter(), 1);
  EXPECT_EQ(lwText(16), "PUMP-7          ");
  EXPECT_FALSE(c->isInputNow());
  EXPECT_EQ(drainLog(), (std::vector<std::u16string>{u"\tTag(PUMP-7          )"}));
  // Blank until the scan reads the register back.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->field.text), 32), std::string(32, ' '));
  tick();
  EXPECT_EQ(text(c), "PUMP-7          ");
  // The keypad's Enter does the same; idle it takes nothing.
  EXPECT_EQ(c->doExe(), 0);
  press(c);
  type(c, "AB");
  EXPECT_EQ(c->doExe(), 1);
  EXPECT_EQ(lwText(4), "AB  ");
}

TEST_F(TextEntry, ByteOrderBothWaysAndTheDisplayFilter) {
  struct Case {
    const char* what;
    uint32_t options;
    int elemBytes, elements;
    bool lb9137, lb9138;
    std::string reg, text, shown;
  } cases[] = {
      {"option 0x1", 0x1, 2, 4, false, false, "ABCDEFGH", "BADCFEHG", "BADCFEHG"},
      {"LB 9137", 0, 2, 4, true, false, "ABCDEFGH", "BADCFEHG", "BADCFEHG"},
      {"option 0x8", 0x8, 2, 4, false, false, "ABCDEFGH", "CDABGHEF", "CDABGHEF"},
      {"LB 9138 shows spaces only", 0, 2, 4, false, true,
       "A\x07"
       "B\xB0\xA1 C~",
       "A\x07"
       "B\xB0\xA1 C~",
       "A B   C~"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.lb9137) lw().setLBDat(sysreg::kLbSwapTextBytes, 1);
    if (k.lb9138) lw().setLBDat(sysreg::kLbAsciiText, 1);
    setText(k.reg);
    VCmpTextSet* c = open(desc(k.elements, k.options, k.elemBytes));
    tick();
    EXPECT_EQ(text(c), k.text);
    uint8_t shown[32];
    c->shownText(shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown), 8), k.shown);
    // Enter without typing writes the register's own bytes back, unfiltered and in its order.
    setText(std::string(8, '.'));
    press(c);
    c->dealEnter();
    EXPECT_EQ(lwText(8), k.reg);
    closeWindow();
    lw().clrLBDat(sysreg::kLbSwapTextBytes, 1);
    lw().clrLBDat(sysreg::kLbAsciiText, 1);
  }
}

TEST_F(TextEntry, Option1On4ByteElementsSwapsBytesAndWordsBothWays) {
  // Two double words of a PLC: the window buffer holds "ABCDEFGH".
  pb::TextEntryDesc d = desc(2, 0x1);
  VRegAddr r = client_test::plcWord(kRemoteId, 100, 2);
  r.elemBytes = 4;
  d.entry.face.reg = r;
  VCmpTextSet* c = open(d);
  ASSERT_NE(c, nullptr);
  const VCommParts* p = c->theReg();
  ASSERT_NE(p->row, nullptr);
  uint8_t* rec = p->row->getObjBuf(p->slot);
  rec[0] = 1;
  std::memcpy(rec + 1, "ABCDEFGH", 8);
  tick();
  EXPECT_EQ(text(c), "DCBAHGFE");
  // Enter swaps back: the queued order carries the register's own double words.
  press(c);
  c->dealEnter();
  ASSERT_FALSE(VCmpMessage::RegWrHead.empty());
  const VRegWrCtrl* o = VRegWrCtrl::fromNode(VCmpMessage::RegWrHead.next);
  EXPECT_EQ(o->target.count, 2);
  EXPECT_EQ(static_cast<uint32_t>(o->data[0]), 0x44434241u);
  EXPECT_EQ(static_cast<uint32_t>(o->data[1]), 0x48474645u);
}

TEST_F(TextEntry, EscapeWritesNothing) {
  setText("KEEP");
  VCmpTextSet* c = open(desc(2));
  tick();
  press(c);
  type(c, "XY");
  c->dealEsc();
  EXPECT_FALSE(c->isInputNow());
  EXPECT_EQ(text(c), std::string(4, '\0'));
  EXPECT_EQ(lwText(4), "KEEP");
  tick();
  EXPECT_EQ(text(c), "KEEP");
  EXPECT_EQ(c->doEsc(), 0);
}

TEST_F(TextEntry, Utf16TextAndSpacesAfterEnter) {
  VCmpTextSet* c = open(desc(4, 0x2));
  tick();
  press(c);
  EXPECT_EQ(c->inputASC('A'), VCmpInput::kRefused);
  EXPECT_EQ(c->inputUnicode(0x41), VCmpInput::kTaken);
  EXPECT_EQ(c->inputUnicode(0x4E2D), VCmpInput::kTaken);
  c->dealEnter();
  EXPECT_EQ(lw().readLwDat(kWord), 0x41);
  EXPECT_EQ(lw().readLwDat(kWord + 1), 0x4E2D);
  EXPECT_EQ(lw().readLwDat(kWord + 2), 0);
  for (int i = 0; i < 32; i += 2) EXPECT_EQ(c->field.text[i] | (c->field.text[i + 1] << 8), 0x20) << i;
}

TEST_F(TextEntry, ARegisterLongerThanTheTextKeepsTo32Bytes) {
  // 20 words: the entry edits the first 16 and writes them as two orders of 8.
  setText(std::string(40, '#'));
  VCmpTextSet* c = open(desc(20));
  tick();
  EXPECT_EQ(c->field.length, 32);
  EXPECT_EQ(text(c), std::string(32, '#'));
  press(c);
  type(c, "X");
  c->dealEnter();
  for (int i = 0; i < 20 && !VCmpMessage::RegWrHead.empty(); ++i) VCmpMessage::writeRegsPass();
  EXPECT_EQ(lwText(40), "X" + std::string(31, ' ') + std::string(8, '#'));
}

}  // namespace
}  // namespace bitmode_test
