// The drawing pad in a window built by the real factory: the one picture against a reference drawn
// here from the rules with the drawing primitives (background, frame, pen dots and lines), the
// clamps of the pen, the eraser and the area clear, the outlines shown only in the pad while
// dragging, two pads showing one drawing, the clear key once per scan, the pen from LW 9006-9008,
// a transparent background, and a later pad larger than the picture.
#include <gtest/gtest.h>

#include <string>

#include "gui/base/VMsg.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpMsgBoard.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/screen/VPollTargets.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/notes.h"

namespace bitmode_test {
namespace {

constexpr int kW = 100, kH = 60, kFrame = 2;
constexpr uint16_t kBack = 0xFFFF, kFrameColour = 0x0000, kInk = 0xF800, kFill = 0x07E0;

pb::DrawingPadDesc padAt(int x, int y, int w = kW, int h = kH, uint32_t style = 1) {
  pb::DrawingPadDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.brushStyle = style;
  d.brushFore = d.brushBack = kBack;
  d.frameWidth = kFrame;
  d.frameColour = kFrameColour;
  return d;
}
BitEnv::Writer padWriter(const pb::DrawingPadDesc& d) {
  return [d](uint32_t at, uint32_t* end) { return pb::drawingPadRecords(at, d, end); };
}

// The picture as the rules make it: the inside in the background, the frame rings around it.
VMemory reference(int w = kW, int h = kH) {
  VMemory m(w, h, 16);
  VDraw d;
  d.curMem = &m;
  d.brush = VBrush(1, kBack, kBack);
  fillRect(d, kFrame, kFrame, w - 2 * kFrame, h - 2 * kFrame, VRect());
  d.pen = VPen(1, 1, kFrameColour);
  d.brush = VBrush(0, 0, 0);
  for (int i = 0; i < kFrame; ++i) drawRect(d, i, i, w - 2 * i, h - 2 * i);
  return m;
}
void fill(VMemory& m, const VRect& r, uint16_t c) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) m.setMemPixel(x, y, c);
}
// The first pixel where a and b differ inside r, as text; empty when none.
std::string difference(const VMemory& a, const VMemory& b, const VRect& r) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x)
      if (a.getMemPixel(x, y) != b.getMemPixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
               std::to_string(a.getMemPixel(x, y)) + " != " + std::to_string(b.getMemPixel(x, y));
  return {};
}
const VRect kAll = VRect(0, 0, kW, kH);

class DrawingPad : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    msgBdInfo.forget();
    pollTargets = defaultPollTargets();
    VMsg::touchMoveStep.store(0);
  }
  void TearDown() override {
    msgBdInfo.forget();
    BitEnv::TearDown();
  }
  // A touch message at the pad-local point (the window stands at (10, 20)).
  void at(const VCmpMsgBoard* c, int x, int y) {
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(win_.frame.left + c->frame.left + x);
    curMsg.y = static_cast<int16_t>(win_.frame.top + c->frame.top + y);
  }
  VCmpMsgBoard* openPad(const pb::DrawingPadDesc& d = padAt(10, 10)) {
    openWindow({{0x30a, padWriter(d)}});
    if (HasFatalFailure()) return nullptr;
    return cmp<VCmpMsgBoard>(0);
  }
  void pen(int mode, int width, uint16_t colour) {
    msgBdInfo.setMode(mode);
    msgBdInfo.setWidth(width);
    msgBdInfo.setColour(colour);
  }
  // The pad's own pixels (its image) at pad-local (x, y).
  static uint32_t shown(const VCmpMsgBoard* c, int x, int y) { return c->image.getMemPixel(x, y); }
};

TEST_F(DrawingPad, TheFirstPadMakesThePictureAndAPressDrawsADotInsideTheFrame) {
  VCmpMsgBoard* c = openPad();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frm.frameWidth, kFrame);
  ASSERT_EQ(msgBdInfo.picture.width, kW);
  ASSERT_EQ(msgBdInfo.picture.height, kH);
  VMemory want = reference();
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(difference(c->image, want, kAll), "") << "the pad shows the picture";
  // Pen width 5 one pixel inside the frame: the dot stands at fw + 2.
  pen(0, 5, kInk);
  at(c, kFrame, kFrame);
  EXPECT_EQ(c->dealButtonDown(), 1);
  EXPECT_EQ(VMsg::touchMoveStep.load(), 1);
  VDraw d;
  d.curMem = &want;
  d.pen = VPen(1, 5, kInk);
  d.drawLine(kFrame + 2, kFrame + 2, kFrame + 2, kFrame + 2);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(c->dirty, VRect(kFrame, kFrame, 5, 5)) << "the whole dot";
  EXPECT_EQ(difference(c->image, want, kAll), "") << "the pad shows the dot";
  // A stroke to (60, 30): the line of the pen, its dirty area the span and the pen's squares.
  at(c, 60, 30);
  EXPECT_EQ(c->dealTouchMov(), 1);
  d.drawLine(kFrame + 2, kFrame + 2, 60, 30);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(c->dirty, VRect::fromEdges(kFrame, kFrame, 62, 32));
  EXPECT_EQ(c->dealButtonUp(), 1);
  EXPECT_EQ(difference(c->image, want, c->dirty), "");
  EXPECT_EQ(c->previous, VPoint(0, 0));
  // A press on the frame is ignored.
  const VMemory before = msgBdInfo.picture;
  at(c, 1, 30);
  c->dealButtonDown();
  EXPECT_EQ(difference(msgBdInfo.picture, before, kAll), "");
}

