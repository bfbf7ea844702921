/*
 * Appends lines to CSV files on a disk and reads single rows back. Writing runs from addAt or
 * store through addLines, which gathers lines for one file in a buffer, to writeBlock, which adds
 * title, counter and data. Reading runs from loadIn or load to VCsvInf, which parses a whole file
 * into memory and then serves rows through fetch8 or fetch16. mutex_ guards the file access and
 * the parsed copy, and a write to the parsed file marks that copy for reload. Files are named by
 * day, or have a fixed name and a counter line on top.
 */
#include "gui/services/VCsvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VCharset.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VUsbMem.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/csv_record.h"

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLf = 10;
constexpr uint8_t kBom[2] = {0xFF, 0xFE};
constexpr int kCounterDigits = 8;
// The largest number that eight digits can show; a wider one would no longer fit the counter line,
// which is overwritten in place.
constexpr int kCounterMax = 99999999;
// Characters of the counter line "%08d," without its line feed.
constexpr int kCounterChars = kCounterDigits + 1;
// An 8-bit line must be longer than this, a UTF-16 line longer than kMinLine16.
constexpr size_t kMinLine8 = 8;
constexpr size_t kMinLine16 = 7;

// The name becomes one folder level in openFolder, so a slash or a dot name, which would lead
// elsewhere, is refused.
bool safeName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos;
}

bool localTime(const timeval* when, std::tm* t) {
  if (when == nullptr) return false;
  const time_t s = when->tv_sec;
  return localtime_r(&s, t) != nullptr;
}

// A decimal of the text at p (an optional sign, then at least one digit); the position behind it.
// Values past the int range saturate.
bool parseInt(std::string_view s, size_t* pos, int* out) {
  size_t i = *pos;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  const size_t first = i;
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // v stops growing once it reaches INT_MAX, long before long long overflows, but the remaining
    // digits are still consumed so that the position ends behind the number.
    if (v < INT_MAX) v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i == first) return false;
  v = std::min<long long>(v, INT_MAX);
  *out = static_cast<int>(neg ? -v : v);
  *pos = i;
  return true;
}

// n integers separated by sep from the start of s; how many were read before the first that
// failed (as the C scanner counts them).
int parseInts(std::string_view s, char sep, int n, int* out, size_t* pos) {
  // For "12:30:45,ON" with ':' and n 4 the result is 3 and the position 8, on the comma. A
  // separator with no number behind it is consumed but not counted.
  size_t i = 0;
  int got = 0;
  while (got < n) {
    if (got > 0) {
      if (i >= s.size() || s[i] != sep) break;
      ++i;
    }
    if (!parseInt(s, &i, &out[got])) break;
    ++got;
  }
  if (pos != nullptr) *pos = i;
  return got;
}

// The 8-bit view of UTF-16 units for number parsing: units above 0x7F become '?'.
std::string narrow(const uint16_t* u, size_t n) {
  // One character per unit keeps the positions equal, and '?' is neither a digit nor a separator,
  // so parsing stops there.
  std::string s(n, '?');
  for (size_t i = 0; i < n; ++i) {
    if (u[i] < 0x80) s[i] = static_cast<char>(u[i]);
  }
  return s;
}

uint16_t unitAt(const uint8_t* data, size_t i) { return byteio::get_u16le(data + 2 * i); }

// The whole of an open file, from offset 0: true when n bytes were read.
bool readAll(int fd, uint8_t* p, size_t n) { return ReadUpToAt(fd, p, n, 0) == static_cast<ssize_t>(n); }

// UTF-16 bytes (little-endian) of an 8-bit text, ',' as TAB.
std::string unicodeBytes(std::string_view s) {
  std::string out(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    uint16_t u = 0;
    CvtCsvAsc2Unic(reinterpret_cast<const uint8_t*>(s.data() + i), &u, 1);
    byteio::put_u16le(reinterpret_cast<uint8_t*>(out.data() + 2 * i), u);
  }
  return out;
}

}  // namespace

// ---- VCsvInf ----

VCsvInf::~VCsvInf() { drop(); }

void VCsvInf::drop() {
  VFreeSysHeap2(data);
  data = nullptr;
  items = 0;
  dataSize = 0;
  maxChars = 0;
  flags &= kFixed;
}

