/*
 * Draws rectangles, 3D boxes, frames, grids and rounded rectangles through d and compares the
 * canvas pixel by pixel with expected sets or colours. kInk marks what the pen drew and kPaint
 * what the brush filled, which tells outline from inside where both cover the same block. Pen and
 * brush live in d and outlast a call, so several tests also check whether a drawing function
 * restores them or leaves its own. The canvas is usually larger than the shape or filled with a
 * background colour, so that stray pixels show.
 */
#include "tests/gui_graphics_shapes/shapes_fixture.h"

namespace shapetest {
namespace {

using Rects = ShapeTest;

TEST_F(Rects, RectOfWidthOneIsOneLineWithoutFill) {
  useSolidBrush();
  drawRect(d, 3, 2, 1, 5);
  Pixels want;
  for (int y = 2; y <= 6; ++y) want.insert({3, y});
  EXPECT_EQ(drawn(), want);
  // The brush is solid, yet no paint colour may appear: a single column is all outline.
  for (auto [x, y] : want) EXPECT_EQ(px(x, y), kInk);
  EXPECT_EQ(d.dashPos, 1 + 0) << "dashPos is reset before the outline";
}

TEST_F(Rects, InvisiblePenFillsTheWholeBlockThinPenOwnsTheOutline) {
  useSolidBrush();
  // Style 0 hides the pen, and its width of 5 must then not shrink the filled block.
  usePen(0, 5);
  drawRect(d, 1, 1, 5, 4);
  Pixels block;
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 5; ++x) block.insert({x, y});
  EXPECT_EQ(drawn(), block);
  EXPECT_EQ(px(5, 4), kPaint);

