/*
 * Exercises the integer point, size and rectangle types and a few free point functions, calling
 * them on literal values and comparing whole results. Rectangles are described by inclusive edges,
 * so right is left + width - 1, and a rectangle whose right lies before its left is empty.
 * Coordinates are stored in 16 bits and pack in pairs into 32-bit words. The tests share nothing
 * but a shorthand for building rectangles.
 */
#include <gtest/gtest.h>

#include "gui/base/VRect.h"

namespace {

// The last two arguments are edges, not a size: E(0, 0, 9, 9) is 10 x 10, while VRect(10, 20, 1,
// 1) below takes a width and height.
VRect E(int l, int t, int r, int b) { return VRect::fromEdges(l, t, r, b); }

TEST(Geometry, PackedWordsKeepXAndWidthInTheLowHalf) {
  // -2 is 0xFFFE in 16 bits and fills the high half; 3 must not be disturbed by its sign bits.
  EXPECT_EQ(VPoint(3, -2).packed(), 0xFFFE0003u);
  EXPECT_EQ(VPoint::fromPacked(0xFFFE0003u), VPoint(3, -2));
  EXPECT_EQ(VSize(640, 480).packed(), (480u << 16) | 640u);
  EXPECT_EQ(VSize::fromPacked((480u << 16) | 640u), VSize(640, 480));
  const VRect r = E(-1, 2, 300, -400);
  EXPECT_EQ(VRect::fromWords(r.ltWord(), r.rbWord()), r);
  EXPECT_EQ(r.ltWord(), 0x0002FFFFu);
  // Zero for a rectangle is the empty one, with right and bottom at -1; E(0, 0, 0, 0) would be one
  // pixel.
  EXPECT_EQ(VRect::Zero(), E(0, 0, -1, -1));
  EXPECT_EQ(VPoint::Zero(), VPoint(0, 0));
}

TEST(Geometry, ConstructionStoresTruncatedTo16Bits) {
  EXPECT_TRUE(VRect(10, 20, 0, 5).isEmpty());
  EXPECT_EQ(VRect(10, 20, 0, 5).right, 9);
  EXPECT_EQ(VRect(10, 20, 1, 1), E(10, 20, 10, 20));
  EXPECT_EQ(VPoint(40000, 0).x, 40000 - 65536);
  EXPECT_EQ(VRect(32767, 0, 2, 1).right, -32768);  // 32768 wraps
}

TEST(Geometry, IntersectionUnionAndArea) {
  const VRect a = E(0, 0, 9, 9), b = E(10, 0, 19, 9);
  EXPECT_FALSE(a.intersects(b));
  EXPECT_TRUE((a & b).isEmpty());
  EXPECT_EQ(a | b, E(0, 0, 19, 9));
  EXPECT_EQ((a | b).area(), a.area() + b.area());
  EXPECT_EQ(a.unite(b), a | b);
  // An empty operand is left out of the union. Plain minimum and maximum would take left 0 from
  // Zero() and give E(0, 0, 19, 9).
  EXPECT_EQ(VRect::Zero() | b, b);
  EXPECT_EQ(a | VRect::Zero(), a);
  EXPECT_EQ(VRect::Zero().area(), 0);
  EXPECT_EQ(a.intersect(E(5, 5, 20, 20)), E(5, 5, 9, 9));
  VRect c = a;
  c &= E(5, -5, 7, 3);
  EXPECT_EQ(c, E(5, 0, 7, 3));
  c |= E(20, 20, 20, 20);
  EXPECT_EQ(c, E(5, 0, 20, 20));
  EXPECT_TRUE(E(0, 0, 0, 0).intersects(E(0, 0, 5, 5)));
}

TEST(Geometry, GrowShrinkAndCompare) {
  VRect r = E(10, 10, 20, 20);
  // Both sides of an axis move, so growing by 2 widens the rectangle by 4, from 11 to 15.
  EXPECT_EQ(r + 2, E(8, 8, 22, 22));
  EXPECT_EQ(r - 3, E(13, 13, 17, 17));
  r += 1;
  EXPECT_EQ(r, E(9, 9, 21, 21));
  r -= 1;
  EXPECT_EQ(r, E(10, 10, 20, 20));
  EXPECT_TRUE(r != E(10, 10, 20, 21));
}

TEST(Geometry, ContainsStrictAndNot) {
  const VRect r = E(0, 0, 10, 10);
  struct Case {
    VPoint p;
    bool loose, strict;
  } cases[] = {{{0, 5}, true, false},
               {{10, 10}, true, false},
               {{5, 5}, true, true},
               {{11, 5}, false, false},
               {{-1, 0}, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.contains(c.p, false), c.loose) << c.p.x << "," << c.p.y;
    EXPECT_EQ(r.contains(c.p, true), c.strict) << c.p.x << "," << c.p.y;
  }
  EXPECT_TRUE(r.contains(E(0, 0, 10, 10), false));
  EXPECT_FALSE(r.contains(E(0, 0, 10, 10), true));
  EXPECT_TRUE(r.contains(E(1, 1, 9, 9), true));
  EXPECT_TRUE(r.contains(E(5, 5, 4, 4), false));  // emptiness of the inner one is not looked at
}

TEST(Geometry, MoveCenterAndRegionLocation) {
  VRect r = E(0, 0, 9, 5);
  // The left edge is the centre minus (width - 1) / 2: 100 - 9 / 2 = 96, and the top is 50 - 5 / 2
  // = 48.
  r.moveCenter(VPoint(100, 50));
  EXPECT_EQ(r, E(96, 48, 105, 53));
  VRect n = E(0, 0, 9, 9);
  n.moveCenter(VPoint(-3, -3));  // (-3) - 4 = -7
  EXPECT_EQ(n, E(-7, -7, 2, 2));

  const VRect q = E(0, 0, 100, 100);  // centre (50, 50)
  EXPECT_EQ(q.getRegionLocation(VPoint(50, 50)), 138);
  EXPECT_EQ(q.getRegionLocation(VPoint(49, 49)), 21);
  EXPECT_EQ(q.getRegionLocation(VPoint(49, 50)), 41);
  EXPECT_EQ(q.getRegionLocation(VPoint(50, 49)), 70);
}

TEST(Geometry, DifferenceBands) {
  const auto b = E(10, 20, 100, 80).getDifferenceRects(E(30, 40, 60, 50));
  // Bands come in the order above, left, right, below. The first and last span the full width, the
  // side ones only the rows of the hole, so no pixel is covered twice.
  EXPECT_EQ(b[0], E(10, 20, 100, 39));
  EXPECT_EQ(b[1], E(10, 40, 29, 50));
  EXPECT_EQ(b[2], E(61, 40, 100, 50));
  EXPECT_EQ(b[3], E(10, 51, 100, 80));
  for (const VRect& s : E(10, 20, 100, 80).getDifferenceRects(E(10, 20, 100, 80))) EXPECT_TRUE(s.isEmpty());
  // By value: a second call does not overwrite the first result.
  const auto first = E(0, 0, 9, 9).getDifferenceRects(E(2, 2, 3, 3));
  const auto second = E(0, 0, 99, 99).getDifferenceRects(E(50, 50, 60, 60));
  EXPECT_EQ(first[0], E(0, 0, 9, 1));
  EXPECT_EQ(second[0], E(0, 0, 99, 49));
}

TEST(Geometry, SizeScaleModes) {
  struct Case {
    VSize start;
    int w, h, mode;
    VSize want;
  } cases[] = {
      {{400, 100}, 200, 100, 1, {200, 50}}, {{400, 100}, 200, 100, 2, {400, 100}},
      {{100, 400}, 200, 100, 1, {25, 100}}, {{100, 400}, 200, 100, 2, {200, 800}},
      {{30, 40}, 7, 9, 0, {7, 9}},          {{400, 100}, 200, 100, 7, {400, 100}},  // other modes cover
      {{0, 100}, 200, 100, 1, {0, 100}},    {{400, 0}, 200, 100, 2, {400, 0}},      // no aspect: stays
      {{0, 0}, 200, 100, 0, {200, 100}},
  };
  for (const Case& c : cases) {
    VSize s = c.start;
    // Mode 1 fits inside the box, mode 2 covers it. 100 x 400 into 200 x 100 gives 100 * 100 / 400
    // = 25 wide, or 400 * 200 / 100 = 800 high.
    s.scale(c.w, c.h, static_cast<ScaleMode>(c.mode));
    EXPECT_EQ(s, c.want) << c.start.width << "x" << c.start.height << " mode " << c.mode;
  }
  VSize t(3, 7);
  t.transpose();
  EXPECT_EQ(t, VSize(7, 3));
}

TEST(Geometry, PointFunctions) {
  EXPECT_EQ(tranToDestCoord(VPoint(10, 20), VPoint(15, 5)), VPoint(5, -15));
  // Left and top are the smaller coordinates; right is 10 + 4 - 1 = 13 and bottom 30 + 3 - 1 = 32.
  EXPECT_EQ(jointPointsToRect(VPoint(10, 10), VPoint(2, 30), 4, 3), E(2, 10, 13, 32));

  const VPoint pts[] = {{5, 7}, {-3, 12}, {8, 0}};
  EXPECT_EQ(CheckPolyPts(pts, 3), E(-3, 0, 8, 12));
  // With no points the starting bounds come back, inverted, so the result is empty.
  EXPECT_EQ(CheckPolyPts(pts, 0), E(9999, 9999, -9999, -9999));
  EXPECT_EQ(CheckPolyPts(pts, 1), E(5, 7, 5, 7));

  struct Case {
    VPoint a, b, p, want;
  } cases[] = {
      {{0, 0}, {10, 0}, {4, 7}, {4, 0}},
      {{3, 0}, {3, 10}, {8, 5}, {3, 5}},
      {{0, 0}, {10, 10}, {10, 0}, {5, 5}},
      {{5, 5}, {5, 5}, {9, 9}, {5, 5}},  // no line: a itself
      // Long diagonals on a large screen: the products pass 2^31.
      {{-2000, -2000}, {2000, 2000}, {2000, 1000}, {1500, 1500}},
  };
  for (const Case& c : cases) EXPECT_EQ(calProjection(c.a, c.b, c.p), c.want) << c.p.x << "," << c.p.y;
}

}  // namespace
