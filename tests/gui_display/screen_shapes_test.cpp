// Shapes on a screen: painted through a memory made for the paint and copied transparently over the
// target's dirty rectangles inside its window's frame, printed with the vector drawings; the scales;
// the table frame following its owner; vector pictures and pictures without a drawing.
#include <functional>
#include <memory>

#include "gui/display/VCmpFrame.h"
#include "gui/display/VCmpPicture.h"
#include "gui/graphics/bitblt.h"
#include "gui/widget/VWinIf.h"
#include "tests/gui_display/shape_fixture.h"
#include "tools/projectbuilder/screen_shapes.h"

namespace shapes_test {
namespace {

// Draws components into small 16-bit memories and compares them pixel by pixel with references
// made by the plain drawing functions. Paint draws a component into a memory of its own and copies
// that into the window's image, display draws into the canvas, and collectPrintData draws onto a
// page. TestWindow supplies what a paint asks of its window: image, frame width and dirty
// rectangles. Colour 0 is transparent in the copy, so the window is filled with a non-zero colour
// and an untouched pixel can be told from an empty one.
constexpr uint32_t kWinColour = 0x1234;

// A window of the test: its frame width, its image the paint target, its dirty rectangles.
class TestWindow : public VWinIf {
 public:
  // The frame width is only stored, no frame is drawn, so any pixel that changes later was changed
  // by the component.
  TestWindow(int w, int h, int frameWidth) {
    image.init(w, h, 16, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setMemPixel(x, y, kWinColour);
    frameInfo.kind = 0;
    frameInfo.width = static_cast<uint16_t>(frameWidth);
  }
  FrameInfo getFrame() const override { return frameInfo; }
  // Null for an index outside the list means there is no such piece. The pointer leads into the
  // vector and holds only until dirty is assigned anew.
  const VRect* getDirtyRect(int i) override {
    return i >= 0 && i < static_cast<int>(dirty.size()) ? &dirty[static_cast<size_t>(i)] : nullptr;
  }
  int winNo() const override { return 1; }
  VWinIf* objOperWin() override { return this; }
  void updateInvalidRects(VCmpBase*) override {}
  VWinIf* creatSubWin(int, const VRect&) override { return nullptr; }
  int minimize() override { return 0; }
  int maximize() override { return 0; }
  uint8_t attributes() const override { return 0; }
  int isCovered() const override { return 0; }
  VWinIf* nextWin() const override { return nullptr; }
  void mov2Center() override {}
  void setDefKeyFuncTab(int) override {}
  int inputNext(const VCmpInput*) override { return 0; }

  FrameInfo frameInfo;
  std::vector<VRect> dirty;
};

using ScreenShapes = ShapeFileTest;

// The shape drawn from the rules into a memory of its own size, then every non-zero pixel of it
// that lies in one of the pieces laid over the window's colour.
VMemory paintedReference(int w, int h, const VRect& shapeAt, const std::vector<VRect>& pieces,
                         const std::function<void(VDraw&)>& draw) {
  VMemory local(shapeAt.width(), shapeAt.height(), 16);
  // What the drawing leaves at 0 stays transparent below, so the memory has to start out all zero.
  local.clrMemory();
  VDraw d;
  d.curMem = &local;
  draw(d);
  VMemory out(w, h, 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      VColor c = kWinColour;
      for (const VRect& p : pieces)
        if (p.contains(VPoint(x, y))) {
          // Goes from window to shape coordinates: with the shape at 4,6 the window pixel 24,20 is
          // pixel 20,14 here. Each piece has to lie inside shapeAt, or the pixel asked for is
          // outside the memory.
          const VColor s = local.getMemPixel(x - shapeAt.left, y - shapeAt.top);
          if (s != 0) c = s;
        }
      out.setMemPixel(x, y, c);
    }
  return out;
}

TEST_F(ScreenShapes, APaintCopiesExactlyTheDirtyPiecesInsideTheWindowFrameAndKeepsNoImage) {
  // An unfilled ellipse: its inside is colour 0 and keeps the window's pixels.
  const VRect at = VRect::fromEdges(4, 6, 43, 35);
  pb::ShapeDesc s = withPen(shape(pb::kShapeElips, 4, 6, 43, 35), 1, 2);
  const int off = openShape(s);
  // pieces is each dirty rectangle cut to the shape and to the window inside its frame. The shape
  // covers 4,6 to 43,35, so the dirty square of 20 leaves 16 by 14 pixels from 4,6. A frame of 3
  // ends before the shape begins and takes nothing from it; a frame of 5 takes the column x = 4.
  struct Case {
    const char* what;
    int frameWidth;
    std::vector<VRect> dirty;
    std::vector<VRect> pieces;  // what may change
  } cases[] = {
      {"two dirty rectangles",
       0,
       {VRect(0, 0, 20, 20), VRect(30, 25, 30, 20)},
       {VRect(4, 6, 16, 14), VRect(30, 25, 14, 11)}},
      {"the whole window", 0, {VRect(0, 0, 64, 48)}, {at}},
      {"a window frame of 3 clips", 3, {VRect(0, 0, 64, 48)}, {VRect(4, 6, 40, 30)}},
      {"a frame of 5 cuts the shape's edge", 5, {VRect(0, 0, 64, 48)}, {VRect::fromEdges(5, 6, 43, 35)}},
      {"dirty beside the shape", 0, {VRect(50, 0, 14, 48)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow win(64, 48, c.frameWidth);
    VCmpElips e(off);
    e.parent = &win;
    win.dirty = c.dirty;
    // The return value tells whether there was a piece to copy, so a dirty rectangle beside the
    // shape gives 0.
    EXPECT_EQ(e.paint(&win), c.pieces.empty() ? 0 : 1);
    EXPECT_EQ(e.image.data, nullptr) << "no image kept between paints";
    const VMemory ref = paintedReference(64, 48, at, c.pieces, [](VDraw& d) {
      d.pen = VPen(1, 2, kInk);
      d.brush = VBrush(0, 0, 0);
      drawEllipse(d, 0, 0, 40, 30, VRect::Zero(), 0);
    });
    EXPECT_TRUE(samePixels(win.image, ref));
    EXPECT_EQ(win.image.getMemPixel(24, 20), kWinColour);  // the ellipse's empty inside
    // A paint points the shared drawing object at its short-lived memory. Left there, the next
    // drawing would go to memory that is gone.
    EXPECT_EQ(drawObj.curMem, &canvas) << "the drawing target comes back";
  }
  // Hidden or not shown: nothing.
  TestWindow win(64, 48, 0);
  win.dirty = {VRect(0, 0, 64, 48)};
  VCmpElips e(off);
  e.parent = &win;
  // Two separate conditions: kHidden wins although kShown is still set, and with kHidden gone a
  // missing kShown is enough to stop the paint.
  e.flags |= VKvWidget::kHidden;
  EXPECT_EQ(e.paint(&win), 0);
  e.flags &= ~VKvWidget::kHidden;
  e.flags &= ~VKvWidget::kShown;
  EXPECT_EQ(e.paint(&win), 0);
}

TEST_F(ScreenShapes, ShapesPrintOnlyWithTheVectorGroup) {
  pb::ShapeDesc s = withBrush(shape(pb::kShapeRect, 2, 2, 21, 11), 1);
  VCmpRect r(openShape(s));
  struct Case {
    int groups;
    int printed;
  } cases[] = {
      {0, 0}, {VCmpBase::kPrintText | VCmpBase::kPrintPicture, 0}, {VCmpBase::kPrintVector, 1}, {0xFF, 1}};
  // The shape prints when the mask contains kPrintVector, whatever other bits are set, as 0xFF
  // shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    VMemory page(40, 20, 16);
    page.clrMemory();
    EXPECT_EQ(r.collectPrintData(page, c.groups), c.printed);
    EXPECT_EQ(r.image.data, nullptr);
    // The probes lie in the fill, on the outline and outside the shape, which ends at 21,11; the
    // last must stay blank in every case.
    EXPECT_EQ(page.getMemPixel(10, 6), c.printed ? kPaint : 0u);
    EXPECT_EQ(page.getMemPixel(2, 2), c.printed ? kInk : 0u);
    EXPECT_EQ(page.getMemPixel(30, 15), 0u);
  }
}

TEST_F(ScreenShapes, APolylineOfOnePointDrawsNoArrow) {
  struct Case {
    std::vector<pb::ShapePoint> pts;
    bool arrowHeads;
  } cases[] = {{{{10, 10}}, false}, {{{4, 20}, {40, 20}}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pts.size());
    useCanvas(64, 48);
    pb::ShapeDesc s = withPoints(shape(pb::kShapePolyLine, 0, 0, 59, 39), c.pts);
    // Both cases ask for an arrow at each end. An arrow takes its direction from two points, so
    // with a single point the request has to be ignored.
    s.arrows = 0x0202;
    VCmpPolyLine p(openShape(s));
    p.display();
    const VMemory ref = reference(VPen(1, 1, kInk), VBrush(), [&](VDraw& d) {
      std::vector<VPoint> v;
      for (const auto& q : c.pts) v.emplace_back(q.x, q.y);
      d.drawPolyline(v.data(), static_cast<int>(v.size()), false);
      if (c.arrowHeads) {
        // Each arrow points from the neighbouring point to the end, so the one at the start runs
        // from v[1] back to v[0].
        drawArrows(d, v[v.size() - 2], v.back(), 2);
        drawArrows(d, v[1], v[0], 2);
      }
    });
    EXPECT_TRUE(samePixels(canvas, ref));
  }
}

TEST_F(ScreenShapes, ArcScalesCloseAPartialSweepWithOneTickMore) {
  // A partial sweep has a tick at both ends: 0 to 270 in 9 parts of 30 degrees needs 10. On a full
  // turn the last tick would fall on the first, so 9 are enough. Equal angles count as a full
  // turn, drawn from 90 to 450, and an end of -360 is drawn as 360.
  struct Case {
    int16_t start, end, divisions;
    int ticks;
    int16_t drawnEnd;  // the arc handed to the tick drawer
  } cases[] = {
      {0, 270, 9, 10, 270}, {0, 360, 9, 9, 360}, {0, -360, 9, 9, 360},
      {90, 90, 4, 4, 450},  {-90, 90, 6, 7, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    useCanvas(64, 64);
    pb::ShapeDesc s = shape(pb::kShapeCurveScale, 2, 2, 61, 61);
    s.start = c.start;
    s.end = c.end;
    s.divisions = c.divisions;
    s.tickLength = 8;
    VCmpCurveScale k(openShape(s));
    EXPECT_EQ(k.tickCount(), c.ticks);
    k.display();
    const VMemory ref = reference(VPen(1, 1, kInk), VBrush(), [&](VDraw& d) {
      drawCurveScale(d, VRect::fromEdges(2, 2, 61, 61), VArc{c.start, c.drawnEnd}, c.ticks, 8, 1, 0, 0, 0, 0);
    });
    EXPECT_TRUE(samePixels(canvas, ref));
    // Two blank canvases would match as well, so this makes sure that something was drawn.
    EXPECT_FALSE(drawn().empty());
  }
}

TEST_F(ScreenShapes, StraightScalesDrawTheirDivisionsAndTheClosingLine) {
  // Only the lowest bit chooses the direction, so 2 and 3 have to draw like 0 and 1.
  for (const uint16_t orientation : {0, 1, 2, 3}) {
    SCOPED_TRACE(orientation);
    useCanvas(64, 48);
    pb::ShapeDesc s = shape(pb::kShapeLinearScale, 3, 4, 52, 33);
    s.divisions = 5;
    s.orientation = orientation;
    VCmpLinearScale k(openShape(s));
    EXPECT_EQ(k.divisions, 5);
    k.display();
    const bool vertical = (orientation & 1) != 0;
    const VMemory ref = reference(VPen(1, 1, kInk), VBrush(), [&](VDraw& d) {
      drawGrids(d, VRect(3, 4, 50, 30), vertical ? 0 : 5, vertical ? 5 : 0);
    });
    EXPECT_TRUE(samePixels(canvas, ref));
    EXPECT_EQ(canvas.getMemPixel(3, 33), kInk);                   // a corner on both kinds
    // Five divisions of 30 pixels put the level lines about 6 apart, and row 20 falls between two
    // of them. In the upright kind the closing line at x = 52 runs through it.
    EXPECT_EQ(canvas.getMemPixel(52, 20), vertical ? kInk : 0u);  // the right line
  }
}

TEST_F(ScreenShapes, AFrameFollowsItsOwnerAndOnlyFillsWithoutRings) {
  open({});
  VCmpBase owner;
  owner.frame = VRect(10, 10, 30, 20);
  // This is the owner's rectangle widened by the frame width on each side: 10 - 4 = 6, 30 + 8 = 38
  // and 20 + 8 = 28.
  VCmpFrame f(VRect(6, 6, 38, 28), 4, 0xF800, kPaint, &owner);
  EXPECT_FALSE(f.isVisible()) << "not shown before its first refresh";
  // A redraw is asked for only when the shown state changes. An owner that is hidden and one that
  // is not shown are the same to the frame, so the step between them asks for none.
  struct Step {
    uint32_t ownerFlags;
    bool shown;
    uint32_t redraw;
  } steps[] = {
      {VKvWidget::kShown, true, VCmpBase::kRefreshRedraw},
      {VKvWidget::kShown, true, 0},
      {VKvWidget::kShown | VKvWidget::kHidden, false, VCmpBase::kRefreshRedraw},
      {0, false, 0},
      {VKvWidget::kShown, true, VCmpBase::kRefreshRedraw},
  };
  for (const Step& s : steps) {
    owner.flags = s.ownerFlags;
    // Cleared first, so the state found afterwards comes from this one call.
    f.setRefreshState(0);
    EXPECT_EQ(f.isRefreshCmp(), 1);
    EXPECT_EQ(f.isVisible(), s.shown);
    EXPECT_EQ(f.refreshState(), s.redraw);
  }
  // Shown again it paints whole: the fill and the rings over every pixel of its rectangle.
  for (const int width : {4, 0}) {
    SCOPED_TRACE(width);
    VCmpFrame g(VRect(6, 6, 38, 28), width, 0xF800, kPaint, &owner);
    // A new frame is not shown until it has looked at its owner; without this call the paint would
    // draw nothing.
    g.isRefreshCmp();
    TestWindow win(64, 48, 0);
    g.parent = &win;
    win.dirty = {VRect(0, 0, 64, 48)};
    EXPECT_EQ(g.paint(&win), 1);
    const VMemory ref = paintedReference(64, 48, VRect(6, 6, 38, 28), {VRect(6, 6, 38, 28)}, [&](VDraw& d) {
      d.brush = VBrush(1, kPaint, kPaint);
      d.pen = VPen(0, 0, 0);
      fillRect(d, 0, 0, 38, 28, VRect::Zero());
      d.pen = VPen(1, static_cast<int16_t>(width), 0xF800);
      drawFrame(d, 38, 28, width);
    });
    EXPECT_TRUE(samePixels(win.image, ref));
    // With width 4 the corner belongs to a ring; with width 0 there are no rings and it has the
    // fill's colour.
    EXPECT_EQ(win.image.getMemPixel(6, 6) != kPaint, width > 0);
    EXPECT_EQ(win.image.getMemPixel(20, 20), kPaint);
  }
  VCmpFrame alone(VRect(0, 0, 10, 10), 2, 0xF800, kPaint, nullptr);
  alone.isRefreshCmp();
  EXPECT_FALSE(alone.isVisible()) << "without an owner nothing changes";
}

TEST_F(ScreenShapes, NoMapAndNoPictureDrawNothing) {
  // An offset of 0 stands for no map and no picture. Both components can still be made and simply
  // hold no image.
  open({{0, pb::offsetCmpRecord({0, 0, 19, 9}, 0)}, {16, pb::offsetCmpRecord({0, 0, 19, 9}, 0)}});
  VCmpVectmap v(base());
  EXPECT_EQ(v.image.data, nullptr);
  EXPECT_EQ(v.printMask, static_cast<uint32_t>(VCmpBase::kPrintVector));
  VCmpPicture p(base() + 16);
  EXPECT_EQ(p.pictureId, 0u);
  EXPECT_EQ(p.image.data, nullptr);
  EXPECT_EQ(p.getImageBuf(0), nullptr);
  EXPECT_EQ(p.dispState(0), 0);
  TestWindow win(64, 48, 0);
  win.dirty = {VRect(0, 0, 64, 48)};
  EXPECT_EQ(p.paint(&win), 0);
  // A record the file does not hold in full is not made.
  EXPECT_EQ(makePictureCmp(base() + 24), nullptr);
  // The maker returns an object the caller has to release, which unique_ptr does here. A missing
  // map is no reason to refuse the component.
  EXPECT_NE(std::unique_ptr<VCmpBase>(makeVectmapCmp(base())), nullptr);
}

TEST_F(ScreenShapes, AVectorPictureIsDrawnOnceIntoItsImage) {
  std::vector<pb::ShapeDesc> shapes = {withBrush(shape(pb::kShapeRect, 0, 0, 19, 9), 1),
                                       withBrush(shape(pb::kShapeElips, 20, 0, 39, 19), 1, 0x001F)};
  const std::vector<uint8_t> map = pb::vectmapBlock(40, 20, shapes);
  // The component's map offset is the map's file offset.
  open({{0, pb::offsetCmpRecord({5, 5, 44, 24}, static_cast<uint32_t>(base() + 16))}, {16, map}});
  VCmpVectmap v(base());
  // The constructor alone has drawn the map; no paint or display comes before this check.
  ASSERT_NE(v.image.data, nullptr);
  VMemory ref(40, 24, 16);
  ref.clrMemory();
  VDraw d;
  d.curMem = &ref;
  d.pen = VPen(1, 1, kInk);
  d.brush = VBrush(1, kPaint, 0xFFFF);
  // Shapes in a map use the map's own coordinates: the rectangle starts at 0,0 although the
  // component sits at 5,5.
  drawRect(d, 0, 0, 20, 10);
  d.brush = VBrush(1, 0x001F, 0xFFFF);
  drawEllipse(d, 20, 0, 20, 20, VRect::Zero(), 0);
  EXPECT_TRUE(samePixels(v.image, ref));
}

}  // namespace
}  // namespace shapes_test
