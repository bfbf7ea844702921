/*
 * Converts register values to fixed-width display text, and typed text back to register data. For
 * display, transformDigitText picks the value by type, scales it if asked, checks the digit count,
 * prints into a scratch buffer and lets placeText align it in the field; a result of 0 means the
 * field was left zeroed. For entry, judgeDigitText runs the blank and format checks first, then
 * parses, tests the limits and inverts the same linear scaling. Parsing is done in saturating
 * 64-bit arithmetic, so long input is reported as out of range instead of wrapping. No state is
 * kept between calls.
 */
#include "gui/components/VDigitText.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VCommParts.h"
#include "shared/byteio.h"

namespace {

// Compared with the project's format version in decode; below it the limits of float types are
// read as integers.
constexpr uint32_t kFloatLimitsFrom = 24;
// Register bounds by data size in bytes (0-4); sizes 0 and 3 hold no number.
constexpr int64_t kUpperUnsigned[5] = {0, 255, 65535, 0, 4294967295LL};
// The bounds are 64-bit so that they compare directly with saturated input that no 32-bit type
// could hold.
constexpr int64_t kLowerSigned[5] = {0, -128, -32768, 0, -2147483648LL};
constexpr int64_t kUpperSigned[5] = {0, 127, 32767, 0, 2147483647LL};
// Typed magnitudes saturate here: far beyond any 32-bit register, far below int64 overflow.
constexpr int64_t kTextCap = 100000000000000000LL;

// Maps a size outside 0-4 to row 0, so the bound tables are never indexed out of range.
int sizeRow(int regBytes) { return regBytes >= 0 && regBytes <= 4 ? regBytes : 0; }

// Keeps a decimal count within 0-9, which also bounds the differences later used as powers of ten.
int clampDecimals(int d) { return d < 0 ? 0 : (d > DigitTrait::kMaxFraction ? DigitTrait::kMaxFraction : d); }

// The mask keeps the table index within 0-15 whatever k is.
double P(int k) { return static_cast<double>(power10_X[k & 15]); }

bool isBlank(uint8_t c) { return c == ' ' || c == 0; }

// Digits of the integer part of a non-negative value, without the 10-digit cap of
// getDigitsOfDouble: a huge value must not fit.
int digitsOfDouble(double a) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also takes
  // this exit; 400 exceeds the largest possible intDigits of 255.
  if (!(a < 1e300)) return 400;  // inf and NaN never fit
  int n = 1;
  // Values below 10, including 0 and 0.5, count as one digit; 1234.5 is divided three times and
  // gives 4.
  while (a >= 10.0) {
    a /= 10.0;
    ++n;
  }
  return n;
}

// y as an unsigned 32-bit number, truncated and saturated.
uint32_t toU32(double y) {
  // The negated test sends NaN to 0 along with negative values, and the next line caps the top, so
  // the cast below is always in range.
  if (!(y > 0)) return 0;
  if (y >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(y);
}

}  // namespace

DigitTrait DigitTrait::decode(const uint8_t* p, uint32_t formatVersion) {
  DigitTrait t;
  t.type = p[0];
  t.scaled = p[1];
  t.intDigits = p[2];
  // Limited on reading because the stored byte can be up to 255 while the power table and the
  // printed fraction are used with at most 9.
  t.fracDigits = p[3] > kMaxFraction ? kMaxFraction : p[3];
  t.hs = byteio::get_u32le(p + 4);
  t.ls = byteio::get_u32le(p + 8);
  t.hd = byteio::get_u32le(p + 12);
  t.ld = byteio::get_u32le(p + 16);
  std::memcpy(t.rest, p + 20, sizeof t.rest);
  t.align = p[27];
  t.floatLimits = formatVersion >= kFloatLimitsFrom;
  return t;
}

void DigitTrait::encode(uint8_t* p) const {
  p[0] = type;
  p[1] = scaled;
  p[2] = intDigits;
  p[3] = fracDigits;
  byteio::put_u32le(p + 4, hs);
  byteio::put_u32le(p + 8, ls);
  byteio::put_u32le(p + 12, hd);
  byteio::put_u32le(p + 16, ld);
  std::memcpy(p + 20, rest, sizeof rest);
  p[27] = align;
}

