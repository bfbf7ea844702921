#include "gui/base/VCommon.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/base/VSysMsg.h"
#include "platform/board.h"
#include "shared/byteio.h"

const uint32_t power10_X[16] = {power10[0], power10[1], power10[2], power10[3], power10[4], power10[5],
                                power10[6], power10[7], power10[8], power10[9], 1,          1,
                                1,          1,          1,          1};

uint8_t src_text_arr[kSrcTextBytes];
uint8_t dst_text_arr[kDstTextBytes];
const uint8_t BitMask[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

constexpr int kBcdOverflowMsg = 10;

// The program's own single-precision constants.
constexpr float kPi = 3.1415930f;
constexpr float kHalfPi = 1.5707960f;
constexpr float kTwoPi = 6.2831850f;

// The BCD converters limit width to 1-4 before calling; a fifth byte would shift a 32-bit value by
// 32, which is undefined.
uint32_t getElem(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void putElem(uint8_t* p, int width, uint32_t v) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Folds x (0-359) into 0-90 for the series.
int foldQuadrant(int x) {
  // 200 becomes 20, 120 becomes 60 and 270 becomes 90. The sign is lost here, so callers must take
  // it from the unfolded angle first.
  if (x > 180) x -= 180;
  if (x > 90) x = 180 - x;
  return x;
}

double radians(int x) { return x * static_cast<double>(kPi) / 180.0; }

}  // namespace

int CheckPackSum(const uint8_t* pack, int received) {
  if (!pack || received < 10) return 0;
  const int len = byteio::get_i16le(pack + 8);
  // The length counts the checksum byte behind the 10-byte header. With length 5, bytes 10-13 are
  // summed and compared with byte 14, so at least 15 bytes must have arrived.
  if (len < 1 || len > received - 10) return 0;
  return getCheckSum(pack + 10, len - 1) == pack[10 + len - 1] ? 1 : 0;
}

int CalSubPackLen(const uint8_t* p, int avail) {
  if (!p || avail < 1) return 0;
  if (p[0] == 1) {
    if (avail < 3) return 0;
    // Type byte and 16-bit length come on top of the payload: 01 04 00 means 7 bytes in all. A
    // sub-packet with another first byte takes 2.
    const int len = byteio::get_u16le(p + 1) + 3;
    return len <= avail ? len : 0;
  }
  return avail >= 2 ? 2 : 0;
}

void CvtBcds2Bins(void* buf, int count, int width) {
  if (!buf || width < 1 || width > 4) return;
  auto* p = static_cast<uint8_t*>(buf);
  for (int e = 0; e < count; ++e, p += width) putElem(p, width, bcd::cvtBcdToBin(p, width));
}

void CvtBins2Bcds(void* buf, int count, int width) {
  if (!buf || width < 1 || width > 4) return;
  auto* p = static_cast<uint8_t*>(buf);
  for (int e = 0; e < count; ++e, p += width)
    if (bcd::cvtBinToBcd(getElem(p, width), p, width) != 0) VSysMsg::trigErrorInfo(kBcdOverflowMsg);
}

uint32_t Cvt4Words2Int(const int16_t* w) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint16_t>(w[i]) & 0xFF) << (8 * i);
  return v;
}

void CvtInt2Words4(uint32_t v, int16_t* w) {
  for (int i = 0; i < 4; ++i) w[i] = static_cast<int16_t>((v >> (8 * i)) & 0xFF);
}

uint32_t ShiftLittleBig(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void ReverseBytes(uint8_t* p, int n) {
  // Swaps neighbours within each pair; with an odd n the last byte stays where it is.
  for (int i = 0; i < n - 1; i += 2) {
    const uint8_t t = p[i];
    p[i] = p[i + 1];
    p[i + 1] = t;
  }
}

void ReverseWords(uint8_t* p, int n) {
  for (int i = 0; i + 3 < n; i += 4) {
    uint8_t t[2] = {p[i], p[i + 1]};
    p[i] = p[i + 2];
    p[i + 1] = p[i + 3];
    p[i + 2] = t[0];
    p[i + 3] = t[1];
  }
}

uint8_t FlipByte(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  }
  return r;
}

double Swap2DWords(double d) { return d; }

