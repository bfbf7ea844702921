// Numbers as text: the display text of a register value in every display type, width, sign and
// alignment, the overflow answers, and the judgement of typed entry texts against fixed limits
// with the register data and the published limit texts they give.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "gui/components/VCmpMessage.h"
#include "gui/components/VDigitText.h"

namespace {

// Feeds tables of cases to the free functions that turn register values into display text and
// typed text back into register values. Small builders make the format, with limits given as raw
// 32-bit words whose meaning, integer or float bits, depends on the format and its floatLimits
// flag. The display cases go through show(), which also guards the memory around the field. The
// typing cases wrap a text in Typed and pass it to the judge with a DigitJudgeArgs that points at
// the format, so both must outlive the call.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t bitsOf(int32_t v) { return static_cast<uint32_t>(v); }

// Limits and scaling are left at their defaults, so cases that need them wrap the result in
// scaled() or limits().
DigitTrait trait(uint8_t type, int i, int f, uint8_t align = DigitTrait::kAlignLeft) {
  DigitTrait t;
  t.type = type;
  t.intDigits = static_cast<uint8_t>(i);
  t.fracDigits = static_cast<uint8_t>(f);
  t.align = align;
  return t;
}

// Switches scaling on: hs and ls bound the register value, hd and ld the displayed one, with the
// upper limit first in both pairs. With 4000, 0, 100, 0 a register value of 2000 shows as 50.
DigitTrait scaled(DigitTrait t, uint32_t hs, uint32_t ls, uint32_t hd, uint32_t ld) {
  t.scaled = 1;
  t.hs = hs, t.ls = ls, t.hd = hd, t.ld = ld;
  return t;
}

// The field as text with zero bytes shown as '_'; "<overflow>" for the answer 0, which must leave
// the field all zero.
std::string show(const DigitTrait& t, const RecvDigitDat& v, int len, int dH = 0, int dL = 0,
                 int regBytes = 4) {
  // The buffer has to stay longer than the longest field tested, 34 cells, because the cell after
  // the field is read as a guard.
  unsigned char field[64];
  // A pattern that is neither zero nor a digit shows both a write past the field and cells that
  // were not cleared.
  std::memset(field, 0x55, sizeof field);
  const int r = transformDigitText(field, t, v, len, dH, dL, regBytes);
  if (field[len] != 0x55) return "<ran past the field>";
  std::string s;
  for (int k = 0; k < len; ++k) s += field[k] == 0 ? '_' : static_cast<char>(field[k]);
  // The answer 0 alone isn't enough: a field with leftovers gets a different text, so the case
  // fails.
  if (r == 0) return s == std::string(len, '_') ? "<overflow>" : "<overflow, field not cleared>";
  return s;
}

// Both helpers store the same kind of raw 32-bit word. Whether 0xFFFFFFFF reads as -1 or
// 4294967295 is decided by the display type, not here.
RecvDigitDat u(uint32_t v) { return RecvDigitDat::fromU32(v); }
RecvDigitDat s(int32_t v) { return RecvDigitDat::fromU32(static_cast<uint32_t>(v)); }

// dH and dL are the decimals of the upper and lower display limit, and regBytes is the register
// width that decides where the sign bit sits. want uses the notation of show().
struct ShowCase {
  const char* what;
  DigitTrait t;
  RecvDigitDat v;
  int len, dH, dL, regBytes;
  const char* want;
};

TEST(DigitText, EveryDisplayTypeWidthSignAndAlignment) {
  using T = DigitTrait;
  // From version 24 of the record the limits of a float format are float bits. 2.5 of 0 to 10 is a
  // quarter, so 0 to 100 gives 25.00.
  DigitTrait floats24 =
      scaled(trait(T::kFloat, 3, 2), bitsOf(10.0f), bitsOf(0.0f), bitsOf(100.0f), bitsOf(0.0f));
  floats24.floatLimits = true;
  const DigitTrait floats23 = scaled(trait(T::kFloat, 3, 2), 10, 0, 100, 0);  // limits as integers
  // A value is refused, not cut, when it doesn't fit: -12.34 needs 6 cells, so 5 give an overflow.
  // The sign uses up an integer digit, so -12 fails with two. Scaling is linear: 1000 of 4000 is a
  // quarter of 10000, and two display decimals make it 25.00. For hex, 50 of 100 maps to 255 of
  // 510, shown as FF, while a negative result shows 0. Equal source limits leave no span to divide
  // by and count as overflow. In two bytes 0xFFFF is -1 or 65535, depending on the type.
  const ShowCase cases[] = {
      {"signed, 3.2 digits, v/100", trait(T::kSigned, 3, 2), s(-1234), 6, 0, 0, 4, "-12.34"},
      {"a cut text is an overflow", trait(T::kSigned, 3, 2), s(-1234), 5, 0, 0, 4, "<overflow>"},
      {"too many digits", trait(T::kSigned, 2, 0), s(123), 8, 0, 0, 4, "<overflow>"},
      {"sign counts as a digit", trait(T::kSigned, 2, 0), s(-12), 8, 0, 0, 4, "<overflow>"},
      {"small fraction keeps its zero", trait(T::kSigned, 3, 2), s(5), 6, 0, 0, 4, "0.05__"},
      {"minimum width trimmed", trait(T::kSigned, 5, 1), s(12), 6, 0, 0, 4, "1.2___"},
      {"INT_MIN needs 11 places", trait(T::kSigned, 10, 0), s(INT_MIN), 12, 0, 0, 4, "<overflow>"},
      {"INT_MIN in 11 places", trait(T::kSigned, 11, 0), s(INT_MIN), 12, 0, 0, 4, "-2147483648_"},
      {"2-byte 0xFFFF signed", trait(T::kSigned, 5, 0), u(0xFFFF), 6, 0, 0, 2, "-1____"},
      {"2-byte 0xFFFF unsigned", trait(T::kUnsigned, 5, 0), u(0xFFFF), 6, 0, 0, 2, "65535_"},
      {"2-byte ignores the high word", trait(T::kUnsigned, 5, 0), u(0x10007), 6, 0, 0, 2, "7_____"},
      {"unsigned full range", trait(T::kUnsigned, 10, 0), u(0xFFFFFFFF), 10, 0, 0, 4, "4294967295"},
      {"scaling 0..4000 to 0..100", scaled(trait(T::kSigned, 3, 1), 4000, 0, 100, 0), s(2000), 5, 0, 0, 4,
       "50.0_"},
      {"scaling with display decimals", scaled(trait(T::kSigned, 3, 2), 4000, 0, 10000, 0), s(1000), 6, 2, 0,
       4, "25.00_"},
      {"scaled beyond the integer digits", scaled(trait(T::kSigned, 2, 1), 4000, 0, 1000, 0), s(4000), 6, 0,
       0, 4, "<overflow>"},
      {"scaled, equal source limits", scaled(trait(T::kSigned, 3, 1), 7, 7, 100, 0), s(7), 6, 0, 0, 4,
       "<overflow>"},
      {"hex", trait(T::kHex, 0, 0), u(0xABC), 4, 0, 0, 4, "ABC_"},
      {"hex longer than the field", trait(T::kHex, 0, 0), u(0xABC), 2, 0, 0, 4, "<overflow>"},
      {"negative scaled hex shows 0", scaled(trait(T::kHex, 0, 0), 200, 100, 100, 0), u(50), 4, 0, 0, 4,
       "0___"},
      {"scaled hex", scaled(trait(T::kHex, 0, 0), 100, 0, 510, 0), u(50), 4, 0, 0, 4, "FF__"},
      {"bits, len 8", trait(T::kBinary, 0, 0), u(5), 8, 0, 0, 4, "00000101"},
      {"bits, at most 32", trait(T::kBinary, 0, 0), u(0x80000001), 34, 0, 0, 4,
       "10000000000000000000000000000001__"},
      {"hidden", trait(T::kHidden, 3, 0, T::kAlignRightZeros), u(99), 5, 0, 0, 4, "*****"},
      {"right, blank fill", trait(T::kSigned, 3, 0, T::kAlignRightBlank), s(42), 5, 0, 0, 4, "___42"},
      {"right, zeros, negative", trait(T::kSigned, 3, 0, T::kAlignRightZeros), s(-5), 5, 0, 0, 4, "-0005"},
      {"right, zeros, fraction", trait(T::kSigned, 3, 2, T::kAlignRightZeros), s(-5), 6, 0, 0, 4, "-00.05"},
      {"float", trait(T::kFloat, 2, 2), RecvDigitDat::fromFloat(3.14159f), 6, 0, 0, 4, "3.14__"},
      {"float above the integer digits", trait(T::kFloat, 2, 2), RecvDigitDat::fromFloat(123.4f), 8, 0, 0, 4,
       "<overflow>"},
      {"float sign counts", trait(T::kFloat, 2, 1), RecvDigitDat::fromFloat(-12.0f), 8, 0, 0, 4,
       "<overflow>"},
      {"float limits as floats", floats24, RecvDigitDat::fromFloat(2.5f), 6, 0, 0, 4, "25.00_"},
      {"float limits as integers before 24", floats23, RecvDigitDat::fromFloat(2.5f), 6, 0, 0, 4, "25.00_"},
      {"double", trait(T::kDouble, 4, 3), RecvDigitDat::fromDouble(1234.5678), 8, 0, 0, 4, "1234.568"},
      {"huge double", trait(T::kDouble, 4, 3), RecvDigitDat::fromDouble(1e300), 8, 0, 0, 4, "<overflow>"},
      {"unknown type", trait(7, 3, 0), u(1), 4, 0, 0, 4, "<overflow>"},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(show(c.t, c.v, c.len, c.dH, c.dL, c.regBytes), c.want) << c.what;
}

// Filling the record with 1, 2, 3 and so on makes a misplaced or swapped byte visible: bytes 4 to
// 7 hold 5 to 8, read little-endian as 0x08070605.
TEST(DigitText, RecordFieldsAndTheMemberUseTheMainRegister) {
  uint8_t rec[DigitTrait::kSize];
  for (size_t k = 0; k < sizeof rec; ++k) rec[k] = static_cast<uint8_t>(k + 1);
  // Decoding limits this to 9, so encoding can't give back the 15.
  rec[3] = 15;  // fraction digits beyond 9
  const DigitTrait t = DigitTrait::decode(rec, 23);
  EXPECT_EQ(t.fracDigits, 9);
  EXPECT_EQ(t.hs, 0x08070605u);
  EXPECT_EQ(t.ld, 0x14131211u);
  EXPECT_EQ(t.align, 28);
  const VFont f = t.font();  // bytes 20-27
  EXPECT_EQ(f.colorWord, 0x18171615u);
  EXPECT_EQ(f.height, 0x1A19);
  EXPECT_EQ(f.style, 27);
  EXPECT_EQ(f.align, 28);
  EXPECT_FALSE(t.floatLimits);
  // The same bytes give another meaning to the limits from version 24 on, so the version has to be
  // passed to decode.
  EXPECT_TRUE(DigitTrait::decode(rec, 24).floatLimits);
  uint8_t back[DigitTrait::kSize];
  t.encode(back);
  // The expected record takes over the limited value; the rest must come back byte for byte.
  rec[3] = 9;
  EXPECT_EQ(std::memcmp(rec, back, sizeof rec), 0);

  const double d = -0.125;
  const RecvDigitDat v = RecvDigitDat::fromDouble(d);
  EXPECT_EQ(v.bytes[7], 0xBF);  // little-endian IEEE: the sign byte last
  EXPECT_EQ(v.f64(), d);

  // Made by code, the component's main part has a bit address: the full 32-bit value counts.
  VCmpMessage c;
  // Zeroed beforehand, so the five digits in eight cells are followed by a zero and can be
  // compared as a C string. Two-byte reading would give 7 instead of 65543.
  unsigned char out[8] = {};
  ASSERT_EQ(c.transformDataToStr(out, trait(DigitTrait::kUnsigned, 6, 0), u(0x10007), 8, 0, 0), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "65543");
}

// Blanks and zero bytes before the digits become '0', and a minus found among them moves to the
// first cell. Without that move the text would read 00-12.
TEST(DigitText, HeadZerosAlign) {
  unsigned char b[] = {' ', 0, '-', '1', '2'};
  EXPECT_EQ(HeadZerosAlign(b, 5), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 5), "-0012");
  unsigned char c[] = {0, ' ', '7'};
  HeadZerosAlign(c, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 3), "007");
}

