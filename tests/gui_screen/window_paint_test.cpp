// Painting windows onto a 16-bit screen memory: the target's dirty rectangles less what lies above
// the window (opaque children, later siblings of the window and of its ancestors), the uncut copy
// when cutting gives too many pieces, and transparence() as the drawing mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/graphics/bitblt.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

constexpr uint32_t kMarker = 0x0841, kBase = 0xF800, kChild = 0x07E0, kSibling = 0x001F;

struct PaintWin : VManageWindow {
  using VManageWindow::VManageWindow;
  int transparence() const override { return mode; }
  int mode = 0;
};

class WindowPaint : public WindowEnv {
 protected:
  void SetUp() override {
    WindowEnv::SetUp();
    fillScreen(kMarker);
    KvHmiObj.invalidateAll();
  }
  void TearDown() override {
    tops_.clear();
    WindowEnv::TearDown();
  }

  static void fillScreen(uint32_t c) {
    for (int y = 0; y < kScreenH; ++y) KvHmiObj.image.setMemPixel(0, y, c, kScreenW);
  }
  // A window of one colour, top-level (parent null) or the last child of parent.
  PaintWin* make(PaintWin* parentWin, VRect frame, uint32_t colour) {
    auto* w = new PaintWin(parentWin);
    w->frame = frame;
    w->replaceRect();
    w->initObjMem();
    for (int y = 0; y < w->image.height; ++y) w->image.setMemPixel(0, y, colour, w->image.width);
    w->invalidCount = 0;  // nothing to repair: the colour is the picture
    return linkWindow(w, tops_);
  }
  static uint32_t at(int x, int y) { return static_cast<uint32_t>(KvHmiObj.image.getMemPixel(x, y)); }
  static int count(const VRect& r, uint32_t c) {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += at(x, y) == c;
    return n;
  }

  std::vector<std::unique_ptr<VManageWindow>> tops_;
};

TEST_F(WindowPaint, WindowHiddenByALaterSiblingCopiesNothing) {
  PaintWin* base = make(nullptr, VRect(0, 0, 100, 100), kBase);
  make(nullptr, VRect(0, 0, 150, 150), kSibling);
  EXPECT_EQ(base->paint(&KvHmiObj), 1);
  EXPECT_EQ(count(VRect(0, 0, kScreenW, kScreenH), kMarker), kScreenW * kScreenH);
}

TEST_F(WindowPaint, PartlyCoveredWindowCopiesWhatShows) {
  PaintWin* base = make(nullptr, VRect(0, 0, 100, 100), kBase);
  make(nullptr, VRect(50, 0, 100, 150), kSibling);
  base->paint(&KvHmiObj);
  EXPECT_EQ(count(VRect(0, 0, 50, 100), kBase), 50 * 100);
  EXPECT_EQ(count(VRect(50, 0, 50, 100), kMarker), 50 * 100);
  EXPECT_EQ(at(100, 0), kMarker);
  EXPECT_EQ(at(0, 100), kMarker);
}

TEST_F(WindowPaint, OpaqueChildrenAreCutOutTransparentAndHiddenOnesNot) {
  PaintWin* base = make(nullptr, VRect(0, 0, 100, 60), kBase);
  make(base, VRect(10, 10, 20, 20), kChild);
  make(base, VRect(40, 10, 20, 20), kChild)->mode = 50;
  make(base, VRect(70, 10, 20, 20), kChild)->flags &= ~VKvWidget::kShown;
  base->paint(&KvHmiObj);
  EXPECT_EQ(count(VRect(10, 10, 20, 20), kMarker), 400);
  EXPECT_EQ(count(VRect(40, 10, 20, 20), kBase), 400);
  EXPECT_EQ(count(VRect(70, 10, 20, 20), kBase), 400);
  EXPECT_EQ(count(VRect(0, 0, 100, 60), kBase), 6000 - 400);
}

TEST_F(WindowPaint, GrandchildrenAndTheAncestorsLaterSiblingsAreCut) {
  PaintWin* top = make(nullptr, VRect(0, 0, 200, 200), kBase);
  PaintWin* child = make(top, VRect(10, 10, 100, 100), kChild);
  make(child, VRect(20, 20, 10, 10), kSibling);    // a grandchild over the child
  make(top, VRect(80, 80, 40, 40), kSibling);      // the child's later sibling
  make(nullptr, VRect(0, 100, 40, 40), kSibling);  // the top window's later sibling
  child->paint(&KvHmiObj);
  EXPECT_EQ(count(VRect(20, 20, 10, 10), kMarker), 100);
  EXPECT_EQ(count(VRect(80, 80, 30, 30), kMarker), 900);
  EXPECT_EQ(count(VRect(10, 100, 30, 10), kMarker), 300);
  EXPECT_EQ(count(VRect(10, 10, 100, 100), kChild), 10000 - 100 - 900 - 300);
}