void VCsvInf::setCol(int n) {
  // The column count sits in bits 8 to 15 of flags, so more than 255 would spill into the bits
  // above: 3 is stored as 0x0300.
  n = std::clamp(n, 0, 255);
  flags = (flags & ~0xFF00u) | (static_cast<uint32_t>(n) << 8);
}

int VCsvInf::isNameMatch(const char* fileName) const {
  // No name means that no file is parsed, after a failed load for instance; the match then lets
  // writeBlock add to items and ask for a reload.
  if (name[0] == '\0') return 1;
  if (fileName == nullptr) return 0;
  char want[sizeof name];
  const int n = std::snprintf(want, sizeof want, "%s.csv", fileName);
  return n > 0 && static_cast<size_t>(n) < sizeof want && std::strcmp(want, name) == 0 ? 1 : 0;
}

int VCsvInf::load(int fd, const char* fileName, short* stamp, void* text, int row, int fixedMode) {
  if (row < 0 || fileName == nullptr || stamp == nullptr || text == nullptr) return -1;
  // Another file or a pending reload throws the parsed copy away. Otherwise data is still set,
  // parse is skipped and fd is not read.
  if (std::strcmp(fileName, name) != 0 || isReload()) {
    drop();
    flags = fixedMode ? kFixed : 0;
    std::snprintf(name, sizeof name, "%s", fileName);
  }
  if (data == nullptr && parse(fd) < 0) {
    drop();
    name[0] = '\0';
    return -1;
  }
  return (flags & kUnicode) != 0 ? fetch16(row, stamp, text) : fetch8(row, stamp, text);
}

int VCsvInf::parse(int fd) {
  struct stat st {};
  // Two bytes are needed for the BOM test below, and the upper limit leaves room for the two zero
  // bytes added to the buffer.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 2 || st.st_size > INT32_MAX - 2)
    return -1;
  const size_t size = static_cast<size_t>(st.st_size);
  auto* p = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(size + 2)));
  if (p == nullptr) return -1;
  if (!readAll(fd, p, size)) {
    VFreeSysHeap2(p);
    return -1;
  }
  const bool unicode = p[0] == kBom[0] && p[1] == kBom[1];
  const bool fixed = (flags & kFixed) != 0;
  // The head runs to the end of the title line: the counter line first in fixed-name mode.
  size_t at = unicode ? 1 : 0;
  // at and end count characters, not bytes: units of two bytes in a UTF-16 file.
  const size_t end = unicode ? size / 2 : size;
  auto unit = [&](size_t i) -> uint16_t { return unicode ? unitAt(p, i) : p[i]; };
  const uint16_t sep = unicode ? kTab : ',';
  int counter = 0;
  if (fixed) {
    long long v = 0;
    // Collects the digits of the counter line: "00000012," gives 12. Other characters are skipped,
    // and a file that ends before the line feed is refused.
    for (; at < end && unit(at) != kLf; ++at) {
      const uint16_t c = unit(at);
      if (c >= '0' && c <= '9' && v < INT_MAX) v = v * 10 + (c - '0');
    }
    if (at >= end) {
      VFreeSysHeap2(p);
      return -1;
    }
    ++at;
    counter = static_cast<int>(std::min<long long>(v, INT_MAX));
  }
  int cols = 0;
  // Columns are counted by the separators of the title: "TIME,ACT ,CONTENT," gives 3, and 4 with
  // "DATE," in front.
  for (; at < end && unit(at) != kLf; ++at) cols += unit(at) == sep ? 1 : 0;
  if (at >= end) {
    VFreeSysHeap2(p);
    return -1;
  }
  ++at;
  const size_t head = unicode ? 2 * at : at;
  const size_t bytes = size - head;
  // From here on row 0 is the first line after the title. The two zero bytes fit because bytes is
  // at most size and the buffer holds size + 2.
  std::memmove(p, p + head, bytes);
  p[bytes] = 0;
  p[bytes + 1] = 0;
  data = p;
  dataSize = static_cast<int32_t>(bytes);
  flags = (flags & ~kUnicode) | (unicode ? kUnicode : 0);
  setCol(cols);
  items = counter;

  const size_t units = unicode ? bytes / 2 : bytes;
  int lines = 0;
  int run = 0;
  int widest = 0;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t c = unicode ? unitAt(p, i) : p[i];
    if (c == kLf) ++lines;
    if (c == kLf || c == sep) {
      widest = std::max(widest, run);
      run = 0;
    } else {
      ++run;
    }
  }
  maxChars = std::max(widest, run);
  // Day files have no counter, and that of a fixed file may be 0; the line feeds are counted
  // instead.
  if (items < 1) items = lines;
  return 0;
}