// ---- typed texts ----

struct Typed {
  // Cells behind the text stay zero, which counts as blank.
  uint8_t cells[DigitEditText::kMaxCells] = {};
  DigitEditText text;
  Typed(const char* s, int length) {
    std::memcpy(cells, s, std::strlen(s));
    // The text points into this object, so a copy would still refer to the cells of the first one.
    // Keep it in place for as long as the text is used.
    text.cells = cells;
    text.length = length;
  }
};

// want is 1 for legal, -1 for a malformed text, -2 above and -3 below the limits, and 0 when
// scaling has no display span to divide by.
struct JudgeCase {
  const char* what;
  DigitTrait t;
  int dU, dL, regBytes;
  const char* typed;
  int want;
  uint32_t wantWord;  // the result's first 4 bytes when legal
};

// Sets the limits without switching scaling on, so they apply to the register value itself: 10000
// with two fraction digits is 100.00. The upper limit comes first.
DigitTrait limits(DigitTrait t, uint32_t hi, uint32_t lo) {
  t.hs = hi, t.ls = lo;
  return t;
}

TEST(DigitJudge, FixedLimitsEveryFormat) {
  using T = DigitTrait;
  const DigitTrait f0 = limits(trait(T::kSigned, 3, 2), 10000, bitsOf(-500));
  // With one display decimal the limit 1000 is 100.0, so typing 50.0 gives half of 4000, which is
  // 2000.
  const DigitTrait scaled0 = scaled(trait(T::kSigned, 3, 1), 4000, 0, 1000, 0);
  DigitTrait float5 = limits(trait(T::kFloat, 3, 2), bitsOf(10.0f), bitsOf(0.0f));
  float5.floatLimits = true;
  // The register width bounds the value besides the limits: 128 is refused for a signed byte
  // although the limit is 1000. The product must be formed wider than 32 bits: 42949673 times 100
  // is 4294967300, which would wrap to 4 and pass. Missing decimals are filled up, so -5 becomes
  // -500. Hidden texts skip characters that aren't digits.
  const JudgeCase cases[] = {
      {"at the upper limit", f0, 0, 0, 4, "100.00", 1, 10000},
      {"above", f0, 0, 0, 4, "100.01", -2, 0},
      {"fewer decimals scale up", f0, 0, 0, 4, "-5", 1, bitsOf(-500)},
      {"below", f0, 0, 0, 4, "-5.01", -3, 0},
      {"a lone minus reads 0", f0, 0, 0, 4, "-", 1, 0},
      {"an empty text reads 0", f0, 0, 0, 4, "", 1, 0},
      {"leading blanks", f0, 0, 0, 4, "   12.5", 1, 1250},
      {"blank inside", f0, 0, 0, 4, "1 2", -1, 0},
      {"minus inside", f0, 0, 0, 4, "1-2", -1, 0},
      {"two points", f0, 0, 0, 4, "1.2.3", -1, 0},
      {"1-byte register bound", limits(trait(T::kSigned, 4, 0), 1000, 0), 0, 0, 1, "128", -2, 0},
      {"1-byte register, in range", limits(trait(T::kSigned, 4, 0), 1000, 0), 0, 0, 1, "127", 1, 127},
      {"32-bit wrap is refused", limits(trait(T::kSigned, 8, 2), 0x7FFFFFFF, 0), 0, 0, 4, "42949673", -2, 0},
      {"32-bit wrap, unsigned", limits(trait(T::kUnsigned, 8, 2), 0xFFFFFFFF, 0), 0, 0, 4, "42949673", -2, 0},
      {"unsigned 2-byte bound", limits(trait(T::kUnsigned, 5, 0), 0xFFFFFFFF, 0), 0, 0, 2, "65536", -2, 0},
      {"unsigned 2-byte top", limits(trait(T::kUnsigned, 5, 0), 0xFFFFFFFF, 0), 0, 0, 2, "65535", 1, 65535},
      {"unsigned refuses a minus", limits(trait(T::kUnsigned, 5, 0), 100, 0), 0, 0, 2, "-1", -3, 0},
      {"unsigned full range", limits(trait(T::kUnsigned, 10, 0), 0xFFFFFFFF, 0), 0, 0, 4, "4294967295", 1,
       0xFFFFFFFF},
      {"hex at the limit", limits(trait(T::kHex, 4, 0), 255, 0), 0, 0, 2, "FF", 1, 255},
      {"hex above", limits(trait(T::kHex, 4, 0), 255, 0), 0, 0, 2, "100", -2, 0},
      {"hex lower case", limits(trait(T::kHex, 4, 0), 0xFFFF, 0), 0, 0, 2, "abc", 1, 0xABC},
      {"bits", limits(trait(T::kBinary, 8, 0), 255, 0), 0, 0, 2, "101", 1, 5},
      {"hidden digits only", trait(T::kHidden, 6, 0), 0, 0, 4, "1a2b3", 1, 123},
      {"hidden beyond the register", trait(T::kHidden, 6, 0), 0, 0, 2, "99999", -2, 0},
      {"scaled 50.0", scaled0, 1, 1, 4, "50.0", 1, 2000},
      {"scaled above", scaled0, 1, 1, 4, "100.1", -2, 0},
      {"scaled below", scaled0, 1, 1, 4, "-0.1", -3, 0},
      {"scaled, equal display limits", scaled(trait(T::kSigned, 3, 1), 4000, 0, 0, 0), 0, 0, 4, "0", 0, 0},
      {"float tolerance", float5, 0, 0, 4, "10.00", 1, bitsOf(10.0f)},
      {"float above", float5, 0, 0, 4, "10.01", -2, 0},
      {"float below", float5, 0, 0, 4, "-0.01", -3, 0},
  };
  for (const JudgeCase& c : cases) {
    const int n = static_cast<int>(std::strlen(c.typed));
    // Short texts get blank cells behind them, so the judge is also tried with a field that isn't
    // full.
    Typed typed(c.typed, n > 8 ? n : 8);
    DigitJudgeArgs a;
    a.trait = &c.t;
    a.dU = c.dU, a.dL = c.dL, a.regBytes = c.regBytes;
    // A marker value shows whether the result was touched: a refused text must leave it alone.
    RecvDigitDat result = RecvDigitDat::fromU32(0xDEADBEEF);
    ASSERT_EQ(judgeDigitText(typed.text, a, result), c.want) << c.what;
    EXPECT_EQ(result.u32(), c.want == 1 ? c.wantWord : 0xDEADBEEFu) << c.what;
  }
}