VFont DigitTrait::font() const {
  uint8_t b[VFont::kSize];
  std::memcpy(b, rest, sizeof rest);
  // The alignment byte is kept apart from rest, so the eight font bytes have to be put together
  // again before decoding.
  b[7] = align;
  return VFont::decode(b);
}

float DigitTrait::limitAsFloat(uint32_t raw) const {
  // An integer limit goes through int32_t to keep its sign: raw 0xFFFFFFFF becomes -1.0, not
  // 4294967295.0.
  return floatLimits && isFloatType() ? std::bit_cast<float>(raw)
                                      : static_cast<float>(static_cast<int32_t>(raw));
}

RecvDigitDat RecvDigitDat::fromU32(uint32_t v) {
  RecvDigitDat d;
  byteio::put_u32le(d.bytes, v);
  return d;
}
// A float fills the first four bytes, and the other four stay zero from the initializer.
RecvDigitDat RecvDigitDat::fromFloat(float v) { return fromU32(std::bit_cast<uint32_t>(v)); }
RecvDigitDat RecvDigitDat::fromDouble(double v) {
  RecvDigitDat d;
  const uint64_t b = std::bit_cast<uint64_t>(v);
  byteio::put_u32le(d.bytes, static_cast<uint32_t>(b));
  byteio::put_u32le(d.bytes + 4, static_cast<uint32_t>(b >> 32));
  return d;
}
uint32_t RecvDigitDat::u32() const { return byteio::get_u32le(bytes); }
float RecvDigitDat::f32() const { return std::bit_cast<float>(u32()); }
double RecvDigitDat::f64() const {
  const uint64_t b = u32() | (static_cast<uint64_t>(byteio::get_u32le(bytes + 4)) << 32);
  return std::bit_cast<double>(b);
}

// The sign is remembered while its own cell is overwritten, then put in front: "  -5" first
// becomes "0005" and then "-005".
int HeadZerosAlign(unsigned char* buf, int n) {
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    if (buf[i] == '-') negative = true;
    if (isBlank(buf[i]) || buf[i] == '-') buf[i] = '0';
  }
  if (negative && n > 0) buf[0] = '-';
  return 1;
}

namespace {

// The printed text into the field and aligned; 0 when it does not fit.
int placeText(unsigned char* out, int len, const char* text, uint8_t align) {
  const size_t n = std::strlen(text);
  // The length is tested with leading blanks included, so the padding that a print width adds also
  // counts against the field.
  if (n > static_cast<size_t>(len)) return 0;
  int first = 0;
  while (first < static_cast<int>(n) && text[first] == ' ') ++first;
  const int size = static_cast<int>(n) - first;
  if (size == 0) return 1;
  if (align == DigitTrait::kAlignRightBlank || align == DigitTrait::kAlignRightZeros) {
    // Right alignment leaves the cells in front of the text as zero bytes; the zero-filling style
    // then turns those into '0'.
    std::memcpy(out + len - size, text + first, size);
    if (align == DigitTrait::kAlignRightZeros) HeadZerosAlign(out, len);
  } else {
    std::memcpy(out, text + first, size);
  }
  return 1;
}

}  // namespace

void overflowDigitText(unsigned char* out, int n, const DigitTrait& t) {
  if (out == nullptr || n <= 0) return;
  // With n = 6, three integer digits and some decimals the result is "***.**"; without decimals
  // all six cells are asterisks.
  std::memset(out, '*', static_cast<size_t>(n));
  if (t.fracDigits != 0 && t.intDigits < n) out[t.intDigits] = '.';
}

