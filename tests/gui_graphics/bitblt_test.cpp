/*
 * Checks block copies, colour blends, masks and stretches between pixel memories in two ways:
 * small tables with worked results, and random or exhaustive blocks set against refBlt, a plain
 * pixel-by-pixel version of the same rules. In the compared tests one copy of the destination is
 * drawn by bitBlt and an equal copy by the reference, and then all bytes have to match. Two
 * globals steer the drawing, the working depth in system_info and the pen colour in drawObj. The
 * BitBlt fixture sets both before each of its tests, and a test that needs other values sets them
 * before it draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/bitblt.h"

namespace {

// The right and bottom edges belong to the rectangle: E(0, 0, 3, 1) is 4 wide and 2 high.
VRect E(int l, int t, int r, int b) { return VRect::fromEdges(l, t, r, b); }

void fill(VMemory& m, uint32_t v) {
  // The last argument is a run length, so one call sets a whole row.
  for (int y = 0; y < m.height; ++y) m.setMemPixel(0, y, v, m.width);
}

// A distinct value per pixel (never 0 unless asked).
void pattern(VMemory& m, uint32_t seed) {
  for (int y = 0; y < m.height; ++y) {
    // The low bit is forced to 1, which keeps the value from being 0 on either depth; a
    // transparent copy would skip a 0.
    for (int x = 0; x < m.width; ++x) m.setMemPixel(x, y, (seed + 0x0101u * (y * m.width + x)) | 1u);
  }
}

// Takes the whole buffer, row by row end to end, so a comparison also sees pixels changed outside
// the block.
std::vector<uint8_t> bytesOf(const VMemory& m) {
  return std::vector<uint8_t>(m.data, m.data + static_cast<size_t>(m.rowBytes) * m.height);
}

class BitBlt : public ::testing::Test {
 protected:
  void SetUp() override {
    // The depth set here, not that of the memories, decides how many bytes bitBlt moves as one
    // unit; the test with differing depths depends on it.
    system_info.colorBits = 16;
    drawObj.pen.colour = 0xFFFF;
  }
};

TEST_F(BitBlt, NothingToCopyAndOutsideResults) {
  VMemory src(8, 8, 16), dst(8, 8, 16);
  pattern(src, 0x10);
  const auto before = bytesOf(dst);
  struct Case {
    VPoint sp, dp;
    // The result is 1 when nothing is left to copy and 2 when a block is left but its source
    // starts outside. So (-1, 0) gives 2, while a destination of -4 with width 4 is cut to width 0
    // and gives 1.
    int w, h, want;
  } cases[] = {
      {{0, 0}, {0, 0}, 0, 4, 1},  {{0, 0}, {0, 0}, 4, -1, 1}, {{0, 0}, {8, 0}, 4, 4, 1},
      {{0, 0}, {-4, 0}, 4, 4, 1}, {{8, 0}, {0, 0}, 4, 4, 1},  {{-1, 0}, {0, 0}, 4, 4, 2},
      {{0, -3}, {0, 0}, 4, 4, 2}, {{0, 0}, {0, -9}, 4, 4, 1}, {{-20, 0}, {0, 0}, 4, 4, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitBlt(src, dst, c.sp, c.dp, c.w, c.h, RopCopy, nullptr), c.want)
        << c.sp.x << "," << c.sp.y << " -> " << c.dp.x << "," << c.dp.y << " " << c.w << "x" << c.h;
  }
  EXPECT_EQ(bytesOf(dst), before);
  VMemory noBuffer(0, 8, 16);
  EXPECT_EQ(bitBlt(src, noBuffer, {0, 0}, {0, 0}, 4, 4, RopCopy, nullptr), 1);  // cut to nothing
  VMemory sized;
  // The size alone passes the cut, so the call gets as far as looking for pixels, on the
  // destination side and then on the source side.
  sized.setMemParam(8, 8, 16);  // a size but no buffer
  EXPECT_EQ(bitBlt(src, sized, {0, 0}, {0, 0}, 4, 4, RopCopy, nullptr), 2);
  EXPECT_EQ(bitBlt(sized, dst, {0, 0}, {0, 0}, 4, 4, RopCopy, nullptr), 2);
}

TEST_F(BitBlt, NegativeDestinationMovesTheSource) {
  for (int bpp : {8, 16}) {
    VMemory src(10, 1, bpp), dst(10, 1, bpp);
    for (int x = 0; x < 10; ++x) src.setMemPixel(x, 0, 100 + x);
    // Cutting 5 columns off the left of the destination moves the source start to column 5 as
    // well, so pixel 0 gets 105 and only 5 pixels are written.
    EXPECT_EQ(bitBlt(src, dst, {0, 0}, {-5, 0}, 10, 1, RopCopy, nullptr), 0);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.getMemPixel(x, 0), x < 5 ? 105u + x : 0u) << x;
  }
}

TEST_F(BitBlt, RasterOperationsOnBothDepths) {
  struct Case {
    int rop;
    // The 8-bit run uses the low bytes of the same colours. Source 0x0100 is therefore an opaque
    // pixel on 16 bits, but 0x00 and so transparent on 8 bits.
    uint32_t s, d, want16, want8;
  } cases[] = {
      {RopCopy, 0x1234, 0xFFFF, 0x1234, 0x34},
      {RopCopy, 0x0000, 0xFFFF, 0x0000, 0x00},
      {RopTransparent, 0x0000, 0xABCD, 0xABCD, 0xCD},
      {RopTransparent, 0x0100, 0xABCD, 0x0100, 0xCD},
      {RopTransparent, 0x1234, 0xABCD, 0x1234, 0x34},
      {RopAnd, 0x0FF0, 0x3C3C, 0x0C30, 0x30},
      {RopOr, 0x0FF0, 0x3C3C, 0x3FFC, 0xFC},
      {RopXor, 0x0FF0, 0x3C3C, 0x33CC, 0xCC},
      {RopNotXor, 0x0000, 0x3C3C, 0xC3C3, 0xC3},
      {RopNotXor, 0xFFFF, 0x3C3C, 0x3C3C, 0x3C},
      {50, 0x0000, 0xFFFF, 0x7BEF, 0x80},
      {20, 0x0000, 0xFFFF, 0x3186, 0x33},
      {100, 0x0000, 0x1234, 0x1234, 0x34},
      {100, 0xFFFF, 0xF81F, 0xF81F, 0x1F},
      {20, 0xFFFF, 0x0000, 0xC658, 0xCC},
      {73, 0x1234, 0xF00F, 0xB090, 0x19},
  };
  for (int bpp : {16, 8}) {
    for (const Case& c : cases) {
      VMemory src(3, 2, bpp), dst(3, 2, bpp);
      fill(src, c.s);
      fill(dst, c.d);
      // Only pixels (1, 1) and (2, 1) are written. The pixels to the left and above are checked
      // too, so a block that starts too early is caught.
      ASSERT_EQ(bitBlt(src, dst, {0, 0}, {1, 1}, 2, 1, c.rop, nullptr), 0) << c.rop;
      // Codes 20 to 100 give the share of the destination in percent. For code 50 with source 0
      // and destination 255 on 8 bits: (255 * 50 + 0 * 50 + 50) / 100 = 128, which is 0x80.
      const uint32_t want = bpp == 16 ? c.want16 : c.want8;
      EXPECT_EQ(dst.getMemPixel(1, 1), want) << "rop " << c.rop << " bpp " << bpp;
      EXPECT_EQ(dst.getMemPixel(2, 1), want) << "rop " << c.rop << " bpp " << bpp;
      const uint32_t untouched = bpp == 16 ? (c.d & 0xFFFF) : (c.d & 0xFF);
      EXPECT_EQ(dst.getMemPixel(0, 1), untouched);
      EXPECT_EQ(dst.getMemPixel(1, 0), untouched);
    }
  }
}

TEST_F(BitBlt, CodesOutsideTheModelCopyNothing) {
  VMemory src(4, 4, 16), dst(4, 4, 16), mask(4, 4, 8);
  pattern(src, 0x55);
  fill(mask, 255);
  const auto before = bytesOf(dst);
  // Most of these sit just beside a valid range: 0 to 5, 20 to 100, and 200 and 201. A full mask
  // is passed, so a result of 1 comes from the code and not from a lacking mask.
  for (int rop : {-1, 6, 19, 101, 150, 199, 202, 1000}) {
    EXPECT_EQ(bitBlt(src, dst, {0, 0}, {0, 0}, 4, 4, rop, &mask), 1) << rop;
  }
  EXPECT_EQ(bytesOf(dst), before);
}

TEST_F(BitBlt, MaskCodes) {
  struct Case {
    int rop;
    // The weight of the new colour: 0 leaves the destination, 255 replaces it, and values between
    // blend. The pen 0xFFFF laid on 0 with 128 gives (128 * 255 + 128) / 256 = 128 on 8 bits.
    uint8_t a;
    uint32_t s, d, want16, want8;
  } cases[] = {
      {RopMaskPen, 0, 0x1234, 0x0000, 0x0000, 0x00},      {RopMaskPen, 128, 0x1234, 0x0000, 0x7BEF, 0x80},
      {RopMaskPen, 255, 0x1234, 0x0000, 0xFFFF, 0xFF},    {RopMaskSource, 0, 0xF800, 0x001F, 0x001F, 0x1F},
      {RopMaskSource, 128, 0xF800, 0x001F, 0x780F, 0x10}, {RopMaskSource, 255, 0xF800, 0x001F, 0xF800, 0x00},
      {RopMaskSource, 64, 0x0000, 0xFFFF, 0xBDF7, 0xC0},
  };
  for (int bpp : {16, 8}) {
    for (const Case& c : cases) {
      VMemory src(2, 2, bpp), dst(2, 2, bpp), mask(3, 3, 8);
      fill(src, c.s);
      fill(dst, c.d);
      // The rest of the mask is expected to be 0, so a lookup at the destination corner (0, 0)
      // would leave the pixel unchanged.
      mask.setMemPixel(1, 1, c.a);  // the mask is addressed at the source coordinates
      ASSERT_EQ(bitBlt(src, dst, {1, 1}, {0, 0}, 1, 1, c.rop, &mask), 0);
      EXPECT_EQ(dst.getMemPixel(0, 0), bpp == 16 ? c.want16 : c.want8)
          << "rop " << c.rop << " a " << int(c.a) << " bpp " << bpp;
    }
  }
  VMemory src(2, 2, 16), dst(2, 2, 16);
  // Result 3 means that a mask code came without a mask.
  EXPECT_EQ(bitBlt(src, dst, {0, 0}, {0, 0}, 2, 2, RopMaskPen, nullptr), 3);
  EXPECT_EQ(bitBlt(src, dst, {0, 0}, {0, 0}, 2, 2, RopMaskSource, nullptr), 3);
  EXPECT_EQ(bitBlt(src, dst, {0, 0}, {0, 0}, 0, 2, RopMaskSource, nullptr), 1);  // checked after the size
}

TEST_F(BitBlt, CalScaleColorEnds) {
  // The step runs from 0, the first colour, to the number of steps, the second colour.
  EXPECT_EQ(CalScaleColor(0x1234, 0xF00F, 0, 256, 16), 0x1234u);
  EXPECT_EQ(CalScaleColor(0x1234, 0xF00F, 256, 256, 16), 0xF00Fu);
  EXPECT_EQ(CalScaleColor(0xF00F, 0x1234, 256, 256, 16), 0x1234u);
  EXPECT_EQ(CalScaleColor(0x0000, 0xFFFF, 128, 256, 16), 0x7BEFu);
  // 8 bit, rising and falling, both ends and a middle step.
  EXPECT_EQ(CalScaleColor(10, 5, 0, 256, 8), 10u);
  EXPECT_EQ(CalScaleColor(10, 5, 256, 256, 8), 5u);
  EXPECT_EQ(CalScaleColor(5, 10, 256, 256, 8), 10u);
  // Half the step count is added before the division: (1 * 200 + 2) / 4 = 50.
  EXPECT_EQ(CalScaleColor(0, 200, 1, 4, 8), 50u);
  EXPECT_EQ(CalScaleColor(200, 0, 1, 4, 8), 151u);  // 200 + (-200 + 2) / 4, toward zero
  // On 8 bits both colours are cut to their low byte first, so 0x1FF starts as 0xFF.
  EXPECT_EQ(CalScaleColor(0x1FF, 0x100, 0, 3, 8), 0xFFu);
  EXPECT_EQ(CalScaleColor(7, 9, 0, 0, 8), 7u);  // no steps: only the ends
  EXPECT_EQ(CalScaleColor(7, 9, 1, 0, 8), 9u);
}

TEST(Stretch, NearestSampleCentres) {
  struct Case {
    int from, to;
    // The source column for each destination column. The values follow (x * from + to / 2) / to,
    // held at the last column: for 4 to 8, x = 3 gives 16 / 8 = 2, and x = 7 gives 32 / 8 = 4,
    // held at 3.
    std::vector<int> want;
  } cases[] = {{4, 8, {0, 1, 1, 2, 2, 3, 3, 3}}, {8, 3, {0, 3, 5}}, {3, 3, {0, 1, 2}}, {5, 1, {0}}};
  for (const Case& c : cases) {
    for (int bpp : {1, 2}) {
      // Both buffers have room for two rows, though only one is to be written; the second
      // destination row keeps its 0xEE and shows a write too far.
      std::vector<uint8_t> src(static_cast<size_t>(c.from) * bpp * 2),
          dst(static_cast<size_t>(c.to) * bpp * 2, 0xEE);
      for (int x = 0; x < c.from; ++x) {
        for (int b = 0; b < bpp; ++b) {
          // The value names its origin: the column in the low bits, 16 for the second byte of a
          // pixel, and 0x80 for row 1. A wrong column, byte or row can thus be told apart.
          src[x * bpp + b] = static_cast<uint8_t>(x + 16 * b);                        // row 0
          src[c.from * bpp + x * bpp + b] = static_cast<uint8_t>(0x80 + x + 16 * b);  // row 1
        }
      }
      VStretchInf f;
      f.srcData = src.data();
      f.dstData = dst.data();
      f.srcWidth = c.from;
      f.srcHeight = 2;
      f.dstWidth = c.to;
      f.dstHeight = 1;
      f.srcRowBytes = c.from * bpp;
      f.dstRowBytes = c.to * bpp;
      f.bytesPerPixel = bpp;
      stretching(&f);
      // One destination row from two source rows: sy = (0 x 2 + 0) / 1 = 0.
      for (int x = 0; x < c.to; ++x) {
        for (int b = 0; b < bpp; ++b)
          EXPECT_EQ(dst[x * bpp + b], c.want[x] + 16 * b) << c.from << "->" << c.to;
      }
      EXPECT_EQ(dst[c.to * bpp], 0xEE);  // only dstHeight rows
    }
  }
  // An empty description and a null pointer both have to be accepted; the check is simply that the
  // calls return.
  VStretchInf none;
  stretching(&none);
  stretching(nullptr);
}

TEST(Stretch, RowsRoundToTheNearestSample) {
  uint8_t src[4] = {10, 11, 12, 13};  // 1 x 4
  uint8_t dst[8] = {};
  // One column of 4 rows goes to 8 rows, so the row choice is tested alone; it gives the same
  // sequence as 4 to 8 columns above.
  VStretchInf f{src, dst, 1, 4, 1, 8, 1, 1, 1};
  stretching(&f);
  const uint8_t want[8] = {10, 11, 11, 12, 12, 13, 13, 13};
  EXPECT_EQ(std::memcmp(dst, want, 8), 0);
}

TEST_F(BitBlt, StretchBltFitsTheClippedSourceIntoTheVisiblePart) {
  VMemory src(4, 2, 16), dst(6, 4, 16);
  for (int x = 0; x < 4; ++x) {
    // The high byte tells the row and the low byte the column, so each expected value names its
    // source pixel.
    src.setMemPixel(x, 0, 0x100 + x);
    src.setMemPixel(x, 1, 0x200 + x);
  }
  // 8 x 4 asked at (2, -2): visible 4 x 2 at (2, 0), and the whole 4 x 2 source fits it 1:1.
  stretchBlt(src, dst, E(0, 0, 3, 1), VRect(2, -2, 8, 4));
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(dst.getMemPixel(x, 0), x < 2 ? 0u : 0x100u + (x - 2)) << x;
    EXPECT_EQ(dst.getMemPixel(x, 1), x < 2 ? 0u : 0x200u + (x - 2)) << x;
    EXPECT_EQ(dst.getMemPixel(x, 2), 0u);
  }
  // A source rectangle past its memory is clipped first: columns 2-3 of the source, doubled.
  VMemory d2(4, 1, 16);
  stretchBlt(src, d2, E(2, 0, 9, 0), E(0, 0, 3, 0));
  // Two columns on four follow the rounding of the stretch: x = 1 gives (1 * 2 + 2) / 4 = 1, so
  // only the first pixel takes column 2 and the other three take column 3.
  EXPECT_EQ(d2.getMemPixel(0, 0), 0x102u);
  EXPECT_EQ(d2.getMemPixel(1, 0), 0x103u);
  EXPECT_EQ(d2.getMemPixel(3, 0), 0x103u);
  VMemory d3(4, 1, 16);
  stretchBlt(src, d3, E(10, 0, 12, 0), E(0, 0, 3, 0));  // nothing left of the source
  EXPECT_EQ(d3.getMemPixel(0, 0), 0u);
}

// ---- faults: every access stays inside its buffer (the buffers are exact heap blocks) -----------------

TEST_F(BitBlt, MaskSmallerThanTheBlockCountsAsZeroOutside) {
  VMemory src(10, 10, 16), dst(10, 10, 16), mask(4, 3, 8);
  fill(src, 0xF800);
  fill(dst, 0x001F);
  fill(mask, 255);
  // The source starts at (2, 1), which cuts the block to 8 x 9. The 4 x 3 mask then covers only
  // destination columns 0 and 1 of rows 0 and 1, so four pixels change.
  EXPECT_EQ(bitBlt(src, dst, {2, 1}, {0, 0}, 10, 10, RopMaskSource, &mask), 0);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Source (x + 2, y + 1) lies on the mask for x + 2 < 4 and y + 1 < 3.
      const bool onMask = x + 2 < 4 && y + 1 < 3 && x < 8 && y < 9;
      EXPECT_EQ(dst.getMemPixel(x, y), onMask ? 0xF800u : 0x001Fu) << x << "," << y;
    }
  }
  VMemory bare;  // a mask memory without pixels lays nothing
  bare.setMemParam(10, 10, 8);
  EXPECT_EQ(bitBlt(src, dst, {0, 0}, {0, 0}, 10, 10, RopMaskPen, &bare), 0);
  EXPECT_EQ(dst.getMemPixel(5, 5), 0x001Fu);
}

TEST_F(BitBlt, DifferingDepthsAreCutToWhatEachRowHolds) {
  system_info.colorBits = 16;  // working depth 16 for an 8-bit source
  VMemory src(10, 3, 8), dst(10, 3, 16);
  for (int x = 0; x < 10; ++x) src.setMemPixel(x, 1, 0x10 + x);
  fill(dst, 0xAAAA);
  // From column 3 the 8-bit row holds 7 bytes: 3 units of 2 bytes, taken raw.
  EXPECT_EQ(bitBlt(src, dst, {3, 1}, {0, 0}, 10, 1, RopCopy, nullptr), 0);
  for (int x = 0; x < 10; ++x) {
    // Two neighbouring source bytes become one 16-bit pixel, the first as its low byte: pixel 0 is
    // made of 0x13 and 0x14 and reads 0x1413.
    const uint32_t want = x < 3 ? (0x13u + 2 * x) | ((0x14u + 2 * x) << 8) : 0xAAAA;
    EXPECT_EQ(dst.getMemPixel(x, 0), want) << x;
  }
  // The 16-bit source into an 8-bit destination: 10 bytes of row hold 5 units.
  VMemory s16(10, 2, 16), d8(10, 2, 8);
  fill(s16, 0x0102);
  EXPECT_EQ(bitBlt(s16, d8, {0, 0}, {0, 0}, 10, 2, RopCopy, nullptr), 0);
  // 0x0102 lies in memory as 02 01, so even columns show 0x02 and odd ones 0x01.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(d8.getMemPixel(x, 1), x % 2 ? 0x01u : 0x02u) << x;
  // Blends and the source mask code walk the same cut block.
  VMemory mask(10, 3, 8);
  fill(mask, 255);
  fill(dst, 0);
  EXPECT_EQ(bitBlt(src, dst, {6, 1}, {0, 1}, 10, 1, RopMaskSource, &mask), 0);  // 4 bytes: 2 units
  // The source bytes from column 6 are 0x16 to 0x19, so the second unit holds 0x18 and 0x19.
  EXPECT_EQ(dst.getMemPixel(1, 1), 0x1918u);
  EXPECT_EQ(dst.getMemPixel(2, 1), 0u);
  EXPECT_EQ(bitBlt(src, dst, {9, 1}, {0, 2}, 10, 1, 50, nullptr), 1);  // 1 byte: no whole unit
  // At panel depth 8 the same pair walks bytes: all 10 columns of both rows fit.
  system_info.colorBits = 8;
  fill(dst, 0);
  EXPECT_EQ(bitBlt(src, dst, {0, 1}, {0, 0}, 10, 1, RopCopy, nullptr), 0);
  // The ten source bytes fill ten destination bytes, which are five 16-bit pixels; pixel 5
  // therefore stays 0.
  EXPECT_EQ(dst.getMemPixel(0, 0), 0x1110u);
  EXPECT_EQ(dst.getMemPixel(4, 0), 0x1918u);
  EXPECT_EQ(dst.getMemPixel(5, 0), 0u);
}

TEST_F(BitBlt, StretchBltWithDifferingDepthsStaysInside) {
  system_info.colorBits = 16;
  VMemory src(6, 2, 8), dst(6, 2, 16);
  for (int x = 0; x < 6; ++x) src.setMemPixel(x, 0, x + 1);
  stretchBlt(src, dst, E(0, 0, 5, 1), E(0, 0, 5, 1));
  // 6 bytes of source row are 3 units, fitted into 6 destination units.
  EXPECT_EQ(dst.getMemPixel(0, 0), 0x0201u);
  // The three units are 0x0201, 0x0403 and 0x0605. For the last column (5 * 3 + 3) / 6 = 3 is past
  // the end and is held at 2, the third unit.
  EXPECT_EQ(dst.getMemPixel(5, 0), 0x0605u);
}

// ---- a seeded comparison with a per-pixel reference ------------------------------------------------

uint32_t refPixel(const VMemory& m, int x, int y) {
  // Reads the bytes itself instead of calling getMemPixel, so the reference does not share that
  // code with what it checks.
  const uint8_t* p = m.data + y * m.rowBytes + x * (m.bitsPerPixel / 8);
  return m.bitsPerPixel == 16 ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : p[0];
}

void refPut(VMemory& m, int x, int y, uint32_t v) {
  uint8_t* p = m.data + y * m.rowBytes + x * (m.bitsPerPixel / 8);
  p[0] = static_cast<uint8_t>(v);
  if (m.bitsPerPixel == 16) p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t refScale(uint32_t a, uint32_t b, int i, int bpp) {
  // Goes i / 256 of the way from ca to cb, with half a step of 128 added. The division cuts toward
  // zero, also when the colour falls, and this has to match to the last bit.
  auto st = [i](int ca, int cb) { return ca + (i * (cb - ca) + 128) / 256; };
  if (bpp != 16) return static_cast<uint32_t>(st(a & 0xFF, b & 0xFF)) & 0xFF;
  // Each component is brought to the top of a byte before it is blended, and its low bits are cut
  // again on packing. From 0 to 0xF8 at 128 gives 124, cut to 120, which is component 15.
  const int r = st((a >> 8) & 0xF8, (b >> 8) & 0xF8), g = st((a >> 3) & 0xFC, (b >> 3) & 0xFC),
            bl = st((a << 3) & 0xF8, (b << 3) & 0xF8);
  return ((static_cast<uint32_t>(g) & 0xFC) << 3) | ((static_cast<uint32_t>(r) & 0xF8) << 8) |
         ((static_cast<uint32_t>(bl) & 0xFF) >> 3);
}

// The raster-operation table, one pixel at a time, after the block rules of bitBlt.
int refBlt(const VMemory& src, VMemory& dst, int sx, int sy, int dx, int dy, int w, int h, int rop,
           const VMemory* mask, uint32_t pen) {
  const bool known = (rop >= 0 && rop <= 5) || (rop >= 20 && rop <= 100) || rop == 200 || rop == 201;
  if (!known || w <= 0 || h <= 0) return 1;
  // The width and the source start are changed while dx is still negative; dx is set to 0 last. A
  // dx of -5 adds 5 to sx and takes 5 off w.
  if (dx < 0) sx -= dx, w += dx, dx = 0;
  if (dy < 0) sy -= dy, h += dy, dy = 0;
  w = std::min({w, src.width - sx, dst.width - dx});
  h = std::min({h, src.height - sy, dst.height - dy});
  // The empty block is tested before the bad source start, and the lacking mask after both. This
  // order decides which code comes back when several apply.
  if (w <= 0 || h <= 0) return 1;
  if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) return 2;
  if (rop >= 200 && mask == nullptr) return 3;
  const uint32_t keep = dst.bitsPerPixel == 16 ? 0xFFFF : 0xFF;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // Both pixels are read just before the write, so when source and destination share a memory,
      // later pixels see what earlier ones left. The overlap test relies on this walk.
      const uint32_t s = refPixel(src, sx + i, sy + j), d = refPixel(dst, dx + i, dy + j);
      uint32_t out = d;
      if (rop == 0) out = s;
      if (rop == 1) out = s != 0 ? s : d;
      if (rop == 2) out = d & s;
      if (rop == 3) out = d | s;
      if (rop == 4) out = d ^ s;
      if (rop == 5) out = d ^ ~s;
      if (rop >= 20 && rop <= 100) {
        const unsigned p = static_cast<unsigned>(rop);
        // p is the destination's percentage, and 50 rounds to the nearest value. At 100 the
        // destination stays as it was.
        auto mix = [p](unsigned dc, unsigned sc) { return (dc * p + sc * (100 - p) + 50) / 100; };
        if (dst.bitsPerPixel == 16) {
          out = ((mix((d >> 3) & 0xFC, (s >> 3) & 0xFC) & 0xFC) << 3) |
                ((mix((d >> 8) & 0xF8, (s >> 8) & 0xF8) & 0xF8) << 8) |
                (mix((d << 3) & 0xF8, (s << 3) & 0xF8) >> 3);
        } else {
          out = mix(d, s);
        }
      }
      if (rop >= 200) {
        const int mxp = sx + i, myp = sy + j;
        // The mask is read at the source position; places beyond its edges count as 0 and leave
        // the destination alone.
        const int a = (mxp < mask->width && myp < mask->height) ? mask->data[myp * mask->rowBytes + mxp] : 0;
        const uint32_t c = rop == 200 ? pen : s;
        // 255 is taken as the full colour without blending, since 255 / 256 would fall short: from
        // 0 to 255 it gives (255 * 255 + 128) / 256 = 254.
        out = a == 0 ? d : a == 255 ? c : refScale(d, c, a, dst.bitsPerPixel);
      }
      // Cuts the result to the pixel size; code 5 inverts a 32-bit value and so sets the upper
      // bits as well.
      refPut(dst, dx + i, dy + j, out & keep);
    }
  }
  return 0;
}

// A running checksum whose unsigned arithmetic simply wraps. It takes in each byte in order, so
// swapped bytes change it too.
uint32_t fold(uint32_t sum, const VMemory& m) {
  for (int i = 0; i < m.rowBytes * m.height; ++i) sum = sum * 31 + m.data[i];
  return sum;
}

TEST_F(BitBlt, MatchesThePerPixelReferenceOnRandomBlocks) {
  // The fixed seed gives the same rounds at each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(20240611);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // 7, 150 and 250 are not valid codes; both sides have to refuse them with 1 and leave the
  // destination alone.
  const int rops[] = {0, 1, 2, 3, 4, 5, 20, 37, 50, 99, 100, 200, 201, 7, 150, 250};
  uint32_t mine = 0, ref = 0;
  int mismatches = 0;
  for (int round = 0; round < 600; ++round) {
    const int bpp = pick(0, 1) ? 16 : 8;
    VMemory src(pick(1, 24), pick(1, 24), bpp), a(pick(1, 24), pick(1, 24), bpp);
    VMemory mask(pick(1, 30), pick(1, 30), 8);
    for (int i = 0; i < src.rowBytes * src.height; ++i)
      src.data[i] = static_cast<uint8_t>(pick(0, 3) ? pick(0, 255) : 0);
    for (int i = 0; i < a.rowBytes * a.height; ++i) a.data[i] = static_cast<uint8_t>(pick(0, 255));
    for (int i = 0; i < mask.rowBytes * mask.height; ++i) {
      const int k = pick(0, 3);
      // 0 and 255 take special paths, so each gets a quarter of the bytes and random values get
      // the rest.
      mask.data[i] = static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : pick(0, 255));
    }
    VMemory b(a);
    // The ranges reach beyond the largest memory on both sides, so blocks cut at each edge and
    // blocks wholly outside come up as well.
    const int sx = pick(-4, 26), sy = pick(-4, 26), dx = pick(-26, 26), dy = pick(-26, 26);
    const int w = pick(-2, 30), h = pick(-2, 30);
    const int rop = rops[pick(0, 15)];
    const VMemory* m = pick(0, 9) == 0 ? nullptr : &mask;
    drawObj.pen.colour = static_cast<uint32_t>(pick(0, 0xFFFF));
    const int got = bitBlt(src, a, VPoint(sx, sy), VPoint(dx, dy), w, h, rop, m);
    const int want = refBlt(src, b, sx, sy, dx, dy, w, h, rop, m, drawObj.pen.colour);
    if (got != want || bytesOf(a) != bytesOf(b)) ++mismatches;
    // Folds the result code in with the pixels, so the two sums also differ when only a return
    // value does.
    mine = fold(mine * 7 + static_cast<uint32_t>(got), a);
    ref = fold(ref * 7 + static_cast<uint32_t>(want), b);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(mine, ref);
}

// ---- the widened row loops against the reference ------------------------------------------------

// A memory over a buffer of its own that starts `offset` bytes in, so that rows start at every
// alignment the wide loops meet (odd ones too), with guard bytes on both sides.
struct Placed {
  static constexpr int kGuard = 16;
  // Has to stay declared before m: members are set up in this order, and m is built on the address
  // of this buffer.
  std::vector<uint8_t> store;
  VMemory m;
  int offset;
  // The picture starts after the front guard and the offset. With w = 3, h = 2, 16 bits and at = 5
  // it has 12 bytes at 21 to 32 of a 49-byte store, which leaves 16 guard bytes behind it.
  Placed(int w, int h, int bpp, int at)
      : store(static_cast<size_t>(((w * bpp + 7) >> 3) * h + at + 2 * kGuard), 0xA5),
        m(w, h, store.data() + kGuard + at, bpp),
        offset(at) {
    // Clears the picture only; what is around it keeps 0xA5, the value that guardsIntact looks
    // for.
    std::fill(m.data, m.data + static_cast<size_t>(m.rowBytes) * m.height, uint8_t{0});
  }
  // Builds m again over the new store at the same distance from its start. The copy has to draw in
  // its own buffer with the same alignment, or the comparison would mean nothing.
  Placed(const Placed& o)
      : store(o.store),
        m(o.m.width, o.m.height, store.data() + (o.m.data - o.store.data()), o.m.bitsPerPixel),
        offset(o.offset) {}
  bool guardsIntact() const {
    const size_t end =
        static_cast<size_t>(m.data - store.data()) + static_cast<size_t>(m.rowBytes) * m.height;
    // The bytes of the offset in front of the picture count as guard too, so a write one byte too
    // early is seen.
    for (size_t i = 0; i < store.size(); ++i)
      if ((i < static_cast<size_t>(m.data - store.data()) || i >= end) && store[i] != 0xA5) return false;
    return true;
  }
};

// About one byte in zeroOneIn is 0; the smaller the number, the more transparent pixels.
void randomBytes(VMemory& m, std::mt19937& rng, int zeroOneIn) {
  std::uniform_int_distribution<int> byte(0, 255), zero(0, zeroOneIn - 1);
  for (int i = 0; i < m.rowBytes * m.height; ++i)
    m.data[i] = static_cast<uint8_t>(zero(rng) == 0 ? 0 : byte(rng));
}

TEST_F(BitBlt, WideBlocksAtEveryAlignmentMatchTheReference) {
  std::mt19937 rng(5602);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int fixedRops[] = {0, 1, 2, 3, 4, 5, 20, 50, 100, 200, 201};
  int mismatches = 0, guards = 0, wide = 0;
  for (int round = 0; round < 400; ++round) {
    const int bpp = pick(0, 1) ? 16 : 8;
    // Source, destination and mask get separate offsets of 0 to 7 bytes, so they are often aligned
    // differently from one another.
    Placed src(pick(1, 200), pick(1, 5), bpp, pick(0, 7));
    Placed a(pick(1, 200), pick(1, 5), bpp, pick(0, 7));
    Placed mask(pick(1, 220), pick(1, 6), 8, pick(0, 7));
    randomBytes(src.m, rng, 3);
    randomBytes(a.m, rng, 8);
    for (int i = 0; i < mask.m.rowBytes * mask.m.height; ++i) {
      const int k = pick(0, 3);
      mask.m.data[i] = static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : pick(0, 255));
    }
    // Taken after the random fill and before bitBlt, so both sides start from the same bytes.
    Placed b(a);
    // Widths 0-3 and odd ones as often as wide ones; odd corners.
    const int w = pick(0, 2) == 0 ? pick(0, 3) : pick(4, 210);
    const int h = pick(0, 6);
    const int sx = pick(0, 9) == 0 ? pick(-3, 3) : pick(0, 40), sy = pick(0, 3);
    const int dx = pick(-5, 41), dy = pick(-2, 3);
    // Half of the rounds use the listed codes and the others any blend percentage, so that the
    // many blends do not crowd out the rest.
    const int rop = pick(0, 1) ? fixedRops[pick(0, 10)] : pick(20, 100);
    drawObj.pen.colour = static_cast<uint32_t>(pick(0, 0xFFFF));
    const int got = bitBlt(src.m, a.m, VPoint(sx, sy), VPoint(dx, dy), w, h, rop, &mask.m);
    const int want = refBlt(src.m, b.m, sx, sy, dx, dy, w, h, rop, &mask.m, drawObj.pen.colour);
    if (got != want || bytesOf(a.m) != bytesOf(b.m)) {
      ++mismatches;
      ADD_FAILURE() << "rop " << rop << " " << w << "x" << h << " from " << sx << "," << sy << " to " << dx
                    << "," << dy << " bpp " << bpp << " offsets " << src.offset << "/" << a.offset;
    }
    guards += !a.guardsIntact();
    wide += got == BltDone && w >= 64;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(guards, 0);
  EXPECT_GT(wide, 50);  // the vector bodies ran, not only their heads and tails
}

// Every pair of component values, in 4096 pixel pairs: pixel t of the destination has the
// components (t mod 32, t mod 64, t / 64) and the source (t / 64, t / 64, t mod 32), scaled up.
void componentPairs(VMemory& d, VMemory& s) {
  for (int t = 0; t < 4096; ++t) {
    // Over all t, red and blue meet each of their 32 x 32 pairs and green each of its 64 x 64. For
    // t = 200 = 3 * 64 + 8, pixel (8, 3) gets destination components (8, 8, 3) and source
    // components (3, 3, 8).
    const uint32_t dv = ((t & 31u) << 11) | ((t & 63u) << 5) | ((t >> 6) & 31u);
    const uint32_t sv = (((t >> 6) & 31u) << 11) | ((t >> 6 & 63u) << 5) | (t & 31u);
    d.setMemPixel(t % 64, t / 64, dv);
    s.setMemPixel(t % 64, t / 64, sv);
  }
}

// 8 bits: destination x and source y, every pair.
void bytePairs(VMemory& d, VMemory& s) {
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      d.setMemPixel(x, y, x);
      s.setMemPixel(x, y, y);
    }
}

TEST_F(BitBlt, EveryComponentPairBlendsAndMasksAsTheReference) {
  struct Depth {
    int bpp, side;
    // Fills the destination start first and the source second, at the depth of the entry.
    void (*pairs)(VMemory&, VMemory&);
  };
  int mismatches = 0;
  for (const Depth& k : {Depth{16, 64, componentPairs}, Depth{8, 256, bytePairs}}) {
    // The working depth has to follow the memories, or 8-bit rows would be walked in units of two
    // bytes.
    system_info.colorBits = k.bpp;
    VMemory src(k.side, k.side, k.bpp), start(k.side, k.side, k.bpp), mask(k.side, k.side, 8);
    k.pairs(start, src);
    for (int rop = RopBlendMin; rop <= RopBlendMax; ++rop) {
      // Each code draws on fresh copies of start, since the result of one blend would spoil the
      // pairs for the next.
      VMemory a(start), b(start);
      bitBlt(src, a, {0, 0}, {0, 0}, k.side, k.side, rop, nullptr);
      refBlt(src, b, 0, 0, 0, 0, k.side, k.side, rop, nullptr, 0);
      if (bytesOf(a) != bytesOf(b)) ADD_FAILURE() << "blend " << rop << " bpp " << k.bpp, ++mismatches;
    }
    // Every mask value on 16 bits; on 8 bits the ends and every third one between.
    for (int alpha = 0; alpha < 256; alpha += (k.bpp == 16 || alpha < 2 || alpha > 252) ? 1 : 3) {
      // One value covers the whole mask. On 8 bits the values run 0, 1, 2, 5, 8 and so on to 251,
      // 254 and 255, so both ends and their neighbours are met.
      std::memset(mask.data, alpha, mask.bufferBytes());
      for (int rop : {RopMaskPen, RopMaskSource}) {
        for (uint32_t pen : {0x0000u, 0xFFFFu, 0x8C51u}) {
          // The pen plays no part when the source is laid through the mask, so one round is
          // enough; this leaves the pen loop only.
          if (rop == RopMaskSource && pen != 0) break;
          // bitBlt takes the pen from this global, while the reference gets it as an argument.
          drawObj.pen.colour = pen;
          VMemory a(start), b(start);
          bitBlt(src, a, {0, 0}, {0, 0}, k.side, k.side, rop, &mask);
          refBlt(src, b, 0, 0, 0, 0, k.side, k.side, rop, &mask, pen);
          if (bytesOf(a) != bytesOf(b))
            ADD_FAILURE() << "mask " << rop << " a " << alpha << " pen " << pen << " bpp " << k.bpp,
                ++mismatches;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Puts the global back, since tests outside the BitBlt fixture do not set it.
  system_info.colorBits = 16;
}

// Blocks moved within one memory: rows top to bottom, every code but the copy pixel by pixel left
// to right (so a block moved right over itself repeats pixels), the copy a whole row at a time.
TEST_F(BitBlt, BlocksOfWholeRowsCopyAsTheirRowsDo) {
  // Whole rows that follow one another are one copy; what lands is what the rows copied one by one
  // leave, also where source and destination share a memory.
  struct Case {
    const char* what;
    bool oneMemory;
    int sy, dy, h;
  };
  const std::vector<Case> cases = {
      {"the whole memory into another", false, 0, 0, 6}, {"rows into other rows of another", false, 1, 3, 2},
      {"rows cut at the bottom", false, 2, 4, 6},        {"rows down by one in one memory", true, 0, 1, 5},
      {"rows up by two in one memory", true, 2, 0, 4},   {"rows apart in one memory", true, 0, 4, 2},
  };
  for (const int bpp : {8, 16}) {
    for (const Case& c : cases) {
      VMemory a(23, 6, bpp), b(23, 6, bpp);
      // Different seeds make rows that were copied tell apart from rows that were left.
      pattern(a, 0x1357);
      pattern(b, 0x2468);
      VMemory& dst = c.oneMemory ? a : b;
      // want starts as the destination before the copy, so rows that must not change are compared
      // as well.
      VMemory want(dst);
      const VMemory before(a);
      bitBlt(a, dst, VPoint(0, c.sy), VPoint(0, c.dy), a.width, c.h, RopCopy, nullptr);
      // The cut of the block by hand: from row 2 to row 4 with 6 asked in 6 rows leaves min(6, 4,
      // 2) = 2.
      const int rows = std::min({c.h, a.height - c.sy, a.height - c.dy});
      // The rows top to bottom, each read from the memory as the rows before it left it.
      for (int y = 0; y < rows; ++y) {
        // Within one memory the source is want itself, already changed by earlier steps. Moving
        // rows down by one thus puts row 0 in all the rows below it; moving the block as a whole
        // would not.
        const VMemory& from = c.oneMemory ? want : before;
        std::vector<uint8_t> row(from.data + (c.sy + y) * from.rowBytes,
                                 from.data + (c.sy + y + 1) * from.rowBytes);
        std::memcpy(want.data + (c.dy + y) * want.rowBytes, row.data(), row.size());
      }
      EXPECT_EQ(bytesOf(dst), bytesOf(want)) << bpp << " bit, " << c.what;
    }
  }
}

TEST_F(BitBlt, OverlappingBlocksInOneMemoryKeepTheirWalkOrder) {
  std::mt19937 rng(27);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int mismatches = 0;
  for (int round = 0; round < 200; ++round) {
    const int bpp = pick(0, 1) ? 16 : 8;
    VMemory a(pick(40, 160), pick(2, 5), bpp), mask(200, 6, 8);
    randomBytes(a, rng, 4);
    randomBytes(mask, rng, 3);
    VMemory b(a);
    // The destination lies at most 8 columns and one row from the source, so wide blocks overlap
    // themselves; it is kept from going negative.
    const int sx = pick(0, 30), sy = pick(0, 1), dx = std::max(0, sx + pick(-8, 8)), dy = sy + pick(0, 1);
    const int w = pick(1, 150), h = pick(1, 4);
    const int rops[] = {0, 1, 2, 4, 5, 33, 50, 200, 201};
    const int rop = rops[pick(0, 8)];
    drawObj.pen.colour = static_cast<uint32_t>(pick(0, 0xFFFF));
    bitBlt(a, a, VPoint(sx, sy), VPoint(dx, dy), w, h, rop, &mask);
    // The plain copy needs its own reference, because refBlt goes pixel by pixel and would repeat
    // pixels when a block moves right over itself.
    if (rop == RopCopy) {
      // Cuts the block as bitBlt has to. The height can come out as 0, for example with dy = 2 in
      // 2 rows; then the loop does nothing and b stays as it was.
      const int cw = std::min({w, a.width - sx, a.width - dx}),
                ch = std::min({h, a.height - sy, a.height - dy});
      const int unit = bpp / 8;
      for (int y = 0; y < ch; ++y) {
        // The row goes through a buffer of its own, so it is read completely before any of it is
        // overwritten.
        std::vector<uint8_t> row(b.data + (sy + y) * b.rowBytes + sx * unit,
                                 b.data + (sy + y) * b.rowBytes + (sx + cw) * unit);
        std::memcpy(b.data + (dy + y) * b.rowBytes + dx * unit, row.data(), row.size());
      }
    } else {
      // Source and destination are the same memory, as in the call under test, so the pixels
      // written on the way are read again in the same order.
      refBlt(b, b, sx, sy, dx, dy, w, h, rop, &mask, drawObj.pen.colour);
    }
    if (bytesOf(a) != bytesOf(b))
      ADD_FAILURE() << "rop " << rop << " by " << dx - sx << "," << dy - sy, ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
