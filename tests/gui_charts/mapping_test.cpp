// The diagram base's mapping: the value coordinate per data type and orientation with its margins,
// the derived quantities of the time axis (display dots, pixels per item, base and offset by
// direction), limits kept apart, and the words of a time span.
#include <cmath>
#include <cstring>
#include <ctime>

#include "tests/gui_charts/chart_env.h"

namespace chart_test {
namespace {

// The origin is not zero on purpose: the expected coordinates count from the rectangle's own edge,
// so 50 of 0-100 must give 50 and not 70.
constexpr int kX = 20, kY = 10;

// Limits travel as int32_t for every data type, so a float limit is passed as its bit pattern; a
// plain cast would turn it into an integer value instead.
int32_t floatBits(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(ChartMapping, TheValueCoordinatePerTypeAndOrientation) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> value;
    // Raw 32 bits, read by the type: -1 is 4294967295 for an unsigned channel, and both float and
    // double channels take the bits of a float.
    int32_t lo, hi;
    // 0 grows rightward, 1 leftward, 2 downward, 3 upward. Leftward and upward mirror the scaled
    // value: extent - scaled - 1, so 30 of 60 rows upward is row 29.
    int orientation;
    int16_t penWidth;
    int want;
  };
  // Writes the low n bytes, lowest first. Negative 16-bit values are cast to uint16_t by the
  // caller, so -50 becomes 0xFFCE and is stored as CE FF.
  auto le = [](uint64_t v, int n) {
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  auto dbl = [](double d) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
  };
  auto flt = [](float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
  };
  // The two cases around 2^20 must agree although their names give them different arithmetic: 2^20
  // of 2^21 on 100 pixels is 50, and one more is 50.00005, cut to 50.
  const int32_t two20 = 1 << 20, two21 = 1 << 21;
  // Half the pen width is kept free at both ends, in whole pixels: a pen of 5 gives 2, so the low
  // limit upward is 59 - 2 = 57 and the high limit rightward is 99 - 2 = 97. A pen of 1 has no
  // margin, yet the high limit still gives 99, because a scaled 100 lies one past the last pixel.
  const Case cases[] = {
      // 100 x 60: width spans for orientations 0 and 1, height for 2 and 3.
      {"signed 50 of 0-100 upward", kSampInt16, le(50, 2), 0, 100, 3, 1, 60 - 30 - 1},
      {"signed 50 rightward", kSampInt16, le(50, 2), 0, 100, 0, 1, 50},
      {"signed 50 leftward", kSampInt16, le(50, 2), 0, 100, 1, 1, 100 - 50 - 1},
      {"signed 50 downward", kSampInt16, le(50, 2), 0, 100, 2, 1, 30},
      {"signed below the low limit is limited to the margin", kSampInt16, le(static_cast<uint16_t>(-50), 2),
       0, 100, 0, 1, 0},
      {"signed below the low limit upward sits on the bottom", kSampInt16, le(static_cast<uint16_t>(-50), 2),
       0, 100, 3, 1, 59},
      {"unsigned at the low limit", kSampUint16, le(10, 2), 10, 100, 0, 1, 0},
      {"unsigned below the low limit upward", kSampUint16, le(5, 2), 10, 100, 3, 1, 59},
      {"unsigned 60000 of 0-65535", kSampUint16, le(60000, 2), 0, 65535, 0, 1, 60000 * 100 / 65535},
      {"unsigned at the low limit with a pen of 5", kSampUint16, le(10, 2), 10, 100, 3, 5, 57},
      {"the high limit with a pen of 5", kSampInt16, le(100, 2), 0, 100, 0, 5, 97},
      {"32-bit at 2^20, in integers", kSampInt32, le(static_cast<uint32_t>(two20), 4), 0, two21, 0, 1, 50},
      {"32-bit just above 2^20, in double", kSampInt32, le(static_cast<uint32_t>(two20 + 1), 4), 0, two21, 0,
       1, 50},
      {"32-bit 2^30 of the whole range", kSampInt32, le(1u << 30, 4), 0, INT32_MAX, 0, 1, 50},
      {"32-bit at the high limit", kSampInt32, le(200, 4), 0, 200, 0, 1, 99},
      {"32-bit far below", kSampInt32, le(static_cast<uint32_t>(INT32_MIN), 4), 0, 200, 3, 1, 59},
      {"unsigned 32-bit near the top", kSampUint32, le(0xFFFFFFF0u, 4), 0, -1, 0, 1, 99},
      {"unsigned 32-bit 3 x 2^30 of the range", kSampUint32, le(3u << 30, 4), 0, -1, 0, 1, 75},
      {"unsigned 32-bit below the low limit", kSampUint32, le(3, 4), 5, 100, 0, 1, 0},
      {"float 2.5 of 0-10", kSampFloat, flt(2.5f), floatBits(0.0f), floatBits(10.0f), 0, 1, 25},
      {"float 2.5 of 0-10 upward", kSampFloat, flt(2.5f), floatBits(0.0f), floatBits(10.0f), 3, 1,
       60 - 15 - 1},
      {"double 7.5 of 0-10", kSampDouble, dbl(7.5), floatBits(0.0f), floatBits(10.0f), 0, 1, 75},
      {"double -1e300 is limited", kSampDouble, dbl(-1e300), floatBits(0.0f), floatBits(10.0f), 0, 1, 0},
      {"float limits equal: no signal, the low edge", kSampFloat, flt(3.0f), floatBits(1.0f), floatBits(1.0f),
       0, 1, 0},
  };
  // The edges are inclusive: 20 to 119 is 100 pixels.
  const VRect rect = VRect::fromEdges(kX, kY, kX + 99, kY + 59);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VGraphChannel ch;
    ch.dataType = k.type;
    ch.pen = VPen(1, k.penWidth, 1);
    // Pairs of a stride factor and an index, for sample, channel, point and dimension. All indexes
    // are 0 here, so the value is read at the first byte.
    const VSampParam where{1, 0, 1, 0, 1, 0, 1, 0};
    // The high limit is passed before the low one, the reverse of the struct's order. Both are
    // int32_t, so a swap would still compile.
    EXPECT_EQ(VCmpDiagram::CalCoordVal(&ch, 1, rect, k.value.data(), static_cast<int>(k.value.size()),
                                       k.orientation, where, k.hi, k.lo),
              k.want);
  }
}

