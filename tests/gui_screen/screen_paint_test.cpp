// The screen's painting: the dirty rectangles copied to the display device, converted on grey
// panels, turned on a flipped display and for a vertical project, held while the calibration
// screen is up or the temporary image is refused, and the macro drawings laid on the frame buffer
// between the update and the copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VGraphPrm.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/orientation.h"
#include "gui/registers/VInComObj.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "tests/support/address_limit.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"

#if defined(__SANITIZE_ADDRESS__)
#define PAINT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAINT_TEST_ASAN 1
#endif
#endif

namespace screen_test {
namespace {

// A pixel value of its own for every place, never 0.
uint32_t pattern(int x, int y) { return static_cast<uint32_t>((x * 31 + y * 7) % 0xFFFE) + 1; }

std::vector<uint32_t> pixels(const VMemory& m) {
  std::vector<uint32_t> v;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) v.push_back(m.getMemPixel(x, y));
  return v;
}

// Whether every pixel inside r equals want(x, y) and every other one is 0.
template <typename Want>
::testing::AssertionResult only(const VMemory& m, const VRect& r, Want want) {
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const uint32_t w = r.contains(VPoint(x, y)) ? want(x, y) : 0u;
      if (m.getMemPixel(x, y) != w)
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << m.getMemPixel(x, y) << ", want " << w;
    }
  return ::testing::AssertionSuccess();
}

class ScreenPaint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static test_support::BoardDir dir("gui_screen_paint");
    base_ = dir.path();
    dir.root("board");
  }

  void TearDown() override {
    GlobHmiStatus = 0;
    KvHmiObj.scrFlags = 0;
    KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
    KvHmiObj.image.freeMem();
    KvHmiObj.image = VMemory();
    dev_.image.freeMem();
    dev_.image = VMemory();
    glob_append_info = AppendGlobInfo{};
    GraphPrmRecord r;
    while (graphPrmList.take(&r)) releaseGraphPrm(r);
  }

  // A board of `model` with a w x h display; the screen memory (the project's view, exchanged on
  // a vertical project) filled with the pattern, the device image cleared.
  void makeScreen(int model, int w, int h, bool vertical = false) {
    const std::string root = base_ + "/board";
    std::filesystem::remove_all(root);
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(root, model, w, h, 16, &error)) << error;
    board::reload_settings();
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    VSysHeapRecord::init();
    glob_append_info = AppendGlobInfo{};
    byteio::put_u32le(glob_append_info.data() + glob_field::kColorBits, 16);
    byteio::put_u32le(glob_append_info.data() + glob_field::kVertical, vertical ? 1 : 0);
    system_info.lcdWidth = vertical ? h : w;
    system_info.lcdHeight = vertical ? w : h;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    VKvHmiScr& s = KvHmiObj;
    s.frame = VRect(0, 0, system_info.lcdWidth, system_info.lcdHeight);
    s.localRect = s.frame;
    s.image.init(system_info.lcdWidth, system_info.lcdHeight, 16, 0);
    for (int y = 0; y < s.image.height; ++y)
      for (int x = 0; x < s.image.width; ++x) s.image.setMemPixel(x, y, pattern(x, y));
    s.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
    dev_.image.init(w, h, 16, 0);
  }
  void setFlipMark(uint16_t mark) {
    uint8_t b[2];
    byteio::put_u16le(b, mark);
    ASSERT_EQ(VInComObj::writingSRamData(b, 2, 2), 2);
  }
  static void dirty(std::initializer_list<VRect> rects) {
    for (const VRect& r : rects) KvHmiObj.appendInvalidRect(r);
  }

  VKvWidget dev_;
  static inline std::string base_;
};

TEST_F(ScreenPaint, ThirtyOneRectanglesAreCopiedAloneAndThirtyTwoMeanTheWholeScreen) {
  for (int n : {31, 32}) {
    SCOPED_TRACE(n);
    makeScreen(100, 320, 240);
    // n separate 3 x 2 rectangles, never joined.
    std::vector<VRect> rects;
    for (int i = 0; i < n; ++i) rects.push_back(VRect(10 * (i % 8), 10 * (i / 8), 3, 2));
    for (const VRect& r : rects) KvHmiObj.appendInvalidRect(r);
    const int count = n == 32 ? VKvHmiScr::kDirtyMax : 31;
    ASSERT_EQ(KvHmiObj.ScreenDirtyRects.count, count);
    KvHmiObj.copyToSys(&dev_);
    EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);
    if (n == 32) {
      EXPECT_EQ(pixels(dev_.image), pixels(KvHmiObj.image));
    } else {
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          bool in = false;
          for (const VRect& r : rects) in = in || r.contains(VPoint(x, y));
          ASSERT_EQ(dev_.image.getMemPixel(x, y), in ? pattern(x, y) : 0u) << x << "," << y;
        }
    }
  }
}

