/*
 * Checks the angle helpers and then draws arcs, pies and ring sectors on the fixture's canvas. A
 * test sets up canvas, brush and pen, draws through d, and reads back single pixels with px or the
 * set of marked ones with drawn. Pixels stay until the canvas is filled again, so repeated draws
 * need a fill between them when their results are compared. Where exact coordinates are hard to
 * state, a second VDraw with the same pen and brush draws a whole ellipse as the reference. Angles
 * start at the right and grow downwards, so 0 to 90 is the lower right quarter.
 */
#include <cmath>

#include "tests/gui_graphics_shapes/shapes_fixture.h"

namespace shapetest {
namespace {

using Arcs = ShapeTest;

// The ray from the centre of a box with half sizes 50 and 25 meets side 0 right, 1 bottom, 2 left
// or 3 top, and p is relative to that centre with y downwards. The corner angle is atan(25 / 50),
// so 45 degrees already meets the bottom.
TEST_F(Arcs, CrossPointSides) {
  VPoint p;
  EXPECT_EQ(calCrossPoint(50, 25, 45, p), 1);  // the corner lies at about 27 degrees
  EXPECT_EQ(p.y, 25);
  EXPECT_EQ(calCrossPoint(50, 25, 0, p), 0);
  EXPECT_EQ(p, VPoint(50, 0));
  EXPECT_EQ(calCrossPoint(50, 25, 180, p), 2);
  EXPECT_EQ(calCrossPoint(50, 25, 270, p), 3);
  EXPECT_EQ(p.y, -25);
  EXPECT_EQ(calCrossPoint(50, 25, -90, p), 3) << "negative angles turn the same way";
  // A box far wider than high still keeps 180 on the left side.
  EXPECT_EQ(calCrossPoint(150, 1, 180, p), 2);
  // The corner angle is atan(1 / 150), about 0.4 degrees, so the whole left side spans less than
  // one degree around 180.
  EXPECT_EQ(p.x, -150);
}

TEST_F(Arcs, AngleToCoordinate) {
  float o[2];
  CvtAngle2Coord(90, 100, 60, &o);
  // Width and height are full sizes, so the half axes are 50 and 30. The exact zero leaves no room
  // for the small residue of a float cosine at 90 degrees.
  EXPECT_EQ(o[0], 0.0f);
  EXPECT_EQ(o[1], 30.0f);
  CvtAngle2Coord(45, 100, 100, &o);
  EXPECT_NEAR(o[0], 35.36, 0.02);
  EXPECT_NEAR(o[1], 35.36, 0.02);
  for (int a : {720, -360, 360}) {
    CvtAngle2Coord(a, 100, 60, &o);
    EXPECT_EQ(o[0], 50.0f) << a;
    EXPECT_EQ(o[1], 0.0f) << a;
  }
  CvtAngle2Coord(-90, 100, 60, &o);
  EXPECT_EQ(o[1], -30.0f);
  float p[2] = {0, 30};
  EXPECT_EQ(CvtCoord2Angle(&p, 100, 60), 90);
  float q[2] = {-50, 0};
  EXPECT_EQ(CvtCoord2Angle(&q, 100, 60), 180);
  float s[2] = {0, -30};
  // The way back gives 270 and not -90.
  EXPECT_EQ(CvtCoord2Angle(&s, 100, 60), 270);
}

TEST_F(Arcs, ErasePolygonTable) {
  // Entry 0 is the start, 1 the end, 2 the centre and 3 to 6 are the corners of the box.
  VPoint src[7] = {{10, 0}, {10, 5}, {0, 0}, {20, 21}, {-20, 21}, {-20, -20}, {20, -20}};
  VPoint out[7];
  EXPECT_EQ(getPolygPoint00(src, out), 3);  // start below end on the right side
  EXPECT_EQ(out[1], src[1]);
  // With start and end exchanged on the same side, the polygon runs around the whole box: 3 points
  // become 7, which is all that out can hold.
  std::swap(src[0], src[1]);
  EXPECT_EQ(fPtr_Polyg[0](src, out), 7);
  EXPECT_EQ(out[0], src[5]);
  EXPECT_EQ(getPolygPoint12(src, out), 4);
  EXPECT_EQ(out[0], src[2]);
  EXPECT_EQ(out[3], src[1]);
  EXPECT_EQ(getPolygPoint32(src, out), 6);
  EXPECT_EQ(out[5], src[2]);
  EXPECT_EQ(getPolygPoint21(nullptr, out), 0);
  EXPECT_EQ(getPolygPoint33(src, nullptr), 0);
}

TEST_F(Arcs, EqualEndsDrawTheWholeEllipse) {
  useCanvas(30, 30);
  VMemory whole(30, 30, 16);
  VDraw ref;
  ref.curMem = &whole;
  ref.pen = d.pen;
  ref.brush = d.brush;
  drawEllipse(ref, 2, 3, 20, 20, VRect::Zero(), 0);
  for (auto [s, e] : {std::pair{30, 30}, {30, 390}, {0, 360}}) {
    fill(canvas, 0);
    drawArcPie(d, VRect(2, 3, 20, 20), s, e, false);
    EXPECT_EQ(drawn(), setPixels(whole)) << s << "," << e;
  }
  // A pie also draws its one radius, here to the right along the centre row.
  fill(canvas, 0);
  // The centre is (2 + 20 / 2, 3 + 20 / 2) = (12, 13). The left half of that row must stay empty,
  // which shows that the two equal radii point right.
  drawArcPie(d, VRect(2, 3, 20, 20), 0, 360, true);
  for (int x = 12; x <= 20; ++x) EXPECT_EQ(px(x, 13), kInk) << x;
  for (int x = 3; x < 12; ++x) EXPECT_EQ(px(x, 13), 0u) << x;
}

// The pie 0-90 lies in the lower right quarter, whichever way it is drawn.
TEST_F(Arcs, QuarterPieLowerRight) {
  struct Case {
    int style, width;
  } cases[] = {{1, 1}, {2, 3}};  // traced polygon; cut from the ellipse
  for (const auto& c : cases) {
    useCanvas(101, 101);
    useSolidBrush();
    usePen(c.style, c.width);
    drawArcPie(d, VRect(0, 0, 101, 101), 0, 90, true);
    const Pixels p = drawn();
    ASSERT_FALSE(p.empty());
    for (auto [x, y] : p) {
      // The centre is 50, and the pen may spill over the straight edges by up to its width.
      ASSERT_GE(x, 50 - c.width) << x << "," << y;
      ASSERT_GE(y, 50 - c.width) << x << "," << y;
    }
    EXPECT_EQ(px(70, 70), kPaint) << c.style;
    EXPECT_NE(px(95, 52), 0u) << c.style;
    EXPECT_NE(px(52, 95), 0u) << c.style;
    EXPECT_EQ(d.brush.fore, kPaint);
  }
}

TEST_F(Arcs, AnglesBeyondOneTurnDrawAsTheirDirection) {
  useCanvas(60, 60);
  useSolidBrush();
  drawArcPie(d, VRect(0, 0, 60, 60), 0, 90, true);
  // Kept before the loop clears the canvas; 720 and -360 count as 0, and 450 as 90.
  const Pixels want = drawn();
  for (auto [s, e] : {std::pair{720, 90}, {-360, 90}, {0, 450}}) {
    fill(canvas, 0);
    drawArcPie(d, VRect(0, 0, 60, 60), s, e, true);
    EXPECT_EQ(drawn(), want) << s << "," << e;
  }
}

TEST_F(Arcs, RingSectorKeepsTheHole) {
  useCanvas(101, 101);
  // A background other than 0 shows whether the hole was left alone or cleared.
  fill(canvas, 0x1111);
  useSolidBrush();
  drawArcPie1(d, VRect(0, 0, 101, 101), 0, 90, true, VSize(40, 40));
  EXPECT_EQ(px(55, 55), 0x1111u);  // inside the hole
  EXPECT_EQ(px(75, 75), kPaint);   // inside the ring
  EXPECT_EQ(px(30, 30), 0x1111u);  // outside the sector
  EXPECT_EQ(px(30, 70), 0x1111u);
  bool holeOutline = false;
  // The hole has radius 20, so its outline crosses the diagonal about 20 / 1.41 = 14 pixels from
  // the centre, near 64.
  for (int k = 60; k <= 68; ++k) holeOutline = holeOutline || px(k, k) == kInk;
  EXPECT_TRUE(holeOutline);
  // The radii run from the hole to the outline: at 0 degrees along row cy = 102 / 2.
  EXPECT_EQ(px(85, 51), kInk);
  EXPECT_EQ(px(60, 51), 0x1111u);
}

TEST_F(Arcs, FlatArcEndingAtHalfTurn) {
  useCanvas(310, 4);
  drawArcPie(d, VRect(0, 0, 300, 2), 0, 180, false);
  drawArcPie(d, VRect(0, 0, 300, 2), 180, 0, true);
  EXPECT_FALSE(drawn().empty());
}

TEST_F(Arcs, LargePieRadiiEndOnTheOutline) {
  useCanvas(800, 480);
  drawArcPie1(d, VRect(0, 0, 800, 480), 30, 120, true, VSize::Zero());
  VMemory whole(800, 480, 16);
  VDraw ref;
  ref.curMem = &whole;
  ref.pen = d.pen;
  ref.brush = d.brush;
  drawEllipse(ref, 0, 0, 800, 480, VRect::Zero(), 0);
  double farthest = 0;
  int radius = 0;
  for (auto [x, y] : drawn()) {
    // What is not on the reference outline belongs to the radii. This needs the hollow brush,
    // since a filled reference would cover them too.
    if (whole.getMemPixel(x, y) != 0) continue;
    const double u = (x - 400) / 400.0, v = (y - 240) / 240.0;
    // The sum is 1 on the ellipse, so the limits below ask that the radii reach the outline
    // without passing it.
    farthest = std::max(farthest, u * u + v * v);
    ++radius;
  }
  EXPECT_GT(radius, 300);
  EXPECT_GT(farthest, 0.95);
  EXPECT_LT(farthest, 1.01);
}

TEST_F(Arcs, RefusedMemoryDrawsNothing) {
  useCanvas(20, 20);
  useSolidBrush();
  drawArcPie1(d, VRect(0, 0, 0, 10), 0, 90, true, VSize::Zero());
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(d.curMem, &canvas);
}

}  // namespace
}  // namespace shapetest
