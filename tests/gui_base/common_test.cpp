/*
 * Pins down the results of the shared helper functions for packet checks, number and byte-order
 * conversion, integer trigonometry, text editing and glyph bits, with tables of inputs and exact
 * answers. The helpers are free functions, so a test builds its input in a local buffer, calls one
 * and compares both the result and the bytes around it. State is shared in three places: the error
 * flags of VPLCErrInfo, the two glyph buffers, and the board folder. The first two are cleared by
 * the tests that use them; the folder is set up during static initialisation, before the tests
 * run.
 */
#include "gui/base/VCommon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/regcomm/VPLCErrInfo.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "tests/support/board_dir.h"

namespace {

constexpr int kBcdOverflow = 10;

// A RegPack of 10 head bytes, length L and the L bytes from byte 10 (last one the sum).
std::vector<uint8_t> pack(const std::vector<uint8_t>& body, int claimed) {
  // The claimed length goes in at byte 8 without regard to the body, so a case can announce more
  // or fewer bytes than it carries.
  std::vector<uint8_t> p(10, 0);
  byteio::put_i16le(p.data() + 8, static_cast<int16_t>(claimed));
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// The length counts the sum byte itself: three data bytes and their sum make L = 4. With L = 1
// there is no data, so only a sum of 0 matches.
TEST(CheckPackSum, LengthAndSum) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    int claimed;
    int received_delta;  // bytes received beyond the packet built
    int want;
  };
  // The sum is kept modulo 256: 0x13 + 0x02 + 0xF0 is 0x105, and the cast leaves 0x05.
  const uint8_t s = static_cast<uint8_t>(0x13 + 0x02 + 0xF0);
  const std::vector<Case> cases = {
      {"L=1 with sum 0 accepted", {0x00}, 1, 0, 1},
      {"L=1 with sum non-zero refused", {0x05}, 1, 0, 0},
      {"good sum", {0x13, 0x02, 0xF0, s}, 4, 0, 1},
      {"wrong sum", {0x13, 0x02, 0xF0, static_cast<uint8_t>(s + 1)}, 4, 0, 0},
      {"L past the bytes received", {0x13, 0x02, 0xF0, s}, 5, 0, 0},
      {"L far past the bytes received", {0x13, 0x02, 0xF0, s}, 30000, 0, 0},
      {"L zero", {0x00}, 0, 0, 0},
      {"L negative", {0x00}, -3, 0, 0},
      {"trailing bytes beyond L are not summed", {0x13, 0x02, 0xF0, s, 0x77}, 4, 0, 1},
  };
  for (const auto& c : cases) {
    const auto p = pack(c.body, c.claimed);
    EXPECT_EQ(CheckPackSum(p.data(), static_cast<int>(p.size()) + c.received_delta), c.want) << c.name;
  }
  // A head shorter than the length field.
  const uint8_t tiny[9] = {};
  // The length field takes bytes 8 and 9, so nine bytes cut it in half and the answer must be 0
  // without reading a tenth.
  EXPECT_EQ(CheckPackSum(tiny, 9), 0);
}

// The answer is the whole size of the sub-packet, or 0 if it does not fit into the bytes given.
// Tag 1 is followed by a 16-bit little-endian length and the data: 1 + 2 + 3 = 6. Tag 0 has no
// length field and takes two bytes in all.
TEST(CalSubPackLen, TagsAndBounds) {
  const uint8_t data[] = {1, 3, 0, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(CalSubPackLen(data, 6), 6);
  EXPECT_EQ(CalSubPackLen(data, 5), 0);  // claims 3 data bytes, 2 there
  EXPECT_EQ(CalSubPackLen(data, 2), 0);  // length field cut
  const uint8_t status[] = {0, 2};
  EXPECT_EQ(CalSubPackLen(status, 2), 2);
  EXPECT_EQ(CalSubPackLen(status, 1), 0);
  const uint8_t big[] = {1, 0xFF, 0xFF};
  EXPECT_EQ(CalSubPackLen(big, 3), 0);
}

// An element of n bytes holds 2n decimal digits. A larger value keeps its low digits and raises
// the error flag: 12345 in two bytes becomes 0x2345, and 100 in one byte becomes 0x00.
TEST(Bcd, BinsToBcdsRaisesOverflow) {
  struct Case {
    uint32_t value;
    int width;
    uint32_t want;
    bool overflow;
  };
  const Case cases[] = {
      {12345, 2, 0x2345, true},
      {9999, 2, 0x9999, false},
      {99, 1, 0x99, false},
      {100, 1, 0x00, true},
      {0, 4, 0, false},
      {99999999, 4, 0x99999999, false},
      {4294967295u, 4, 0x94967295, true},
      {123456, 3, 0x123456, false},
  };
  for (const auto& c : cases) {
    // The flag outlives a conversion, so it is cleared for each case; otherwise the overflow of
    // 12345 could still be seen when 9999 is checked.
    VPLCErrInfo::clearErrorInfo(kBcdOverflow);
    uint8_t buf[4] = {};
    // The bytes are laid down low first by hand because width 3 has no integer type of its own.
    // The conversion then works in place on one element of that width.
    for (int i = 0; i < c.width; ++i) buf[i] = static_cast<uint8_t>(c.value >> (8 * i));
    CvtBins2Bcds(buf, 1, c.width);
    uint32_t got = 0;
    for (int i = 0; i < c.width; ++i) got |= static_cast<uint32_t>(buf[i]) << (8 * i);
    EXPECT_EQ(got, c.want) << c.value;
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(kBcdOverflow), c.overflow ? 1 : 0) << c.value;
  }
}