TEST_F(DrawingPad, TheEraserStopsInTheCornerAndShowsAWhiteSquareWhileDragging) {
  VCmpMsgBoard* c = openPad();
  ASSERT_NE(c, nullptr);
  const VRect inside(kFrame, kFrame, kW - 2 * kFrame, kH - 2 * kFrame);
  fill(msgBdInfo.picture, inside, kFill);
  c->display();
  pen(1, 1, kInk);
  at(c, 20, 20);
  c->dealButtonDown();
  EXPECT_EQ(c->dirty, VRect(20, 20, 16, 16));
  EXPECT_EQ(shown(c, 20, 20), 0xFFFFu) << "the outline";
  at(c, 500, 500);
  c->dealTouchMov();
  const VPoint corner(kW - 1 - kFrame - 16, kH - 1 - kFrame - 16);
  EXPECT_EQ(c->current, corner);
  VMemory want = reference();
  fill(want, inside, kFill);
  fill(want, VRect(20, 20, 16, 16), kBack);
  fill(want, VRect(corner.x, corner.y, 16, 16), kBack);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(shown(c, corner.x + 15, corner.y + 15), 0xFFFFu);
  EXPECT_EQ(shown(c, corner.x + 8, corner.y + 8), kBack);
  c->dealButtonUp();
  EXPECT_EQ(difference(c->image, want, c->dirty), "") << "the outline gone";
}

TEST_F(DrawingPad, AnAreaClearShowsAnOutlineAndClearsOnRelease) {
  VCmpMsgBoard* c = openPad();
  ASSERT_NE(c, nullptr);
  const VRect inside(kFrame, kFrame, kW - 2 * kFrame, kH - 2 * kFrame);
  fill(msgBdInfo.picture, inside, kFill);
  c->display();
  pen(2, 1, kInk);
  at(c, 10, 10);
  c->dealButtonDown();
  EXPECT_TRUE(c->dirty.isEmpty());
  at(c, 30, 25);
  c->dealTouchMov();
  at(c, 50, 40);
  c->dealTouchMov();
  VMemory want = reference();
  fill(want, inside, kFill);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "") << "nothing cleared while dragging";
  // The outline of (10, 10)-(50, 40) in the pad, the old one (to (30, 25)) gone.
  EXPECT_EQ(shown(c, 10, 10), 0xFFFFu);
  EXPECT_EQ(shown(c, 50, 40), 0xFFFFu);
  EXPECT_EQ(shown(c, 30, 25), kFill);
  EXPECT_EQ(shown(c, 20, 20), kFill);
  c->dealButtonUp();
  fill(want, VRect::fromEdges(10, 10, 50, 40), kBack);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(difference(c->image, want, VRect::fromEdges(10, 10, 50, 40)), "");
  // A drag begun on the frame is no stroke: it clears nothing (its start would be the old one).
  fill(msgBdInfo.picture, inside, kFill);
  c->display();
  fill(want, inside, kFill);
  at(c, 1, 30);
  EXPECT_EQ(c->dealButtonDown(), 1);
  at(c, 70, 50);
  EXPECT_EQ(c->dealTouchMov(), 1);
  EXPECT_EQ(c->dealButtonUp(), 1);
  EXPECT_EQ(difference(msgBdInfo.picture, want, kAll), "");
  EXPECT_EQ(difference(c->image, want, kAll), "") << "no outline left";
}

