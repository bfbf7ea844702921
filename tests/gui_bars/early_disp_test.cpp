// The number and text displays of format-7 projects built by the real factory in an opened window:
// the number's text and its overflow pattern against references drawn with the text primitives,
// a register that never reads and the first good read of 0, the widest field a narrow font gives,
// registers longer than the copies; the text display's bytes, swapped under LB 9137 and filtered
// under LB 9138 before the comparison, and an all-zero register left undrawn.
#include <cstring>
#include <string>
#include <vector>

#include "gui/display/VCmpEarlyDisp.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_bars/bar_env.h"
#include "tools/projectbuilder/early_displays.h"

namespace bar_test {
namespace {

constexpr int kX = 20, kY = 10, kH = 16, kCell = 8;

class EarlyDisplays : public BarEnv {
 protected:
  template <class C>
  C* openOne(int32_t code, BitEnv::Writer w) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow({{code, std::move(w)}}, 7);
    return cmp<C>(0);
  }
  VCmpDigitDisp* openDigits(const pb::DigitDispDesc& d) {
    return openOne<VCmpDigitDisp>(
        0x203, [d](uint32_t at, uint32_t* end) { return pb::digitDispRecords(at, d, 7, end); });
  }
  VCmpTextDisp* openText(const pb::TextDispDesc& d) {
    return openOne<VCmpTextDisp>(
        0x204, [d](uint32_t at, uint32_t* end) { return pb::textDispRecords(at, d, 7, end); });
  }
  void setLb(int a, bool on) {
    const uint8_t v = on ? 1 : 0;
    ASSERT_EQ(lw().writeLBDat(a, &v, 1), 1);
  }
  // The bytes from LW 300 on, two a word, low byte first.
  void setBytes(const std::string& s) {
    for (size_t i = 0; i < s.size(); i += 2) {
      const uint8_t lo = static_cast<uint8_t>(s[i]),
                    hi = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
      setLw(300 + static_cast<int>(i / 2), lo | hi << 8);
    }
  }
  // Whether the last scan asked the window to repaint r.
  bool repainted(const VRect& r) const {
    for (int i = 0; i < win_.invalidCount && i < VManageWindow::kInvalidMax; ++i)
      if (win_.invalidRects[i] == r) return true;
    return false;
  }
};

pb::DigitDispDesc digits(int cells, int16_t words, uint8_t intDigits = 3, uint8_t fracDigits = 2) {
  pb::DigitDispDesc d;
  d.left = kX;
  d.top = kY;
  d.right = static_cast<int16_t>(kX + cells * kCell - 1);
  d.bottom = kY + kH - 1;
  d.reg = lwWords(300, words);
  d.trait.type = 0;
  d.trait.intDigits = intDigits;
  d.trait.fracDigits = fracDigits;
  d.trait.fontColour = kInk;
  d.trait.fontHeight = 16;
  d.trait.align = 1;
  return d;
}

// A line of text as the text primitive draws it into a cleared w x h memory.
VMemory textReference(const std::string& text, const VFont& font, int w, int h, int n, int flags) {
  VMemory m = blank(w, h);
  drawObj.curMem = &m;
  std::vector<uint8_t> t(text.begin(), text.end());
  t.resize(std::max<size_t>(t.size(), 64) + 1, 0);
  dispOneLineString(drawObj, t.data(), font, VRect(0, 0, w, h), n, flags);
  drawObj.curMem = nullptr;
  return m;
}

VFont digitFont() { return VFont(kInk, 0, 16, 0, 1); }

TEST_F(EarlyDisplays, NumbersAndTheOverflowPattern) {
  struct Case {
    const char* name;
    int cells;
    int16_t words;
    uint8_t intDigits, fracDigits;
    int64_t value;      // in LW 300 (and 301)
    std::string shown;  // the field's characters as the format gives them
  };
  const Case cases[] = {
      {"12345.67 in 3 + 2 digits, 7 wide", 7, 2, 3, 2, 1234567, "***.***"},
      {"no decimals: stars only", 5, 2, 3, 0, 1234567, "*****"},
      {"the point beyond the field", 3, 2, 4, 2, 9999999, "***"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLong(300, k.value);
    VCmpDigitDisp* c = openDigits(digits(k.cells, k.words, k.intDigits, k.fracDigits));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(digitFont().charSize('0', CharEncWestern).width, kCell);
    EXPECT_EQ(c->fieldCells(), k.cells);
    EXPECT_EQ(c->printMask, 1u);
    tick();
    const int w = k.cells * kCell;
    const VMemory want = textReference(k.shown, c->trait.font(), w, kH, k.cells, 0);
    EXPECT_EQ(compareKept(c->image, want, w, kH, std::string("digits ") + k.name), "");
    unsigned char pattern[VCmpDigitDisp::kTextBytes] = {};
    c->dispInvalidDigit(pattern);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern)), k.shown);
  }
}