TEST(ChartMapping, AValueIsFoundByItsSampleChannelPointAndDimension) {
  // Three channels: 16-bit, 32-bit with 2 extra bytes, 16-bit X/Y.
  VGraphChannel ch[3];
  ch[0].dataType = kSampInt16;
  ch[1].dataType = kSampInt32;
  ch[1].extraBytes = 2;
  ch[2].dataType = kSampInt16;
  ch[2].dimensions = 2;
  // Bytes per sample: 2 for channel 0, 4 + 2 extra for channel 1, 2 x 2 for channel 2, together
  // 12.
  const int row = 2 + 6 + 4;
  // Zero filled, so a read at a wrong offset maps to 0 instead of the expected 60 or 40.
  std::vector<uint8_t> data(static_cast<size_t>(3 * row + 40), 0);
  // Sample 2, channel 2, second value (the stride factor 1): 2 rows, then 8 bytes, then dimLen.
  const int at = 2 * row + 8 + 2;
  byteio::put_i16le(data.data() + at, 60);
  const VRect rect = VRect::fromEdges(0, 0, 99, 59);
  EXPECT_EQ(VCmpDiagram::CalCoordVal(ch, 3, rect, data.data(), static_cast<int>(data.size()), 0,
                                     VSampParam{3, 2, 3, 2, 1, 0, 1, 1}, 100, 0),
            60);
  // Channel-major points: point 3 of channel 2 with a stride of 4 points.
  const int pointAt = 4 * (2 + 6) + 3 * 4;
  // With 4 points per channel, channels 0 and 1 take 4 x 8 = 32 bytes; point 3 of channel 2 lies 3
  // x 4 bytes further, at 44.
  byteio::put_i16le(data.data() + pointAt, 40);
  EXPECT_EQ(VCmpDiagram::CalCoordVal(ch, 3, rect, data.data(), static_cast<int>(data.size()), 0,
                                     VSampParam{1, 0, 3, 2, 4, 3, 2, 0}, 100, 0),
            40);
  // A value whose bytes end past the data is not drawn, whatever the indexes say.
  EXPECT_EQ(VCmpDiagram::CalCoordVal(ch, 3, rect, data.data(), pointAt + 1, 0,
                                     VSampParam{1, 0, 3, 2, 4, 3, 2, 0}, 100, 0),
            VCmpDiagram::kNoValue);
  // A stride of 1000000 points puts channel 2 eight million bytes into a buffer of 76.
  EXPECT_EQ(VCmpDiagram::CalCoordVal(ch, 3, rect, data.data(), static_cast<int>(data.size()), 0,
                                     VSampParam{1, 0, 3, 2, 1000000, 3, 2, 0}, 100, 0),
            VCmpDiagram::kNoValue);
  // Only three channels exist, so index 5 has no type or length to look up.
  EXPECT_EQ(VCmpDiagram::CalCoordVal(ch, 3, rect, data.data(), static_cast<int>(data.size()), 0,
                                     VSampParam{1, 0, 3, 5, 1, 0, 1, 0}, 100, 0),
            VCmpDiagram::kNoValue);
}

