#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "gui/graphics/VMemory.h"
#include "gui/graphics/grey_threshold.h"

namespace {

VRect E(int l, int t, int r, int b) { return VRect::fromEdges(l, t, r, b); }

// A one-row 8-bit memory holding these bytes.
VMemory row8(std::initializer_list<uint8_t> bytes) {
  // At 8 bits a row takes exactly its width in bytes, so one memcpy fills the row with no padding
  // to skip.
  VMemory m(static_cast<int>(bytes.size()), 1, 8);
  std::memcpy(m.data, bytes.begin(), bytes.size());
  return m;
}

// Returns the raw buffer, rowBytes * height bytes, so comparisons see what is stored, not what
// getMemPixel reports.
std::vector<uint8_t> bytesOf(const VMemory& m) {
  return std::vector<uint8_t>(m.data, m.data + m.rowBytes * m.height);
}

TEST(PixelMemory, RowBytesAndOwnedClearedBuffers) {
  // Row sizes round up to whole bytes: 10 pixels of 1 bit need 2 bytes, and 7 pixels of 4 bits are
  // 28 bits, so 4 bytes.
  struct Case {
    int w, bpp, rowBytes;
  } cases[] = {{3, 16, 6}, {5, 8, 5}, {10, 1, 2}, {1, 1, 1}, {0, 16, 0}, {7, 4, 4}};
  for (const Case& c : cases) {
    VMemory m(c.w, 2, c.bpp);
    EXPECT_EQ(m.rowBytes, c.rowBytes) << c.w << "x" << c.bpp;
    EXPECT_EQ(m.rowBytesFor(c.w), c.rowBytes);
    // Also holds for width 0, where data is null: being marked as owner does not promise a buffer.
    EXPECT_TRUE(m.fromHeap());
    if (c.w == 0) {
      EXPECT_EQ(m.data, nullptr);
    } else {
      ASSERT_NE(m.data, nullptr);
      for (int i = 0; i < m.rowBytes * 2; ++i) EXPECT_EQ(m.data[i], 0) << i;
    }
  }
  const VMemory empty;
  EXPECT_EQ(empty.width, 0);
  // A default memory owns nothing, unlike one constructed with width 0.
  EXPECT_EQ(empty.flags, 0u);
  EXPECT_EQ(empty.data, nullptr);
}

TEST(PixelMemory, PixelsOutsideOrWithoutBufferReadZeroAndAreNotWritten) {
  VMemory none(0, 5, 16);
  none.setMemPixel(0, 0, 0x1234);
  EXPECT_EQ(none.getMemPixel(0, 0), 0u);
  EXPECT_EQ(none.getCurBufPtr(0, 0), nullptr);

  VMemory m(4, 3, 16);
  m.setMemPixel(1, 2, 0xABCD);
  EXPECT_EQ(m.data[2 * m.rowBytes + 2], 0xCD);  // low byte first
  EXPECT_EQ(m.data[2 * m.rowBytes + 3], 0xAB);
  EXPECT_EQ(m.getMemPixel(1, 2), 0xABCDu);
  // One step past each edge. Without the range check (4, 0) would land on pixel (0, 1), inside the
  // buffer, where no crash would reveal it.
  for (const VPoint p : {VPoint(-1, 0), VPoint(0, -1), VPoint(4, 0), VPoint(0, 3)}) {
    EXPECT_EQ(m.getMemPixel(p.x, p.y), 0u);
    EXPECT_EQ(m.getCurBufPtr(p.x, p.y), nullptr);
    m.setMemPixel(p.x, p.y, 0xFFFF);
  }
  int nonZero = 0;
  for (int i = 0; i < m.rowBytes * m.height; ++i) nonZero += m.data[i] != 0;
  // The two bytes of 0xABCD are the whole content, so none of the four outside writes arrived.
  EXPECT_EQ(nonZero, 2);

  VMemory other(4, 3, 4);  // other depths: reads 0, writes nothing
  other.setMemPixel(0, 0, 0xF);
  EXPECT_EQ(other.data[0], 0);
  EXPECT_EQ(other.getMemPixel(0, 0), 0u);
}

TEST(PixelMemory, RunsAreCutAtTheRowEnd) {
  for (int bpp : {8, 16}) {
    VMemory m(6, 2, bpp);
    // Starts at x = 4 of 6 with length 5, so 2 pixels are written and 3 are dropped. At 8 bits the
    // colour is cut to its low byte, 0x02.
    m.setMemPixel(6 - 2, 0, 0x0102, 5);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(m.getMemPixel(x, 0), x >= 4 ? (bpp == 16 ? 0x0102u : 0x02u) : 0u);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(m.getMemPixel(x, 1), 0u) << "next row untouched, bpp " << bpp;
    m.setMemPixel(0, 1, 7, 0);
    m.setMemPixel(0, 1, 7, -3);
    // A run starting left of the row is dropped whole, not clipped: clipping would have set pixels
    // 0 and 1.
    m.setMemPixel(-1, 1, 7, 3);
    EXPECT_EQ(m.getMemPixel(0, 1), 0u);
    m.setMemPixel(1, 1, 0x5555, 3);  // equal bytes take the byte fill
    EXPECT_EQ(m.getMemPixel(3, 1), bpp == 16 ? 0x5555u : 0x55u);
    EXPECT_EQ(m.getMemPixel(4, 1), 0u);

    // The inverted run is cut at the row end as well: 0x0102 becomes 0xFEFD, and at 8 bits 0x02
    // becomes 0xFD.
    m.inverseMemPixel(4, 0, 9);
    EXPECT_EQ(m.getMemPixel(5, 0), bpp == 16 ? 0xFEFDu : 0xFDu);
    EXPECT_EQ(m.getMemPixel(3, 0), 0u);
    EXPECT_EQ(m.getMemPixel(0, 1), 0u);
  }
}

// Runs go out as aligned words of repeated pixels: at every start alignment of the buffer (odd
// ones included), every x and run length from 0 up, the bytes are the pixel-by-pixel ones and
// nothing outside the run moves.
TEST(PixelMemory, RunsMatchAPixelLoopAtEveryAlignment) {
  // A fixed seed makes a failing round repeatable with the same standard library; the
  // distribution's mapping may differ between libraries.
  std::mt19937 rng(5627);
  // Both bounds are included, which the ranges below rely on, such as x reaching w, the first
  // column outside.
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int mismatches = 0;
  for (int round = 0; round < 3000; ++round) {
    const int bpp = pick(0, 3) == 0 ? 8 : 16, unit = bpp / 8;
    // The offset moves the row start through 16 byte positions, so 16-bit pixels also begin at odd
    // addresses.
    const int w = pick(1, 260), offset = pick(0, 15);
    // Buffer: guard, the row (then a second row), guard.
    std::vector<uint8_t> buf(static_cast<size_t>(2 * w * unit + offset + 32));
    // Random content makes a stray write visible almost anywhere; over zeros, a stray zero would
    // go unseen.
    for (auto& b : buf) b = static_cast<uint8_t>(pick(0, 255));
    std::vector<uint8_t> want(buf);
    // The memory wraps the vector's storage behind a guard of 16 + offset bytes; the vector stays
    // the owner. Another 16 bytes follow the second row.
    VMemory m(w, 2, buf.data() + 16 + offset, bpp);
    // A third of the rounds start near the left edge, negative x included, where whole words
    // cannot yet be used.
    const int x = pick(0, 2) == 0 ? pick(-2, 2) : pick(0, w);
    // Half the runs are very short or empty; the others reach 300, beyond the widest row of 260,
    // so cutting at the row end is exercised too.
    const int n = pick(0, 1) ? pick(-1, 3) : pick(4, 300);
    // Now and then a colour of two equal bytes, which takes the byte fill.
    const uint32_t c = pick(0, 4) == 0 ? 0x0101u * static_cast<uint32_t>(pick(0, 255))
                                       : static_cast<uint32_t>(pick(0, 0xFFFF));
    // Drawing in row 1 puts row 0 before the run and the guard after it, so overshooting either
    // way hits checked bytes.
    m.setMemPixel(x, 1, c, n);
    // The reference loop follows the same rules as the run: a start outside the row draws nothing,
    // and a count of 0 or less leaves the loop empty.
    if (x >= 0 && x < w) {
      for (int i = x; i < std::min(w, x + n); ++i) {
        uint8_t* p = want.data() + 16 + offset + (w + i) * unit;
        p[0] = static_cast<uint8_t>(c);
        if (unit == 2) p[1] = static_cast<uint8_t>(c >> 8);
      }
    }
    // Compares guards and the other row too, not just the run.
    if (buf != want) {
      ++mismatches;
      ADD_FAILURE() << "bpp " << bpp << " w " << w << " offset " << offset << " x " << x << " n " << n;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PixelMemory, BlocksFillEveryPixelInsideAndNothingElse) {
  // Whole rows are one run; what is filled is what a pixel loop cut at the edges fills.
  struct Case {
    int x, y, w, h;
  };
  const std::vector<Case> cases = {
      {0, 0, 37, 9},          // the whole memory
      {0, 2, 37, 4},          // whole rows in the middle
      {0, 7, 37, 5},          // whole rows cut at the bottom
      {-5, -3, 50, 20},       // larger than the memory on every side
      {-4, 1, 10, 3},         // cut on the left
      {30, 6, 20, 10},        // cut on the right and the bottom
      {1, 1, 36, 8},          // all but the first column: no whole row
      {0, 0, 36, 9},          // all but the last column
      {5, 4, 1, 1},           // one pixel
      {0, 0, 0, 5},           // nothing wide
      {0, 0, 5, -1},          // nothing high
      {37, 0, 5, 5},          // right of the memory
      {0, 9, 37, 1},          // below it
      {1, 0, 2147483647, 2},  // a run whose end does not fit an int
  };
  for (const int bpp : {8, 16}) {
    for (const uint32_t c : {0x1234u, 0x5A5Au}) {
      for (const Case& k : cases) {
        VMemory m(37, 9, bpp), want(37, 9, bpp);
        for (int i = 0; i < m.rowBytes * m.height; ++i)
          m.data[i] = want.data[i] = static_cast<uint8_t>(i * 7);
        m.fillMemBlock(k.x, k.y, k.w, k.h, c);
        for (int y = 0; y < want.height; ++y)
          for (int x = 0; x < want.width; ++x)
            if (static_cast<int64_t>(x) >= k.x && static_cast<int64_t>(x) < static_cast<int64_t>(k.x) + k.w &&
                y >= k.y && static_cast<int64_t>(y) < static_cast<int64_t>(k.y) + k.h)
              want.setMemPixel(x, y, c);
        EXPECT_EQ(bytesOf(m), bytesOf(want))
            << bpp << " bit, colour " << c << ", " << k.x << "," << k.y << " " << k.w << "x" << k.h;
      }
    }
  }
}

TEST(PixelMemory, RectOperationsClipToTheMemory) {
  VMemory m(5, 4, 16);
  m.setMemPixel(0, 0, 0x1111, 5);
  // Clipped to columns 0-1 of row 0, which turns 0x1111 into 0xEEEE there.
  m.inverseRect(E(-3, -3, 1, 0));
  EXPECT_EQ(m.getMemPixel(0, 0), 0xEEEEu);
  EXPECT_EQ(m.getMemPixel(1, 0), 0xEEEEu);
  EXPECT_EQ(m.getMemPixel(2, 0), 0x1111u);
  m.inverseRect(E(3, 2, 100, 100));
  EXPECT_EQ(m.getMemPixel(4, 3), 0xFFFFu);
  EXPECT_EQ(m.getMemPixel(2, 3), 0u);
  // Clipped to column 4, rows 0-2; the inverted pixel in row 3 must survive.
  m.clrMemRect(E(4, -10, 40, 2));
  EXPECT_EQ(m.getMemPixel(4, 0), 0u);
  EXPECT_EQ(m.getMemPixel(4, 2), 0u);
  EXPECT_EQ(m.getMemPixel(4, 3), 0xFFFFu);
  EXPECT_EQ(m.getMemPixel(3, 0), 0x1111u);
  m.clrMemory();
  for (int i = 0; i < m.rowBytes * m.height; ++i) ASSERT_EQ(m.data[i], 0);
  // The margin is taken off each side, and the edges are inclusive: 99 - 2 = 97 and 49 - 2 = 47.
  EXPECT_EQ(VMemory(100, 50, 16).tranToRect(2), E(2, 2, 97, 47));
  EXPECT_EQ(VMemory(100, 50, 16).tranToRect(0), E(0, 0, 99, 49));
}

TEST(PixelMemory, CopiesOwnTheirBuffersAndCarryPropertyFlags) {
  VMemory alpha(3, 2, 8);
  alpha.setAalpha();
  alpha.setMemPixel(2, 1, 200);
  const VMemory copy(alpha);
  EXPECT_TRUE(copy.isAlpha());
  EXPECT_TRUE(copy.fromHeap());
  EXPECT_NE(copy.data, alpha.data);
  EXPECT_EQ(copy.getMemPixel(2, 1), 200u);
  // The copy gets the alpha property from the source but its owned bit from its own allocation.
  EXPECT_EQ(copy.flags, VMemory::kAlphaPlane | VMemory::kOwned);

  uint8_t buf[2 * 2 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  VMemory wrap(2, 2, buf, 16);
  EXPECT_FALSE(wrap.fromHeap());
  // Copying a wrapper allocates, so the copy outlives the caller's array without pointing into it.
  VMemory deep(wrap);
  EXPECT_TRUE(deep.fromHeap());
  EXPECT_NE(deep.data, buf);
  EXPECT_EQ(std::memcmp(deep.data, buf, sizeof buf), 0);
  deep.setMemPixel(0, 0, 0);
  EXPECT_EQ(buf[0], 1);  // independent of the caller's buffer

  // A memory with a size but no buffer copies to a zero-filled buffer of that size.
  VMemory sized;
  sized.setMemParam(4, 3, 16);
  const VMemory fromSized(sized);
  // Stops the test here if there is no buffer, since the loop below reads through the pointer.
  ASSERT_NE(fromSized.data, nullptr);
  for (int i = 0; i < 4 * 2 * 3; ++i) EXPECT_EQ(fromSized.data[i], 0);
}

TEST(PixelMemory, AssignmentAndInitKeepTheirOwnStorageByte) {
  VMemory a(2, 2, 16);
  a.flags |= 0x40;  // a storage bit of a's own
  VMemory b(3, 1, 8);
  b.setAalpha();
  b.flags |= 0x20;  // storage bits of b do not travel
  b.setMemPixel(1, 0, 9);
  a = b;
  // Three origins meet here: 0x40 is a's own storage bit, the owned bit comes from its buffer, and
  // the alpha bit comes from b. The 0x20 of b is left behind.
  EXPECT_EQ(a.flags, 0x40u | VMemory::kOwned | VMemory::kAlphaPlane);
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.bitsPerPixel, 8);
  EXPECT_EQ(a.getMemPixel(1, 0), 9u);
  EXPECT_NE(a.data, b.data);

  uint8_t* before = a.data;
  const uint32_t flagsBefore = a.flags;
  VMemory& self = a;  // self-assignment, through a reference as a caller would reach it
  a = self;
  // Releasing the old buffer before copying would destroy the source here, so self-assignment has
  // to leave both pointer and flags alone.
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.flags, flagsBefore);

  uint8_t* p = a.init(4, 4, 16, 0x1200 | 0xFF);  // the argument's low byte is ignored
  EXPECT_EQ(p, a.data);
  // The property bits are replaced by those of the argument, not merged with it, while the storage
  // bit 0x40 survives the new allocation.
  EXPECT_EQ(a.flags, 0x40u | VMemory::kOwned | 0x1200u);
  EXPECT_EQ(a.rowBytes, 8);
  EXPECT_EQ(a.getMemPixel(3, 3), 0u);
}

TEST(PixelMemory, WrappedBuffersAreNeverFreed) {
  uint8_t buf[16] = {};
  VMemory m(4, 4, 8);
  m.setMemPtr(buf);  // releases its own, takes the caller's
  EXPECT_FALSE(m.fromHeap());
  EXPECT_EQ(m.data, buf);
  m.freeMem();
  EXPECT_EQ(m.data, buf);  // a wrapped pointer stays
  // Changes the shape but not the buffer: 2 x 8 still needs the 16 bytes that buf has. The caller
  // must keep the size within the wrapped array.
  m.setMemParam(2, 8, 8);
  EXPECT_EQ(m.data, buf);
  EXPECT_EQ(m.rowBytes, 2);
  m.heapAlloc();
  EXPECT_TRUE(m.fromHeap());
  // Ends the ownership that heapAlloc has just reported, so m leaves this scope as a non-owner.
  m.staticAlloc();
  EXPECT_FALSE(m.fromHeap());

  VMemory owned(4, 4, 8);
  owned.freeMem();
  // The pointer and the owned bit are cleared together, so a later release finds nothing to free
  // twice.
  EXPECT_EQ(owned.data, nullptr);
  EXPECT_FALSE(owned.fromHeap());
}

TEST(PixelMemory, ColourComponents) {
  // Components come in the order blue, green, red. The -1 values show an element that was never
  // written.
  int rgb[3] = {-1, -1, -1};
  VColor(0xFFFF).loadRgbs(rgb, 16);
  // Five and six bit fields are shifted up without filling the low bits, so full white gives 31 <<
  // 3 = 248 and 63 << 2 = 252, not 255.
  EXPECT_EQ(rgb[0], 248);
  EXPECT_EQ(rgb[1], 252);
  EXPECT_EQ(rgb[2], 248);
  VColor(0xF81F).loadRgbs(rgb, 16);
  EXPECT_EQ(rgb[0], 248);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 248);
  // At 8 bits only element 0 is written, with the low byte of the colour; the 7s must remain.
  int grey[3] = {-1, 7, 7};
  VColor(0x1234).loadRgbs(grey, 8);
  EXPECT_EQ(grey[0], 0x34);
  EXPECT_EQ(grey[1], 7);
  VColor c;
  const int in[3] = {0x1F << 3, 0, 0x10 << 3};  // blue, green, red
  c.storeRgbs(in, 16);
  // Blue 0xF8 >> 3 is 0x1F, and red 0x80 >> 3 is 0x10, which moves up 11 bits to 0x8000.
  EXPECT_EQ(static_cast<uint32_t>(c), 0x801Fu);
  const int low[3] = {0x1AB, 0, 0};
  c.storeRgbs(low, 8);
  EXPECT_EQ(static_cast<uint32_t>(c), 0xABu);
}

TEST(PixelMemory, GreyConversionsClipToTheMemory) {
  VMemory m(3, 2, 16);
  m.setMemPixel(0, 0, 0xFFFF);
  m.setMemPixel(1, 0, 0x0001);
  m.setMemPixel(2, 0, 0xF800);  // red 248 -> grey 82
  m.setMemPixel(0, 1, 0x1234);
  // A dirty rectangle reaching past every edge converts only what the memory holds.
  m.cvtColor2Gray16(E(-10, -10, 40, 0));
  // White becomes grey 249, not 255; packed again, its green field loses the low bits, which gives
  // 0xFFDF.
  EXPECT_EQ(m.getMemPixel(0, 0), 0xFFDFu);
  EXPECT_EQ(m.getMemPixel(1, 0), 0x0000u);
  // Packs grey 82 into the three fields: 0x5000 | 0x0280 | 0x000A = 0x528A.
  EXPECT_EQ(m.getMemPixel(2, 0), ((82u & 0xFC) << 3) | ((82u & 0xF8) << 8) | (82u >> 3));
  EXPECT_EQ(m.getMemPixel(0, 1), 0x1234u);
  // From a corner inside, past the right and bottom edges.
  VMemory w(3, 2, 16);
  for (int y = 0; y < 2; ++y) w.setMemPixel(0, y, 0xFFFF, 3);
  w.cvtColor2Gray16(E(1, 1, 40, 40));
  EXPECT_EQ(w.getMemPixel(1, 1), 0xFFDFu);
  EXPECT_EQ(w.getMemPixel(2, 1), 0xFFDFu);
  EXPECT_EQ(w.getMemPixel(0, 1), 0xFFFFu);
  EXPECT_EQ(w.getMemPixel(2, 0), 0xFFFFu);

  VMemory g(2, 2, 16);
  g.setMemPixel(0, 0, 0x80);
  g.setMemPixel(1, 0, 0xFF);
  g.setMemPixel(0, 1, 0x3380);  // only the low byte is the level
  g.cvtGray2Gray16(E(-5, -5, 100, 100));
  // Level 0x80 fills the three fields as 0x8000, 0x0400 and 0x0010.
  EXPECT_EQ(g.getMemPixel(0, 0), 0x8410u);
  EXPECT_EQ(g.getMemPixel(1, 0), 0xFFFFu);
  EXPECT_EQ(g.getMemPixel(0, 1), 0x8410u);
  EXPECT_EQ(g.getMemPixel(1, 1), 0u);

  VMemory eight(2, 2, 8);
  eight.setMemPixel(0, 0, 0x80);
  eight.cvtGray2Gray16(E(0, 0, 1, 1));  // not a 16-bit memory: untouched
  EXPECT_EQ(eight.getMemPixel(0, 0), 0x80u);
}

TEST(PixelMemory, ThresholdValue) {
  struct Case {
    uint32_t pixel;
    unsigned t;
    uint32_t want16;
  } cases[] = {{0x0000, 0, 0x0000}, {0x0000, 100, 0x0000}, {0x0020, 1, 0x0821},   {0x0020, 200, 0x0821},
               {0x0020, 0, 0xFFFF}, {0xFFFF, 248, 0xFFFF}, {0xFFFF, 249, 0x0821}, {0xFFFF, 255, 0x0821},
               {0x0001, 2, 0x0821}, {0x0001, 1, 0xFFFF}};
  for (const Case& c : cases) {
    VMemory m(1, 1, 16);
    m.setMemPixel(0, 0, c.pixel);
    // Compares the pixel's grey, not its raw value: above t gives white, 1 to t gives 0x0821, and
    // black stays 0. White has grey 249, so it changes sides between t = 248 and t = 249.
    m.thresholdVal(c.t);
    EXPECT_EQ(m.getMemPixel(0, 0), c.want16) << std::hex << c.pixel << " t " << std::dec << c.t;
  }
  VMemory e = row8({0, 1, 100, 101});
  e.thresholdVal(100);
  // The 8-bit form has the same three classes: 0 stays, 1 and 100 become 1, and 101 exceeds the
  // threshold and becomes 0xFF.
  EXPECT_EQ(bytesOf(e), (std::vector<uint8_t>{0, 1, 1, 0xFF}));
}

TEST(PixelMemory, AutomaticThresholdSplitsTwoLevels) {
  // Grey 1 (0x0020) and grey 249 (white): the threshold lies between them.
  VMemory m(4, 2, 16);
  for (int x = 0; x < 4; ++x) {
    m.setMemPixel(x, 0, 0x0020);
    m.setMemPixel(x, 1, 0xFFFF);
  }
  // A single black pixel checks that 0 stays a class of its own next to the dark level.
  m.setMemPixel(0, 0, 0);
  m.threshold();
  EXPECT_EQ(m.getMemPixel(0, 0), 0x0000u);
  EXPECT_EQ(m.getMemPixel(1, 0), 0x0821u);
  EXPECT_EQ(m.getMemPixel(1, 1), 0xFFFFu);

  VMemory e = row8({10, 200, 0});
  e.threshold();
  // 10 and 200 fall on opposite sides of the computed threshold and become 1 and 0xFF.
  EXPECT_EQ(bytesOf(e), (std::vector<uint8_t>{1, 0xFF, 0}));
}

TEST(PixelMemory, RowScrolls) {
  VMemory m(4, 2, 16);
  for (int x = 0; x < 4; ++x) {
    m.setMemPixel(x, 0, 0x0100 + x);
    m.setMemPixel(x, 1, 0x0200 + x);
  }
  // The fill is a byte value, so a vacated 16-bit pixel reads 0xFFFF. Each row moves separately:
  // the end of row 0 is filled, not fed from row 1.
  m.left_mov_clear_Memory(2, 0xFF);
  EXPECT_EQ(m.getMemPixel(0, 0), 0x0102u);
  EXPECT_EQ(m.getMemPixel(1, 0), 0x0103u);
  EXPECT_EQ(m.getMemPixel(2, 0), 0xFFFFu);
  EXPECT_EQ(m.getMemPixel(3, 0), 0xFFFFu);
  EXPECT_EQ(m.getMemPixel(1, 1), 0x0203u);
  // Without a fill argument the vacated column is 0. Row 1 was 0x0202, 0x0203, 0xFFFF, 0xFFFF and
  // loses its last pixel.
  m.right_mov_clear_Memory(1);
  EXPECT_EQ(m.getMemPixel(0, 1), 0u);
  EXPECT_EQ(m.getMemPixel(1, 1), 0x0202u);
  EXPECT_EQ(m.getMemPixel(3, 1), 0xFFFFu);
  // A shift by the full width is still allowed and leaves nothing but fill; one more is ignored.
  m.left_mov_clear_Memory(4, 0x11);
  EXPECT_EQ(m.getMemPixel(0, 0), 0x1111u);
  const VMemory before(m);
  m.left_mov_clear_Memory(5, 0);  // beyond the width: nothing
  m.right_mov_clear_Memory(-1);
  EXPECT_EQ(std::memcmp(before.data, m.data, 16), 0);
}

TEST(PixelMemory, BitStringShifters) {
  struct Case {
    std::vector<uint8_t> in;
    int n;
    std::vector<uint8_t> left, right;
  } cases[] = {
      {{0x81, 0x01}, 1, {0x02, 0x03}, {0xC0, 0x00}},
      {{0xFF, 0xFF, 0xFF}, 7, {0x80, 0xFF, 0xFF}, {0xFF, 0xFF, 0x01}},
      {{0x0F, 0xF0}, 4, {0xF0, 0x00}, {0x00, 0x0F}},
      {{0x12, 0x34}, 0, {0x12, 0x34}, {0x12, 0x34}},
      {{0x12, 0x34}, 8, {0x12, 0x34}, {0x12, 0x34}},  // outside 0-7: unchanged
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> l = c.in, r = c.in;
    // Left moves bits towards later bytes: in {0x81, 0x01} shifted by 1, the top bit of the first
    // byte enters the second as its lowest bit, giving {0x02, 0x03}.
    leftShiftLineMem(l.data(), static_cast<int>(l.size()), c.n);
    // Right runs the other way: 0x81 >> 1 is 0x40, and the low bit of the next byte adds 0x80,
    // giving 0xC0.
    rightShiftLineMem(r.data(), static_cast<int>(r.size()), c.n);
    EXPECT_EQ(l, c.left) << "n " << c.n;
    EXPECT_EQ(r, c.right) << "n " << c.n;
  }
  // Every row of a memory shifts on its own: no carry crosses a row end.
  VMemory m(16, 2, 1);
  // The set bits face each other across the row end, bit 7 of the last byte of row 0 and bit 0 of
  // the first byte of row 1.
  const uint8_t rows[4] = {0x00, 0x80, 0x01, 0x00};
  std::memcpy(m.data, rows, 4);
  m.leftshiftMem(1);
  // A carry across the rows would give 0x03.
  EXPECT_EQ(m.data[2], 0x02);
  EXPECT_EQ(m.data[1], 0x00);
  m.rightshiftMem(1);
  EXPECT_EQ(m.data[2], 0x01);
  m.rightshiftMem(1);
  EXPECT_EQ(m.data[2], 0x00);
  // The bit shifted out of row 1 is lost; carried on, it would make this byte 0x80.
  EXPECT_EQ(m.data[1], 0x00);
}

TEST(PixelMemory, AlphaTable) {
  VAlphaDat a(3, 2);
  ASSERT_NE(a.data, nullptr);
  // Indexing gives the start of a row, one byte per entry, and null for a row outside the table.
  EXPECT_EQ(a[1], a.data + 3);
  EXPECT_EQ(a[2], nullptr);
  EXPECT_EQ(a[-1], nullptr);
  EXPECT_EQ(a.getPtr(2, 1), a.data + 5);
  EXPECT_EQ(a.getPtr(3, 0), nullptr);
  EXPECT_EQ(a.getPtr(0, 2), nullptr);
  a.init(5, 5);
  // Offsets follow the new width: 4 * 5 + 4 = 24.
  EXPECT_EQ(a.getPtr(4, 4), a.data + 24);
  const VAlphaDat z;
  EXPECT_EQ(z[0], nullptr);
}

TEST(GreyThreshold, ColourToGrey) {
  // Four pixels with the low byte first: 0xFFFF, 0x0001, 0xF800 and 0x0020.
  const uint8_t px[] = {0xFF, 0xFF, 0x01, 0x00, 0x00, 0xF8, 0x20, 0x00};
  uint8_t g[4] = {};
  cvtColor16bitToGray(px, g, 4);
  // The results equal the mean of the three channels rounded down: (248 + 252 + 248) / 3 = 249,
  // while a lone blue 8 gives 2, red 248 gives 82 and green 4 gives 1.
  EXPECT_EQ(g[0], 249);
  EXPECT_EQ(g[1], 2);
  EXPECT_EQ(g[2], 82);
  EXPECT_EQ(g[3], 1);
}

// Builds an image from (level, count) pairs; the rest of the pixels are 0.
std::vector<uint8_t> image(const std::vector<std::pair<int, int>>& levels, size_t size) {
  std::vector<uint8_t> img(size, 0);
  size_t at = 0;
  for (auto [level, count] : levels) {
    // at() throws if the counts add up to more than size, so a wrong table fails instead of
    // writing past the image.
    for (int i = 0; i < count; ++i) img.at(at++) = static_cast<uint8_t>(level);
  }
  return img;
}

TEST(GreyThreshold, IterateThresholdCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> img;
    int want;
  } cases[] = {
      {"all 0", image({}, 64), 0},
      {"one level", image({{77, 5}}, 64), 77},
      {"one level and 0", image({{0, 50}, {1, 3}}, 64), 1},
      // T0 = 128; means 10 and 200 give T' = 105, which keeps them: stop.
      {"two levels", image({{10, 4}, {200, 4}}, 8), 105},
      {"two levels, unequal", image({{20, 30}, {220, 2}}, 32), 120},
      // T0 = 55 is itself a level: counted in both means (32 and 77) it holds at once.
      {"bin T in both means", image({{10, 1}, {55, 1}, {100, 1}}, 3), 55},
      // 55 -> 65 (means 30 and 100), which holds.
      {"moves once", image({{10, 1}, {50, 1}, {100, 1}}, 3), 65},
  };
  for (const Case& c : cases) {
    // Black pixels do not count: 59 of them leave the single level 77 in place. The class means
    // are averaged without weights, so 30 pixels of 20 and 2 of 220 still give 120.
    EXPECT_EQ(IterateThreshold(c.img.data(), static_cast<int>(c.img.size()), 1), c.want) << c.what;
  }
  EXPECT_EQ(IterateThreshold(nullptr, 4, 4), 0);
  const std::vector<uint8_t> rows = image({{10, 4}, {200, 4}}, 8);
  // The same eight pixels as 2 x 4 instead of 8 x 1 give the same threshold.
  EXPECT_EQ(IterateThreshold(rows.data(), 2, 4), 105);
}