TEST_F(ScreenPaint, GreyPanelsConvertTheRectangleBeforeItIsCopied) {
  struct Case {
    int model;
    int colorBits;  // the project's colour word
    void (VMemory::*convert)(const VRect&);
  };
  const VRect r(20, 30, 40, 10);
  for (const Case& c : {Case{27, 16, &VMemory::cvtColor2Gray16}, Case{27, 8, &VMemory::cvtGray2Gray16},
                        Case{87, 16, &VMemory::cvtColor2Gray16}, Case{100, 16, nullptr}}) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << ", colour word " << c.colorBits);
    makeScreen(c.model, 160, 120);
    byteio::put_u32le(glob_append_info.data() + glob_field::kColorBits, static_cast<uint32_t>(c.colorBits));
    VMemory want(KvHmiObj.image);
    if (c.convert != nullptr) (want.*c.convert)(r);
    dirty({r});
    KvHmiObj.copyToSys(&dev_);
    EXPECT_TRUE(only(dev_.image, r, [&](int x, int y) { return uint32_t(want.getMemPixel(x, y)); }));
  }
}

TEST_F(ScreenPaint, AFlippedDisplayTakesTheCopyTurnedByHalfATurn) {
  struct Case {
    int model;
    uint16_t mark;
    uint32_t scrFlags;
    bool turned;
  };
  const VRect r = VRect::fromEdges(0, 0, 9, 9);
  for (const Case& c : {Case{110, 121, 0, true}, Case{111, 121, 0, true}, Case{110, 120, 0, false},
                        Case{100, 121, 0, false}, Case{100, 0, 1, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "model " << c.model << ", mark " << c.mark << ", flags " << c.scrFlags);
    makeScreen(c.model, 320, 240);
    setFlipMark(c.mark);
    KvHmiObj.scrFlags = c.scrFlags;
    dirty({r});
    KvHmiObj.copyToSys(&dev_);
    EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);
    if (c.turned) {
      EXPECT_TRUE(only(dev_.image, VRect::fromEdges(310, 230, 319, 239),
                       [](int x, int y) { return pattern(319 - x, 239 - y); }));
    } else {
      EXPECT_TRUE(only(dev_.image, r, pattern));
    }
  }
}

TEST_F(ScreenPaint, AVerticalProjectIsTurnedAQuarterToTheFrameBuffer) {
  // The panel is 320 x 240; the project draws 240 x 320. Model 52 turns the other way round and
  // anchors each rectangle at its top-right corner.
  const VRect r(10, 20, 30, 5);
  for (int model : {52, 100}) {
    SCOPED_TRACE(model);
    makeScreen(model, 320, 240, true);
    dirty({r});
    ASSERT_EQ(KvHmiObj.paint(&dev_), 1);
    EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);
    const VPoint a = tranVertToHorigCoord(r.topLeft()), b = tranVertToHorigCoord(VPoint(r.right, r.bottom));
    const VRect block =
        VRect::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    if (model == 52) {
      EXPECT_EQ(block.topLeft(), tranVertToHorigCoord(VPoint(r.right, r.top)));
    }
    EXPECT_EQ(block.width(), r.height());
    EXPECT_EQ(block.height(), r.width());
    // Every pixel of r where the turn puts it, nothing else.
    VMemory want(320, 240, 16);
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) {
        const VPoint p = tranVertToHorigCoord(VPoint(x, y));
        want.setMemPixel(p.x, p.y, pattern(x, y));
      }
    EXPECT_TRUE(only(dev_.image, block, [&](int x, int y) { return uint32_t(want.getMemPixel(x, y)); }));
  }
}

TEST_F(ScreenPaint, NothingIsCopiedWhileTheCalibrationScreenIsUp) {
  makeScreen(100, 160, 120);
  const VRect r(5, 5, 20, 20);
  dirty({r});
  GlobHmiStatus = 0x2;
  EXPECT_EQ(KvHmiObj.paint(&dev_), 0);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 1);
  EXPECT_TRUE(only(dev_.image, VRect::Zero(), pattern));
  // The immediate refresh clears the screen memory's rectangle for the paint walk, and keeps it.
  KvHmiObj.curWinList = &KvHmiObj.manageWinTrees[0];
  KvHmiObj.invalidateScreen();
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 1);
  EXPECT_TRUE(only(dev_.image, VRect::Zero(), pattern));
  GlobHmiStatus = 0;
  EXPECT_EQ(KvHmiObj.paint(&dev_), 1);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);
  EXPECT_TRUE(only(dev_.image, VRect::Zero(), pattern));  // the cleared rectangle: all 0
  EXPECT_EQ(dev_.image.getMemPixel(30, 30), 0u);
}