TEST_F(WindowPaint, TooManyPiecesCopyTheUncutRectangles) {
  for (int children : {3, 12}) {
    SCOPED_TRACE(children);
    tops_.clear();
    resetScreen();
    fillScreen(kMarker);
    KvHmiObj.invalidateAll();
    PaintWin* base = make(nullptr, VRect(0, 0, 200, 200), kBase);
    // Down a diagonal: each child splits the piece it lies in into four.
    for (int k = 0; k < children; ++k) make(base, VRect(10 + 15 * k, 10 + 15 * k, 10, 10), kChild);
    base->paint(&KvHmiObj);
    const uint32_t under = children == 3 ? kMarker : kBase;
    for (int k = 0; k < children; ++k) EXPECT_EQ(count(VRect(10 + 15 * k, 10 + 15 * k, 10, 10), under), 100);
    EXPECT_EQ(at(5, 5), kBase);
  }
}

TEST_F(WindowPaint, OnlyTheTargetsDirtyRectanglesAreCopied) {
  PaintWin* base = make(nullptr, VRect(0, 0, 100, 100), kBase);
  KvHmiObj.ScreenDirtyRects.count = 0;
  KvHmiObj.appendInvalidRect(VRect(10, 10, 5, 5));
  KvHmiObj.appendInvalidRect(VRect(90, 90, 20, 20));  // reaches past the window
  base->paint(&KvHmiObj);
  EXPECT_EQ(count(VRect(0, 0, kScreenW, kScreenH), kBase), 25 + 100);
  EXPECT_EQ(count(VRect(10, 10, 5, 5), kBase), 25);
  EXPECT_EQ(count(VRect(90, 90, 10, 10), kBase), 100);
}

TEST_F(WindowPaint, TransparenceIsTheDrawingMode) {
  for (int mode : {0, 20, 50, 100}) {
    SCOPED_TRACE(mode);
    fillScreen(kMarker);
    tops_.clear();
    KvHmiObj.curWinList->init();
    PaintWin* w = make(nullptr, VRect(30, 30, 40, 40), kBase);
    w->mode = mode;
    w->paint(&KvHmiObj);
    // What the raster operation gives for one pixel of each.
    VMemory src(1, 1, 16), dst(1, 1, 16);
    src.setMemPixel(0, 0, kBase);
    dst.setMemPixel(0, 0, kMarker);
    bitBlt(src, dst, {0, 0}, {0, 0}, 1, 1, mode, nullptr);
    const uint32_t want = static_cast<uint32_t>(dst.getMemPixel(0, 0));
    EXPECT_EQ(count(VRect(30, 30, 40, 40), want), 1600);
    EXPECT_EQ(at(29, 30), kMarker);
    if (mode == 0) {
      EXPECT_EQ(want, kBase);
    } else if (mode == 50) {
      EXPECT_NE(want, kBase);
      EXPECT_NE(want, kMarker);
    }
  }
}

TEST_F(WindowPaint, NothingWhenHiddenOrOffTheScreen) {
  PaintWin* hidden = make(nullptr, VRect(0, 0, 50, 50), kBase);
  hidden->flags |= VKvWidget::kHidden;
  EXPECT_EQ(hidden->paint(&KvHmiObj), 0);
  PaintWin* off = make(nullptr, VRect(400, 10, 50, 50), kBase);
  EXPECT_EQ(off->paint(&KvHmiObj), 0);
  EXPECT_EQ(count(VRect(0, 0, kScreenW, kScreenH), kMarker), kScreenW * kScreenH);
}

// The update and paint walks compose the screen bottom-up: a window, then its children.
TEST_F(WindowPaint, WalksComposeBottomUp) {
  PaintWin* base = make(nullptr, VRect(0, 0, 200, 150), kBase);
  make(base, VRect(20, 20, 50, 50), kChild);
  make(nullptr, VRect(150, 100, 100, 100), kSibling);
  VKvHmiScr::CopyCmpToWin(KvHmiObj.curWinList);
  KvHmiObj.CopyWinToSrc(KvHmiObj.curWinList);
  EXPECT_EQ(at(10, 10), kBase);
  EXPECT_EQ(at(30, 30), kChild);
  EXPECT_EQ(at(160, 110), kSibling);
  EXPECT_EQ(at(199, 149), kSibling);
  EXPECT_EQ(at(260, 10), kMarker);
}

}  // namespace
}  // namespace screen_test