TEST(Bcd, BcdsToBinsAndBack) {
  // Three 16-bit elements; the last has nibbles above 9, weighted as they are.
  uint8_t buf[6];
  byteio::put_u16le(buf, 0x2345);
  byteio::put_u16le(buf + 2, 0x0007);
  byteio::put_u16le(buf + 4, 0x00FA);  // 15 x 10 + 10
  CvtBcds2Bins(buf, 3, 2);
  EXPECT_EQ(byteio::get_u16le(buf), 2345);
  EXPECT_EQ(byteio::get_u16le(buf + 2), 7);
  EXPECT_EQ(byteio::get_u16le(buf + 4), 160);

  uint8_t w4[8];
  byteio::put_u32le(w4, 0x12345678);
  byteio::put_u32le(w4 + 4, 0x99999999);
  CvtBcds2Bins(w4, 2, 4);
  EXPECT_EQ(byteio::get_u32le(w4), 12345678u);
  EXPECT_EQ(byteio::get_u32le(w4 + 4), 99999999u);
  CvtBins2Bcds(w4, 2, 4);
  EXPECT_EQ(byteio::get_u32le(w4), 0x12345678u);
  EXPECT_EQ(byteio::get_u32le(w4 + 4), 0x99999999u);

  // Widths outside 1-4 leave the buffer alone.
  uint8_t keep[4] = {0x12, 0x34, 0x56, 0x78};
  CvtBcds2Bins(keep, 1, 5);
  CvtBins2Bcds(keep, 1, 0);
  EXPECT_EQ(byteio::get_u32le(keep), 0x78563412u);
}

TEST(ByteOrder, Conversions) {
  // Only the low byte of each word counts, the first word giving the lowest byte. The high bytes
  // 0x11, 0x22 and 0xFF are there to show that they do not leak into the result.
  const int16_t w[4] = {0x1178, 0x2256, static_cast<int16_t>(0xFF34), 0x0012};
  EXPECT_EQ(Cvt4Words2Int(w), 0x12345678u);
  int16_t out[4];
  CvtInt2Words4(0xF2345678u, out);
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[1], 0x56);
  EXPECT_EQ(out[2], 0x34);
  // Each byte is widened without its sign: 0xF2 comes out as 242, not -14.
  EXPECT_EQ(out[3], 0xF2);
  EXPECT_EQ(ShiftLittleBig(0x12345678u), 0x78563412u);

  uint8_t b[5] = {1, 2, 3, 4, 5};
  ReverseBytes(b, 5);  // the odd last byte stays
  EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
  uint8_t q[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ReverseWords(q, 10);  // two complete pairs; the last word stays
  EXPECT_EQ(std::vector<uint8_t>(q, q + 10), (std::vector<uint8_t>{3, 4, 1, 2, 7, 8, 5, 6, 9, 10}));

  // The order of the bits is mirrored: 0xA0 is 1010 0000 and becomes 0000 0101, which is 0x05.
  EXPECT_EQ(FlipByte(0x01), 0x80);
  EXPECT_EQ(FlipByte(0xA0), 0x05);
  EXPECT_EQ(FlipByte(0xFF), 0xFF);
}