// A turned copy whose temporary image the heap refuses copies nothing and keeps the rectangles.
// Run in a child with a small address-space limit.
TEST_F(ScreenPaint, ARefusedTemporaryImageKeepsTheRectangles) {
#if defined(PAINT_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator does not return null";
#else
  makeScreen(100, 320, 240);
  const int r = test_support::underAddressLimit(32u << 20, [&] {
    // A device of 8192 x 8192 pixels wants a 128 MiB image; only its first rows exist.
    std::vector<uint8_t> rows(8192u * 2u * 16u);
    dev_.image.freeMem();
    dev_.image = VMemory();
    dev_.image.setMemPtr(rows.data());
    dev_.image.setMemParam(8192, 8192, 16);
    if (VMallocSysHeap(128u << 20) != nullptr) return test_support::kNoAddressLimit;  // it did not bind
    KvHmiObj.scrFlags = 1;
    KvHmiObj.appendInvalidRect(VRect(0, 0, 10, 10));
    KvHmiObj.copyToSys(&dev_);
    bool untouched = true;
    for (uint8_t b : rows) untouched = untouched && b == 0;
    return KvHmiObj.ScreenDirtyRects.count == 1 && untouched ? 0 : 4;
  });
  if (r == test_support::kNoAddressLimit) GTEST_SKIP() << "no address-space limit here";
  EXPECT_EQ(r, 0);
#endif
}

// The shapes of the test macro, as its drawing calls post them.
void postTestMacro(int b) {
  static const VPoint pts[3] = {VPoint(b, b + 40), VPoint(b + 30, b + 70), VPoint(b + 60, b + 40)};
  ASSERT_EQ(VDraw::ScrDrawLineFunc(b, b + 1, b + 2, b + 3, VPen(1, 2, 0xF800)), 1);
  ASSERT_EQ(VDraw::ScrDrawRectFunc(b, b + 1, 30, 20, VPen(1, 1, 0x07E0), VBrush(1, 0x001F, 0xFFFF)), 1);
  ASSERT_EQ(VDraw::ScrDrawRndRectFunc(b, b + 1, 30, 60, 50, VPen(2, 1, 0x0001), VBrush(3, 0xF800, 0x07E0)),
            1);
  ASSERT_EQ(VDraw::ScrDrawPolygFunc(pts, 3, VPen(1, 1, 0xFFFF), VBrush(256, 0x001F, 0xF800)), 1);
  ASSERT_EQ(VDraw::ScrDrawEclipsFunc(b, b, 40, 20, VPen(1, 4, 0x1234), VBrush(0, 0, 0)), 1);
  ASSERT_EQ(VDraw::ScrDrawArcFunc(b, b, 40, 40, 0, 90, VPen(1, 3, 0x4321)), 1);
  ASSERT_EQ(VDraw::ScrDrawPieFunc(b, b, 40, 40, 90, 180, VPen(1, 1, 0x0001), VBrush(1, 0x5555, 0xAAAA)), 1);
}

// The same shapes drawn by the record contract straight into m.
void drawTestMacro(VMemory& m, int b) {
  const VPoint pts[3] = {VPoint(b, b + 40), VPoint(b + 30, b + 70), VPoint(b + 60, b + 40)};
  VDraw d;
  d.curMem = &m;
  d.pen = VPen(1, 2, 0xF800);
  d.drawLine(b, b + 1, b + 2, b + 3);
  d.pen = VPen(1, 1, 0x07E0);
  d.brush = VBrush(1, 0x001F, 0xFFFF);
  drawRect(d, b, b + 1, 30, 20);  // radius 0 is below the pen width
  d.pen = VPen(2, 1, 0x0001);
  d.brush = VBrush(3, 0xF800, 0x07E0);
  drawRoundRect(d, VRect(b, b + 1, 30, 60), 9);  // 50 is above 60 / 3 = 10: 9
  d.pen = VPen(1, 1, 0xFFFF);
  d.brush = VBrush(256, 0x001F, 0xF800);
  {
    VPolygon poly;
    poly.setPointArr(pts, 3);
    d.fillPolygon(poly, CheckPolyPts(pts, 3), 1);
  }
  d.drawPolyline(pts, 3, true);
  d.pen = VPen(1, 4, 0x1234);
  d.brush = VBrush(0, 0, 0);
  drawEllipse(d, b, b, 40, 20, VRect::Zero(), 0);
  d.pen = VPen(1, 3, 0x4321);
  d.brush = VBrush(0, 0, 0);
  drawArcPie(d, VRect(b, b, 40, 40), 0, 90, false);
  d.pen = VPen(1, 1, 0x0001);
  d.brush = VBrush(1, 0x5555, 0xAAAA);
  drawArcPie(d, VRect(b, b, 40, 40), 90, 180, true);
}