int transformDigitText(unsigned char* out, const DigitTrait& t, const RecvDigitDat& v, int len, int dH,
                       int dL, int regBytes) {
  if (out == nullptr || len <= 0) return 0;
  // Cleared before anything can fail, so each later return of 0 leaves an empty field, and cells
  // behind a short text are zero bytes.
  std::memset(out, 0, len);
  const int i = t.intDigits;
  const int f = t.fracDigits > DigitTrait::kMaxFraction ? DigitTrait::kMaxFraction : t.fracDigits;
  // Wide enough for any double with 255 integer places and 9 decimals.
  char text[700];
  text[0] = 0;

  uint32_t raw = v.u32();
  // A 2-byte register fills just the low half of the word. 0xFFFE must become -2 for the signed
  // type and 65534 for the unsigned one, whatever the upper 16 bits hold.
  if (regBytes == 2 && (t.type == DigitTrait::kSigned || t.type == DigitTrait::kUnsigned)) {
    raw = t.type == DigitTrait::kSigned
              ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(raw)))
              : (raw & 0xFFFFu);
  }

  // The whole field is filled regardless of the value, so its digit count is not revealed.
  if (t.type == DigitTrait::kHidden) {
    std::memset(out, '*', len);
    return 1;
  }

  if (t.type == DigitTrait::kFloat || t.type == DigitTrait::kDouble) {
    double y;
    const float hs = t.limitAsFloat(t.hs), ls = t.limitAsFloat(t.ls);
    const float hd = t.limitAsFloat(t.hd), ld = t.limitAsFloat(t.ld);
    // The source span is the divisor of the scaling below, so equal source limits are refused
    // first.
    if (t.scaled && hs == ls) return 0;
    if (t.type == DigitTrait::kFloat) {
      const float x = v.f32();
      // Linear mapping from the source range to the display range: with source 0 to 100 and
      // display 0 to 10, x = 50 gives 5. This type computes in single precision, the double type
      // below in double.
      y = t.scaled ? static_cast<double>(ld + (x - ls) * (hd - ld) / (hs - ls)) : static_cast<double>(x);
    } else {
      const double x = v.f64();
      y = t.scaled ? ld + (x - ls) * (static_cast<double>(hd) - ld) / (static_cast<double>(hs) - ls) : x;
    }
    if (!std::isfinite(y)) return 0;
    std::snprintf(text, sizeof text, "%*.*f", i, f, y);
    const char* dot = std::strchr(text, '.');
    const char* end = dot != nullptr ? dot : text + std::strlen(text);
    const char* start = text;
    while (*start == ' ') ++start;
    // The integer part is measured on the printed text, after rounding and with the sign: for i =
    // 3 and f = 1, -12.5 fits, but 999.96 prints as 1000.0 and does not.
    if (end - start > i) return 0;
    if (!placeText(out, len, text, t.align)) {
      std::memset(out, 0, len);
      return 0;
    }
    return 1;
  }
  if (t.type > DigitTrait::kBinary) return 0;

  const bool isSigned = t.type == DigitTrait::kSigned;
  double y = 0;
  if (t.scaled) {
    const int h = clampDecimals(dH), l = clampDecimals(dL);
    // The two display limits may be stored with different decimals, so both are brought to the
    // larger count m before they are combined.
    const int m = h > l ? h : l;
    double hs, ls, hd, ld, x;
    if (isSigned) {
      hs = static_cast<int32_t>(t.hs), ls = static_cast<int32_t>(t.ls);
      hd = static_cast<int32_t>(t.hd), ld = static_cast<int32_t>(t.ld), x = static_cast<int32_t>(raw);
    } else {
      hs = t.hs, ls = t.ls, hd = t.hd, ld = t.ld, x = raw;
    }
    if (hs == ls) return 0;
    // Example: source 0 to 1000, display low 0 with l = 0, high 100 with h = 1 (meaning 10.0).
    // Then m = 1, and x = 500 gives 500 * 100 / 1000 = 50, divided by 10 is 5.0.
    y = (ld * P(m - l) + (x - ls) * (hd * P(m - h) - ld * P(m - l)) / (hs - ls)) / P(m);
  }

  switch (t.type) {
    case DigitTrait::kSigned:
    case DigitTrait::kUnsigned:
      if (!t.scaled) {
        const int64_t sv =
            isSigned ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
        // Negated in 64 bits, where the magnitude of the most negative 32-bit value does not
        // overflow.
        const uint64_t mag = sv < 0 ? static_cast<uint64_t>(-sv) : static_cast<uint64_t>(sv);
        // |INT_MIN| still fits 32 unsigned bits.
        if (getDigitsOfInt(static_cast<unsigned>(mag)) + (sv < 0 ? 1 : 0) > i + f) return 0;
        // Unscaled values are taken as integers with an implied decimal point: raw 1234 with f = 2
        // prints as 12.34. That is why the fit test above counts against i + f together.
        if (f == 0) {
          std::snprintf(text, sizeof text, "%lld", static_cast<long long>(sv));
        } else {
          std::snprintf(text, sizeof text, "%*.*f", i, f, static_cast<double>(sv) / P(f));
        }
      } else {
        // After scaling, y is already in display units, so its integer digits are held against i
        // alone; a minus sign uses up one of those places.
        if (digitsOfDouble(std::fabs(y)) + (isSigned && y < 0 ? 1 : 0) > i) return 0;
        std::snprintf(text, sizeof text, "%*.*f", i, f, y);
      }
      break;
    case DigitTrait::kHex:
      std::snprintf(text, sizeof text, "%X", t.scaled ? toU32(y) : raw);
      break;
    case DigitTrait::kBinary: {
      const uint32_t b = t.scaled ? toU32(y) : raw;
      // A field narrower than 32 cells shows the lowest bits, highest of them first: len = 8 and b
      // = 5 give "00000101".
      const int n = len < 32 ? len : 32;
      for (int k = 0; k < n; ++k) text[k] = (b >> (n - 1 - k)) & 1u ? '1' : '0';
      text[n] = 0;
      break;
    }
    default:
      return 0;
  }
  if (!placeText(out, len, text, t.align)) {
    std::memset(out, 0, len);
    return 0;
  }
  return 1;
}

