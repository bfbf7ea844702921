// The three CSV history writers: their lines, titles and encodings over the common file rules.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "gui/base/VCommon.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VCharset.h"
#include "gui/services/VCsvEvent.h"
#include "gui/services/VCsvLog.h"
#include "gui/services/VCsvSamp.h"
#include "gui/services/VGraphChannel.h"
#include "shared/byteio.h"

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLf = 10;

// printf onto the end of out, as long as it takes.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
  // The first vsnprintf uses up the argument list a, so the copy b is taken beforehand for a
  // possible second pass; both lists need their own va_end.
  va_list a;
  va_start(a, format);
  va_list b;
  va_copy(b, a);
  char small[64];
  const int n = std::vsnprintf(small, sizeof small, format, a);
  va_end(a);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
  } else if (n > 0) {
    // The text did not fit in small: n is its full length without terminator. The string grows by
    // n + 1 so that vsnprintf has room for its zero byte, then shrinks by one so that the zero
    // does not become part of the line.
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, b);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(b);
}

// The time stamp field of a line; empty when the time cannot be converted.
std::string stampField(const VCsvFile& f, const timeval* when) {
  // loadFmtTime appends to terminated text, so the field must start as an empty string.
  char field[96] = {};
  return f.loadFmtTime(when, field, sizeof field) > 0 ? std::string(field) : std::string();
}

void putUnit(std::string& out, uint16_t u) {
  uint8_t b[2];
  byteio::put_u16le(b, u);
  out.append(reinterpret_cast<const char*>(b), 2);
}

// The 8-bit part of a UTF-16 line, ',' as TAB.
void putAscii(std::string& out, std::string_view s) {
  for (char c : s) {
    uint16_t u = 0;
    CvtCsvAsc2Unic(reinterpret_cast<const uint8_t*>(&c), &u, 1);
    putUnit(out, u);
  }
}

// n UTF-16 units at p, which need not be aligned.
void putUnits(std::string& out, const void* p, int n) {
  // The units are copied unchanged for exactly n units: a zero does not end the copy, and a TAB in
  // the text stays a column separator.
  for (int i = 0; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, static_cast<const uint8_t*>(p) + 2 * static_cast<size_t>(i), sizeof u);
    putUnit(out, u);
  }
}

}  // namespace

// ---- events ----

VCsvEvent::VCsvEvent(int recordOffset, int disk) : VCsvFile(recordOffset, disk) {
  encoding = glob_start_area.formatVersion() > kUnicodeFormatAbove ? kUnicode : 0;
}

// The record is one byte, written as a decimal field, followed by the text. len counts UTF-16
// units in a UTF-16 file but is an upper bound in bytes in an 8-bit file, where the text also ends
// at its first zero and a len below 1 means up to that zero.
int VCsvEvent::appendItem(const timeval* when, const void* record, int len) {
  if (record == nullptr) return 0;
  const auto* r = static_cast<const uint8_t*>(record);
  std::string head = stampField(*this, when);
  if (head.empty()) return 0;
  appendf(head, "%d,", r[0]);
  std::string line;
  if (unicode()) {
    putAscii(line, head);
    putUnits(line, r + 1, len > 0 ? len : 0);
    putUnit(line, kTab);
    putUnit(line, kLf);
  } else {
    const char* text = reinterpret_cast<const char*>(r + 1);
    line = head;
    line.append(text, len > 0 ? ::strnlen(text, static_cast<size_t>(len)) : std::strlen(text));
    line.push_back('\n');
  }
  // The byte count is passed along because UTF-16 lines contain zero bytes, so a string length
  // would cut them short.
  return addAt(kFolder, when, line.data(), static_cast<int>(line.size()), 1, kTitle);
}

int VCsvEvent::loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) {
  return loadIn(kFolder, when, stamp, text, row, file, mode);
}

// ---- samples ----

VCsvSamp::VCsvSamp(int recordOffset, int disk) : VCsvFile(recordOffset, disk) { encoding = 0; }