TEST(ByteOrder, DoubleRegisterRoundTrip) {
  // The four register words of 1.5 as they arrive from a PLC: IEEE little-endian bytes.
  uint8_t regs[8];
  byteio::put_u64le(regs, 0x3FF8000000000000ull);
  double d;
  // On a little-endian host the copied bytes already form 1.5, so Swap2DWords has to hand the
  // value back unchanged.
  std::memcpy(&d, regs, sizeof d);
  EXPECT_EQ(Swap2DWords(d), 1.5);
  EXPECT_EQ(byteio::get_f64le(regs), 1.5);
}

TEST(Trig, SinCosAtTheFoldPoints) {
  struct Case {
    int deg;
    int sin;
    int cos;
  };
  // Results are scaled so that 65536 stands for 1.0. They are approximations pinned exactly: the
  // sine of 90 is 65525, and its cosine is -58 instead of 0. Angles outside 0-359 wrap by whole
  // turns, so -90 answers like 270 and 450 like 90.
  const Case cases[] = {
      {0, 0, 65536},      {90, 65525, -58},    {91, 65516, -1090}, {180, 0, -65536},   {269, -65516, -1090},
      {270, -65525, -58}, {271, -65516, 1090}, {360, 0, 65536},    {-90, -65525, -58}, {450, 65525, -58},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VSin(c.deg), c.sin) << c.deg;
    EXPECT_EQ(VCos(c.deg), c.cos) << c.deg;
  }
  // Close to the true values away from the fold points.
  for (int d = 0; d < 360; d += 7) {
    EXPECT_NEAR(VSin(d) / 65536.0, std::sin(d * M_PI / 180), 2e-3) << d;
    EXPECT_NEAR(VCos(d) / 65536.0, std::cos(d * M_PI / 180), 2e-3) << d;
  }
}

TEST(Trig, AtanQuadrants) {
  struct Case {
    float a, b, want;
  };
  // The first argument is the vertical side and the second the horizontal one. Angles run from 0
  // up to 2 pi, unlike atan2, so (-1, 1) gives 7/4 pi, about 5.498, and not -pi/4. A zero second
  // argument must work without a division by it.
  const Case cases[] = {
      {1, 1, 0.7853982f},  {1, -1, 2.3561945f}, {-1, -1, 3.9269910f}, {-1, 1, 5.4977871f},
      {0, -1, 3.1415930f}, {-1, 0, 4.7123890f}, {1, 0, 1.5707960f},   {0, 1, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(VAtan(c.a, c.b), c.want, 1e-6) << c.a << "," << c.b;
}

TEST(IntMath, SqrtPowDigits) {
  // Roots are rounded down: 287 gives 16 because 17 x 17 is already 289. The largest input gives
  // 65535, since 65536 squared no longer fits 32 bits.
  const std::pair<unsigned, unsigned> roots[] = {{0, 0},       {1, 1},          {3, 1},
                                                 {255, 15},    {256, 16},       {287, 16},
                                                 {65535, 255}, {1000000, 1000}, {4294967295u, 65535}};
  for (auto [n, r] : roots) EXPECT_EQ(VSqrt(n), r) << n;
  for (unsigned n = 0; n < 5000; ++n) {
    const unsigned r = VSqrt(n);
    ASSERT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
  }

  EXPECT_EQ(VPow(2, 10), 1024);
  EXPECT_EQ(VPow(-3, 3), -27);
  EXPECT_EQ(VPow(7, 0), 1);
  EXPECT_EQ(VPow(10, 9), 1000000000);

  EXPECT_EQ(Sign(-5), -1);
  // Zero counts as positive, and a word without any set bit has 32 trailing zeros, its full width.
  EXPECT_EQ(Sign(0), 1);
  EXPECT_EQ(VNtzeros(0), 32);
  EXPECT_EQ(VNtzeros(8), 3);

  const std::pair<unsigned, int> digits[] = {{0, 1},         {9, 1},           {10, 2},
                                             {999999999, 9}, {1000000000, 10}, {4294967295u, 10}};
  for (auto [v, d] : digits) EXPECT_EQ(getDigitsOfInt(v), d) << v;
  EXPECT_EQ(getDigitsOfDouble(0.5), 1);
  EXPECT_EQ(getDigitsOfDouble(123.9), 3);
  // Only digits before the point count, at least one. 1e15 has 16 of them, but the answer stops at
  // 10, the most a 32-bit number can have.
  EXPECT_EQ(getDigitsOfDouble(1e15), 10);
  EXPECT_EQ(getDigitsOfFloat(99999.0f), 5);

  EXPECT_EQ(power10_X[9], 1000000000u);
  // Ten to the tenth does not fit 32 bits, so the entries from 10 on hold the neutral factor 1.
  for (int i = 10; i < 16; ++i) EXPECT_EQ(power10_X[i], 1u);
}

// A comparison by plain subtraction would fail here: INT32_MIN - INT32_MAX wraps to 1 and would
// put the smallest value last.
TEST(IntMath, CmpIntNeverOverflows) {
  const int32_t lo = INT32_MIN, hi = INT32_MAX, zero = 0;
  EXPECT_LT(CmpInt(&lo, &hi), 0);
  EXPECT_GT(CmpInt(&hi, &lo), 0);
  EXPECT_EQ(CmpInt(&zero, &zero), 0);
  int32_t v[] = {5, INT32_MIN, 3, INT32_MAX, -1};
  qsort(v, 5, sizeof v[0], CmpInt);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{INT32_MIN, -1, 3, 5, INT32_MAX}));
}