TEST_F(ScreenPaint, MacroDrawingsGoOnTheFrameBufferBetweenTheUpdateAndTheCopy) {
  makeScreen(100, 320, 240);
  KvHmiObj.curWinList = &KvHmiObj.manageWinTrees[0];
  KvHmiObj.image.clrMemory();
  VMemory want(320, 240, 16);
  drawTestMacro(want, 50);
  // The display device's image is the frame buffer the records are drawn on.
  VMemory& fb = KvDispDev.image;
  std::vector<uint8_t> frame(320u * 240u * 2u);
  fb.setMemPtr(frame.data());
  fb.setMemParam(320, 240, 16);
  postTestMacro(50);
  // A record of a kind without a shape is taken and draws nothing.
  GraphPrmRecord other;
  other.kind = 300;
  other.prm[0] = other.prm[1] = 0;
  other.prm[2] = other.prm[3] = 100;
  ASSERT_EQ(graphPrmList.post(other), 1);
  // The turn's steps 12-14; a dirty rectangle over the left part of the drawings.
  const VRect cover = VRect::fromEdges(40, 40, 69, 239);
  dirty({cover});
  KvHmiObj.update();
  EXPECT_EQ(KvHmiObj.doScrDraw(), 1);
  EXPECT_EQ(graphPrmList.count(), 0);
  KvHmiObj.paint(&KvDispDev);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(fb.getMemPixel(x, y), cover.contains(VPoint(x, y)) ? 0u : uint32_t(want.getMemPixel(x, y)))
          << x << "," << y;
  EXPECT_NE(want.getMemPixel(75, 60), 0u) << "the drawings reach beyond the cover";
  // A turn without dirty rectangles leaves them; a copy of the whole screen covers them.
  KvHmiObj.update();
  EXPECT_EQ(KvHmiObj.doScrDraw(), 0);
  KvHmiObj.paint(&KvDispDev);
  EXPECT_EQ(fb.getMemPixel(75, 60), want.getMemPixel(75, 60));
  KvHmiObj.invalidateAll();
  KvHmiObj.update();
  KvHmiObj.paint(&KvDispDev);
  for (uint8_t byte : frame) ASSERT_EQ(byte, 0);
  fb.setMemPtr(nullptr);
  fb.setMemParam(0, 0, 0);
}

TEST_F(ScreenPaint, TheRoundedRectanglesRadiusIsLoweredOnlyAboveAThirdOfTheSmallerSide) {
  struct Case {
    int w, h, radius, penWidth;
    int drawn;  // the radius drawn, or -1 for a plain rectangle
  };
  for (const Case& c : {Case{30, 60, 10, 1, 10}, Case{30, 60, 11, 1, 9}, Case{30, 60, 50, 12, -1},
                        Case{12, 30, 8, 1, 3}, Case{12, 30, 8, 4, -1}, Case{30, 60, 3, 4, -1}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.w << " x " << c.h << " radius " << c.radius << " pen " << c.penWidth);
    makeScreen(100, 100, 100);
    VMemory& fb = KvDispDev.image;
    std::vector<uint8_t> frame(100u * 100u * 2u);
    fb.setMemPtr(frame.data());
    fb.setMemParam(100, 100, 16);
    const VPen pen(1, c.penWidth, 0xF800);
    const VBrush brush(1, 0x07E0, 0x07E0);
    ASSERT_EQ(VDraw::ScrDrawRndRectFunc(10, 10, c.w, c.h, c.radius, pen, brush), 1);
    EXPECT_EQ(KvHmiObj.doScrDraw(), 1);
    VMemory want(100, 100, 16);
    VDraw d;
    d.curMem = &want;
    d.pen = pen;
    d.brush = brush;
    if (c.drawn < 0)
      drawRect(d, 10, 10, c.w, c.h);
    else
      drawRoundRect(d, VRect(10, 10, c.w, c.h), c.drawn);
    EXPECT_EQ(pixels(fb), pixels(want));
    fb.setMemPtr(nullptr);
    fb.setMemParam(0, 0, 0);
  }
}

}  // namespace
}  // namespace screen_test
