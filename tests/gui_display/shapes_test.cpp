// The six basic shapes: their records, clamping, drawing and the resizing rules, on small fixtures
// worked out by hand.
#include <memory>

#include "tests/gui_display/shape_fixture.h"

namespace shapes_test {
namespace {

using ShapesTest = ShapeFileTest;

TEST_F(ShapesTest, RecordsAreReadFieldByField) {
  {
    pb::ShapeDesc s = withPoints(shape(pb::kShapePolyLine, 2, 3, 41, 23), {{4, 5}, {30, 6}, {7, 19}});
    s.penStyle = 2;
    s.penReserved = 1;
    s.penWidth = 3;
    s.penColour = 0x1234;
    s.arrows = 0x0102;
    VCmpPolyLine p(openShape(s));
    EXPECT_EQ(p.frame, VRect::fromEdges(2, 3, 41, 23));
    EXPECT_EQ(p.localRect, VRect(0, 0, 40, 21));
    EXPECT_EQ(p.pen.style, 0x0102);  // the style byte and the reserved byte
    EXPECT_EQ(p.pen.width, 3);
    EXPECT_EQ(static_cast<uint32_t>(p.pen.colour), 0x1234u);
    EXPECT_EQ(p.arrows, 0x0102);
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.points[0], VPoint(4, 5));
    EXPECT_EQ(p.points[1], VPoint(30, 6));
    EXPECT_EQ(p.points[2], VPoint(7, 19));
  }
  {
    pb::ShapeDesc s = withBrush(shape(pb::kShapeRect, 0, 0, 59, 29), 3, 0x00FF);
    s.brushBack = 0x0F0F;
    s.radius = 7;
    VCmpRect r(openShape(s));
    EXPECT_EQ(r.brush, VBrush(3, 0x00FF, 0x0F0F));
    EXPECT_EQ(r.radius, 7);
  }
  {
    pb::ShapeDesc s =
        withPoints(withBrush(shape(pb::kShapePolyg, 0, 0, 19, 19), 1), {{2, 2}, {9, 2}, {5, 8}});
    VCmpPolyg g(openShape(s));
    EXPECT_EQ(g.brush, VBrush(1, kPaint, 0xFFFF));
    ASSERT_EQ(g.count, 3);
    EXPECT_EQ(g.points[2], VPoint(5, 8));
  }
  {
    pb::ShapeDesc s = withBrush(shape(pb::kShapePie, 0, 0, 19, 19), 2);
    s.start = -30;
    s.end = 200;
    VCmpPie p(openShape(s));
    EXPECT_EQ(p.brush.style, 2u);
    EXPECT_EQ(p.start, -30);
    EXPECT_EQ(p.end, 200);
    s.kind = pb::kShapeArc;
    VCmpArc a(openShape(s));
    EXPECT_EQ(a.start, -30);
    EXPECT_EQ(a.end, 200);
    s.kind = pb::kShapeElips;
    VCmpElips e(openShape(s));
    EXPECT_EQ(e.brush.style, 2u);
  }
}

TEST_F(ShapesTest, RectangleRadiusIsCappedAndAPenWiderThanItDrawsAPlainRectangle) {
  // 30 x 12: the record's radius 10 is capped at 12 / 3 = 4 when read and drawn with 12 / 3 - 1 = 3.
  pb::ShapeDesc s = withBrush(withPen(shape(pb::kShapeRect, 4, 4, 33, 15), 1, 1), 1);
  s.radius = 10;
  const int off = openShape(s);
  const VRect box = VRect::fromEdges(4, 4, 33, 15);
  {
    VCmpRect r(off);
    EXPECT_EQ(r.radius, 4);
    r.display();
    EXPECT_EQ(r.radius, 3);
    const VMemory ref =
        reference(VPen(1, 1, kInk), VBrush(1, kPaint, 0xFFFF), [&](VDraw& d) { drawRoundRect(d, box, 3); });
    EXPECT_TRUE(samePixels(canvas, ref));
    EXPECT_EQ(canvas.getMemPixel(4, 5), 0u);  // the corner is rounded off
    EXPECT_EQ(canvas.getMemPixel(5, 4), 0u);
    EXPECT_EQ(canvas.getMemPixel(18, 4), kInk);
    EXPECT_EQ(canvas.getMemPixel(18, 9), kPaint);
  }
  useCanvas(64, 48);
  s.penWidth = 4;
  VCmpRect plain(openShape(s));
  plain.display();
  const VMemory ref =
      reference(VPen(1, 4, kInk), VBrush(1, kPaint, 0xFFFF), [&](VDraw& d) { drawRect(d, 4, 4, 30, 12); });
  EXPECT_TRUE(samePixels(canvas, ref));
  EXPECT_EQ(canvas.getMemPixel(4, 5), kInk);  // a square corner (the broad pen's disc rounds its very tip)
  EXPECT_EQ(canvas.getMemPixel(5, 4), kInk);
}

TEST_F(ShapesTest, ArcsOfNoSweepAreWholeEllipsesAndPiesGoToTheArcDrawerUnchanged) {
  const VRect box = VRect::fromEdges(6, 4, 45, 33);
  const VPen pen(1, 1, kInk);
  const VBrush none(0, kPaint, 0xFFFF), solid(1, kPaint, 0xFFFF);
  const auto ellipse = [&](VDraw& d) { drawEllipse(d, 6, 4, 40, 30, VRect::Zero(), 0); };
  struct Case {
    uint16_t kind;
    int16_t start, end;
    bool wholeEllipse;
  } cases[] = {{pb::kShapeArc, 90, 90, true},   {pb::kShapeArc, 0, 360, true},  {pb::kShapeArc, 0, 90, false},
               {pb::kShapeArc, 45, 300, false}, {pb::kShapePie, 90, 90, false}, {pb::kShapePie, 0, 90, false},
               {pb::kShapeElips, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.start << "-" << c.end);
    useCanvas(64, 48);
    pb::ShapeDesc s = withBrush(shape(c.kind, 6, 4, 45, 33), 1);
    s.start = c.start;
    s.end = c.end;
    const int off = openShape(s);
    std::unique_ptr<VCmpGraphic> g(c.kind == pb::kShapeArc   ? static_cast<VCmpGraphic*>(new VCmpArc(off))
                                   : c.kind == pb::kShapePie ? static_cast<VCmpGraphic*>(new VCmpPie(off))
                                                             : new VCmpElips(off));
    drawObj.brush = solid;  // an arc fills nothing whatever brush the drawing object had
    g->display();
    const bool filled = c.kind != pb::kShapeArc;
    VMemory ref = c.wholeEllipse ? reference(pen, filled ? solid : none, ellipse)
                                 : reference(pen, filled ? solid : none, [&](VDraw& d) {
                                     drawArcPie(d, box, c.start, c.end, c.kind == pb::kShapePie);
                                   });
    EXPECT_TRUE(samePixels(canvas, ref));
    EXPECT_FALSE(drawn().empty());
    if (c.kind == pb::kShapeArc) {
      EXPECT_EQ(canvas.getMemPixel(25, 18), 0u);  // never filled
      EXPECT_EQ(samePixels(canvas, reference(pen, none, ellipse)), c.wholeEllipse);
    }
  }
}

TEST_F(ShapesTest, PointsAreClampedInsideTheRectangleShrunkByHalfThePen) {
  // A 20 x 10 polyline; half = (pen width + 1) / 2; x in [half, 20 - half], y in [half, 10 - half].
  struct Case {
    int penWidth;
    pb::ShapePoint in;
    VPoint out;
  } cases[] = {{5, {0, 4}, {3, 4}},    {5, {20, 10}, {17, 7}}, {1, {0, 0}, {1, 1}},   {1, {19, 9}, {19, 9}},
               {2, {25, -3}, {19, 1}}, {4, {10, 5}, {10, 5}},  {0, {0, 10}, {0, 10}}, {3, {-7, 40}, {2, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pen " << c.penWidth << " at " << c.in.x << "," << c.in.y);
    const pb::ShapeDesc s = withPen(shape(pb::kShapePolyLine, 30, 30, 49, 39), 1, c.penWidth);
    VCmpPolyLine line(openShape(withPoints(s, {c.in, {10, 5}})));
    ASSERT_EQ(line.count, 2);
    EXPECT_EQ(line.points[0], c.out);
    pb::ShapeDesc g = s;
    g.kind = pb::kShapePolyg;
    VCmpPolyg polygon(openShape(withPoints(g, {c.in, {10, 5}, {12, 6}})));
    ASSERT_EQ(polygon.count, 3);
    EXPECT_EQ(polygon.points[0], c.out);
  }
}

TEST_F(ShapesTest, PolylineDrawsItsLineThenBothArrowHeadsWithASolidPen) {
  // A dashed pen of width 2: the line is dashed, the heads solid; points are placed at the
  // rectangle's corner (5, 6).
  pb::ShapeDesc s = withPen(shape(pb::kShapePolyLine, 5, 6, 54, 41), 2, 2);
  s.arrows = 0x0102;  // an open head at the first point, a filled one at the last
  const int off = openShape(withPoints(s, {{4, 4}, {24, 30}, {44, 10}}));
  VCmpPolyLine line(off);
  line.display();
  const VPoint p[] = {{9, 10}, {29, 36}, {49, 16}};
  const VMemory ref = reference(VPen(2, 2, kInk), VBrush(), [&](VDraw& d) {
    d.drawPolyline(p, 3, false);
    d.pen = VPen(1, 2, kInk);
    drawArrows(d, p[1], p[2], 2);
    drawArrows(d, p[1], p[0], 1);
  });
  EXPECT_TRUE(samePixels(canvas, ref));
  EXPECT_EQ(drawObj.pen.style, 1);  // left as the arrows had it

  // Fewer than two points: no line and no arrow.
  useCanvas(64, 48);
  VCmpPolyLine lone(openShape(withPoints(s, {{10, 10}})));
  ASSERT_EQ(lone.count, 1);
  lone.display();
  EXPECT_TRUE(drawn().empty());
}

TEST_F(ShapesTest, PolygonFillsItsLowestRowWhicheverWayItsBottomEdgeRuns) {
  // An invisible pen, so only the brush shows. The scan fill takes rows 2-7 of columns 2-12; the
  // lowest row 8 is completed from 2 to 12. The rectangle's corner is (10, 10).
  Pixels block;
  for (int y = 12; y <= 18; ++y)
    for (int x = 12; x <= 22; ++x) block.insert({x, y});
  const pb::ShapeDesc s = withBrush(withPen(shape(pb::kShapePolyg, 10, 10, 29, 21), 0, 1), 1);
  struct Case {
    const char* name;
    std::vector<pb::ShapePoint> pts;
  } cases[] = {{"bottom right to left", {{2, 2}, {12, 2}, {12, 8}, {2, 8}}},
               {"bottom left to right", {{2, 2}, {2, 8}, {12, 8}, {12, 2}}},
               {"bottom split over the list's end", {{12, 8}, {12, 2}, {2, 2}, {2, 8}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useCanvas(40, 30);
    VCmpPolyg g(openShape(withPoints(s, c.pts)));
    g.display();
    if (c.pts.front().y == 8 && c.pts.back().y == 8) {
      // The runs are taken to the end of the list without wrapping: (12, 8) and (2, 8) each alone.
      Pixels expect = block;
      for (int x = 13; x <= 21; ++x) expect.erase({x, 18});
      EXPECT_EQ(drawn(), expect);
    } else {
      EXPECT_EQ(drawn(), block);
    }
  }

  // A triangle: the lowest row is its one apex pixel.
  useCanvas(40, 30);
  VCmpPolyg tri(openShape(withPoints(s, {{2, 2}, {12, 2}, {7, 8}})));
  tri.display();
  int row8 = 0;
  for (const auto& [x, y] : drawn()) row8 += y == 18;
  EXPECT_EQ(row8, 1);
  EXPECT_EQ(canvas.getMemPixel(17, 18), kPaint);

  // Without a brush nothing completes the row: the outline alone, closed.
  useCanvas(40, 30);
  VCmpPolyg outline(
      openShape(withPoints(withBrush(withPen(s, 1, 1), 0), {{2, 2}, {12, 2}, {12, 8}, {2, 8}})));
  outline.display();
  const VPoint q[] = {{12, 12}, {22, 12}, {22, 18}, {12, 18}};
  EXPECT_TRUE(samePixels(
      canvas, reference(VPen(1, 1, kInk), VBrush(0, 0, 0), [&](VDraw& d) { d.drawPolyline(q, 4, true); })));
}

TEST_F(ShapesTest, NegativeCountsAndPointsPastTheFileGiveShapesWithoutPoints) {
  struct Case {
    uint16_t kind;
    int32_t count;
  } cases[] = {{pb::kShapePolyLine, -1},
               {pb::kShapePolyLine, 40},
               {pb::kShapePolyg, -5},
               {pb::kShapePolyg, 1000},
               {pb::kShapePolyg, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " count " << c.count);
    useCanvas(40, 30);
    pb::ShapeDesc s = withBrush(shape(c.kind, 0, 0, 29, 19), 1);
    s.arrows = 0x0202;
    s.count = c.count;
    const int off = openShape(withPoints(s, {{2, 2}, {20, 2}, {10, 15}}));  // the record ends the file
    std::unique_ptr<VCmpGraphic> g(
        c.kind == pb::kShapePolyLine ? static_cast<VCmpGraphic*>(new VCmpPolyLine(off)) : new VCmpPolyg(off));
    g->display();
    g->modifyRect(VRect(0, 0, 60, 40), 30, 20);
    g->display();
    EXPECT_TRUE(drawn().empty());
    if (auto* l = dynamic_cast<VCmpPolyLine*>(g.get())) {
      EXPECT_EQ(l->points, nullptr);
      EXPECT_EQ(l->count, 0);
    }
    if (auto* p = dynamic_cast<VCmpPolyg*>(g.get())) {
      EXPECT_EQ(p->points, nullptr);
      EXPECT_EQ(p->count, 0);
    }
  }
}

TEST_F(ShapesTest, InvalidRectanglesDrawNothing) {
  for (uint16_t kind = pb::kShapePolyLine; kind <= pb::kShapeElips; ++kind) {
    SCOPED_TRACE(kind);
    useCanvas(40, 30);
    pb::ShapeDesc s = withPoints(withBrush(shape(kind, 20, 5, 10, 25), 1), {{0, 0}, {8, 8}, {0, 8}});
    s.end = 90;
    const int off = openShape(s);
    std::unique_ptr<VCmpGraphic> g(VVectmap::shapeOps().make[kind - VVecShapeOps::kFirstKind](off));
    ASSERT_NE(g, nullptr);
    g->display();
    EXPECT_TRUE(drawn().empty());
  }
}

// The resizing rules of a 100 x 50 drawing, worked out with q(a, b) = (a + b / 2) / b.
struct MapCase {
  int w, h;
  VRect rect, ellipse, arc;  // mapped (10, 5, 30 x 20) rectangle, ellipse; arc at (80, 40, 20 x 10)
  VPoint p0, p1, far;        // polyline points (0, 0), (20, 10) of a line at (10, 5); (89, 44)
};

TEST_F(ShapesTest, ResizingRulesMapIntoTheNewSizeWithRoundedQuotients) {
  const MapCase cases[] = {
      // 33 x 17: rectangle left q(330, 100) = 3, top q(85, 50) = 2, width q(990, 100) = 10, height
      // q(340, 50) = 7; the base rule narrows with q(33 x 29 + 100, 100) = 11 and q(17 x 19 + 50, 50)
      // = 7. The arc: left q(2640, 100) = 26, top q(680, 50) = 14, width q(33 x 19 + 100, 100) = 7,
      // height q(17 x 9 + 50, 50) = 4, not cut at the picture's bottom 16. Points: x = (X x 32 + 49)
      // / 99, y = (Y x 16 + 24) / 49 (a pen of width 0 clamps to the picture itself).
      {33, 17, VRect(3, 2, 10, 7), VRect(3, 2, 11, 7), VRect(26, 14, 7, 4), {3, 2}, {10, 5}, {29, 14}},
      // 1 x 1: every size rounds to 1 (the rectangle's at least 1); the arc lands at (1, 1); every
      // point maps to 0.
      {1, 1, VRect(0, 0, 1, 1), VRect(0, 0, 1, 1), VRect(1, 1, 1, 1), {0, 0}, {0, 0}, {0, 0}},
      // 200 x 100: twice.
      {200,
       100,
       VRect(20, 10, 60, 40),
       VRect(20, 10, 60, 40),
       VRect(160, 80, 40, 20),
       {20, 10},
       {60, 30},
       {179, 89}},
  };
  pb::ShapeDesc rect = withBrush(shape(pb::kShapeRect, 10, 5, 39, 24), 1);
  pb::ShapeDesc ellipse = rect;
  ellipse.kind = pb::kShapeElips;
  pb::ShapeDesc arc = shape(pb::kShapeArc, 80, 40, 99, 49);
  arc.end = 90;
  pb::ShapeDesc pie = withBrush(arc, 1);
  pie.kind = pb::kShapePie;
  const pb::ShapeDesc line =
      withPoints(withPen(shape(pb::kShapePolyLine, 10, 5, 99, 49), 1, 0), {{0, 0}, {20, 10}, {79, 39}});
  pb::ShapeDesc polyg = withBrush(line, 1);
  polyg.kind = pb::kShapePolyg;

  for (const MapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const VRect area(0, 0, c.w, c.h);
    VCmpRect r(openShape(rect));
    r.modifyRect(area, 100, 50);
    EXPECT_EQ(r.frame, c.rect);
    EXPECT_EQ(r.localRect, VRect(0, 0, c.rect.width(), c.rect.height()));
    VCmpElips e(openShape(ellipse));
    e.modifyRect(area, 100, 50);
    EXPECT_EQ(e.frame, c.ellipse & VRect(0, 0, c.w, c.h));
    EXPECT_EQ(e.modifyGeneRect(VRect(0, 0, c.w, c.h), c.w, c.h), e.frame) << "the same size keeps it";
    VCmpArc a(openShape(arc));
    a.modifyRect(area, 100, 50);
    EXPECT_EQ(a.frame, c.arc);
    EXPECT_EQ(a.end, 90);
    VCmpPie p(openShape(pie));
    p.modifyRect(area, 100, 50);
    EXPECT_EQ(p.frame, c.arc);
    VCmpPolyLine l(openShape(line));
    l.modifyRect(area, 100, 50);
    EXPECT_EQ(l.frame, area);
    EXPECT_EQ(l.points[0], c.p0);
    EXPECT_EQ(l.points[1], c.p1);
    EXPECT_EQ(l.points[2], c.far);
    VCmpPolyg g(openShape(polyg));
    g.modifyRect(area, 100, 50);
    EXPECT_EQ(g.frame, area);
    EXPECT_EQ(g.points[1], c.p1);
  }
}

TEST_F(ShapesTest, ADesignSizeOfZeroCountsAsOne) {
  // Rectangle (0, 0, 1 x 1) of a 0 x 0 drawing into 10 x 10: q(10 x 1, 1) = 10 wide; the point
  // divisor max(0 - 1, 1) = 1 maps x to x x 9.
  VCmpRect r(openShape(withBrush(shape(pb::kShapeRect, 0, 0, 0, 0), 1)));
  r.modifyRect(VRect(0, 0, 10, 10), 0, 0);
  EXPECT_EQ(r.frame, VRect(0, 0, 10, 10));
  VCmpArc a(openShape(shape(pb::kShapeArc, 1, 1, 1, 1)));
  a.modifyRect(VRect(0, 0, 10, 10), 0, 0);
  EXPECT_EQ(a.frame, VRect(10, 10, 10, 10));
  VCmpPolyLine l(
      openShape(withPoints(withPen(shape(pb::kShapePolyLine, 0, 0, 0, 0), 1, 0), {{0, 0}, {1, 1}})));
  ASSERT_EQ(l.count, 2);
  l.modifyRect(VRect(0, 0, 10, 10), 0, 0);
  EXPECT_EQ(l.points[0], VPoint(0, 0));
  EXPECT_EQ(l.points[1], VPoint(9, 9));
}

}  // namespace
}  // namespace shapes_test