// A histogram whose threshold creeps up one level per iteration: a heavy white level, a small dark
// cluster and a growing run of levels 130-239. Unbounded it settles at 240 after 112 iterations;
// the 99th iteration gives 228 (the 98th 227, the 100th 229).
TEST(GreyThreshold, IterateThresholdStopsAfter99Iterations) {
  // Entry i is the pixel count of level 130 + i. The result depends on these exact counts, so
  // changing one can move the expected 228.
  static const int run[110] = {
      2,   3,   4,   3,   4,   4,   3,   4,   4,   4,   4,   5,    4,    5,    4,   5,   5,   5,   5,
      6,   5,   6,   6,   6,   6,   6,   7,   7,   7,   7,   7,    8,    8,    8,   9,   8,   9,   10,
      10,  10,  10,  11,  11,  12,  12,  12,  14,  13,  14,  15,   15,   16,   17,  17,  18,  19,  20,
      20,  22,  22,  24,  25,  26,  27,  29,  30,  31,  34,  35,   37,   40,   41,  44,  47,  49,  53,
      56,  60,  63,  68,  73,  78,  83,  90,  97,  105, 112, 123,  132,  145,  158, 172, 189, 208, 230,
      254, 282, 315, 353, 396, 449, 510, 582, 670, 776, 905, 1064, 1264, 1518, 1842};
  std::vector<std::pair<int, int>> levels{{2, 1}, {6, 200}};
  for (int i = 0; i < 110; ++i) levels.emplace_back(130 + i, run[i]);
  levels.emplace_back(255, 1000000);
  // 1024 * 991 = 1014784 has to hold the 1014738 pixels listed above; the remaining 46 stay black.
  const int w = 1024, h = 991;
  const std::vector<uint8_t> img = image(levels, static_cast<size_t>(w) * h);
  EXPECT_EQ(IterateThreshold(img.data(), w, h), 228);
}

}  // namespace