// ---- typed texts ----

namespace {

// Bounds each scan to 0-32 cells, which is also what keeps the copies in takeText inside their
// buffers.
int cellCount(const DigitEditText& t) {
  return t.length < 0 ? 0 : (t.length > DigitEditText::kMaxCells ? DigitEditText::kMaxCells : t.length);
}

int firstNonBlank(const DigitEditText& t) {
  const int n = cellCount(t);
  for (int k = 0; k < n; ++k) {
    if (!isBlank(t.cells[k])) return k;
  }
  return n;
}

// The text from its first non-blank cell to its first 0 cell, at most 32 characters.
int takeText(const DigitEditText& t, char* out) {
  const int n = cellCount(t);
  int k = firstNonBlank(t), w = 0;
  while (k < n && t.cells[k] != 0) out[w++] = static_cast<char>(t.cells[k++]);
  // With 32 cells taken the terminator lands at index 32, so a caller's buffer needs kMaxCells + 1
  // characters. An all-blank text gives an empty string.
  out[w] = 0;
  return w;
}

// A signed decimal at the start of s, saturating at kTextCap; 0 when there is no digit.
int64_t readDecimal(const char* s, bool allowSign) {
  bool negative = false;
  if (allowSign && *s == '-') {
    negative = true;
    ++s;
  }
  int64_t v = 0;
  // Stops at the first character that is not a digit. Once v reaches a tenth of the cap, each
  // further digit yields the cap, so v * 10 cannot overflow.
  for (; *s >= '0' && *s <= '9'; ++s) v = v >= kTextCap / 10 ? kTextCap : v * 10 + (*s - '0');
  return negative ? -v : v;
}

int64_t scaleBy(int64_t v, int k) {
  if (k > 0) {
    const int64_t p = power10_X[k & 15];
    const int64_t mag = v < 0 ? -v : v;
    // Tested by division before multiplying, so the product cannot overflow; the sign is kept at
    // saturation.
    return mag > kTextCap / p ? (v < 0 ? -kTextCap : kTextCap) : v * p;
  }
  // Surplus decimals are cut, not rounded: 1299 with k = -2 gives 12, and -1299 gives -12.
  if (k < 0) return v / static_cast<int64_t>(power10_X[(-k) & 15]);
  return v;
}

int64_t roundAway(double v) {
  // Huge values and NaN become a number far outside any register range, which the range check
  // after the mapping then rejects; casting them directly would be undefined.
  if (!(std::fabs(v) < 9e18)) return v < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
  // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3, because the cast truncates.
  return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

int checkRange(int64_t v, int64_t lower, int64_t upper) {
  if (v > upper) return kDigitAbove;
  if (v < lower) return kDigitBelow;
  return kDigitLegal;
}

}  // namespace

int checkInvalidBlankChar(const DigitEditText& t) {
  const int n = cellCount(t);
  // The end cells are skipped because they have no neighbour on one side. "1 2" is refused, while
  // "  12" and "12  " pass.
  for (int k = 1; k <= n - 2; ++k) {
    if (!isBlank(t.cells[k])) continue;
    bool before = false, after = false;
    for (int j = 0; j < k; ++j) before = before || !isBlank(t.cells[j]);
    for (int j = k + 1; j < n; ++j) after = after || !isBlank(t.cells[j]);
    if (before && after) return 1;
  }
  return 0;
}

int checkFmtValid(const DigitEditText& t) {
  const int n = cellCount(t);
  int dots = 0;
  for (int k = firstNonBlank(t); k < n; ++k) {
    const uint8_t c = t.cells[k];
    // The sign is accepted at the first non-blank cell alone, so "-5" passes while "1-2" and "--5"
    // are malformed.
    if (c == '-' && k > firstNonBlank(t)) return -1;
    if (c == '.' && ++dots > 1) return -1;
  }
  return dots == 1 ? 2 : 0;
}

int checkInputOverflow(const DigitEditText& t, const DigitTrait& trait) {
  const int n = cellCount(t);
  int before = 0, after = 0;
  bool dot = false;
  // For three integer digits and one decimal, "-123.45" counts 3 before and 2 after the point and
  // is reported. Dots after the first count as fraction characters.
  for (int k = firstNonBlank(t); k < n && t.cells[k] != 0; ++k) {
    const uint8_t c = t.cells[k];
    if (c == '.' && !dot) {
      dot = true;
    } else if (dot) {
      ++after;
    } else if (c != '-') {
      ++before;
    }
  }
  return before > trait.intDigits || after > trait.fracDigits ? 1 : 0;
}

int checkInputFull(const DigitEditText& t) {
  const int n = cellCount(t);
  int k = firstNonBlank(t), count = 0;
  while (k < n && t.cells[k] != 0) ++k, ++count;
  // Leading blanks are not counted, so a right-aligned text with free cells in front is not full.
  return count >= t.length && t.length > 0 ? 1 : 0;
}

int judgeDigitText(const DigitEditText& t, const DigitJudgeArgs& a, RecvDigitDat& result) {
  // Both checks come first because the parsers below stop at or skip odd characters and would
  // otherwise accept part of a malformed text. The trait pointer in a must be set, and result
  // stays untouched on every return other than legal.
  if (checkInvalidBlankChar(t)) return kDigitMalformed;
  if (checkFmtValid(t) < 0) return kDigitMalformed;
  const DigitTrait& tr = *a.trait;
  const int row = sizeRow(a.regBytes);
  const int dU = clampDecimals(a.dU), dL = clampDecimals(a.dL);
  const int frac = tr.fracDigits > DigitTrait::kMaxFraction ? DigitTrait::kMaxFraction : tr.fracDigits;
  const bool S = tr.scaled != 0;
  char text[DigitEditText::kMaxCells + 1];
  const int tl = takeText(t, text);
  // With F in effect the display limits carry no decimals of their own and are compared in the
  // format's decimals: for frac = 1, a typed 10.5 is compared as 105.
  const double F = a.lb9901 && !a.lb9900 && dU + dL == 0 ? P(frac) : 1.0;
  const int m = dU > dL ? dU : dL;

  // The scaled mapping from display units x onto the register range, rounded half away.
  auto mapScaled = [&](double x, double U, double L, double DU, double DL, int64_t& v) {
    // The inverse of the display scaling, with both limits brought to m decimals. For register 0
    // to 1000 and display 0 to 100 with dU = 1, x = 5 gives 50 * 1000 / 100 = 500. Equal display
    // limits have no inverse.
    const double den = DU * P(m - dU) - DL * P(m - dL);
    if (den == 0) return false;
    v = roundAway(L + (x * P(m) - DL * P(m - dL)) * (U - L) / den);
    return true;
  };

  int64_t v = 0;
  switch (tr.type) {
    case DigitTrait::kSigned:
    case DigitTrait::kUnsigned: {
      const bool isSigned = tr.type == DigitTrait::kSigned;
      if (!S) {
        char copy[DigitEditText::kMaxCells + 1];
        int w = 0, after = -1;
        // Drops the point and counts the digits behind it, so the number can be read as an integer
        // without floating-point error.
        for (int k = 0; k < tl; ++k) {
          if (text[k] == '.') {
            after = 0;
            continue;
          }
          if (after >= 0) ++after;
          copy[w++] = text[k];
        }
        copy[w] = 0;
        // Brings the digits to exactly frac decimals. With frac = 2, "12.3" is read as 123 and
        // multiplied by 10 to 1230, and "5" becomes 500.
        const int kpow = after >= 0 ? frac - after : frac;
        // A "-" before the digits counts in both formats: no unsigned register holds it.
        v = scaleBy(readDecimal(copy, true), kpow);
        int r;
        if (isSigned) {
          const int64_t U = static_cast<int32_t>(tr.hs), L = static_cast<int32_t>(tr.ls);
          // The narrower of the configured limit and the register's own range applies: a lower
          // limit of -40000 on a 2-byte register acts as -32768.
          r = checkRange(v, L > kLowerSigned[row] ? L : kLowerSigned[row],
                         U < kUpperSigned[row] ? U : kUpperSigned[row]);
        } else {
          const int64_t U = tr.hs, L = tr.ls;
          // A negative input is below any L here, because L comes from an unsigned word.
          r = checkRange(v, L, U < kUpperUnsigned[row] ? U : kUpperUnsigned[row]);
        }
        if (r != kDigitLegal) return r;
      } else {
        const double x = std::atof(text);
        double U, L, DU, DL;
        if (isSigned) {
          U = static_cast<int32_t>(tr.hs), L = static_cast<int32_t>(tr.ls);
          DU = static_cast<int32_t>(tr.hd), DL = static_cast<int32_t>(tr.ld);
        } else {
          U = tr.hs, L = tr.ls, DU = tr.hd, DL = tr.ld;
        }
        // The typed value is raised to the decimals in which the limit is stored: with dU = 1 and
        // DU = 100, 10.5 is compared as 105 and is above.
        if (x * F * P(dU) > DU) return kDigitAbove;
        if (x * F * P(dL) < DL) return kDigitBelow;
        if (!mapScaled(x, U, L, DU, DL, v)) return kDigitNoLimits;
        // The display limits alone do not bound the result, since the register limits they map to
        // may exceed the register's width.
        const int r = isSigned ? checkRange(v, kLowerSigned[row], kUpperSigned[row])
                               : checkRange(v, 0, kUpperUnsigned[row]);
        if (r != kDigitLegal) return r;
      }
      break;
    }
    case DigitTrait::kHex:
    case DigitTrait::kBinary: {
      const int base = tr.type == DigitTrait::kHex ? 16 : 2;
      const int limit = t.length < tl ? t.length : tl;
      for (int k = 0; k < limit; ++k) {
        const char c = text[k];
        int d;
        if (c >= '0' && c <= '9') {
          d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
          d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
          d = c - 'A' + 10;
        } else {
          break;
        }
        // A digit outside the base ends the number just like any other character: binary "1021"
        // reads as 10, which is 2.
        if (d >= base) break;
        v = v >= kTextCap / base ? kTextCap : v * base + d;
      }
      if (!S) {
        const int64_t U = tr.hs;
        const int r = checkRange(v, tr.ls, U < kUpperUnsigned[row] ? U : kUpperUnsigned[row]);
        if (r != kDigitLegal) return r;
      } else {
        const double aF = static_cast<double>(v) * F;
        if (aF * P(dU) > tr.hd) return kDigitAbove;
        if (aF * P(dL) < tr.ld) return kDigitBelow;
        // The typed number is passed as a double copy, so v can be both the input and the output.
        if (!mapScaled(static_cast<double>(v), tr.hs, tr.ls, tr.hd, tr.ld, v)) return kDigitNoLimits;
        const int r = checkRange(v, 0, kUpperUnsigned[row]);
        if (r != kDigitLegal) return r;
      }
      break;
    }
    case DigitTrait::kHidden: {
      const int limit = t.length < tl ? t.length : tl;
      for (int k = 0; k < limit; ++k) {
        // Other characters are skipped instead of ending the number, and the format's limits are
        // not consulted, just the register's range.
        if (text[k] >= '0' && text[k] <= '9') v = v >= kTextCap / 10 ? kTextCap : v * 10 + (text[k] - '0');
      }
      if (v > kUpperUnsigned[row]) return kDigitAbove;
      break;
    }
    case DigitTrait::kFloat:
    case DigitTrait::kDouble: {
      // The tolerance is a tenth of the last shown decimal, 0.001 for frac = 2. It absorbs the
      // single-precision error of the limits: a double 10.1 would otherwise fall below a lower
      // limit stored as the float 10.1.
      const double e = 1.0 / std::pow(10.0, frac + 1);
      const float U = tr.limitAsFloat(tr.hs), L = tr.limitAsFloat(tr.ls);
      const float DU = tr.limitAsFloat(tr.hd), DL = tr.limitAsFloat(tr.ld);
      if (tr.type == DigitTrait::kFloat) {
        const float x = static_cast<float>(std::atof(text));
        // Scaled entries are typed in display units, so they are held against the display limits;
        // the result is converted to register units afterwards.
        const float hi = S ? DU : U, lo = S ? DL : L;
        if (x - hi > e) return kDigitAbove;
        if (lo - x > e) return kDigitBelow;
        if (!S) {
          result = RecvDigitDat::fromFloat(x);
        } else {
          if (DU == DL) return kDigitNoLimits;
          result = RecvDigitDat::fromFloat(L + (x - DL) * (U - L) / (DU - DL));
        }
      } else {
        const double x = std::atof(text);
        const double hi = S ? DU : U, lo = S ? DL : L;
        if (x - hi > e) return kDigitAbove;
        if (lo - x > e) return kDigitBelow;
        if (!S) {
          result = RecvDigitDat::fromDouble(x);
        } else {
          if (DU == DL) return kDigitNoLimits;
          result = RecvDigitDat::fromDouble(L + (x - DL) * (static_cast<double>(U) - L) /
                                                    (static_cast<double>(DU) - DL));
        }
      }
      // The float types have already filled all eight bytes of result and must not reach the
      // integer store at the end.
      return kDigitLegal;
    }
    default:
      // A type outside the known ones counts as legal and leaves the current value in result.
      return kDigitLegal;
  }
  // Keeps the two's complement bits, so -2 is stored as 0xFFFFFFFE. The store writes four bytes;
  // the upper four of result keep their earlier content.
  const uint32_t word = static_cast<uint32_t>(v);
  byteio::put_u32le(result.bytes, word);
  return kDigitLegal;
}

DigitLimitTexts makeLimitTexts(const DigitJudgeArgs& a) {
  DigitLimitTexts out;
  const DigitTrait& tr = *a.trait;
  const int frac = tr.fracDigits > DigitTrait::kMaxFraction ? DigitTrait::kMaxFraction : tr.fracDigits;
  const bool S = tr.scaled != 0;
  // The keypad shows limits in the units the operator types: display limits under scaling,
  // register limits otherwise.
  uint32_t upper = S ? tr.hd : tr.hs, lower = S ? tr.ld : tr.ls;
  int dUp = frac, dLo = frac;
  if (S) {
    dUp = clampDecimals(a.dU), dLo = clampDecimals(a.dL);
    if (a.lb9901 && dUp + dLo == 0) dUp = dLo = frac;
  }
  char buf[2][700];
  buf[0][0] = buf[1][0] = 0;
  auto decimalText = [&](char* s, uint32_t raw, int d, bool isSigned) {
    const int64_t lim =
        isSigned ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
    if (d <= 0) {
      std::snprintf(s, 700, "%lld", static_cast<long long>(lim));
      return;
    }
    const int64_t mag = lim < 0 ? -lim : lim;
    const int64_t p = power10_X[d];
    // The sign is printed separately because the integer part may be 0: -5 with d = 2 gives
    // "-0.05", where the quotient alone would lose the minus.
    std::snprintf(s, 700, "%s%lld.%0*lld", lim < 0 ? "-" : "", static_cast<long long>(mag / p), d,
                  static_cast<long long>(mag % p));
  };
  auto roundDiv = [&](uint32_t raw, bool isSigned) -> int32_t {
    const int64_t lim =
        isSigned ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
    const int64_t p = power10_X[frac];
    const int64_t mag = lim < 0 ? -lim : lim;
    // Adding half the divisor to the magnitude rounds halves away from zero: 1250 with frac = 2
    // gives 1300 / 100 = 13, and -1250 gives -13.
    const int64_t r = (mag + p / 2) / p;
    return static_cast<int32_t>(static_cast<uint32_t>(lim < 0 ? -r : r));
  };
  switch (tr.type) {
    case DigitTrait::kSigned:
    case DigitTrait::kUnsigned: {
      const bool isSigned = tr.type == DigitTrait::kSigned;
      decimalText(buf[0], upper, dUp, isSigned);
      decimalText(buf[1], lower, dLo, isSigned);
      out.upperVal = roundDiv(upper, isSigned);
      out.lowerVal = roundDiv(lower, isSigned);
      break;
    }
    case DigitTrait::kHex:
    case DigitTrait::kBinary: {
      // The 64-bit divisor widens the sums below, so adding p / 2 to a limit near 0xFFFFFFFF does
      // not wrap. Binary limits are written in hexadecimal too.
      const uint64_t p = power10_X[dLo];
      std::snprintf(buf[0], 700, "%llx", static_cast<unsigned long long>((upper + p / 2) / p));
      std::snprintf(buf[1], 700, "%llx", static_cast<unsigned long long>((lower + p / 2) / p));
      out.upperVal = static_cast<int32_t>(upper);
      out.lowerVal = static_cast<int32_t>(lower);
      break;
    }
    case DigitTrait::kFloat:
    case DigitTrait::kDouble: {
      const float fu = tr.limitAsFloat(upper), fl = tr.limitAsFloat(lower);
      std::snprintf(buf[0], 700, "%*.*f", tr.intDigits, frac, static_cast<double>(fu));
      std::snprintf(buf[1], 700, "%*.*f", tr.intDigits, frac, static_cast<double>(fl));
      auto whole = [](float x) -> int32_t {
        const double r = std::round(static_cast<double>(x));
        // Saturates before the cast, which is undefined outside the int32_t range; NaN fails this
        // first comparison and gives INT32_MIN.
        if (!(r > -2147483648.0)) return INT32_MIN;
        if (!(r < 2147483647.0)) return INT32_MAX;
        return static_cast<int32_t>(r);
      };
      out.upperVal = whole(fu);
      out.lowerVal = whole(fl);
      break;
    }
    default:
      // The remaining types get no text, so both strings stay zero-filled.
      out.upperVal = static_cast<int32_t>(upper);
      out.lowerVal = static_cast<int32_t>(lower);
      break;
  }
  // 16 bytes at most; a longer text (a field width beyond 16) is cut.
  std::memcpy(out.upper, buf[0], strnlen(buf[0], DigitLimitTexts::kTextBytes));
  // A text of 16 characters or more leaves no terminating zero, so readers must bound their reads
  // by kTextBytes.
  std::memcpy(out.lower, buf[1], strnlen(buf[1], DigitLimitTexts::kTextBytes));
  return out;
}

int VCmpMessage::transformDataToStr(unsigned char* out, const DigitTrait& t, const RecvDigitDat& v, int len,
                                    int dH, int dL) const {
  // Without a register the size is 0, and the 2-byte narrowing of the integer types is then not
  // applied.
  const VCommParts* r = theReg();
  return transformDigitText(out, t, v, len, dH, dL, r != nullptr ? r->addr.elemBytes : 0);
}
