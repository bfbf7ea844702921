// dispChar against a pixel-by-pixel loop written from its rules, over random glyphs, cells that
// reach past every edge of the memory, pictures entered at any origin and both depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"

namespace {

// Picture row origin.y + (y - cell.top), column origin.x + (x - cell.left) lands on (x, y) where
// the bit is set, the picture row and column are not negative, the column lies within the row's
// bytes and (x, y) is inside the memory.
void reference(VMemory& m, const uint8_t* bits, uint32_t colour, const VRect& cell, int rowBytes,
               VPoint origin) {
  for (int y = cell.top; y <= cell.bottom; ++y) {
    const int row = origin.y + (y - cell.top);
    if (row < 0) continue;
    for (int x = cell.left; x <= cell.right; ++x) {
      const int col = origin.x + (x - cell.left);
      if (col < 0 || col >= rowBytes * 8 || x < 0) continue;
      if ((bits[row * rowBytes + (col >> 3)] & (1u << (col & 7))) != 0) m.setMemPixel(x, y, colour);
    }
  }
}

std::vector<uint8_t> bytesOf(const VMemory& m) {
  return m.data == nullptr
             ? std::vector<uint8_t>{}
             : std::vector<uint8_t>(m.data, m.data + static_cast<size_t>(m.rowBytes) * m.height);
}

TEST(DispChar, MatchesThePixelLoopOnRandomCells) {
  std::mt19937 rng(5621);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int mismatches = 0, inked = 0;
  for (int round = 0; round < 2000; ++round) {
    const int bpps[] = {16, 16, 8, 32};
    const int bpp = bpps[pick(0, 3)];
    VMemory a(pick(1, 40), pick(1, 30), bpp);
    for (int i = 0; i < a.rowBytes * a.height; ++i) a.data[i] = static_cast<uint8_t>(pick(0, 255));
    VMemory b(a);
    const int rowBytes = pick(1, 4);
    const VRect cell(pick(-20, 45), pick(-10, 35), pick(0, 40), pick(0, 30));
    const bool inPicture = pick(0, 1) == 1;
    const VPoint origin = inPicture ? VPoint(pick(-12, 40), pick(-6, 8)) : VPoint(0, 0);
    // Exactly the rows the cell can read, so that a read past them is seen by the sanitizer.
    const int rows = std::max(1, origin.y + cell.height());
    std::vector<uint8_t> bits(static_cast<size_t>(rows * rowBytes));
    for (auto& v : bits) v = static_cast<uint8_t>(pick(0, 255) & pick(0, 255));
    const uint32_t colour = static_cast<uint32_t>(pick(0, 0xFFFFFF));
    VDraw d;
    d.curMem = &a;
    if (inPicture)
      dispChar(d, bits.data(), colour, cell, rowBytes, origin);
    else
      dispChar(d, bits.data(), colour, cell, rowBytes);
    reference(b, bits.data(), colour, cell, rowBytes, origin);
    if (bytesOf(a) != bytesOf(b)) {
      ++mismatches;
      ADD_FAILURE() << "cell " << cell.left << "," << cell.top << " " << cell.width() << "x" << cell.height()
                    << " origin " << origin.x << "," << origin.y << " row bytes " << rowBytes << " bpp "
                    << bpp;
    }
    inked += bytesOf(a) != bytesOf(VMemory(b.width, b.height, b.bitsPerPixel)) && bpp != 32;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(inked, 500);
}

TEST(DispChar, NothingWithoutATargetOrBits) {
  const uint8_t bits[2] = {0xFF, 0xFF};
  VDraw d;
  dispChar(d, bits, 0xFFFF, VRect(0, 0, 8, 2), 1);  // no memory
  VMemory m(8, 2, 16);
  d.curMem = &m;
  dispChar(d, nullptr, 0xFFFF, VRect(0, 0, 8, 2), 1);
  dispChar(d, bits, 0xFFFF, VRect(0, 0, 8, 2), 0);
  dispChar(d, bits, 0xFFFF, VRect(0, 0, 8, 2), -1, VPoint(0, 0));
  EXPECT_EQ(bytesOf(m), bytesOf(VMemory(8, 2, 16)));
  VMemory sized;
  sized.setMemParam(8, 2, 16);  // a size but no buffer
  d.curMem = &sized;
  dispChar(d, bits, 0xFFFF, VRect(0, 0, 8, 2), 1);
  d.curMem = &m;
  dispChar(d, bits, 0x1234, VRect(0, 0, 8, 2), 1);
  EXPECT_EQ(m.getMemPixel(7, 1), 0x1234u);
}

}  // namespace
