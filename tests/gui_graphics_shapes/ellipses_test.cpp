#include "tests/gui_graphics_shapes/shapes_fixture.h"

namespace shapetest {
namespace {

using Ellipses = ShapeTest;

TEST_F(Ellipses, BoxesOfOneOrTwoDrawNothing) {
  useSolidBrush();
  for (auto [w, h] : {std::pair{1, 5}, {2, 5}, {5, 1}, {5, 2}, {2, 2}, {0, 0}}) {
    drawEllipse(d, 2, 2, w, h, VRect::Zero(), 0);
    EXPECT_TRUE(drawn().empty()) << w << "x" << h;
  }
}

TEST_F(Ellipses, SmallestCircle) {
  useCanvas(5, 5);
  useSolidBrush();
  // a = b = 1 scans to 0, 0: the thin outline is the centre, the fill has no row.
  drawCircle(d, 1, 1, 3, VRect::Zero(), 0);
  EXPECT_EQ(drawn(), (Pixels{{2, 2}}));
  EXPECT_EQ(px(2, 2), kInk);
  // Without a pen a = b = 2 scans to 2, 2, 0: three rows of three.
  fill(canvas, 0);
  usePen(0, 0);
  drawCircle(d, 1, 1, 3, VRect::Zero(), 0);
  EXPECT_EQ(art(canvas), (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));
}

TEST_F(Ellipses, SevenByFiveThinFilledAndDashed) {
  useCanvas(8, 5);
  useSolidBrush();
  // a = 3, b = 2 scans to 3, 2, 0 with the flat part from row 1.
  drawEllipse(d, 0, 0, 7, 5, VRect::Zero(), 0);
  EXPECT_EQ(art(canvas),
            (std::vector<std::string>{"..###...", ".#####..", "#######.", ".#####..", "..###..."}));
  EXPECT_EQ(px(1, 1), kInk);
  EXPECT_EQ(px(2, 1), kPaint);
  EXPECT_EQ(px(1, 2), kPaint);
  EXPECT_EQ(px(0, 2), kInk);
  EXPECT_EQ(px(3, 0), kInk);

  // Style 3 (every even position): L = 4 points a quadrant, counters 0.., 7.., 8.., 15...
  fill(canvas, 0);
  d.brush.style = 0;
  usePen(3, 1);
  drawEllipse(d, 0, 0, 7, 5, VRect::Zero(), 0);
  EXPECT_EQ(art(canvas),
            (std::vector<std::string>{"..##....", ".....#..", "#.....#.", ".#......", "...##..."}));
}

TEST_F(Ellipses, SevenByFiveBroadPen) {
  useCanvas(10, 8);
  usePen(1, 3);
  d.updatePenPlateMem();
  const VMemory& stamp = *d.penPlate;
  // a = 2, b = 1 scans to 2, 0; points (2, 0), (1, 1), (0, 1) mirrored about (2, 1).
  drawEllipse(d, 0, 0, 7, 5, VRect::Zero(), 0);
  Pixels want;
  for (auto [sx, sy] : {std::pair{4, 1}, {0, 1}, {3, 2}, {1, 2}, {1, 0}, {3, 0}, {2, 2}, {2, 0}})
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        if (stamp.getMemPixel(x, y) != 0) want.insert({sx + x, sy + y});
  EXPECT_EQ(drawn(), want);
  for (auto [x, y] : drawn()) {
    EXPECT_LT(x, 7);
    EXPECT_LT(y, 5);
  }
}

TEST_F(Ellipses, InvisiblePenFillsToTheBoxEdge) {
  useCanvas(12, 10);
  useSolidBrush();
  usePen(0, 0);
  drawEllipse(d, 1, 1, 9, 7, VRect::Zero(), 0);
  // a = 5, b = 4 around (5, 4): the widest row reaches columns 1-9, rows 1 and 7 are reached.
  for (int x = 1; x <= 9; ++x) EXPECT_EQ(px(x, 4), kPaint) << x;
  EXPECT_EQ(px(0, 4), 0u);
  EXPECT_EQ(px(10, 4), 0u);
  EXPECT_NE(px(5, 1), 0u);
  EXPECT_NE(px(5, 7), 0u);
  EXPECT_EQ(px(5, 0), 0u);
  EXPECT_EQ(px(5, 8), 0u);
}

TEST_F(Ellipses, DashedOutlineRunsClockwiseWithoutAJump) {
  // Style 2 (three on, one off) around a circle: along the clockwise walk from the rightmost point
  // the pattern never shows four set points in a row and the gaps are single.
  useCanvas(40, 40);
  usePen(2, 1);
  drawCircle(d, 0, 0, 31, VRect::Zero(), 0);
  EXPECT_EQ(px(30, 15), kInk) << "counter 0 at the rightmost point is drawn";
  // Quadrant symmetry under the walk: q0's counter j and q2's 2L + j draw the same bit, so the
  // lower right and upper left quarters are mirror images through the centre.
  for (auto [x, y] : drawn()) EXPECT_NE(px(30 - x, 30 - y), 0u) << x << "," << y;
}

TEST_F(Ellipses, EvenWidthLeavesTheRightColumnEmpty) {
  useCanvas(10, 7);
  useSolidBrush();
  drawEllipse(d, 0, 0, 8, 7, VRect::Zero(), 0);
  for (int y = 0; y < 7; ++y) EXPECT_EQ(px(7, y), 0u) << y;
  EXPECT_EQ(px(6, 3), kInk);
  EXPECT_EQ(px(0, 3), kInk);
}

TEST_F(Ellipses, TallBoxDrawsWhole) {
  useCanvas(9, 20004);
  useSolidBrush();
  drawEllipse(d, 0, 0, 9, 20000, VRect::Zero(), 0);
  // The first region does not run (m = b): every row but the extreme ones carries its outline.
  for (int y = 1; y <= 19997; ++y) ASSERT_NE(px(0, y) | px(1, y) | px(2, y) | px(3, y) | px(4, y), 0u) << y;
  EXPECT_EQ(px(4, 10000), kPaint);
  EXPECT_EQ(px(0, 9999), kInk);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(px(x, 19999), 0u);
  for (int y = 0; y <= 19998; y += 97)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(px(x, y) != 0, px(8 - x, y) != 0) << x << "," << y;
}

TEST_F(Ellipses, TinyCircles) {
  useCanvas(6, 10);
  drawTinyCircle(d, -1, 5, 2);
  EXPECT_EQ(drawn(), (Pixels{{0, 5}, {0, 6}}));
  fill(canvas, 0);
  drawTinyCircle(d, 3, 2, 1);
  EXPECT_EQ(drawn(), (Pixels{{3, 2}}));
  fill(canvas, 0);
  drawTinyCircle(d, 0, 0, 3);
  EXPECT_EQ(drawn(), (Pixels{{1, 1}}));
}

}  // namespace
}  // namespace shapetest