TEST(ChartMapping, TheTimeSpanWordsOfAFixedClock) {
  const char* kept = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string was = kept != nullptr ? kept : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-29 02:03:04 and 2027-01-01 00:00:59 UTC.
  const timeval two[2] = {{1798509784, 0}, {1798761659, 500000}};
  uint16_t w[VCmpDiagram::kTimeWords];
  VCmpDiagram::timeSpanWords(two, w);
  // Second, minute, hour, day, month, year for each end of the span; the half second of the second
  // time is dropped.
  const std::vector<uint16_t> want = {4, 3, 2, 29, 12, 2026, 59, 0, 0, 1, 1, 2027};
  EXPECT_EQ(std::vector<uint16_t>(w, w + VCmpDiagram::kTimeWords), want);
  // An unset TZ is not the same as an empty one, so it is removed again rather than set to "". The
  // check above is an EXPECT, so a mismatch still reaches this restore.
  if (kept != nullptr)
    setenv("TZ", was.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

class Quantities : public ChartEnv {};

TEST_F(Quantities, DisplayDotsPixelsPerItemAndTheExtent) {
  struct Case {
    const char* name;
    int w, h;
    uint16_t pages, dots;
    uint8_t direction;
    int dispDots;  // -1: the sampler's
    int n, p, e;
  };
  // The capacity is pages x dots, 20 in most rows. At least 2 items are shown because p divides by
  // n - 1: 100 / 9 = 11. p comes from the width even for the vertical axis, where e is 59.
  const Case cases[] = {
      {"the sampler's dots per page", 100, 60, 2, 10, 1, -1, 10, 100 / 9, 99},
      {"display dots 0 give 2", 100, 60, 2, 10, 1, 0, 2, 100, 99},
      {"display dots 1 give 2", 100, 60, 2, 10, 1, 1, 2, 100, 99},
      {"beyond the capacity, the capacity", 100, 60, 2, 10, 1, 50, 20, 100 / 19, 99},
      {"narrower than the items: one pixel each", 100, 60, 2, 100, 1, -1, 100, 1, 99},
      {"a vertical time axis spans the height", 100, 60, 2, 10, 2, -1, 10, 100 / 9, 59},
      {"one pixel wide: E taken as 1", 1, 60, 2, 10, 1, -1, 10, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::OscillographDesc d = oscillograph(kX, kY, k.w, k.h, 1, k.dots, k.direction);
    d.pages = k.pages;
    VCmpOscillograph* c = openOscillograph(d);
    // A failed ASSERT inside a helper leaves only that helper, so the test has to stop itself.
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    if (k.dispDots >= 0) c->dispDots = k.dispDots;
    EXPECT_EQ(c->nDispDot(), k.n);
    EXPECT_EQ(c->nMovPix(), k.p);
    EXPECT_EQ(c->timeExtent(), k.e);
    // pos and slot are each other's inverse on the item positions.
    if (k.e >= k.n - 1) {
      // Holds only while items have a pixel each: 100 items on e = 99 just fit, but with e = 1
      // several of 10 items share a position.
      for (int i = 0; i < k.n; ++i) EXPECT_EQ(c->calHIdx(c->calHVal(i)), i) << i;
    }
    // The last item lands exactly on the far edge, which steps of p would miss: 19 x 5 is 95, not
    // 99.
    EXPECT_EQ(c->calHVal(k.n - 1), k.e);
    tick();  // draws a one-pixel chart without dividing by zero
  }
}

// The base follows the browse position once more items are stored than fit the page, otherwise it
// is 0. Only directions 0 and 3 shift a part-filled page, by n - items: 3 items of 10 give 7, 8
// give 2.
TEST_F(Quantities, BaseAndOffsetByDirectionWithFewAndManyItems) {
  struct Case {
    uint8_t direction;
    int items, browse;
    int base, offset;
  };
  // n = 10, capacity 20.
  const Case cases[] = {
      {0, 3, 0, 0, 7},  {1, 3, 0, 0, 0},  {2, 3, 0, 0, 0}, {3, 3, 0, 0, 7},  {0, 15, 4, 4, 0},
      {1, 15, 4, 4, 0}, {3, 15, 4, 4, 0}, {0, 8, 4, 0, 2}, {0, 12, 9, 9, 0}, {3, 10, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << int(k.direction) << " items " << k.items << " browse "
                                    << k.browse);
    pb::OscillographDesc d = oscillograph(kX, kY, 100, 60, 1, 10, k.direction);
    d.pages = 2;
    VCmpOscillograph* c = openOscillograph(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < k.items; ++i) tick();
    ASSERT_EQ(c->itemsStored(), k.items);
    // Set directly rather than through a browse call, so pageBase() is seen with exactly this
    // position.
    c->browsePos = k.browse;
    EXPECT_EQ(c->pageBase(), k.base);
    EXPECT_EQ(c->pageOffset(), k.offset);
  }
}

// A zero span cannot scale a value, so the high limit is raised by one: 50-50 becomes 50-51. This
// holds for limits from the description and for those read from registers.
TEST_F(Quantities, EqualLimitsAreKeptApart) {
  pb::OscillographDesc d = oscillograph(kX, kY, 100, 60, 2, 10);
  d.chart.channels[0].lowLimit1 = d.chart.channels[0].highLimit1 = 50;
  // The second channel's limits come from LW 3060-3061.
  d.chart.channels[1].style = pb::channelStyle(0, 0, 0, true);
  d.chart.channels[1].limitsReg = lwWords(kLimitsLw, 2);
  setWord(kLimitsLw, 20);
  setWord(kLimitsLw + 1, 20);
  setWord(kBlockLw, 50);
  setWord(kBlockLw + 1, 30);
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  // Checked before the first tick: the fixed limits are already apart once the window is open.
  EXPECT_EQ(c->channels[0].lowLimit1, 50);
  EXPECT_EQ(c->channels[0].highLimit1, 51);
  tick();
  EXPECT_EQ(c->channels[1].lowLimit1, 20);
  EXPECT_EQ(c->channels[1].highLimit1, 21);
  // The registers still hold 20 and 20 while the channel holds 20 and 21, so the raised limit must
  // not count as a difference.
  EXPECT_EQ(c->getLimits(), 1) << "the same equal pair read again is no change";
  // A changed register takes effect; equal values once more kept apart.
  setWord(kLimitsLw, 0);
  setWord(kLimitsLw + 1, 60);
  tick();
  EXPECT_EQ(c->channels[1].lowLimit1, 0);
  EXPECT_EQ(c->channels[1].highLimit1, 60);
  // Drawn: channel 0 on the bottom row (50 is its low limit), channel 1 at 30 of 0-60.
  EXPECT_EQ(c->image.getMemPixel(99, 59), kPen0);
  // Row 29 also proves the new limits are used for drawing: under 20-21 the value 30 would be
  // limited to the top row.
  EXPECT_EQ(c->image.getMemPixel(99, 60 - 30 - 1), kPen1);
}

}  // namespace
}  // namespace chart_test
