#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gui/graphics/VPolygon.h"
#include "tests/gui_graphics_draw/draw_fixture.h"
#include "tests/support/address_limit.h"

#if defined(__SANITIZE_ADDRESS__)
#define DRAW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAW_TEST_ASAN 1
#endif
#endif

namespace drawtest {
namespace {

using DrawObject = DrawTest;

TEST(DrawObjectState, DefaultsAndSharedTables) {
  VDraw fresh;
  EXPECT_EQ(fresh.pen.style, 1);
  EXPECT_EQ(fresh.pen.width, 1);
  EXPECT_EQ(fresh.pen.colour, 1u);
  EXPECT_EQ(fresh.brush, VBrush(1, 1, 0xFFFF));
  EXPECT_EQ(fresh.curPoint, VPoint(0, 0));
  EXPECT_EQ(fresh.curMem, nullptr);
  EXPECT_EQ(fresh.penPlate, nullptr);
  EXPECT_EQ(fresh.dashPos, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(VDraw::BitMask[i], 1u << i);
  EXPECT_EQ(PenStyleMasks[4], 0x5D75D7u);
  EXPECT_EQ(sizeof(VPen), 8u);
  EXPECT_EQ(sizeof(VBrush), 12u);
  EXPECT_FALSE(VBrush(1, 1, 0xFFFF) == VBrush(1, 1, 0xFFFE));
}

TEST_F(DrawObject, StyleZeroPenHasNoWidthAndDrawsNothing) {
  d.pen = VPen(0, 6, kInk);
  EXPECT_EQ(d.pen.width, 0);
  const VPen stored = d.pen;
  VDraw other;
  other.pen = stored;
  other.pen = VPen(0, -3, 1);
  EXPECT_EQ(other.pen.width, 0);
  d.drawLine(1, 1, 10, 5);
  d.drawLine(1, 1, 1, 9);
  const VPoint pts[] = {{1, 1}, {9, 1}, {9, 9}};
  d.drawPolyline(pts, 3, true);
  d.pen = VPen(0x30, 3, kInk);  // low four bits 0: no line, though the width stays
  EXPECT_EQ(d.pen.width, 3);
  d.drawLine(1, 1, 10, 5);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(DrawObject, AxisLinesGoToTheirRasterisersWhateverTheStyle) {
  // Dots from (5, 0) to (0, 0): the horizontal rasteriser walks from the left (x = 1, 3, 5); the
  // dashed walk in the order given would set x = 4, 2, 0.
  usePen(3, 1);
  d.dashPos = 1;
  d.drawLine(5, 0, 0, 0);
  EXPECT_EQ(drawn(), (Pixels{{1, 0}, {3, 0}, {5, 0}}));
  canvas.clrMemory();
  d.dashPos = 1;
  d.drawLine(0, 5, 0, 0);
  EXPECT_EQ(drawn(), (Pixels{{0, 1}, {0, 3}, {0, 5}}));
  // A diagonal runs in the order given.
  canvas.clrMemory();
  d.dashPos = 1;
  d.drawLine(5, 5, 0, 0);
  EXPECT_EQ(drawn(), (Pixels{{4, 4}, {2, 2}, {0, 0}}));
}

TEST_F(DrawObject, PolylinesRunTheirDashesOnAndStartAgain) {
  // Dash-dot (bits 1 1 1 0 1 0 1 1 ...) from position 1: the first segment takes positions 1-4
  // (set, set, clear, set), the vertex (3, 3) shares position 4 with the second segment, which
  // takes 4-7 (set, clear, set, set). From the stale position 9 the first point would be clear.
  usePen(4, 1);
  const VPoint pts[] = {{0, 0}, {3, 3}, {6, 0}};
  const Pixels want = {{0, 0}, {1, 1}, {3, 3}, {5, 1}, {6, 0}};
  d.dashPos = 9;
  d.drawPolyline(pts, 3, false);
  EXPECT_EQ(drawn(), want);
  EXPECT_EQ(d.dashPos, 7);
  EXPECT_EQ(d.curPoint, VPoint(6, 0));
  canvas.clrMemory();
  d.drawPolyline(pts, 3, false);  // from position 1 again
  EXPECT_EQ(drawn(), want);
  // Closed: the last line runs back to the first point, which becomes the current point.
  canvas.clrMemory();
  usePen(1, 1);
  d.drawPolyline(pts, 3, true);
  EXPECT_EQ(drawn().count({3, 0}), 1u);
  EXPECT_EQ(d.curPoint, VPoint(0, 0));
}

TEST_F(DrawObject, OnePointPolylines) {
  const VPoint one[] = {{7, 8}};
  d.drawPolyline(one, 1, false);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(d.curPoint, VPoint(7, 8));
  d.curPoint = VPoint(0, 0);
  d.drawPolyline(one, 1, true);
  EXPECT_EQ(drawn(), (Pixels{{7, 8}}));
  EXPECT_EQ(d.curPoint, VPoint(7, 8));
  d.drawPolyline(one, 0, true);
  d.drawPolyline(nullptr, 3, true);
  EXPECT_EQ(drawn(), (Pixels{{7, 8}}));
}

TEST_F(DrawObject, CurrentPointIsSixteenBits) {
  d.moveTo(40000, 0);
  EXPECT_EQ(d.curPoint.x, 40000 - 65536);
  d.moveTo(3, 4);
  d.lineTo(6, 4);
  EXPECT_EQ(d.curPoint, VPoint(6, 4));
  EXPECT_EQ(drawn(), (Pixels{{3, 4}, {4, 4}, {5, 4}, {6, 4}}));
  d.lineTo(70000, 4);
  EXPECT_EQ(d.curPoint.x, 70000 - 65536);
}

TEST_F(DrawObject, CrossLinesVerticalFirst) {
  d.drawCrossLine(VPoint(5, 5), 0);
  EXPECT_EQ(drawn(), (Pixels{{5, 5}}));
  // Dash-dot from position 1: the vertical line takes positions 1-5 (rows 3, 4, 6), the
  // horizontal one 5-9 (columns 4, 5, 6). The other order would give rows 4-6 and columns 3, 4, 6.
  canvas.clrMemory();
  usePen(4, 1);
  d.dashPos = 1;
  d.curPoint = VPoint(1, 1);
  d.drawCrossLine(VPoint(5, 5), 2);
  EXPECT_EQ(drawn(), (Pixels{{5, 3}, {5, 4}, {5, 6}, {4, 5}, {5, 5}, {6, 5}}));
  EXPECT_EQ(d.curPoint, VPoint(1, 1));
}

TEST_F(DrawObject, TransparentDrawSkipsColourZero) {
  fill(canvas, 0x1111);
  VTransparentDraw t;
  t.curMem = &canvas;
  t.brush = VBrush(21, 0, 0xF800);  // rows 3 and 7 in back, the others in fore = 0
  for (int y = 0; y < 8; ++y) t.fillinLine(0, y, 24, VRect::Zero(), 1);
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(canvas.getMemPixel(10, y), (y == 3 || y == 7) ? 0xF800u : 0x1111u) << y;
  t.copyToFrmbuf(20, 3, 0, 32);  // cut at the right edge, all fore = 0: untouched
  EXPECT_EQ(canvas.getMemPixel(23, 3), 0xF800u);
  // The plain object writes the 0.
  d.brush = VBrush(21, 0, 0xF800);
  d.fillinLine(0, 0, 24, VRect::Zero(), 1);
  EXPECT_EQ(canvas.getMemPixel(10, 0), 0u);
  d.copyToFrmbuf(22, 3, 1, 32);
  EXPECT_EQ(canvas.getMemPixel(22, 3), 0xF800u);
  EXPECT_EQ(canvas.getMemPixel(23, 3), 0u);
  d.copyToFrmbuf(24, 3, 1, 32);  // outside: nothing
  d.copyToFrmbuf(-1, 3, 1, 32);
  EXPECT_EQ(canvas.getMemPixel(0, 3), 0xF800u);
}

TEST_F(DrawObject, SecondObjectSharesTheStamps) {
  VTransparentDraw other;
  other.curMem = &canvas;
  other.pen = VPen(1, 5, 0x07E0);
  other.drawDot(2, 2);
  EXPECT_EQ(other.penPlate, &VDraw::PenTemplate.stamps[4]);
  EXPECT_EQ(VDraw::PenTemplate.colours[4], 0x07E0u);
  usePen(1, 5, 0x07E0);
  d.updatePenPlateMem();
  EXPECT_EQ(d.penPlate, other.penPlate);
  EXPECT_EQ(canvas.getMemPixel(4, 4), 0x07E0u);
}

TEST_F(DrawObject, StylesBeyondTheMasksDrawSolid) {
  for (int style : {6, 9, 15, 0x17}) {
    canvas.clrMemory();
    usePen(style, 1);
    d.drawLine(0, 2, 5, 2);
    d.drawLine(0, 4, 4, 8);
    EXPECT_EQ(
        drawn(),
        (Pixels{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}}))
        << "style " << style;
    EXPECT_EQ(d.getPenStyleMask(), 0xFFFFFFu);
  }
}

TEST_F(DrawObject, WidthsBeyondTheStampsAndBelowZero) {
  struct Case {
    int width, drawsAs;
  } cases[] = {{12, 8}, {9, 8}, {32767, 8}, {-2, 1}};
  for (const Case& c : cases) {
    for (int style : {1, 2}) {
      VMemory ref(24, 24, 16);
      usePen(style, c.drawsAs);
      d.curMem = &ref;
      d.dashPos = 1;
      d.drawLine(3, 3, 18, 12);
      d.drawLine(3, 20, 18, 20);
      d.drawDot(10, 10);
      usePen(style, c.width);
      canvas.clrMemory();
      d.curMem = &canvas;
      d.dashPos = 1;
      d.drawLine(3, 3, 18, 12);
      d.drawLine(3, 20, 18, 20);
      d.drawDot(10, 10);
      EXPECT_EQ(art(canvas), art(ref)) << "width " << c.width << " style " << style;
      EXPECT_FALSE(drawn().empty());
    }
  }
}

TEST_F(DrawObject, ThinDotIsOnePixel) {
  for (int w : {1, 0, -4}) {
    canvas.clrMemory();
    usePen(1, w);
    d.drawDot(6, 7);
    EXPECT_EQ(drawn(), (Pixels{{6, 7}})) << "width " << w;
    EXPECT_EQ(canvas.getMemPixel(6, 7), kInk);
  }
  d.drawDot(-1, 3);
  EXPECT_EQ(drawn(), (Pixels{{6, 7}}));
}

TEST_F(DrawObject, FarCoordinatesDrawOnlyWhatLandsInside) {
  usePen(1, 5);
  d.drawDot(70000, 3);  // would wrap to 4464 as a 16-bit point
  d.drawDot(65536 + 2, 2);
  d.drawLine(65536 + 2, 0, 65536 + 2, 10);
  EXPECT_TRUE(drawn().empty());
  usePen(1, 1);
  d.drawLine(-2000000000, 5, 2000000000, 5);
  EXPECT_EQ(drawn().size(), 24u);
}

TEST_F(DrawObject, MemoriesWithoutPixelsTakeNoDrawing) {
  // A memory whose buffer the heap did not give: every operation leaves it alone.
  VMemory none;
  none.setMemParam(100, 100, 16);
  d.curMem = &none;
  d.brush = VBrush(7, 1, 2);
  for (int w : {1, 3}) {
    usePen(2, w);
    d.drawLine(0, 0, 50, 30);
    d.drawLine(0, 5, 50, 5);
    d.drawDot(3, 3);
    d.fillinLine(0, 3, 50, VRect::Zero(), 1);
  }
  VPolygon poly;
  const VPoint tri[] = {{0, 0}, {40, 0}, {20, 40}};
  poly.setPointArr(tri, 3);
  d.brush = VBrush(276, 1, 2);
  d.fillPolygon(poly, VRect::Zero(), 0);
  d.curMem = nullptr;
  d.drawLine(0, 0, 5, 5);
  d.fillinLine(0, 0, 5, VRect::Zero(), 1);
  EXPECT_EQ(none.data, nullptr);
}

// The pixel heap refuses a buffer when the system allocator has no memory: the memory then has a
// null buffer, and drawing into it does nothing. Run in a child with a small address-space limit.
TEST(PixelHeap, RefusedBufferLeavesAnEmptyMemory) {
#if defined(DRAW_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator does not return null";
#else
  const int r = test_support::underAddressLimit(32u << 20, [] {
    VMemory big(8192, 8192, 16);                                    // 128 MiB
    if (big.data != nullptr) return test_support::kNoAddressLimit;  // the limit did not bind (an emulator)
    if (!big.fromHeap()) return 3;
    VDraw draw;
    draw.curMem = &big;
    draw.pen = VPen(1, 4, 0xFFFF);
    draw.drawLine(0, 0, 500, 300);
    draw.fillinLine(0, 10, 400, VRect::Zero(), 1);
    VMemory copy(big);
    return copy.data == nullptr && big.getMemPixel(0, 0) == 0 ? 0 : 4;
  });
  if (r == test_support::kNoAddressLimit) GTEST_SKIP() << "no address-space limit here";
  EXPECT_EQ(r, 0);
#endif
}

}  // namespace
}  // namespace drawtest
