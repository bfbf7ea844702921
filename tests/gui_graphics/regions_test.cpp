#include <gtest/gtest.h>

#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/orientation.h"
#include "gui/graphics/rectlist.h"

namespace {

VRect E(int l, int t, int r, int b) { return VRect::fromEdges(l, t, r, b); }

std::vector<VRect> listOf(const VRect* l, int n) { return std::vector<VRect>(l, l + n); }

int64_t coveredArea(const std::vector<VRect>& l) {
  int64_t a = 0;
  for (const VRect& r : l)
    if (!r.isEmpty()) a += static_cast<int64_t>(r.width()) * r.height();
  return a;
}

bool disjoint(const std::vector<VRect>& l) {
  for (size_t i = 0; i < l.size(); ++i)
    for (size_t j = i + 1; j < l.size(); ++j)
      if (!l[i].isEmpty() && !l[j].isEmpty() && l[i].intersects(l[j])) return false;
  return true;
}

TEST(DirtyRegions, AddKeepsTheListFreeOfOverlaps) {
  VRect list[32] = {E(0, 0, 99, 99)};
  int n = AddUnLapRects(list, 1, 32, E(50, 50, 149, 149));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(listOf(list, n),
            (std::vector<VRect>{E(0, 0, 99, 99), E(100, 50, 149, 99), E(50, 100, 149, 149)}));

  EXPECT_EQ(AddUnLapRects(list, n, 32, E(10, 10, 20, 20)), 3);  // covered already
  EXPECT_EQ(AddUnLapRects(list, n, 32, E(100, 50, 149, 99)), 3);
  n = AddUnLapRects(list, n, 32, E(300, 0, 309, 9));  // touches nothing: stored as it is
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list[3], E(300, 0, 309, 9));

  // A rectangle spanning several entries ends up as exactly its uncovered area.
  n = AddUnLapRects(list, n, 32, E(-20, 40, 320, 60));
  const std::vector<VRect> got = listOf(list, n);
  EXPECT_TRUE(disjoint(got));
  EXPECT_EQ(coveredArea(got),
            100 * 100 + 50 * 50 + 100 * 50 + 10 * 10 + (341 * 21 - 100 * 21 - 50 * 11 - 10 * 0));
}

TEST(DirtyRegions, FullListsAndEmptyPieces) {
  VRect list[2] = {E(0, 0, 9, 9), E(20, 0, 29, 9)};
  const VRect before[2] = {list[0], list[1]};
  EXPECT_EQ(AddUnLapRects(list, 2, 2, E(100, 100, 110, 110)), 2);
  EXPECT_EQ(list[0], before[0]);
  EXPECT_EQ(list[1], before[1]);

  // The list fills while pieces are added: the rest is dropped, never written past the capacity.
  VRect three[3] = {E(10, 10, 19, 19)};
  EXPECT_EQ(AddUnLapRects(three, 1, 3, E(0, 0, 29, 29)), 3);
  EXPECT_EQ(three[1], E(0, 0, 29, 9));   // above
  EXPECT_EQ(three[2], E(0, 10, 9, 19));  // left; right and below dropped

  VRect one[2] = {};
  EXPECT_EQ(AddUnLapRects(one, 0, 2, VRect::Zero()), 1);  // an empty rectangle is stored as it is
  EXPECT_EQ(one[0], VRect::Zero());
}

TEST(DirtyRegions, UniteJoinsExactTilesOnly) {
  VRect list[3] = {E(0, 0, 9, 9), E(10, 0, 19, 9), E(0, 10, 19, 19)};
  ASSERT_EQ(UnitRects(list, 3), 1);
  EXPECT_EQ(list[0], E(0, 0, 19, 19));

  VRect offset[2] = {E(0, 0, 9, 9), E(10, 5, 19, 14)};
  EXPECT_EQ(UnitRects(offset, 2), 2);
  EXPECT_EQ(offset[1], E(10, 5, 19, 14));

  // Emptied entries go, later ones move down in order; entry 0 is never removed.
  VRect mixed[5] = {VRect::Zero(), E(0, 0, 4, 4), VRect::Zero(), E(50, 50, 59, 59), E(5, 0, 9, 4)};
  const int n = UnitRects(mixed, 5);
  EXPECT_EQ(listOf(mixed, n), (std::vector<VRect>{VRect::Zero(), E(0, 0, 9, 4), E(50, 50, 59, 59)}));
}

TEST(DirtyRegions, CoverCutsOutWhatAWindowHides) {
  VRect list[8] = {E(10, 10, 20, 20)};
  EXPECT_EQ(CoverRects(list, 1, 8, E(0, 0, 99, 99)), 1);
  EXPECT_EQ(list[0], VRect::Zero());

  VRect split[8] = {E(50, 50, 149, 149), E(500, 500, 510, 510)};
  const int n = CoverRects(split, 2, 8, E(0, 0, 99, 99));
  EXPECT_EQ(listOf(split, n),
            (std::vector<VRect>{E(100, 50, 149, 99), E(500, 500, 510, 510), E(50, 100, 149, 149)}));

  // A window in the middle of an entry leaves four bands; only what fits is appended.
  VRect tight[2] = {E(0, 0, 99, 99)};
  EXPECT_EQ(CoverRects(tight, 1, 2, E(40, 40, 59, 59)), 2);
  EXPECT_EQ(tight[0], E(0, 0, 99, 39));
  EXPECT_EQ(tight[1], E(0, 40, 39, 59));

  // A full list is left alone.
  VRect full[1] = {E(0, 0, 9, 9)};
  EXPECT_EQ(CoverRects(full, 1, 1, E(0, 0, 9, 9)), 1);
  EXPECT_EQ(full[0], E(0, 0, 9, 9));
}

