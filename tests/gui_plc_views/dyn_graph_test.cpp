// The moving shape: off the window until its position is read, then at (x, y) at its recorded
// size; sizes cut to the screen and an empty or negative size drawn as nothing; 32-bit positions
// kept off the screen; the old and the new place invalidated; the four kinds as the rules draw them
// through a memory made for the paint, and a memory the heap refuses painting nothing.
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpDynGraph.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_plc_views/views_env.h"

namespace views_test {
namespace {

constexpr uint32_t kPen = 0xF800, kFill = 0x07E0;

class DynGraph : public ViewEnv {
 protected:
  VCmpDynGraph* open(const pb::DynGraphDesc& d) {
    return openOne<VCmpDynGraph>(0x20e, d,
                                 [](uint32_t at, const pb::DynGraphDesc& x, int32_t v, uint32_t* end) {
                                   return pb::dynGraphRecords(at, x, v, end);
                                 });
  }
  static pb::DynGraphDesc desc(uint32_t options, int x, int y, int w, int h) {
    pb::DynGraphDesc d;
    d.left = static_cast<int16_t>(x);
    d.top = static_cast<int16_t>(y);
    d.right = static_cast<int16_t>(x + w - 1);
    d.bottom = static_cast<int16_t>(y + h - 1);
    d.reg = lwWords(300, 1);
    d.options = options;
    d.position = lwWords(310, 2);
    d.size = lwWords(320, 2);
    d.penColour = kPen;
    d.brushFore = kFill;
    return d;
  }
  // The window's invalid areas.
  std::vector<VRect> invalid() {
    std::vector<VRect> out;
    for (int i = 0;; ++i) {
      const VRect* r = win_.getDirtyRect(i);
      if (r == nullptr) break;
      out.push_back(*r);
    }
    return out;
  }
};

TEST_F(DynGraph, PlaceAndSizeFollowTheRegisters) {
  struct Case {
    const char* name;
    uint32_t options;
    int x, y, w, h;  // in the registers
    VRect before, after;
  };
  const Case cases[] = {
      {"position only: off the window, then at (x, y) at its size", 0x11, 50, 60, 0, 0,
       VRect(-9999, -9999, 40, 30), VRect(50, 60, 40, 30)},
      {"size only: empty, then the size at its place", 0x21, 0, 0, 25, 15, VRect::fromEdges(5, 6, 4, 5),
       VRect(5, 6, 25, 15)},
      {"both", 0x31, 70, 20, 10, 12, VRect::fromEdges(-9999, -9999, -10000, -10000), VRect(70, 20, 10, 12)},
      {"a size of (0, 0) hides the shape", 0x21, 0, 0, 0, 0, VRect::fromEdges(5, 6, 4, 5),
       VRect::fromEdges(5, 6, 4, 5)},
      {"a size larger than the screen is cut to it", 0x21, 0, 0, 1000, 900, VRect::fromEdges(5, 6, 4, 5),
       VRect(5, 6, 320, 240)},
      {"a negative size is empty", 0x21, 0, 0, -20, 10, VRect::fromEdges(5, 6, 4, 5),
       VRect::fromEdges(5, 6, 4, 15)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLw(310, k.x);
    setLw(311, k.y);
    setLw(320, k.w);
    setLw(321, k.h);
    VCmpDynGraph* c = open(desc(k.options, 5, 6, 40, 30));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->theReg()->row, nullptr) << "the main register is not polled";
    EXPECT_EQ(c->frame, k.before);
    tick();
    EXPECT_EQ(c->frame, k.after) << c->frame.left << "," << c->frame.top << " " << c->frame.right << ","
                                 << c->frame.bottom;
    EXPECT_EQ(c->localRect, VRect(0, 0, k.after.width(), k.after.height()));
  }
}

TEST_F(DynGraph, PositionsOfLongWordsStayOffTheScreen) {
  setLong(310, 70000);
  setLong(312, -70000);
  pb::DynGraphDesc d = desc(0x11, 5, 6, 40, 30);
  d.position = lwWords(310, 4);  // two 32-bit elements
  VCmpDynGraph* c = open(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  // Every edge limited on its own: far to the right and far above.
  EXPECT_EQ(c->frame, VRect::fromEdges(32767, -32768, 32767, -32768));
  PaintTarget t(200, 120);
  EXPECT_EQ(c->paint(&t), 0);
}

TEST_F(DynGraph, AMoveInvalidatesTheOldAndTheNewPlace) {
  setLw(310, 20);
  setLw(311, 30);
  VCmpDynGraph* c = open(desc(0x11, 0, 0, 40, 30));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  ASSERT_EQ(c->frame, VRect(20, 30, 40, 30));
  win_.update();  // the repaint empties the invalid list
  ASSERT_TRUE(invalid().empty());
  setLw(310, 100);
  setLw(311, 50);
  tick();
  EXPECT_EQ(c->frame, VRect(100, 50, 40, 30));
  const std::vector<VRect> areas = invalid();
  auto covers = [&](const VRect& r) {
    for (const VRect& a : areas)
      if (a.contains(r)) return true;
    return false;
  };
  EXPECT_TRUE(covers(VRect(20, 30, 40, 30))) << "the old place";
  EXPECT_TRUE(covers(VRect(100, 50, 40, 30))) << "the new place";
  // Unmoved: nothing more.
  win_.update();
  tick();
  EXPECT_TRUE(invalid().empty());
}

// The shape of the kind drawn by the rules at (x, y) into a window-sized memory.
VMemory shapeReference(uint32_t kind, int x, int y, int w, int h, int penWidth) {
  VMemory local = blank(w, h);
  VDraw d;
  d.curMem = &local;
  d.pen = VPen(1, penWidth, kPen);
  d.brush = VBrush(1, kFill, 0);
  const int hw = penWidth / 2;
  if (kind == 1) drawRect(d, 0, 0, w, h);
  if (kind == 2) drawEllipse(d, 0, 0, w, h, VRect::Zero(), 0);
  if (kind == 3) d.drawLine(hw, h - 1 - hw, w - 1 - hw, hw);
  if (kind == 4) d.drawLine(hw, hw, w - 1 - hw, h - 1 - hw);
  VMemory m = blank(200, 120);
  bitBlt(local, m, VPoint(0, 0), VPoint(x, y), w, h, RopTransparent, nullptr);
  return m;
}

TEST_F(DynGraph, TheKindsAsTheRulesDrawThem) {
  struct Case {
    const char* name;
    uint32_t kind;
    int penWidth;
  };
  const Case cases[] = {
      {"rectangle", 1, 1},
      {"ellipse", 2, 1},
      {"rising diagonal of pen 5, two pixels inside", 3, 5},
      {"falling diagonal of pen 5, two pixels inside", 4, 5},
      {"falling diagonal of pen 1", 4, 1},
      {"an unknown kind draws nothing", 7, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::DynGraphDesc d = desc(k.kind, 30, 20, 60, 40);
    d.penWidth = static_cast<int16_t>(k.penWidth);
    VCmpDynGraph* c = open(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    PaintTarget t(200, 120);
    c->paint(&t);
    EXPECT_EQ(c->image.data, nullptr) << "no image kept between paints";
    EXPECT_EQ(compareKept(t.image, shapeReference(k.kind, 30, 20, 60, 40, k.penWidth), 200, 120,
                          std::string("moving shape ") + k.name),
              "");
  }
}

TEST_F(DynGraph, AnEmptyShapeOrARefusedMemoryPaintsNothing) {
  struct Case {
    const char* name;
    pb::DynGraphDesc d;
  };
  pb::DynGraphDesc empty = desc(0x21, 30, 20, 60, 40);  // size register never read: empty
  // 32768 x 32768 pixels at 16 bits: more than a memory may hold.
  pb::DynGraphDesc huge = desc(1, -16384, -16384, 32768, 32768);
  const Case cases[] = {{"empty", empty}, {"refused", huge}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // With the screen's size not known the factory takes a rectangle larger than any memory.
    const VSysInfo kept = system_info;
    system_info.lcdWidth = 0;
    system_info.lcdHeight = 0;
    VCmpDynGraph* c = open(k.d);
    system_info = kept;
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    PaintTarget t(200, 120);
    EXPECT_EQ(c->paint(&t), 0);
    EXPECT_EQ(compareKept(t.image, blank(200, 120), 200, 120, std::string("moving shape ") + k.name), "");
    VMemory page = blank(200, 120);
    EXPECT_EQ(c->collectPrintData(page, 16), 0);
  }
}

TEST_F(DynGraph, PrintedInTheVectorPassOnly) {
  VCmpDynGraph* c = open(desc(1, 30, 20, 60, 40));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  VMemory page(320, 240, 16);
  page.clrMemory();
  EXPECT_EQ(c->collectPrintData(page, 1), 0);
  EXPECT_EQ(c->collectPrintData(page, 16), 1);
  EXPECT_EQ(c->image.data, nullptr);
}

}  // namespace
}  // namespace views_test