// With perChannel 3 and 2 channels this gives "TIME,CH0, , ,CH1, , ,": one column for each value,
// matching the fields appendItem writes in a row.
std::string VCsvSamp::title(int perChannel, const VGraphChannel* channel, int channels) {
  (void)channel;
  std::string t = "TIME,";
  for (int k = 0; k < channels; ++k) {
    appendf(t, "CH%d,", k);
    for (int v = 1; v < perChannel; ++v) t += " ,";
  }
  t += "\n";
  return t;
}

int VCsvSamp::appendItem(const timeval* when, const void* block, int perChannel, int rows, int channels,
                         const VGraphChannel* channel) {
  if (block == nullptr || channel == nullptr || perChannel < 1 || rows < 1 || channels < 1) return 0;
  // All types are checked before any row is built, since the type indexes SampChDataBytes below
  // and a refused block must leave no partial lines.
  for (int k = 0; k < channels; ++k) {
    if (channel[k].dataType >= kSampDataTypes) return 0;
  }
  const std::string stamp = stampField(*this, when);
  if (stamp.empty()) return 0;
  const auto* base = static_cast<const uint8_t*>(block);
  std::string lines;
  for (int r = 0; r < rows; ++r) {
    // The placeholders keep the values under their channel titles: a fixed file has two leading
    // columns, date and time, a dated file only one.
    if (r == 0)
      lines += stamp;
    else
      lines += fixedName() ? " , ," : " ,";
    size_t part = 0;  // start of channel k's values
    for (int k = 0; k < channels; ++k) {
      const size_t width = SampChDataBytes[channel[k].dataType];
      // Example with 3 rows of 2 values, channel 0 two bytes wide and channel 1 four: channel 0
      // takes 3 * 2 * 2 = 12 bytes, so row 2 of channel 1 starts at 12 + 2 * 2 * 4 = 28.
      const uint8_t* p = base + part + static_cast<size_t>(r) * static_cast<size_t>(perChannel) * width;
      for (int v = 0; v < perChannel; ++v, p += width) {
        switch (channel[k].dataType) {
          case kSampInt16:
            appendf(lines, "%d,", byteio::get_i16le(p));
            break;
          case kSampUint16:
            appendf(lines, "%u,", static_cast<unsigned>(byteio::get_u16le(p)));
            break;
          case kSampInt32:
            appendf(lines, "%d,", byteio::get_i32le(p));
            break;
          case kSampUint32:
            appendf(lines, "%u,", byteio::get_u32le(p));
            break;
          case kSampFloat: {
            float f;
            std::memcpy(&f, p, sizeof f);
            appendf(lines, "%f,", static_cast<double>(f));
            break;
          }
          // The check at the top leaves only known types without a case above; their eight bytes
          // go through Swap2DWords before printing, unlike the float.
          default: {
            double d;
            std::memcpy(&d, p, sizeof d);
            appendf(lines, "%f,", Swap2DWords(d));
            break;
          }
        }
      }
      part += static_cast<size_t>(rows) * static_cast<size_t>(perChannel) * width;
    }
    lines += "\n";
  }
  // The block goes in as one entry, so its rows stay together, while the item count rises by rows.
  // The temporary title string lives until addAt returns, which keeps its c_str() valid during the
  // call.
  return addAt(kFolder, when, lines.data(), static_cast<int>(lines.size()), rows,
               title(perChannel, channel, channels).c_str());
}

int VCsvSamp::loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) {
  return loadIn(kFolder, when, stamp, text, row, file, mode);
}

// ---- the operation log ----

VCsvLog::VCsvLog(int recordOffset, int disk) : VCsvFile(recordOffset, disk) { encoding = kUnicode; }

int VCsvLog::appendItem(const timeval* when, const unsigned short* text, int len) {
  const std::string head = stampField(*this, when);
  if (head.empty()) return 0;
  std::string line;
  putAscii(line, head);
  // The TAB inside the text divides USER from CONTENT. A null text or a len below 1 still gives a
  // line, holding just the stamp and the closing TAB.
  if (text != nullptr) putUnits(line, text, len > 0 ? len : 0);
  putUnit(line, kTab);
  putUnit(line, kLf);
  return addAt(kFolder, when, line.data(), static_cast<int>(line.size()), 1, kTitle);
}

int VCsvLog::loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) {
  return loadIn(kFolder, when, stamp, text, row, file, mode);
}