TEST(DirtyRegions, SlipRects) {
  VRect out[4];
  EXPECT_EQ(SlipRects(E(0, 0, 99, 99), E(10, 10, 20, 20), out), -1);
  ASSERT_EQ(SlipRects(E(0, 0, 99, 99), E(50, 50, 149, 149), out), 2);
  EXPECT_EQ(out[0], E(100, 50, 149, 99));
  EXPECT_EQ(out[1], E(50, 100, 149, 149));
  ASSERT_EQ(SlipRects(E(40, 40, 59, 59), E(0, 0, 99, 99), out), 4);
  EXPECT_EQ(out[3], E(0, 60, 99, 99));
  ASSERT_EQ(SlipRects(E(0, 0, 9, 9), E(20, 20, 29, 29), out), 1);  // apart: b is all outside a
  EXPECT_EQ(out[0], E(20, 20, 29, 29));
}

class Orientation : public ::testing::Test {
 protected:
  void screen(int w, int h, int model) {
    system_info.lcdWidth = w;
    system_info.lcdHeight = h;
    system_info.colorBits = 16;
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
  }
};

TEST_F(Orientation, VertModesTable) {
  for (int m = 0; m < 256; ++m) EXPECT_EQ(VertModes[m], (m == 52 || m == 232 || m == 233) ? 1 : 0) << m;
}

TEST_F(Orientation, PointTurns) {
  struct Case {
    int model;
    VPoint fb, logical;
  } cases[] = {
      {100, {0, 0}, {0, 799}}, {100, {799, 479}, {479, 0}}, {100, {10, 3}, {3, 789}},
      {52, {0, 0}, {479, 0}},  {232, {799, 479}, {0, 799}}, {233, {10, 3}, {476, 10}},
  };
  for (const Case& c : cases) {
    screen(480, 800, c.model);  // the logical screen of a vertical 800 x 480 panel
    EXPECT_EQ(tranHorigToVertCoord(c.fb), c.logical) << "model " << c.model;
    EXPECT_EQ(tranVertToHorigCoord(c.logical), c.fb) << "model " << c.model;
  }
  screen(800, 480, 100);
  EXPECT_EQ(tran2FlipDisp(VPoint(0, 0)), VPoint(799, 479));
  EXPECT_EQ(tran2FlipDisp(tran2FlipDisp(VPoint(123, 45))), VPoint(123, 45));
  EXPECT_EQ(tran2VertByRect(VPoint(0, 0), VSize(3, 2)), VPoint(1, 0));
  EXPECT_EQ(tran2VertByRect(VPoint(2, 1), VSize(3, 2)), VPoint(0, 2));
  // The screen size is taken at the call.
  screen(1024, 600, 100);
  EXPECT_EQ(tran2FlipDisp(VPoint(0, 0)), VPoint(1023, 599));
}

TEST_F(Orientation, VerticalRotateOfASmallImage) {
  VMemory src(3, 2, 16), dst(2, 3, 16);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.setMemPixel(x, y, 0x100 * (y + 1) + x);
  dst.verticalRotate(src, src.tranToRect(0));
  EXPECT_EQ(dst.getMemPixel(1, 0), 0x100u);  // source (0, 0)
  EXPECT_EQ(dst.getMemPixel(0, 2), 0x202u);  // source (2, 1)
  EXPECT_EQ(dst.getMemPixel(0, 0), 0x200u);  // source (0, 1)
}

TEST_F(Orientation, BlockCopiesTurnEveryPixelAtEachDepth) {
  // A 4 x 3 logical (portrait) screen on a 3 x 4 frame buffer.
  for (int model : {100, 52}) {
    screen(4, 3, model);
    VMemory logical(4, 3, 16), fb(3, 4, 16);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) logical.setMemPixel(x, y, 0x1000 + 0x10 * y + x);
    fb.copyBlockMemVerticalMode(logical, logical.tranToRect(0));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const VPoint t = tranVertToHorigCoord(VPoint(x, y));
        EXPECT_EQ(fb.getMemPixel(t.x, t.y), 0x1000u + 0x10 * y + x) << "model " << model;
      }
    }
  }
  // Flip, 16-bit source into an 8-bit target: each at its own depth.
  screen(3, 2, 100);
  VMemory s(3, 2, 16), t(3, 2, 8);
  s.setMemPixel(0, 0, 0x1234);
  s.setMemPixel(2, 1, 0x00AB);
  t.copyBlockMemFlipMode(s, s.tranToRect(0));
  EXPECT_EQ(t.getMemPixel(2, 1), 0x34u);
  EXPECT_EQ(t.getMemPixel(0, 0), 0xABu);

  // A rectangle past the source reads 0 there; targets outside the memory are skipped.
  VMemory small(2, 2, 16), big(3, 2, 16);
  for (int i = 0; i < 4; ++i) small.setMemPixel(i % 2, i / 2, 0xFFFF);
  for (int i = 0; i < 6; ++i) big.setMemPixel(i % 3, i / 3, 0x5555);
  big.copyBlockMemFlipMode(small, E(-1, -1, 2, 1));  // flips inside a 3 x 2 screen
  EXPECT_EQ(big.getMemPixel(2, 1), 0xFFFFu);         // from (0, 0)
  EXPECT_EQ(big.getMemPixel(0, 1), 0x0000u);         // from (2, 0), outside the source
  EXPECT_EQ(big.getMemPixel(0, 0), 0x0000u);         // from (2, 1)
}

}  // namespace