TEST_F(DrawingPad, TwoPadsShowOneDrawingAndTheClearKeyClearsOncePerScan) {
  pb::FunctionKeyDesc key;
  key.face = colourFace(0, 70, VRegAddr{});
  key.code = kFnPadClear;
  openWindow(
      {{0x30a, padWriter(padAt(0, 0))},
       {0x30a, padWriter(padAt(100, 60))},
       {0x305, [key](uint32_t at, uint32_t* end) { return pb::functionKeyRecords(at, key, 26, end); }}});
  if (HasFatalFailure()) return;
  auto *a = cmp<VCmpMsgBoard>(0), *b = cmp<VCmpMsgBoard>(1);
  auto* clearKey = cmp<VCmpFunction>(2);
  ASSERT_TRUE(a && b && clearKey);
  auto clear = [&] {
    clearKey->idleTicks = 65535;
    return press(clearKey);
  };
  pen(0, 1, kInk);
  at(a, 30, 30);
  a->dealButtonDown();
  a->dealButtonUp();
  b->display();
  EXPECT_EQ(shown(b, 30, 30), kInk) << "the drawing of the other pad";
  // The clear key twice before a scan: one clear; a dot between them stays.
  EXPECT_EQ(clear(), 1);
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(30, 30), kBack);
  at(a, 40, 40);
  a->dealButtonDown();
  EXPECT_EQ(clear(), 1);
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(40, 40), kInk) << "no second clear before a scan";
  tick();
  EXPECT_EQ(msgBdInfo.flags & VMsgBoardInfo::kCleared, 0u);
  EXPECT_EQ(shown(a, 30, 30), kBack);
  EXPECT_EQ(shown(b, 30, 30), kBack) << "both pads copied the clear";
  EXPECT_EQ(clear(), 1);
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(40, 40), kBack);
}

TEST_F(DrawingPad, ThePenFromTheSystemWords) {
  struct Case {
    uint16_t mode, width, colour;
    int wantMode, wantWidth;
  } cases[] = {{1, 5, 0x001F, 1, 5},
               {2, 8, 0x07E0, 2, 8},
               {3, 9, 0x1234, 2, 8},
               {0xFFFF, 0, 0xF800, 2, 8},
               {0, 1, 0xFFFF, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "LW 9006 " << k.mode << " LW 9007 " << k.width);
    for (const auto& [a, v] : {std::pair{9006, k.mode}, {9007, k.width}, {9008, k.colour}}) {
      const uint16_t w = v;
      ASSERT_EQ(lw().writeLwDat(a, &w), 1);
    }
    lw().disposeDrawPad();
    EXPECT_EQ(msgBdInfo.mode, k.wantMode);
    EXPECT_EQ(msgBdInfo.pen.width, k.wantWidth);
    EXPECT_EQ(uint32_t(msgBdInfo.pen.colour), k.colour);
  }
}

TEST_F(DrawingPad, ATransparentBackgroundLetsTheWindowShowThrough) {
  // A lamp under the pad's upper left part, (10, 10)-(49, 29) of the pad.
  pb::BitLampDesc under;
  under.face = colourFace(20, 20, lbBit(300));
  openWindow({{0x201, lamp(under)}, {0x30a, padWriter(padAt(10, 10, kW, kH, 0))}});
  if (HasFatalFailure()) return;
  auto* lampCmp = cmp<VCmpBase>(0);
  auto* c = cmp<VCmpMsgBoard>(1);
  ASSERT_TRUE(lampCmp && c);
  lampCmp->dispState(0);
  // The window's own picture after it paints itself whole, at pad-local (x, y).
  auto seen = [&](int x, int y) {
    win_.invalidCount = 0;
    win_.appendInvalidRect(win_.localRect);
    win_.update();
    return screen_test::px(win_.image, c->frame.left + x, c->frame.top + y);
  };
  const uint32_t windowBack = seen(kW + 20, kH + 20);
  ASSERT_NE(windowBack, kColour0);
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(20, 20), 0u) << "the inside is transparent";
  EXPECT_EQ(seen(20, 20), kColour0) << "the lamp shows through";
  EXPECT_EQ(seen(70, 40), windowBack) << "the window shows through";
  pen(0, 3, kInk);
  at(c, 20, 20);
  c->dealButtonDown();
  c->dealButtonUp();
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(20, 20), kInk);
  EXPECT_EQ(seen(20, 20), kInk);
  EXPECT_EQ(seen(22, 20), kColour0) << "a dot of width 3";
  pen(1, 1, kInk);
  at(c, 15, 15);
  c->dealButtonDown();
  c->dealButtonUp();
  EXPECT_EQ(msgBdInfo.picture.getMemPixel(20, 20), 0u) << "erased to the transparent value";
  EXPECT_EQ(seen(20, 20), kColour0) << "the lamp shows again";
}

TEST_F(DrawingPad, ALaterLargerPadDrawsOnlyInThePicture) {
  VCmpMsgBoard* small = openPad();
  ASSERT_NE(small, nullptr);
  closeWindow();
  VCmpMsgBoard* big = openPad(padAt(0, 0, 180, 110));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(msgBdInfo.picture.width, kW) << "made once, by the first pad";
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    pen(mode, 8, kInk);
    at(big, 20, 20);
    big->dealButtonDown();
    at(big, 170, 100);
    big->dealTouchMov();
    big->dealButtonUp();
  }
  big->display();
  EXPECT_EQ(big->image.getMemPixel(150, 90), 0u) << "past the picture the pad shows nothing";
}

}  // namespace
}  // namespace bitmode_test