int VSin(int degrees) {
  // In C++ the remainder keeps the dividend's sign, so 360 is added: -90 becomes 270.
  int x = ((degrees % 360) + 360) % 360;
  const double s = x > 180 ? -1.0 : 1.0;
  x = foldQuadrant(x);
  const double r = radians(x);
  const double r2 = r * r;
  // Taylor series up to r^7, scaled by 65536 and cut towards zero; VSin(90) is therefore 65525,
  // not 65536.
  const double v = s * 65536.0 * (r - r * r2 / 6.0 + r * r2 * r2 / 120.0 - r * r2 * r2 * r2 / 5040.0);
  return static_cast<int>(v);
}

int VCos(int degrees) {
  int x = ((degrees % 360) + 360) % 360;
  const double s = (x >= 91 && x <= 269) ? -1.0 : 1.0;
  x = foldQuadrant(x);
  const double r = radians(x);
  const double r2 = r * r;
  const double v = s * 65536.0 * (1.0 - r2 / 2.0 + r2 * r2 / 24.0 - r2 * r2 * r2 / 720.0);
  return static_cast<int>(v);
}

float VAtan(float a, float b) {
  // A zero b would divide by zero, so the quarter turn is put in directly. The signs then choose
  // the quadrant: a = 1, b = -1 gives pi - pi/4.
  const float t = b == 0.0f ? kHalfPi : std::atan(std::fabs(a / b));
  if (a >= 0.0f) return b >= 0.0f ? t : kPi - t;
  return b < 0.0f ? kPi + t : kTwoPi - t;
}

unsigned VSqrt(unsigned n) {
  if (n == 0) return 0;
  uint32_t lo = 1;
  // n/32 + 8 is at least the root for any n, with equality at 256; 65535 is the largest root of a
  // 32-bit value.
  uint32_t hi = n / 32 + 8;
  if (hi > 65535) hi = 65535;
  // Invariant: lo^2 <= n; the answer lies in [lo, hi].
  while (lo < hi) {
    // Rounding up makes lo = mid advance even when hi is lo + 1; rounding down would loop forever.
    const uint32_t mid = lo + (hi - lo + 1) / 2;
    if (static_cast<uint64_t>(mid) * mid <= n) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

int VPow(int base, int exp) {
  if (exp < 0) return 0;
  uint32_t result = 1;
  uint32_t b = static_cast<uint32_t>(base);
  // Squares b for each bit of the exponent and multiplies where the bit is set: 13 uses b^1, b^4
  // and b^8. Unsigned arithmetic makes overflow wrap instead of being undefined.
  for (unsigned e = static_cast<unsigned>(exp); e != 0; e >>= 1) {
    if (e & 1u) result *= b;
    b *= b;
  }
  return static_cast<int>(result);
}

int Sign(int v) { return v < 0 ? -1 : 1; }

// Zero gives 32.
int VNtzeros(unsigned v) { return std::countr_zero(v); }

int getDigitsOfInt(unsigned v) {
  // Stopping at index 0 makes 0 count as one digit; 1234 stops at index 3 and gives 4.
  int i = 9;
  while (i > 0 && power10[i] > v) --i;
  return i + 1;
}

int getDigitsOfFloat(float v) { return getDigitsOfDouble(v); }

int getDigitsOfDouble(double v) {
  if (!(v >= 1.0)) return 1;  // also NaN and negatives
  int i = 9;
  while (i > 0 && static_cast<double>(power10[i]) > v) --i;
  return i + 1;
}

int CmpInt(const void* a, const void* b) {
  int32_t x;
  int32_t y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  // A plain x - y could overflow for operands of opposite sign.
  return (x > y) - (x < y);
}

int AtoiNext(const char* s) {
  if (!s) return 0;
  while (*s && !(*s >= '0' && *s <= '9')) ++s;
  if (!*s) return 0;
  uint32_t v = 0;
  int taken = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    if (taken < 63) {
      v = v * 10u + static_cast<uint32_t>(*s - '0');
      ++taken;
    }
  }
  // A number must be followed by another character: "x12," gives 12, while "x12" gives 0.
  if (!*s) return 0;
  return static_cast<int>(v);
}

void FilterAscii(uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (p[i] < 0x21 || p[i] > 0x7E) p[i] = ' ';
  }
}