int VCsvInf::fetch8(int row, short* stamp, void* text) const {
  const auto* p = reinterpret_cast<const char*>(data);
  const size_t size = static_cast<size_t>(dataSize);
  size_t at = 0;
  // A row is found by skipping that many line feeds from the start, so the cost grows with the row
  // number. at never passes size, because each line feed found lies before it.
  for (int r = 0; r < row; ++r) {
    const void* lf = std::memchr(p + at, '\n', size - at);
    if (lf == nullptr) return -1;
    at = static_cast<size_t>(static_cast<const char*>(lf) - p) + 1;
  }
  if (at >= size) return -1;
  // One blank-free token: up to the first blank or the line end.
  size_t e = at;
  while (e < size && p[e] != ' ' && p[e] != '\t' && p[e] != '\r' && p[e] != '\n' && p[e] != '\v' &&
         p[e] != '\f')
    ++e;
  std::string_view tok(p + at, e - at);
  if (tok.size() <= kMinLine8) return -1;
  int v[4] = {};
  short out[7] = {};
  if ((flags & kFixed) != 0) {
    if (parseInts(tok, '-', 3, v, nullptr) != 3) return -1;
    const size_t comma = tok.find(',');
    if (comma == std::string_view::npos) return -1;
    // stamp runs second, minute, hour, day, month, year, then milliseconds. "2024-03-05," sets
    // places 5, 4 and 3; in a day file they stay 0 here and VCsvFile::load fills them from the
    // file number.
    out[5] = static_cast<short>(v[0]);
    out[4] = static_cast<short>(v[1]);
    out[3] = static_cast<short>(v[2]);
    tok.remove_prefix(comma + 1);
  }
  size_t pos = 0;
  const int got = parseInts(tok, ':', 4, v, &pos);
  if (got < 3) return -1;
  out[2] = static_cast<short>(v[0]);
  out[1] = static_cast<short>(v[1]);
  out[0] = static_cast<short>(v[2]);
  out[6] = got == 4 ? static_cast<short>(v[3]) : 0;
  const size_t comma = tok.find(',', pos);
  if (comma == std::string_view::npos) return -1;
  const std::string_view body = tok.substr(comma + 1);
  // text must hold kCsvTextBytes; a longer body is cut to leave room for the zero. The outputs are
  // written after the last check, so a refused row leaves stamp and text as they were.
  const size_t n = std::min(body.size(), static_cast<size_t>(kCsvTextBytes - 1));
  std::memcpy(text, body.data(), n);
  static_cast<char*>(text)[n] = '\0';
  std::memcpy(stamp, out, sizeof out);
  return static_cast<int>(n);
}

// Works like fetch8 on TAB-separated units, but takes the line up to its line feed, blanks
// included. The result counts units, not bytes.
int VCsvInf::fetch16(int row, short* stamp, void* text) const {
  const size_t units = static_cast<size_t>(dataSize) / 2;
  size_t at = 0;
  for (int r = 0; r < row; ++r) {
    while (at < units && unitAt(data, at) != kLf) ++at;
    if (at >= units) return -1;
    ++at;
  }
  if (at >= units) return -1;
  size_t e = at;
  while (e < units && unitAt(data, e) != kLf) ++e;
  if (e - at <= kMinLine16) return -1;
  std::vector<uint16_t> line(e - at);
  for (size_t i = 0; i < line.size(); ++i) line[i] = unitAt(data, at + i);
  size_t f = 0;  // start of the field being parsed
  auto fieldEnd = [&](size_t from) {
    size_t i = from;
    while (i < line.size() && line[i] != kTab) ++i;
    return i;
  };
  int v[4] = {};
  short out[7] = {};
  if ((flags & kFixed) != 0) {
    const size_t t = fieldEnd(0);
    if (parseInts(narrow(line.data(), t), '-', 3, v, nullptr) != 3 || t >= line.size()) return -1;
    out[5] = static_cast<short>(v[0]);
    out[4] = static_cast<short>(v[1]);
    out[3] = static_cast<short>(v[2]);
    f = t + 1;
  }
  const size_t t = fieldEnd(f);
  if (t >= line.size()) return -1;
  const int got = parseInts(narrow(line.data() + f, t - f), ':', 4, v, nullptr);
  if (got < 3) return -1;
  out[2] = static_cast<short>(v[0]);
  out[1] = static_cast<short>(v[1]);
  out[0] = static_cast<short>(v[2]);
  out[6] = got == 4 ? static_cast<short>(v[3]) : 0;
  // Half of kCsvTextBytes, less one unit for the closing zero. What follows the time's TAB is
  // text, further TABs included.
  const size_t n = std::min(line.size() - (t + 1), static_cast<size_t>(kCsvTextBytes / 2 - 1));
  auto* u = static_cast<uint16_t*>(text);
  std::memcpy(u, line.data() + t + 1, n * 2);
  u[n] = 0;
  std::memcpy(stamp, out, sizeof out);
  return static_cast<int>(n);
}