  fill(canvas, 0);
  usePen(1, 1);
  drawRect(d, 1, 1, 5, 4);
  EXPECT_EQ(drawn(), block);
  for (int y = 1; y <= 4; ++y) EXPECT_EQ(px(5, y), kInk) << y;
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(px(x, 4), kInk) << x;
  EXPECT_EQ(px(3, 2), kPaint);
  EXPECT_EQ(px(4, 3), kPaint);
}

TEST_F(Rects, EvenPenCornersAndStamps) {
  // The box ends at column 9, so a stamp reaching too far would mark column 10 or 11.
  useCanvas(12, 12);
  usePen(1, 2);
  drawRect(d, 0, 0, 10, 10);
  EXPECT_EQ(d.curPoint, VPoint(1, 9));
  // The outline runs through (1, 1) and (9, 9); the 2-pixel stamps sit on columns 0-1 and 8-9.
  for (int x = 0; x < 12; ++x) {
    const bool on = x <= 1 || x == 8 || x == 9;
    EXPECT_EQ(px(x, 5) != 0, on) << x;
    EXPECT_EQ(px(5, x) != 0, on) << x;
  }
}

TEST_F(Rects, FillRectGradientFrames) {
  useCanvas(20, 6);
  // The gradient runs from the first colour to the second. A zero frame stretches it over the
  // block itself, a real frame over the frame, of which the block shows its part.
  d.brush.init(256, 0x001F, 0xF800);
  const VRect block(4, 1, 6, 4);
  struct Case {
    VRect frame, reference;
  } cases[] = {{VRect::Zero(), block}, {VRect(0, 0, 20, 6), VRect(0, 0, 20, 6)}};
  for (const auto& c : cases) {
    VMemory want(20, 6, 16);
    VDraw ref;
    ref.curMem = &want;
    ref.brush = d.brush;
    // The reference is built row by row with fillinLine; bottom is the last row inside the block,
    // here 4, hence the <=.
    for (int y = block.top; y <= block.bottom; ++y) ref.fillinLine(block.left, y, 6, c.reference, 1);
    fill(canvas, 0);
    fillRect(d, 4, 1, 6, 4, c.frame);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(px(x, y), want.getMemPixel(x, y)) << x << "," << y;
  }
  // The larger frame shows only its own part of the gradient: the first row is not the fore colour.
  EXPECT_NE(px(4, 1), 0x001Fu);
  fill(canvas, 0);
  fillRect(d, 4, 1, 6, 4, VRect::Zero());
  EXPECT_EQ(px(4, 1), 0x001Fu);
  d.brush.style = 0;
  fill(canvas, 0);
  fillRect(d, 4, 1, 6, 4, VRect::Zero());
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Rects, ThreeDBoxShadesRaisedAndSunken) {
  useCanvas(8, 6);
  // Unusual pen and brush values, so that a failure to restore them is noticed.
  usePen(3, 4, 0x1234);
  d.brush.init(5, 0x1111, 0x2222);
  const VPen pen = d.pen;
  const VBrush brush = d.brush;
  draw3DRect(d, VRect(0, 0, 8, 6), 0xFFFF, 0);
  EXPECT_EQ(px(0, 0), 0xFFFFu);
  EXPECT_EQ(px(3, 0), 0xFFFFu);
  EXPECT_EQ(px(0, 3), 0xFFFFu);
  // In 5-6-5 this is 29, 59, 29, which is 95 percent of 31, 63, 31 rounded down.
  EXPECT_EQ(px(1, 1), 0xEF7Du);
  // The upper right and lower left corners are shared by a light and a dark edge, and the dark one
  // has them.
  EXPECT_EQ(px(7, 0), 0x94B2u);
  EXPECT_EQ(px(0, 5), 0x94B2u);
  EXPECT_EQ(px(7, 3), 0x94B2u);
  EXPECT_EQ(px(6, 1), 0xA514u);
  EXPECT_EQ(px(1, 4), 0xA514u);
  // The face is 24, 50, 24, or 80 percent of full white rounded down.
  EXPECT_EQ(px(3, 2), 0xC658u);
  EXPECT_EQ(px(4, 3), 0xC658u);
  EXPECT_EQ(d.pen.style, pen.style);
  EXPECT_EQ(d.pen.width, pen.width);
  EXPECT_EQ(d.pen.colour, pen.colour);
  EXPECT_EQ(d.brush, brush);
  EXPECT_EQ(d.curPoint, VPoint(6, 1));

  fill(canvas, 0);
  draw3DRect(d, VRect(0, 0, 8, 6), 0xFFFF, 1);
  // Sunken swaps the light and dark edges on both rings, while the face keeps its shade.
  EXPECT_EQ(px(0, 3), 0x94B2u);
  EXPECT_EQ(px(3, 0), 0x94B2u);
  EXPECT_EQ(px(1, 2), 0xA514u);
  EXPECT_EQ(px(7, 5), 0xFFFFu);
  EXPECT_EQ(px(7, 2), 0xFFFFu);
  EXPECT_EQ(px(6, 4), 0xEF7Du);
  EXPECT_EQ(px(3, 2), 0xC658u);
}

TEST_F(Rects, ThreeDBoxOnEightBitsScalesTheValue) {
  useCanvas(8, 6, 8);
  draw3DRect(d, VRect(0, 0, 8, 6), 200, 0);
  EXPECT_EQ(px(0, 0), 200u);
  // From 200 the light inner edge is 95 percent and the face 80, as on 16 bits, but the dark edges
  // are 15 and 30 percent, far darker than their 16-bit counterparts.
  EXPECT_EQ(px(1, 1), 190u);
  EXPECT_EQ(px(7, 5), 30u);
  EXPECT_EQ(px(6, 4), 60u);
  EXPECT_EQ(px(3, 2), 160u);
}

TEST_F(Rects, FrameRings) {
  useCanvas(6, 6);
  struct Case {
    uint32_t pen;
    int n;
    uint32_t outerLight, outerDark;
  } cases[] = {
      {0x1234, 1, 0x1234, 0x1234},
      {0x0000, 1, 1, 1},  // 0 would be transparent
      {0xFFFF, 2, 0xFFFF, 0x7BEF},
  };
  for (const auto& c : cases) {
    fill(canvas, 0);
    usePen(2, 3, c.pen);
    drawFrame(d, 6, 6, c.n);
    EXPECT_EQ(px(0, 3), c.outerLight) << c.n;
    EXPECT_EQ(px(3, 0), c.outerLight) << c.n;
    EXPECT_EQ(px(5, 3), c.outerDark) << c.n;
    EXPECT_EQ(px(3, 5), c.outerDark) << c.n;
    EXPECT_EQ(px(0, 5), c.outerDark) << c.n;
    // With two rings the dark shade is half of each channel, 15, 31, 15 = 0x7BEF, and the inner
    // ring has light and dark exchanged.
    if (c.n == 2) {
      EXPECT_EQ(px(1, 3), c.outerDark);
      EXPECT_EQ(px(4, 3), c.outerLight);
      EXPECT_EQ(px(2, 2), 0u);
    } else {
      EXPECT_EQ(px(1, 3), 0u);
    }
    // The frame leaves its own thin solid pen behind; the style 2 and width 3 set above are not
    // restored.
    EXPECT_EQ(d.pen.width, 1);
    EXPECT_EQ(d.pen.style, 1);
  }
  // Eight bits: multiples of p / n; more than 16 rings draw 16.
  glob_append_info.setU32(0, 8);
  useCanvas(40, 40, 8);
  usePen(1, 1, 200);
  drawFrame(d, 40, 40, 2);
  EXPECT_EQ(px(0, 10), 200u);
  EXPECT_EQ(px(39, 10), 100u);
  fill(canvas, 0);
  drawFrame(d, 40, 40, 20);
  EXPECT_NE(px(15, 20), 0u);
  EXPECT_EQ(px(16, 20), 0u);
  // The ring count is cut to 16 before the step is worked out: 200 / 16 = 12 in whole numbers, and
  // 16 * 12 = 192, not 200.
  EXPECT_EQ(px(0, 0), 16u * (200 / 16));
}

TEST_F(Rects, GridLines) {
  // One column and two rows more than the grid's box, so lines running past it would be found.
  useCanvas(6, 12);
  drawGrids(d, VRect(0, 0, 5, 10), 3, 0);
  Pixels want;
  for (int y : {0, 3, 6, 9})
    for (int x = 0; x < 5; ++x) want.insert({x, y});
  EXPECT_EQ(drawn(), want);
  fill(canvas, 0);
  // A spacing of 0 leaves out that direction, and so does a negative one further down.
  drawGrids(d, VRect(0, 0, 5, 10), 0, 2);
  want.clear();
  for (int x : {0, 2, 4})
    for (int y = 0; y < 10; ++y) want.insert({x, y});
  EXPECT_EQ(drawn(), want);
  fill(canvas, 0);
  drawGrids(d, VRect(0, 0, 5, 10), 0, -1);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Rects, RoundRectWithHollowBrushKeepsInsideAndBrush) {
  useCanvas(20, 16);
  fill(canvas, 0x1111);
  // Colours that appear nowhere else would give away a hollow brush that painted.
  d.brush.init(0, 0x3333, 0x4444);
  const VBrush brush = d.brush;
  drawRoundRect(d, VRect(2, 2, 16, 12), 3);
  EXPECT_EQ(d.brush, brush);
  EXPECT_EQ(d.curMem, &canvas);
  for (int y = 4; y <= 11; ++y)
    for (int x = 4; x <= 15; ++x) ASSERT_EQ(px(x, y), 0x1111u) << x << "," << y;
  // Straight edges in the pen colour, the corner pixel itself outside the rounding.
  EXPECT_EQ(px(10, 2), kInk);
  EXPECT_EQ(px(10, 13), kInk);
  EXPECT_EQ(px(2, 8), kInk);
  EXPECT_EQ(px(17, 8), kInk);
  // The box covers columns 2 to 17 and rows 2 to 13, so these are its extreme corners.
  EXPECT_EQ(px(2, 2), 0x1111u);
  EXPECT_EQ(px(17, 13), 0x1111u);

  // A solid brush paints the inside; the corners stay rounded.
  useSolidBrush();
  // Drawn over the first outline without clearing, so the corner must survive both calls.
  drawRoundRect(d, VRect(2, 2, 16, 12), 3);
  EXPECT_EQ(px(10, 8), kPaint);
  EXPECT_EQ(px(5, 5), kPaint);
  EXPECT_EQ(px(2, 2), 0x1111u);
}

TEST_F(Rects, RoundRectWithoutMemoryDrawsNothing) {
  system_info.colorBits = 16;
  useCanvas(20, 16);
  useSolidBrush();
  // A width of 0 leaves nothing to draw on, and the call must return without touching the canvas.
  drawRoundRect(d, VRect(2, 2, 0, 12), 3);
  EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace shapetest