TEST_F(EarlyDisplays, ANumberThatFitsShowsTheFormatsText) {
  // The conversion shared with the numeric entry gives the text; the display draws it over the
  // field of 7 cells. A register of 8 words is cut to its first 8 bytes.
  for (int16_t words : {int16_t{2}, int16_t{8}}) {
    SCOPED_TRACE(words);
    for (int i = 0; i < 8; ++i) setLw(300 + i, 0x7777);
    setLong(300, 12345);
    VCmpDigitDisp* c = openDigits(digits(7, words));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr) << "a longer register is cut, not refused";
    tick();
    unsigned char text[VCmpDigitDisp::kTextBytes] = {};
    ASSERT_EQ(c->transformDataToStr(text, c->trait, RecvDigitDat::fromU32(12345), 7, 0, 0), 1);
    // Right aligned: blank cells are zero bytes.
    const std::string shown(reinterpret_cast<const char*>(text), 7);
    EXPECT_EQ(shown, std::string(1, '\0') + "123.45");
    EXPECT_EQ(std::memcmp(c->value.bytes, "\x39\x30\x00\x00\x77\x77\x77\x77", words == 8 ? 8 : 4), 0);
    const VMemory want = textReference(shown, c->trait.font(), 56, kH, 7, 0);
    EXPECT_EQ(compareKept(c->image, want, 56, kH, "digits 123.45 of " + std::to_string(words) + " words"),
              "");
  }
}

TEST_F(EarlyDisplays, ARegisterThatNeverReadsStaysUndrawnAndTheFirstReadOf0Draws) {
  pb::DigitDispDesc d = digits(7, 1);
  d.reg = client_test::plcWord(client_test::kRemoteId, 20, 1);
  VCmpDigitDisp* c = openDigits(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  const VCommParts* p = c->theReg();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->row, nullptr);
  p->row->filled = 0;  // the block read is left out: the test sets the buffer
  uint8_t* rec = p->row->getObjBuf(p->slot);
  rec[0] = 0;
  for (int i = 0; i < 5; ++i) {
    win_.invalidCount = 0;
    tick();
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    EXPECT_FALSE(repainted(c->frame));
  }
  rec[0] = 1;
  rec[1] = rec[2] = 0;
  win_.invalidCount = 0;
  tick();
  EXPECT_EQ(c->refreshState(), 0u);
  EXPECT_TRUE(repainted(c->frame)) << "drawn, though the value equals the cleared copy";
  unsigned char text[VCmpDigitDisp::kTextBytes] = {};
  ASSERT_EQ(c->transformDataToStr(text, c->trait, RecvDigitDat{}, 7, 0, 0), 1);
  const VMemory want =
      textReference(std::string(reinterpret_cast<const char*>(text), 7), c->trait.font(), 56, kH, 7, 0);
  EXPECT_EQ(compareKept(c->image, want, 56, kH, "digits first 0"), "");
}

TEST_F(EarlyDisplays, AWideFieldOfANarrowFontHoldsAtMost63Characters) {
  // 800 / 8 = 100 characters would overrun the text; the field takes 63.
  system_info.lcdWidth = 800;
  setLong(300, 1234567);
  pb::DigitDispDesc d = digits(100, 2, 3, 2);
  d.left = 0;
  d.right = 799;
  VCmpDigitDisp* c = openDigits(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frame.width(), 800);
  EXPECT_EQ(c->fieldCells(), 63);
  tick();
  unsigned char pattern[VCmpDigitDisp::kTextBytes];
  std::memset(pattern, 0xEE, sizeof pattern);
  pattern[63] = 0;
  c->dispInvalidDigit(pattern);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern)),
            std::string(3, '*') + "." + std::string(59, '*'));
  const VMemory want =
      textReference(std::string(3, '*') + "." + std::string(59, '*'), c->trait.font(), 800, kH, 63, 0);
  EXPECT_EQ(compareKept(c->image, want, 800, kH, "digits 800 wide"), "");
  // A font whose "0" measures nothing: no field, no text.
  VFont none(kInk, 9, 16);
  ASSERT_EQ(none.charSize('0', CharEncWestern).width, 0);
  uint8_t b[VFont::kSize];
  none.encode(b);
  std::memcpy(c->trait.rest, b, sizeof c->trait.rest);
  c->trait.align = b[7];
  EXPECT_EQ(c->fieldCells(), 0);
  EXPECT_EQ(c->update(), 1);
  EXPECT_EQ(compareKept(c->image, blank(800, kH), 800, kH, "digits without a cell"), "");
}