TEST(Text, AtoiNext) {
  EXPECT_EQ(AtoiNext("abc123,"), 123);
  EXPECT_EQ(AtoiNext("x7y8"), 7);
  EXPECT_EQ(AtoiNext("abc123"), 0);  // the run ends the text
  EXPECT_EQ(AtoiNext("none"), 0);
  EXPECT_EQ(AtoiNext(""), 0);
  EXPECT_EQ(AtoiNext(nullptr), 0);
  // A long run wraps instead of overflowing (the sanitizers watch this).
  const std::string longRun = std::string(80, '9') + ";";
  EXPECT_NO_FATAL_FAILURE(AtoiNext(longRun.c_str()));
  // 4294967297 is 2^32 + 1, so 1 is left after the wrap.
  EXPECT_EQ(AtoiNext("4294967297 "), 1);
}

TEST(Text, BufferEdits) {
  uint8_t f[] = {0, 'a', ' ', 0x7F, 0x21, 0x7E, 0xC8};
  FilterAscii(f, sizeof f);
  EXPECT_EQ(std::vector<uint8_t>(f, f + sizeof f),
            (std::vector<uint8_t>{' ', 'a', ' ', ' ', 0x21, 0x7E, ' '}));

  char d[] = {'a', ' ', 'b', ' ', 0, ' '};
  // Working back from the end, spaces and zeros become zeros until a character is met; the space
  // between a and b therefore stays.
  DelEndSpace(d, sizeof d);
  EXPECT_EQ(std::string(d, sizeof d), std::string("a b\0\0\0", 6));

  const uint8_t v[] = {' ', 0, ' ', 'x'};
  EXPECT_EQ(FstValidChIdx(v, 4), 3);
  EXPECT_EQ(FstValidChIdx(v, 3), -1);

  uint8_t m[] = {1, 2, 3, 4, 5};
  // The last argument is the number of bytes kept from the end: 4 and 5 move to the front and the
  // rest is zeroed.
  LeftMoveBuf(m, 5, 2);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 5), (std::vector<uint8_t>{4, 5, 0, 0, 0}));
  LeftMoveBuf(m, 5, 5);  // keep = n: nothing
  LeftMoveBuf(m, 5, 0);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 5), (std::vector<uint8_t>{4, 5, 0, 0, 0}));
}

TEST(Text, TranToStrIpAppendsWithinTheBuffer) {
  // The text is added behind what the buffer already holds, so the buffer must be a terminated
  // string before the call, even if an empty one.
  char out[32] = "";
  EXPECT_EQ(tranToStrIP(0x0A000001u, out, sizeof out), 1);
  EXPECT_STREQ(out, "10.0.0.1");
  char withPrefix[32] = "ip ";
  EXPECT_EQ(tranToStrIP(0xC0A80164u, withPrefix, sizeof withPrefix), 1);
  EXPECT_STREQ(withPrefix, "ip 192.168.1.100");

  // "10.0.0.1" needs 9 bytes: 8 is refused and left untouched, 9 fits exactly.
  char small[10];
  std::memset(small, 'Z', sizeof small);
  small[0] = 0;
  EXPECT_EQ(tranToStrIP(0x0A000001u, small, 8), 0);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1], 'Z');
  EXPECT_EQ(tranToStrIP(0x0A000001u, small, 9), 1);
  EXPECT_STREQ(small, "10.0.0.1");
  EXPECT_EQ(small[9], 'Z');
}

