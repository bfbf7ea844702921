// Numbers as the panel shows and takes them: the digit format of numeric displays and entries, the
// register value it decodes, the fixed-width text of a value (seven display types, linear scaling,
// fit check, alignment), and the judgement of a typed text against the format's limits with the
// register data it gives. Pure functions on their arguments; the components feed them their record
// fields, the main register's size and the project's format version.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/graphics/VFont.h"

// The digit format of a component record (28 bytes, little-endian).
struct DigitTrait {
  static constexpr size_t kSize = 28;
  static constexpr int kMaxFraction = 9;
  enum Type : uint8_t {
    kSigned = 0,
    kUnsigned = 1,
    kHex = 2,
    kBinary = 3,
    kHidden = 4,  // asterisks
    kFloat = 5,
    kDouble = 6,
  };
  enum Align : uint8_t { kAlignLeft = 0, kAlignRightBlank = 1, kAlignRightZeros = 2 };

  uint8_t type = kSigned;
  uint8_t scaled = 0;
  uint8_t intDigits = 0;
  uint8_t fracDigits = 0;  // limited to kMaxFraction when read
  // Source (register) high and low, display high and low: as stored, signed 32-bit integers, or
  // single-precision floats for the float types when floatLimits() is set.
  uint32_t hs = 0, ls = 0, hd = 0, ld = 0;
  uint8_t rest[7] = {};  // bytes 20-26, the components' own
  uint8_t align = kAlignLeft;
  // Whether the limits of the float types are stored as floats (projects of format 24 on).
  bool floatLimits = false;

  // From the first kSize bytes of p; formatVersion decides how float-type limits are stored.
  static DigitTrait decode(const uint8_t* p, uint32_t formatVersion);
  void encode(uint8_t* p) const;
  bool isFloatType() const { return type == kFloat || type == kDouble; }
  // An entry's font: bytes 20-27 (the alignment byte is also the font's last byte).
  VFont font() const;
  // A limit as a float: its bits for float-stored limits, its integer value otherwise.
  float limitAsFloat(uint32_t raw) const;
};

// A register value as the conversion sees it (8 bytes): a 32-bit value in the first four bytes, or
// a little-endian IEEE double in all eight (type 6).
struct RecvDigitDat {
  static constexpr size_t kSize = 8;
  uint8_t bytes[kSize] = {};

  static RecvDigitDat fromU32(uint32_t v);
  static RecvDigitDat fromFloat(float v);
  static RecvDigitDat fromDouble(double v);
  uint32_t u32() const;
  float f32() const;
  double f64() const;
};

// Over the first n bytes: blanks and zero bytes become '0', and a '-' becomes '0' while the first
// byte becomes '-'. 1.
int HeadZerosAlign(unsigned char* buf, int n);

// The text of value v in the first len bytes of out (cleared first): 1, or 0 with the field all
// zero bytes when the value does not fit (the caller's overflow look). dH and dL (0-9) are the
// decimals in which the display limits are stored; regBytes is the main register's data size
// (types 0 and 1 take only the low 16 bits of a 2-byte register). A text longer than the field,
// equal source limits under scaling, and a display type above 6 do not fit.
int transformDigitText(unsigned char* out, const DigitTrait& t, const RecvDigitDat& v, int len, int dH,
                       int dL, int regBytes);
// The look of a number that does not fit: n characters "*" and, for a format with decimals, a "."
// at the integer digit count when that lies inside them.
void overflowDigitText(unsigned char* out, int n, const DigitTrait& t);

// ---- typed texts of a numeric entry ----

// The text of a numeric entry: `length` cells (at most kMaxCells), blank or 0 cells before and
// behind the number.
struct DigitEditText {
  static constexpr int kMaxCells = 32;
  const uint8_t* cells = nullptr;
  int length = 0;
};

// The limits the entry judges against; the register pair replaces hs/ls of the traits before.
struct DigitJudgeArgs {
  const DigitTrait* trait = nullptr;
  int dU = 0, dL = 0;  // decimals of the display upper and lower limits
  int regBytes = 0;    // the main register's data size
  bool lb9900 = false, lb9901 = false;
};

// Results of judging a typed text.
enum DigitJudge : int {
  kDigitLegal = 1,
  kDigitNoLimits = 0,  // the limit registers have no valid data (or the limits are not usable)
  kDigitMalformed = -1,
  kDigitAbove = -2,
  kDigitBelow = -3,
};

// 1 when a blank cell among cells 1 to length-2 has non-blank cells on both sides.
int checkInvalidBlankChar(const DigitEditText& t);
// -1 when a "-" follows a non-blank cell or a second "." occurs; 2 with one "."; else 0.
int checkFmtValid(const DigitEditText& t);
// 1 when the integer part (sign not counted) has more characters than intDigits, or the fraction
// more than fracDigits.
int checkInputOverflow(const DigitEditText& t, const DigitTrait& trait);
// 1 when the text from its first non-blank cell is at least `length` characters long.
int checkInputFull(const DigitEditText& t);

// Judges the text and converts it into register data: result starts as the current value and is
// replaced when the text is legal (1). Texts are read in 64 bits: a value outside the register's
// range is above (-2) or below (-3) like one outside the limits.
int judgeDigitText(const DigitEditText& t, const DigitJudgeArgs& a, RecvDigitDat& result);

// The limits as the keypad shows them: 16-byte texts (0-filled) and whole numbers.
struct DigitLimitTexts {
  static constexpr int kTextBytes = 16;
  char upper[kTextBytes] = {};
  char lower[kTextBytes] = {};
  int32_t upperVal = 0;
  int32_t lowerVal = 0;
};
DigitLimitTexts makeLimitTexts(const DigitJudgeArgs& a);