// ---- VCsvFile ----

VCsvFile::VCsvFile(int recordOffset, int diskNo) : disk(diskNo) {
  uint8_t b[CsvSettingsRecord::kSize];
  bool ok = pfile != nullptr && recordOffset > 0 && std::fseek(pfile, recordOffset, SEEK_SET) == 0 &&
            std::fread(b, 1, sizeof b, pfile) == sizeof b;
  // A failed read here must not leave its end-of-file or error mark on pfile for the next reader.
  if (pfile != nullptr && !ok) std::clearerr(pfile);
  if (!ok) return;
  const CsvSettingsRecord r = CsvSettingsRecord::decode(b);
  flags = r.flags;
  limit = r.limit;
  bufSize = std::max(r.bufSize, int32_t{0});
  const std::string_view n = r.nameText().substr(0, sizeof name - 1);
  if (safeName(n)) std::memcpy(name, n.data(), n.size());
  if (bufSize > 0) {
    buffer = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(bufSize)));
    // Without the memory every line is written at once.
    if (buffer == nullptr) bufSize = 0;
  }
}

VCsvFile::~VCsvFile() {
  VFreeSysHeap(buffer, static_cast<unsigned>(bufSize));
  if (csvInf != nullptr) {
    csvInf->~VCsvInf();
    VFreeSysHeap(csvInf, sizeof(VCsvInf));
  }
}

// Callers hold mutex_. The object comes with the first read, so a file that is only written has
// none, and writeBlock checks for that.
VCsvInf* VCsvFile::creatCsvInf() {
  if (csvInf == nullptr) {
    void* p = VMallocSysHeap(sizeof(VCsvInf));
    if (p != nullptr) csvInf = new (p) VCsvInf;
  }
  return csvInf;
}

bool VCsvFile::present() const {
  if (disk < 1 || disk > 3) return false;
  return (VLwObj::Instance().readLBDat(sysreg::kLbSdPresent + disk - 1, 1) & 1) != 0;
}

bool VCsvFile::openFolder(const char* kindFolder, VUsbMem* folder) const {
  if (disk < 1 || disk > 3 || name[0] == '\0' || kindFolder == nullptr) return false;
  const std::string kind = std::string(DirName_UsbLocals[static_cast<size_t>(disk - 1)]) + kindFolder;
  if (folder->go(kind.c_str()) != 1) return false;
  const std::string sub = std::string(name) + "/";
  return folder->openDir(sub.c_str()) == 1;
}