TEST(Text, ReviseString) {
  struct Case {
    const char* in;
    int pos;
    int negative;
    const char* want;  // null: refused
  };
  // pos is the number of digits before the point. At 0 a zero is put in front, at the full length
  // the point ends the text, and a pos outside 0 to the length is refused with the text unchanged.
  const Case cases[] = {
      {"123", 1, 1, "-1.23"}, {"123", 0, 0, "0.123"}, {"123", 0, 1, "-0.123"}, {"123", 3, 0, "123."},
      {"5", 1, 0, "5."},      {"123", 4, 0, nullptr}, {"123", -1, 0, nullptr},
  };
  for (const auto& c : cases) {
    uint8_t buf[16] = {};
    std::strcpy(reinterpret_cast<char*>(buf), c.in);
    const int r = reviseString(buf, sizeof buf, c.pos, c.negative);
    if (c.want) {
      EXPECT_EQ(r, 1) << c.in << " " << c.pos;
      EXPECT_STREQ(reinterpret_cast<char*>(buf), c.want);
    } else {
      EXPECT_EQ(r, 0) << c.in << " " << c.pos;
      EXPECT_STREQ(reinterpret_cast<char*>(buf), c.in);
    }
  }
  // Destination too small: "-1.23" needs 6 bytes.
  uint8_t tight[7];
  std::memset(tight, 'Z', sizeof tight);
  // Four bytes are copied to bring the terminator along, as the rest of the buffer is filled with
  // Z to reveal a write past the given size.
  std::memcpy(tight, "123", 4);
  EXPECT_EQ(reviseString(tight, 5, 1, 1), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(tight), "123");
  EXPECT_EQ(tight[5], 'Z');
  EXPECT_EQ(reviseString(tight, 6, 1, 1), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(tight), "-1.23");
  EXPECT_EQ(tight[6], 'Z');
}

TEST(GlyphBits, BoundsOnBothBuffers) {
  std::memset(src_text_arr, 0, sizeof src_text_arr);
  std::memset(dst_text_arr, 0, sizeof dst_text_arr);
  // Bits count from the low end of a byte: 2 x 3 + 10 / 8 is byte 7, and 10 % 8 is bit 2, hence
  // 0x04.
  src_text_arr[2 * 3 + 1] = 0x04;  // row 2, rowBytes 3, col 10
  EXPECT_EQ(getScrBit(2, 10, 3), 1);
  EXPECT_EQ(getScrBit(2, 9, 3), 0);
  EXPECT_EQ(getScrBit(0, kSrcTextBytes * 8, 1), 0);  // beyond the buffer
  EXPECT_EQ(getScrBit(-1, 0, 1), 0);

  setDstBit(1, 3, 4);
  EXPECT_EQ(dst_text_arr[4], 0x08);
  // Outside the 8,192 bytes: ignored, nothing around the buffer changes (ASan watches).
  setDstBit(0, kDstTextBytes * 8, 1);
  setDstBit(8192, 0, 1);
  // Row times row bytes is 2^40 here, which would wrap to 0 in 32 bits and wrongly set a bit in
  // byte 0.
  setDstBit(1 << 20, 0, 1 << 20);
  setDstBit(-1, 0, 4);
  int set = 0;
  for (uint8_t b : dst_text_arr) set += b != 0;
  // The one byte still set is byte 4, from the valid call above.
  EXPECT_EQ(set, 1);
  setDstBit(0, kDstTextBytes * 8 - 1, 1);
  EXPECT_EQ(dst_text_arr[kDstTextBytes - 1], 0x80);
}

// The board root is read once per process, so it is set before any test runs: SyncClose must
// see a simulated board and flush only its own file.
test_support::BoardDir g_folder("gui_base_board");
// These three objects are initialised in the order they are written, so g_folder must stay ahead
// of the lambda that reads its root.
std::string g_board;
const bool g_boardSet = [] {
  if (!g_folder.ok()) return false;
  g_board = g_folder.root();
  return true;
}();

TEST(Files, SyncCloseReportsBothSteps) {
  ASSERT_TRUE(g_boardSet);
  ASSERT_TRUE(board::simulated());
  const std::string file = g_board + "/f";
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  EXPECT_EQ(SyncClose(fd), 0);
  // No other file may be opened between the two calls, or the descriptor number could be reused
  // and the second close would succeed.
  EXPECT_EQ(SyncClose(fd), -1);  // already closed
  unlink(file.c_str());
}

TEST(Trace, OutputTmpStringPrintsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  OutputTmpString("value %d\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