// -12.625 is exact in binary, so plain equality holds. The limits are still given as 4-byte float
// bits although the value has 8 bytes.
TEST(DigitJudge, DoubleWritesAllEightBytes) {
  DigitTrait t = limits(trait(DigitTrait::kDouble, 4, 3), bitsOf(100.0f), bitsOf(-100.0f));
  t.floatLimits = true;
  Typed typed("-12.625", 10);
  DigitJudgeArgs a;
  a.trait = &t;
  RecvDigitDat r;
  ASSERT_EQ(judgeDigitText(typed.text, a, r), 1);
  EXPECT_EQ(r.f64(), -12.625);
}

// With the factor, 100.1 becomes 1001 and exceeds 1000. Without it the text is 100.1 of 1000,
// which scales to 400.4 and is stored as 400.
TEST(DigitJudge, LB9901ScalesWholeDisplayLimitsByTheFraction) {
  // Display 0..1000 stored without decimals, shown with 1 fraction digit: 100.0 is the top.
  const DigitTrait t = scaled(trait(DigitTrait::kSigned, 3, 1), 4000, 0, 1000, 0);
  DigitJudgeArgs a;
  a.trait = &t;
  a.regBytes = 4;
  a.lb9901 = true;
  RecvDigitDat r;
  Typed over("100.1", 8);
  EXPECT_EQ(judgeDigitText(over.text, a, r), -2);
  a.lb9900 = true;  // LB 9900 switches the factor off again
  EXPECT_EQ(judgeDigitText(over.text, a, r), 1);
  EXPECT_EQ(r.u32(), 400u);
}