void VCsvFile::loadCsvName(const timeval* when, char* dst, size_t size) const {
  if (dst == nullptr || size == 0) return;
  // The empty string stands for failure, and addAt refuses it. 5 March 2024 gives "20240305",
  // without the extension.
  dst[0] = '\0';
  if (fixedName()) {
    std::snprintf(dst, size, "%s", name);
    return;
  }
  std::tm t{};
  if (localTime(when, &t))
    std::snprintf(dst, size, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

int VCsvFile::loadFmtTime(const timeval* when, char* dst, size_t size) const {
  std::tm t{};
  if (dst == nullptr || size == 0 || !localTime(when, &t)) return -1;
  char field[96];
  int n = 0;
  if (fixedName())
    n = std::snprintf(field, sizeof field, "%04d-%02d-%02d,", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  if (millis())
    n += std::snprintf(field + n, sizeof field - static_cast<size_t>(n), "%02d:%02d:%02d:%03d,", t.tm_hour,
                       t.tm_min, t.tm_sec, static_cast<int>(when->tv_usec / 1000));
  else
    n += std::snprintf(field + n, sizeof field - static_cast<size_t>(n), "%02d:%02d:%02d,", t.tm_hour,
                       t.tm_min, t.tm_sec);
  // The stamp is added behind the text already in dst: an empty one becomes
  // "2024-03-05,12:00:01:007," with a fixed name and milliseconds. When the stamp does not fit,
  // dst stays unchanged.
  const size_t have = ::strnlen(dst, size);
  if (have + static_cast<size_t>(n) >= size) return -1;
  std::memcpy(dst + have, field, static_cast<size_t>(n) + 1);
  return static_cast<int>(have) + n;
}

int VCsvFile::readStr(int fd, char* dst, int n) {
  if (dst == nullptr || n < 0) return 0;
  const size_t unit = unicode() ? 2 : 1;
  std::string raw(static_cast<size_t>(n) * unit, '\0');
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(raw.size())) {
    const ssize_t r = ::read(fd, raw.data() + got, raw.size() - static_cast<size_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  // An odd last byte of a UTF-16 read is dropped. dst needs n + 1 bytes because of the closing
  // zero.
  const int chars = static_cast<int>(static_cast<size_t>(got) / unit);
  for (int i = 0; i < chars; ++i) {
    if (unicode()) {
      const uint16_t u = byteio::get_u16le(reinterpret_cast<const uint8_t*>(raw.data()) + 2 * i);
      CvtCsvUnic2Asc(&u, reinterpret_cast<uint8_t*>(dst + i), 1);
    } else {
      dst[i] = raw[static_cast<size_t>(i)];
    }
  }
  dst[chars] = '\0';
  return chars;
}

int VCsvFile::writeStr(int fd, const char* s) {
  if (s == nullptr) return 0;
  const std::string bytes = unicode() ? unicodeBytes(s) : std::string(s);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || !WriteAllAt(fd, bytes.data(), bytes.size(), at)) return 0;
  // The position is set behind the written bytes, so that the successive writes in checkTitle
  // follow one another.
  return ::lseek(fd, at + static_cast<off_t>(bytes.size()), SEEK_SET) < 0 ? 0 : 1;
}

int VCsvFile::checkTitle(int fd, const char* title) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  if (st.st_size != 0) return 1;
  if (::lseek(fd, 0, SEEK_SET) != 0) return 0;
  if (unicode() && !WriteAllAt(fd, kBom, sizeof kBom, 0)) return 0;
  if (unicode() && ::lseek(fd, sizeof kBom, SEEK_SET) < 0) return 0;
  // A new fixed file starts with "00000000,", a line feed, "DATE," and the title, which is the
  // head that parse expects. The counter has a fixed width so that checkItems can overwrite it in
  // place.
  if (fixedName() && writeStr(fd, "00000000,\n") != 1) return 0;
  if (fixedName() && writeStr(fd, "DATE,") != 1) return 0;
  return writeStr(fd, title != nullptr ? title : "\n");
}

int VCsvFile::checkItems(int fd, int added) {
  if (!fixedName()) return 1;
  const off_t at = unicode() ? 2 : 0;
  if (::lseek(fd, at, SEEK_SET) != at) return 0;
  char digits[kCounterDigits + 1];
  if (readStr(fd, digits, kCounterDigits) != kCounterDigits) return 0;
  const long long counter = std::strtoll(digits, nullptr, 10);
  long long total = std::max(counter + added, 0LL);
  // Checked before anything is written: with limit 100 and counter 98, adding 3 is refused. A
  // negative added, by which writeBlock takes lines back, is not held to the limit.
  if (added > 0 && ((limit > 0 && total > limit) || total > kCounterMax)) return 0;
  char line[kCounterChars + 1];
  std::snprintf(line, sizeof line, "%08d,", static_cast<int>(std::min<long long>(total, kCounterMax)));
  if (::lseek(fd, at, SEEK_SET) != at) return 0;
  return writeStr(fd, line);
}

void VCsvFile::rmCsvFiles(const VUsbMem& folder) {
  if (fixedName() || limit <= 0) return;
  const uint32_t now = timer_info.load(std::memory_order_relaxed);
  // The signed difference stays right when the tick counter wraps: now 5 and nextPrune 0xFFFFFFFB
  // differ by 10, so pruning is due.
  if (static_cast<int32_t>(now - nextPrune) < 0) return;
  nextPrune = now + kCsvPruneTicks;
  int nos[kCsvMaxFileNos];
  const int n = folder.getFileNos(nos, kCsvMaxFileNos, ".csv");
  if (n <= limit) return;
  std::qsort(nos, static_cast<size_t>(n), sizeof nos[0], &VCsvFile::cmp);
  // limit counts files here, whereas in a fixed file it counts lines. The numbers are sorted
  // newest first, so with limit 2 and the days 05, 04 and 03 the file of 03 goes.
  for (int i = limit; i < n; ++i) {
    char file[VUsbMem::kMaxPath + 32];
    const int len = std::snprintf(file, sizeof file, "%s%08d.csv", folder.path, nos[i]);
    if (len > 0 && len <= VUsbMem::kMaxPath) {
      const std::string p = board::path(file);
      if (!p.empty()) ::unlink(p.c_str());
    }
  }
}

int VCsvFile::cmp(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  return (y > x) - (y < x);
}

int VCsvFile::writeBlock(const char* kindFolder, const char* fileName, const void* bytes, int len, int items,
                         const char* title) {
  if (bytes == nullptr || len < 0 || fileName == nullptr || !present()) return 0;
  VUsbMem folder;
  if (!openFolder(kindFolder, &folder)) return 0;
  char file[kCsvNameBytes + 8];
  const int fl = std::snprintf(file, sizeof file, "%s.csv", fileName);
  if (fl <= 4 || static_cast<size_t>(fl) >= sizeof file) return 0;
  int ok = 0;
  {
    VMutexLock lock(mutex_);
    const int fd = folder.getFileHand(file, 0);
    if (fd < 0) return 0;
    struct stat st {};
    // The title comes first because checkItems reads the counter written with it, and the counter
    // comes before the data so that a full file is refused with nothing appended.
    if (checkTitle(fd, title) == 1 && checkItems(fd, items) == 1) {
      ok = ::fstat(fd, &st) == 0 && WriteAllAt(fd, bytes, static_cast<size_t>(len), st.st_size) ? 1 : 0;
      // The lines that did not go are not counted.
      if (ok == 0) checkItems(fd, -items);
    }
    if (SyncClose(fd) != 0) ok = 0;
    // The reader learns of the lines once they are in the file.
    if (ok == 1 && csvInf != nullptr && csvInf->isNameMatch(fileName)) {
      // The count is raised at once for nItems; the rows themselves arrive when the next load
      // parses the file again.
      csvInf->items += items;
      csvInf->setReload();
    }
  }
  rmCsvFiles(folder);
  return ok;
}

int VCsvFile::addLines(const char* kindFolder, const char* fileName, const void* bytes, int len, int items,
                       const char* title) {
  if (bytes == nullptr || fileName == nullptr) return 0;
  if (len < 1) len = static_cast<int>(std::strlen(static_cast<const char*>(bytes)));
  if (len < 1) return 0;
  const bool otherFile = std::strcmp(fileName, bufName) != 0;
  // The buffer holds lines of one file. It is written out first when the file changes or the room
  // is too small, so lines keep their order. If that fails, the buffer stays for a later try and
  // the new line is not taken.
  if (bufUsed > 0 && (otherFile || len > bufSize - bufUsed)) {
    if (writeBlock(kindFolder, bufName, buffer, bufUsed, bufItems, title) != 1) return 0;
    bufUsed = 0;
    bufItems = 0;
  }
  // With bufSize 100 and 80 used, a line of 30 is buffered after the flush, while one of 150 goes
  // straight to the file, as every line does when bufSize is 0. The result 1 for a buffered line
  // does not mean that it is on the disk yet.
  if (len <= bufSize - bufUsed) {
    std::memcpy(buffer + bufUsed, bytes, static_cast<size_t>(len));
    bufUsed += len;
    bufItems += items;
    std::snprintf(bufName, sizeof bufName, "%s", fileName);
    return 1;
  }
  return writeBlock(kindFolder, fileName, bytes, len, items, title);
}

int VCsvFile::addAt(const char* kindFolder, const timeval* when, const void* bytes, int len, int items,
                    const char* title) {
  char fileName[kCsvNameBytes];
  loadCsvName(when, fileName, sizeof fileName);
  // A length below 1 ends here, so on this path addLines does not measure the text itself, as it
  // can for store.
  if (fileName[0] == '\0' || len < 1) return 0;
  return addLines(kindFolder, fileName, bytes, len, items, title);
}

int VCsvFile::store(const char* kindFolder, const char* fileName, const void* line, const char* title,
                    int len) {
  return addLines(kindFolder, fileName, line, len, 1, title);
}

int VCsvFile::load(const char* kindFolder, const char* fileName, short* stamp, void* text, int row, int file,
                   int mode) {
  if (stamp == nullptr || text == nullptr || row < 0 || !present()) return -1;
  VUsbMem folder;
  if (!openFolder(kindFolder, &folder)) return -1;
  char csv[kCsvNameBytes + 8];
  int number = -1;
  if (fixedName()) {
    if (fileName == nullptr) return -1;
    std::snprintf(csv, sizeof csv, "%s.csv", fileName);
  } else {
    if ((mode & 1) != 0) {
      number = file;
    } else {
      int nos[kCsvMaxFileNos];
      const int n = folder.getFileNos(nos, kCsvMaxFileNos, ".csv");
      if (n < 1) return -1;
      std::qsort(nos, static_cast<size_t>(n), sizeof nos[0], &VCsvFile::cmp);
      // 0 is the newest file, and a number past the end gives the oldest: 7 with three files picks
      // the third.
      number = nos[std::clamp(file, 0, n - 1)];
    }
    std::snprintf(csv, sizeof csv, "%d.csv", number);
  }
  const std::string p = board::path(std::string(folder.path) + csv);
  // Not blocking on anything that is no file.
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = -1;
  {
    VMutexLock lock(mutex_);
    if (VCsvInf* inf = creatCsvInf()) r = inf->load(fd, csv, stamp, text, row, fixedName() ? 1 : 0);
  }
  ::close(fd);
  // A row of a day file carries no date, so it comes from the file number: 20240305 gives day 5,
  // month 3 and year 2024.
  if (r >= 0 && number >= 0 && stamp[3] == 0 && stamp[4] == 0 && stamp[5] == 0) {
    stamp[3] = static_cast<short>(number % 100);
    stamp[4] = static_cast<short>((number / 100) % 100);
    stamp[5] = static_cast<short>(number / 10000);
  }
  return r;
}

int VCsvFile::loadIn(const char* kindFolder, const timeval* when, short* stamp, void* text, unsigned row,
                     int file, int mode) {
  if (row > static_cast<unsigned>(INT_MAX)) return -1;
  char fileName[kCsvNameBytes];
  // The name matters for a fixed file; for day files load picks by file and mode, so when has no
  // influence.
  loadCsvName(when, fileName, sizeof fileName);
  return load(kindFolder, fileName, stamp, text, static_cast<int>(row), file, mode);
}

int VCsvFile::nItems() const {
  VMutexLock lock(mutex_);
  // Gives 0 until a first load has made csvInf.
  return csvInf != nullptr ? csvInf->items : 0;
}

void VCsvFile::incItems() {
  VMutexLock lock(mutex_);
  if (csvInf != nullptr) ++csvInf->items;
}

int VCsvFile::maxChs() const {
  VMutexLock lock(mutex_);
  return csvInf != nullptr ? csvInf->maxChars : 0;
}

int VCsvFile::nCols() const {
  VMutexLock lock(mutex_);
  return csvInf != nullptr ? csvInf->nCols() : 0;
}

int VCsvFile::nContents() const {
  // Leaves out the time column and, in a fixed file, the date column: the event title gives 3 - 1
  // = 2, or 4 - 1 - 1 = 2. nCols takes the mutex, so none is taken here.
  const int n = nCols() - 1 - (fixedName() ? 1 : 0);
  return std::max(n, 0);
}

int VCsvFile::isReload() const {
  VMutexLock lock(mutex_);
  return csvInf != nullptr ? csvInf->isReload() : 0;
}