void DelEndSpace(char* s, int n) {
  for (int i = n - 1; i >= 0 && (s[i] == ' ' || s[i] == '\0'); --i) s[i] = '\0';
}

int FstValidChIdx(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (p[i] != ' ' && p[i] != 0) return i;
  }
  return -1;
}

void LeftMoveBuf(uint8_t* p, int n, int keep) {
  if (keep <= 0 || keep >= n) return;
  // The last keep bytes go to the front; memmove is needed because the ranges overlap once keep
  // exceeds half of n.
  std::memmove(p, p + n - keep, static_cast<size_t>(keep));
  std::memset(p + keep, 0, static_cast<size_t>(n - keep));
}

int tranToStrIP(uint32_t ip, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  const size_t used = strnlen(out, outSize);
  if (used == outSize) return 0;  // not a terminated text
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF,
                                (ip >> 8) & 0xFF, ip & 0xFF);
  // The address is appended to the text already in out, and nothing is written unless it fits with
  // its terminator.
  if (len < 0 || used + static_cast<size_t>(len) + 1 > outSize) return 0;
  std::memcpy(out + used, text, static_cast<size_t>(len) + 1);
  return 1;
}

int reviseString(uint8_t* s, size_t size, int pos, int negative) {
  if (!s || size == 0) return 0;
  const size_t len = strnlen(reinterpret_cast<const char*>(s), size);
  if (len == size || pos < 0 || static_cast<size_t>(pos) > len) return 0;
  // pos counts digits before the point: "1234" with pos 2 and negative becomes "-12.34", and "5"
  // with pos 0 becomes "0.5".
  const size_t added = (pos == 0 ? 2 : 1) + (negative ? 1 : 0);
  if (len + added + 1 > size) return 0;
  // Build back to front inside the buffer: the tail moves right first.
  const size_t lead = negative ? 1 : 0;
  if (pos > 0) {
    const size_t p = static_cast<size_t>(pos);
    // The count includes the terminator. Moving the head first would overwrite s[p] when a minus
    // sign shifts it.
    std::memmove(s + lead + p + 1, s + p, len - p + 1);
    s[lead + p] = '.';
    std::memmove(s + lead, s, p);
  } else {
    std::memmove(s + lead + 2, s, len + 1);
    s[lead] = '0';
    s[lead + 1] = '.';
  }
  if (negative) s[0] = '-';
  return 1;
}

int getScrBit(int row, int col, int rowBytes) {
  // 64-bit arithmetic keeps row * rowBytes from overflowing before the range check. Row 2, column
  // 11 with 4 bytes per row is byte 9, mask 0x08.
  const int64_t idx = static_cast<int64_t>(col / 8) + static_cast<int64_t>(row) * rowBytes;
  if (row < 0 || col < 0 || idx < 0 || idx >= kSrcTextBytes) return 0;
  return (src_text_arr[idx] & BitMask[col & 7]) ? 1 : 0;
}

void setDstBit(int row, int col, int rowBytes) {
  const int64_t idx = static_cast<int64_t>(col / 8) + static_cast<int64_t>(row) * rowBytes;
  if (row < 0 || col < 0 || idx < 0 || idx >= kDstTextBytes) return;
  dst_text_arr[idx] |= BitMask[col & 7];
}

int SyncClose(int fd) {
  bool ok = true;
  if (board::simulated()) {
    // Only the board's own file: a simulated board must not flush the host's disks.
    ok = fsync(fd) == 0;
  } else {
    // sync() reports no result, so on a real board just a failing close makes this return -1.
    sync();
  }
  if (close(fd) != 0) ok = false;
  return ok ? 0 : -1;
}

bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero counts as failure too, as retrying without progress might not end.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool WriteAllAt(int fd, const void* data, size_t n, off_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

ssize_t ReadUpToAt(int fd, void* data, size_t n, off_t at) {
  auto* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, p + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    // Bytes read before an error are still returned, so a short count can mean an error as well as
    // the end of the file.
    if (r < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

void OutputTmpString(const char* /*format*/, ...) {}