pb::TextDispDesc textDesc(int16_t words) {
  pb::TextDispDesc d;
  d.left = kX;
  d.top = kY;
  d.right = static_cast<int16_t>(kX + 2 * words * kCell - 1);
  d.bottom = kY + kH - 1;
  d.reg = lwWords(300, words);
  d.fontColour = kInk;
  return d;
}

TEST_F(EarlyDisplays, TextBytesAsTheyStandOrSwappedInWords) {
  struct Case {
    const char* name;
    bool swap;
    std::string shown;
  };
  const Case cases[] = {{"as they stand", false, "BADC"}, {"swapped under LB 9137", true, "ABCD"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLb(sysreg::kLbSwapTextBytes, k.swap);
    setLb(sysreg::kLbAsciiText, false);
    setBytes("BADC");
    VCmpTextDisp* c = openText(textDesc(2));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->printMask, 1u);
    tick();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->text), 4), k.shown);
    const VMemory want = textReference(k.shown, c->font, 32, kH, 4, kTxtAddGap);
    EXPECT_EQ(compareKept(c->image, want, 32, kH, std::string("text ") + k.name), "");
  }
  setLb(sysreg::kLbSwapTextBytes, false);
}

TEST_F(EarlyDisplays, AnAllZeroTextStaysUndrawnAndAFilteredControlByteRedrawsNothing) {
  setLb(sysreg::kLbSwapTextBytes, false);
  setLb(sysreg::kLbAsciiText, false);
  setBytes(std::string(4, '\0'));
  VCmpTextDisp* c = openText(textDesc(2));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 3; ++i) {
    win_.invalidCount = 0;
    tick();
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    EXPECT_FALSE(repainted(c->frame));
  }
  // Under LB 9138 a control byte is a space before the comparison: one control byte for another
  // changes nothing.
  setLb(sysreg::kLbAsciiText, true);
  setBytes(
      std::string("AB\x01"
                  "D",
                  4));
  win_.invalidCount = 0;
  tick();
  EXPECT_TRUE(repainted(c->frame));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->text), 4), "AB D");
  setBytes(
      std::string("AB\x02"
                  "D",
                  4));
  win_.invalidCount = 0;
  tick();
  EXPECT_FALSE(repainted(c->frame));
  // Without the filter the same change redraws.
  setLb(sysreg::kLbAsciiText, false);
  win_.invalidCount = 0;
  tick();
  EXPECT_TRUE(repainted(c->frame));
  EXPECT_EQ(c->text[2], 0x02);
}

TEST_F(EarlyDisplays, ATextRegisterLongerThanTheCopyIsCut) {
  setLb(sysreg::kLbSwapTextBytes, false);
  setLb(sysreg::kLbAsciiText, false);
  std::string s;
  for (int i = 0; i < 40; ++i) s.push_back(static_cast<char>('A' + i % 26));
  setBytes(s);
  pb::TextDispDesc d = textDesc(20);
  d.right = kX + 32 * kCell - 1;
  VCmpTextDisp* c = openText(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr) << "a longer register is cut, not refused";
  EXPECT_EQ(c->textBytes(), 32);
  tick();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->text), 32), s.substr(0, 32));
  const VMemory want = textReference(s.substr(0, 32), c->font, 256, kH, 32, kTxtAddGap);
  EXPECT_EQ(compareKept(c->image, want, 256, kH, "text of 40 bytes"), "");
}

TEST(EarlyDisplayRecords, TheBuilderWritesTheHeadAndTheFormatOrTheFont) {
  pb::DigitDispDesc d = digits(7, 2);
  const auto r = pb::digitDispRecords(100, d, 7);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].bytes.size(), 24u + 28u);
  const DigitTrait t = DigitTrait::decode(r[0].bytes.data() + 24, 7);
  EXPECT_EQ(t.intDigits, 3);
  EXPECT_EQ(t.fracDigits, 2);
  EXPECT_EQ(t.font().height, 16);
  EXPECT_EQ(VRegAddr::decode(r[0].bytes.data() + 8), d.reg);
  const auto tr = pb::textDispRecords(100, textDesc(2), 7);
  ASSERT_EQ(tr.size(), 1u);
  ASSERT_EQ(tr[0].bytes.size(), 24u + 8u);
  const VFont f = VFont::decode(tr[0].bytes.data() + 24);
  EXPECT_EQ(f.colorWord, kInk);
  EXPECT_EQ(f.height, 16);
}

}  // namespace
}  // namespace bar_test
