/*
 * Holds one UTF-16 text and rewrites its live fields in place. Both project loaders end in
 * takeUnits, while setText copies units from memory; each of them empties the string first and
 * sets the buffer, length and row count together. The expansion functions may copy the raw text
 * out, then scan it from left to right and overwrite each field with exactly as many units as it
 * occupied. The buffer size and row layout computed at loading therefore stay valid.
 */
#include "gui/graphics/VString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/registers/VLwObj.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"

VString::ClockFn VString::clockSource = board::wall_seconds;

namespace {

bool isDigit(uint16_t u) { return u >= '0' && u <= '9'; }

// Stops at the first difference, but a full match reads as many units as the pattern has, so the
// caller must make sure that they exist.
bool matches(const uint16_t* t, const char* pattern) {
  for (int k = 0; pattern[k] != 0; ++k)
    if (t[k] != static_cast<uint8_t>(pattern[k])) return false;
  return true;
}

// Up to format version 22 texts know only %NNd.
constexpr int32_t kLastPlainFormat = 22;

}  // namespace

void VString::clear() {
  // The heap is given the size as well, so the buffer must be freed before length is reset, and
  // length must always be the allocated count.
  if (owned && text != nullptr) VFreeSysHeap(text, 2u * length);
  text = nullptr;
  length = 0;
  owned = 1;
  rows = 0;
}

// Callers mask count to 16 bits, which keeps it within length. On failure the string stays empty
// and the new buffer is given back.
bool VString::takeUnits(uint32_t offset, uint32_t count) {
  clear();
  if (count == 0) return false;
  auto* buf = static_cast<uint16_t*>(VMallocSysHeap(2 * count));
  if (buf == nullptr) return false;
  auto* bytes = reinterpret_cast<uint8_t*>(buf);
  if (readProjectAt(offset, bytes, 2 * count) != 2 * count) {
    VFreeSysHeap(buf, 2 * count);
    return false;
  }
  // Decodes in place: unit i is built from the two bytes it will occupy, so no unread unit is
  // overwritten.
  for (uint32_t i = 0; i < count; ++i) buf[i] = byteio::get_u16le(bytes + 2 * i);
  text = buf;
  length = static_cast<uint16_t>(count);
  // The row count is a byte and saturates: 300 rows are stored as 255.
  rows = static_cast<uint8_t>(std::min(strRows(text, length), 255));
  return true;
}

int VString::initLabelString(int offset) {
  clear();
  uint8_t b[4];
  if (offset < 0 || readProjectAt(static_cast<uint32_t>(offset), b, 4) != 4) return 0;
  return takeUnits(static_cast<uint32_t>(offset) + 4, byteio::get_u32le(b) & 0xFFFF) ? 1 : 0;
}

int VString::initLibString(int offset) {
  clear();
  uint8_t b[8];
  if (offset < 0 || readProjectAt(static_cast<uint32_t>(offset), b, 8) != 8) return 0;
  // Unlike a label, whose units follow the count directly, a library entry points to them by file
  // offset; zero or a negative offset means no text.
  const int32_t at = byteio::get_i32le(b + 4);
  if (at <= 0) return 0;
  return takeUnits(static_cast<uint32_t>(at), byteio::get_u32le(b) & 0xFFFF) ? 1 : 0;
}

int VString::setText(const uint16_t* units, int n) {
  // The old buffer is freed before the copy, so units must not point into this string's own text.
  clear();
  if (units == nullptr || n < 1) return 0;
  n = std::min(n, 0xFFFF);
  auto* buf = static_cast<uint16_t*>(VMallocSysHeap(2u * static_cast<unsigned>(n)));
  if (buf == nullptr) return 0;
  std::memcpy(buf, units, 2u * static_cast<unsigned>(n));
  text = buf;
  length = static_cast<uint16_t>(n);
  rows = static_cast<uint8_t>(std::min(strRows(text, length), 255));
  return 1;
}

int VString::strRows(const uint16_t* t, int n) {
  if (t == nullptr || n < 1) return 0;
  int r = 1;
  // A CR as the last unit opens no new row: A, CR, B has 2 rows, but A, CR has 1.
  for (int i = 0; i < n - 1; ++i)
    if (t[i] == kCR) ++r;
  return r;
}

int VString::charHeit(const VFont& font) const {
  if (font.ttfNo() == 0 || length == 0) return font.height;
  // Characters without a size are passed over; if none has one, the font height stands in.
  for (int i = 0; i < length; ++i) {
    const VSize s = font.charSize(text[i], CharEncOrient);
    if (s.width > 0 && s.height > 0) return s.height;
  }
  return font.height;
}

VRect VString::strRegion(const VFont& font, int lineGap, int charGap) const {
  const VCharEncode enc = font.ttfNo() != 0 ? CharEncOrient : CharEncGlyph;
  int widest = 0;
  int row = 0;
  for (int i = 0; i < length; ++i) {
    // A closing CR is measured like any other unit, in step with strRows. With cells 8 wide, a gap
    // of 1 and the units A, B, CR, C the rows are 18 and 9, so the width is 18.
    if (text[i] == kCR && i != length - 1) {
      widest = std::max(widest, row);
      row = 0;
      continue;
    }
    row += charGap + font.charSize(text[i], enc).width;
  }
  widest = std::max(widest, row);
  const int h = (lineGap + charHeit(font)) * strRows(text, length);
  return VRect(0, 0, widest, h);
}

