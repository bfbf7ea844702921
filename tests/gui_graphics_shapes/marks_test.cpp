#include "tests/gui_graphics_shapes/shapes_fixture.h"

namespace shapetest {
namespace {

using Marks = ShapeTest;

// The pixels a reference object draws for a list of lines with the pen of d.
Pixels linesOf(const VDraw& d, std::initializer_list<std::array<int, 4>> lines, int w = 24, int h = 24) {
  VMemory m(w, h, 16);
  VDraw ref;
  ref.curMem = &m;
  ref.pen = d.pen;
  for (const auto& l : lines) ref.drawLine(l[0], l[1], l[2], l[3]);
  return setPixels(m);
}

TEST_F(Marks, ArrowWingsByPenWidth) {
  // Width 1: L = 8; (8 cos 30, 8 sin 30) from the tip, rounded as r16 gives them: (14, 14), (14, 7).
  drawArrows(d, VPoint(0, 10), VPoint(20, 10), 1);
  EXPECT_EQ(drawn(), linesOf(d, {{14, 14, 20, 10}, {20, 10, 14, 7}}));
  // Width 0: L = 1, the wings end at (20, 11) and (20, 10): the open head is the tip and the pixel
  // below it, drawn thin like any visible pen.
  fill(canvas, 0);
  usePen(1, 0);
  drawArrows(d, VPoint(0, 10), VPoint(20, 10), 1);
  EXPECT_EQ(drawn(), (Pixels{{20, 10}, {20, 11}}));
}

TEST_F(Marks, FilledArrowKeepsTheBrush) {
  d.brush.init(5, 0x1111, 0x2222);
  const VBrush brush = d.brush;
  for (int kind : {2, 7}) {  // kinds above 2 are filled like 2
    fill(canvas, 0);
    drawArrows(d, VPoint(0, 10), VPoint(20, 10), kind);
    EXPECT_EQ(d.brush, brush);
    EXPECT_EQ(px(16, 10), kInk) << kind;  // inside the triangle
    EXPECT_EQ(px(15, 12), kInk) << kind;
    EXPECT_EQ(px(10, 10), 0u);
  }
}

TEST_F(Marks, ArrowOfEqualPointsDrawsNothing) {
  drawArrows(d, VPoint(5, 5), VPoint(5, 5), 2);
  drawArrows(d, VPoint(5, 5), VPoint(5, 5), 1);
  EXPECT_TRUE(drawn().empty());
  // Far apart points of 16-bit records keep their direction.
  usePen(1, 20);
  drawArrows(d, VPoint(-32000, 10), VPoint(20, 10), 1);
  EXPECT_EQ(px(20, 10) != 0, true);
}

TEST_F(Marks, CurveScaleFullCircleEightTicks) {
  useCanvas(41, 41);
  drawCurveScale(d, VRect(0, 0, 41, 41), VArc{0, 360}, 4, 5, 1, 1, 3, 1, 0);
  // Centre (20, 20), a = b = 20; majors of 5 at 0, 90, 180, 270, minors of 3 between them.
  EXPECT_EQ(drawn(), linesOf(d,
                             {{35, 20, 40, 20},
                              {32, 32, 34, 34},
                              {20, 35, 20, 40},
                              {8, 32, 6, 34},
                              {5, 20, 0, 20},
                              {8, 8, 6, 6},
                              {20, 5, 20, 0},
                              {32, 8, 34, 6}},
                             41, 41));
}

TEST_F(Marks, CurveScalePartialArcs) {
  useCanvas(41, 41);
  usePen(1, 1);
  drawCurveScale(d, VRect(0, 0, 41, 41), VArc{0, 180}, 3, 5, 2, 0, 3, 1, 0);
  usePen(1, 2);
  EXPECT_EQ(drawn(), linesOf(d, {{35, 20, 40, 20}, {20, 35, 20, 40}, {5, 20, 0, 20}}, 41, 41));
  EXPECT_EQ(d.pen.width, 2) << "the pen keeps the last tick's width";
  // One major on a partial arc: one tick at start.
  fill(canvas, 0);
  usePen(1, 1);
  drawCurveScale(d, VRect(0, 0, 41, 41), VArc{90, 180}, 1, 5, 1, 3, 3, 1, 0);
  EXPECT_EQ(drawn(), linesOf(d, {{20, 35, 20, 40}}, 41, 41));
  // No majors: nothing.
  fill(canvas, 0);
  drawCurveScale(d, VRect(0, 0, 41, 41), VArc{0, 180}, 0, 5, 1, 3, 3, 1, 0);
  EXPECT_TRUE(drawn().empty());
  // With the arc the brush style is left 0 and the arc is drawn.
  useSolidBrush();
  drawCurveScale(d, VRect(0, 0, 41, 41), VArc{0, 180}, 0, 5, 1, 3, 3, 1, 1);
  EXPECT_EQ(d.brush.style, 0u);
  EXPECT_NE(px(20, 40), 0u);
  EXPECT_EQ(px(20, 0), 0u);
}

TEST_F(Marks, ForbiddenSignBarAndColour) {
  useCanvas(60, 60);
  struct Case {
    uint32_t version;
    int bpp;
    uint32_t colour;
  } cases[] = {{25, 16, 0xF800}, {25, 8, 0xFF}, {26, 16, 0x001F}, {26, 8, 0x001F}};
  for (const auto& c : cases) {
    useCanvas(60, 60, c.bpp);
    glob_start_area.words[2] = c.version;
    glob_append_info.setU32(348, 0x001F);
    d.brush.init(1, 0x1111, 0x2222);
    drawForbidSign(d, VRect(0, 0, 60, 60));
    EXPECT_EQ(d.brush.style, 0u);
    EXPECT_EQ(d.pen.width, 2);
    // The circle outline plus the bar (10, 10)-(49, 49), both with the 2-pixel pen.
    VMemory m(60, 60, c.bpp);
    VDraw ref;
    ref.curMem = &m;
    ref.pen = d.pen;
    ref.brush = d.brush;
    drawEllipse(ref, 0, 0, 60, 60, VRect::Zero(), 0);
    ref.drawLine(10, 10, 49, 49);
    EXPECT_EQ(drawn(), setPixels(m)) << c.version;
    EXPECT_EQ(px(30, 30), c.colour) << c.version << "/" << c.bpp;
    EXPECT_EQ(px(10, 10), c.colour);
    EXPECT_EQ(px(40, 20), 0u);
  }
}

}  // namespace
}  // namespace shapetest