// Leading blanks don't count as digits, but a blank between digits does: "12 3" uses four integer
// places where three are allowed. The format check answers 2 for a text with one point, 0 without
// a point and -1 when a sign or point is misplaced.
TEST(DigitJudge, TypingChecks) {
  const DigitTrait t = trait(DigitTrait::kSigned, 3, 2);
  struct Case {
    const char* typed;
    int length, overflow, full, fmt, blank;
  } cases[] = {
      {"123", 6, 0, 0, 0, 0},    {"1234", 6, 1, 0, 0, 0}, {"-123.45", 7, 0, 1, 2, 0},
      {"12.345", 8, 1, 0, 2, 0}, {"  12", 4, 0, 0, 0, 0}, {"12 3", 4, 1, 1, 0, 1},
      {"1-", 4, 0, 0, -1, 0},    {"1..", 4, 0, 0, -1, 0}, {"", 4, 0, 0, 0, 0},
      {"123456", 6, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Typed typed(c.typed, c.length);
    EXPECT_EQ(checkInputOverflow(typed.text, t), c.overflow) << c.typed;
    EXPECT_EQ(checkInputFull(typed.text), c.full) << c.typed;
    EXPECT_EQ(checkFmtValid(typed.text), c.fmt) << c.typed;
    EXPECT_EQ(checkInvalidBlankChar(typed.text), c.blank) << c.typed;
  }
}

// The whole numbers are rounded, halves away from zero: 12.5 gives 13 and -2.5 gives -3. A hidden
// format publishes no texts but still gives the numbers. Scaled formats publish the display
// limits, not the register limits, so 1000 with one decimal reads 100.0.
TEST(DigitJudge, PublishedLimitTexts) {
  using T = DigitTrait;
  DigitTrait float5 = limits(trait(T::kFloat, 3, 1), bitsOf(12.5f), bitsOf(-2.5f));
  float5.floatLimits = true;
  struct Case {
    const char* what;
    DigitTrait t;
    int dU, dL;
    bool lb9901;
    const char *upper, *lower;
    int32_t upperVal, lowerVal;
  } cases[] = {
      {"signed, 2 decimals", limits(trait(T::kSigned, 3, 2), 12345, bitsOf(-5)), 0, 0, false, "123.45",
       "-0.05", 123, 0},
      {"signed, whole", limits(trait(T::kSigned, 3, 0), 123, 0), 0, 0, false, "123", "0", 123, 0},
      {"signed INT_MIN", limits(trait(T::kSigned, 10, 0), 1, bitsOf(INT_MIN)), 0, 0, false, "1",
       "-2147483648", 1, INT_MIN},
      {"unsigned top", limits(trait(T::kUnsigned, 10, 1), 0xFFFFFFFF, 0), 0, 0, false, "429496729.5", "0.0",
       static_cast<int32_t>(429496730), 0},
      {"scaled: display limits and their decimals", scaled(trait(T::kSigned, 3, 1), 4000, 0, 1000, 5), 1, 2,
       false, "100.0", "0.05", 100, 1},
      {"scaled, LB 9901: the fraction digits", scaled(trait(T::kSigned, 3, 1), 4000, 0, 1000, 0), 0, 0, true,
       "100.0", "0.0", 100, 0},
      {"hex by the lower decimals", limits(trait(T::kHex, 4, 0), 255, 0), 0, 0, false, "ff", "0", 255, 0},
      {"hidden", limits(trait(T::kHidden, 4, 0), 99, 1), 0, 0, false, "", "", 99, 1},
      {"float", float5, 0, 0, false, "12.5", "-2.5", 13, -3},
  };
  for (const Case& c : cases) {
    DigitJudgeArgs a;
    a.trait = &c.t;
    a.dU = c.dU, a.dL = c.dL, a.lb9901 = c.lb9901;
    const DigitLimitTexts l = makeLimitTexts(a);
    // The length is bounded because a text that fills all 16 bytes need not end in a zero.
    EXPECT_EQ(std::string(l.upper, strnlen(l.upper, 16)), c.upper) << c.what;
    EXPECT_EQ(std::string(l.lower, strnlen(l.lower, 16)), c.lower) << c.what;
    EXPECT_EQ(l.upperVal, c.upperVal) << c.what;
    EXPECT_EQ(l.lowerVal, c.lowerVal) << c.what;
  }
}

}  // namespace