bool VString::save(uint16_t* block) const {
  if (block == nullptr) return true;
  // The owners' block holds 256 units; a longer text would be copied past it.
  if (length > kSaveUnits) return false;
  if (length > 0) std::memcpy(block, text, 2u * length);
  return true;
}

// Reads up to two units past i, so callers keep i below length - 3.
bool VString::isField(int i) const { return text[i] == '%' && isDigit(text[i + 1]) && isDigit(text[i + 2]); }

int VString::readLw(int i) const {
  const int nn = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
  return VLwObj::Instance().readLwDat(nn);
}

// s right-aligned in width units from i; a text that does not fit fills them with '*', the way
// values too long for their field are shown.
void VString::putText(int i, const char* s, int width) {
  const int len = static_cast<int>(std::strlen(s));
  // Exactly width units are written. For 4 units, 12345 gives pad = -1 and shows as four stars.
  const int pad = width - len;
  for (int k = 0; k < width; ++k) {
    uint16_t u = '*';
    if (pad >= 0) u = k < pad ? ' ' : static_cast<uint8_t>(s[k - pad]);
    text[i + k] = u;
  }
}

void VString::putNumber(int i, int value) {
  char b[16];
  std::snprintf(b, sizeof b, "%4d", value);
  putText(i, b, 4);
}

int VString::parseFormatStr(uint16_t* saveBlock) {
  if (static_cast<int32_t>(glob_start_area.formatVersion()) > kLastPlainFormat) return prsFmtStr2(saveBlock);
  if (!save(saveBlock)) return 0;
  int changed = 0;
  // length - 3 is computed as int, so a text shorter than four units gives a bound of 0 or less
  // and the loop does not run.
  for (int i = 0; i < length - 3;) {
    if (isField(i) && text[i + 3] == 'd') {
      putNumber(i, readLw(i));
      changed = 1;
      i += 4;
    } else {
      ++i;
    }
  }
  return changed;
}

int VString::prsFmtStr2(uint16_t* saveBlock) {
  if (!save(saveBlock)) return 0;
  int changed = 0;
  for (int i = 0; i < length - 3;) {
    if (isField(i)) {
      const uint16_t kind = text[i + 3];
      if (kind == 'd') {
        putNumber(i, readLw(i));
        changed = 1;
        i += 4;
        continue;
      }
      if (kind == 's') {
        const int nn = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
        // Each word is one UTF-16 unit: %10s shows words 10 and 11 in the field's last two places,
        // and a zero word becomes a blank.
        const auto a = static_cast<uint16_t>(VLwObj::Instance().readLwDat(nn));
        const auto b = static_cast<uint16_t>(VLwObj::Instance().readLwDat(nn + 1));
        text[i] = ' ';
        text[i + 1] = ' ';
        text[i + 2] = a == 0 ? ' ' : a;
        text[i + 3] = b == 0 ? ' ' : b;
        changed = 1;
        i += 4;
        continue;
      }
      // The field takes six units, hence the bound of length - 5. %05f2d with word 5 at 1234 gives
      // the format %3.2f and the text 12.34, set with one blank before it.
      if (kind == 'f' && i < length - 5 && isDigit(text[i + 4]) && text[i + 5] == 'd') {
        const int d = text[i + 4] - '0';
        const double v = readLw(i) / std::pow(10.0, d);
        char fmt[16];
        char b[64];
        std::snprintf(fmt, sizeof fmt, "%%%d.%df", 5 - d, d);
        std::snprintf(b, sizeof b, fmt, v);
        putText(i, b, 6);
        changed = 1;
        i += 6;
        continue;
      }
    }
    // Both clock patterns are eight units long; this bound keeps the comparison and the
    // replacement inside the text.
    if (i < length - 7) {
      const bool date = matches(text + i, "%y:mm:d#");
      if (date || matches(text + i, "%h:mm:s#")) {
        const std::time_t now = clockSource();
        std::tm t{};
        char b[32] = "";
        // If the time cannot be converted, b stays empty and putText fills the field with eight
        // blanks.
        if (localtime_r(&now, &t) != nullptr) {
          if (date)
            std::snprintf(b, sizeof b, "%02d-%02d-%02d", t.tm_year + 1900 - 2000, t.tm_mon + 1, t.tm_mday);
          else
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        }
        putText(i, b, 8);
        changed = 1;
        i += 8;
        continue;
      }
    }
    ++i;
  }
  return changed;
}

int VString::prsExFmtStr() {
  int found = 0;
  for (int i = 0; i < length;) {
    if (text[i] != '^') {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < length && text[j] != '^') ++j;
    if (j >= length) break;  // an opening mark without a closing one
    // An adjacent pair of marks encloses nothing and stays in the text.
    if (j > i + 1) {
      text[i] = ' ';
      text[j] = ' ';
      found = 1;
    }
    // Goes on behind the closing mark, so that one mark cannot both close a pair and open the
    // next.
    i = j + 1;
  }
  return found;
}
