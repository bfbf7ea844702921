// The running text on 16-bit memories with a text of fixed-width columns: each step compared pixel
// by pixel with what the scrolling rules give, in the four directions, for texts wider and narrower
// than the component; no step, no direction, no rectangle and no image draw nothing; an alpha plane
// blends the font colour.
#include <gtest/gtest.h>

#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VScrollItem.h"
#include "tests/gui_components/scroll_env.h"

namespace scroll_test {
namespace {

constexpr uint32_t kGround = 0xFFFF;
constexpr int kX = 5, kY = 3;  // the owner's place in the target

struct Owner : VCmpBase {
  Owner(int w, int h) : VCmpBase(static_cast<VWinIf*>(nullptr)) {
    frame = VRect(kX, kY, w, h);
    localRect = VRect(0, 0, w, h);
  }
};

VMemory ground(int bpp = 16) {
  VMemory m(64, 48, bpp);
  for (int y = 0; y < m.height; ++y) m.setMemPixel(0, y, kGround, m.width);
  return m;
}

struct Item {
  Item(int W, int H, int dir, int step) : owner(W, H), item(0, &owner) {
    system_info.colorBits = 16;
    item.direction = static_cast<uint8_t>(dir);
    item.step = static_cast<uint8_t>(step);
  }
  // The target after k steps from ready, the item drawn over the whole of it.
  VMemory after(StubText& t, int k, const VMemory& background) {
    item.ready(&t, background);
    for (int i = 0; i < k; ++i) item.scroll(&t);
    VMemory target = ground();
    item.scrollDisp(target, VRect(0, 0, target.width, target.height), &t);
    return target;
  }
  Owner owner;
  VScrollItem item;
};

struct Case {
  const char* name;
  int dir, step;
  int W, H;    // the component
  int tw, th;  // the text
  int steps;   // compared after each of 0 .. steps
};

// The whole target: the owner's pixels as the rules say, nothing outside it.
void compareSteps(const Case& k) {
  SCOPED_TRACE(k.name);
  Item it(k.W, k.H, k.dir, k.step);
  StubText t(k.tw, k.th);
  const VMemory bg(k.W, k.H + 4, 16);
  it.item.ready(&t, bg);
  EXPECT_EQ(t.outputs, 1);
  for (int n = 0; n <= k.steps; ++n) {
    SCOPED_TRACE("after step " + std::to_string(n));
    VMemory target = ground();
    it.item.scrollDisp(target, VRect(0, 0, target.width, target.height), &t);
    const std::string wrong = firstWrong(target, 0, 0, target.width, target.height, [&](int x, int y) {
      const int c = x - kX, r = y - kY;
      if (c < 0 || r < 0 || c >= k.W || r >= k.H) return kGround;
      const auto p = shows(k.dir, n, k.step, k.W, k.H, k.tw, k.th, c, r);
      return p ? textPixel(p->first, p->second) : kGround;
    });
    EXPECT_EQ(wrong, "");
    if (!wrong.empty()) return;
    it.item.scroll(&t);
  }
  EXPECT_EQ(t.outputs, 1) << "rendered once";
}

TEST(ScrollItem, EachStepShowsWhatTheRulesGive) {
  const Case cases[] = {
      {"wider than the component, left by 5", 1, 5, 40, 10, 60, 8, 40},
      {"narrower, right by 3: tiles once full", 0, 3, 40, 10, 10, 8, 30},
      {"wider, right by 7", 0, 7, 40, 10, 55, 10, 25},
      {"narrower, left by 4: the far edge waits for a copy", 1, 4, 30, 6, 8, 6, 20},
      {"down by 4", 2, 4, 10, 30, 8, 12, 20},
      {"up by 4, taller than the component", 3, 4, 10, 20, 10, 34, 25},
      {"up by 3", 3, 3, 10, 30, 8, 12, 25},
      {"a step wider than the component", 1, 50, 40, 10, 60, 8, 6},
  };
  for (const Case& k : cases) compareSteps(k);
}

TEST(ScrollItem, AWideTextGainsFiveColumnsAStepThenRunsOnWithoutAGap) {
  Item it(40, 10, VScrollItem::kLeft, 5);
  StubText t(60, 8);
  const VMemory bg(40, 14, 16);
  auto columns = [](const VMemory& m) {
    int n = 0;
    for (int c = 0; c < 40; ++c) n += m.getMemPixel(kX + c, kY) != kGround ? 1 : 0;
    return n;
  };
  // The start enters at the right edge; each step shows 5 more columns.
  for (int k = 1; k <= 7; ++k) {
    const VMemory m = it.after(t, k, bg);
    EXPECT_EQ(columns(m), 5 * k + 1) << k;
    EXPECT_EQ(m.getMemPixel(kX + 39 - 5 * k, kY), textPixel(0, 0)) << k;
  }
  // Once through, the text's last column stands directly before its first.
  const VMemory m = it.after(t, 16, bg);
  EXPECT_EQ(columns(m), 40);
  int seam = -1;
  for (int c = 0; c + 1 < 40; ++c)
    if (m.getMemPixel(kX + c, kY) == textPixel(59, 0)) seam = c;
  ASSERT_GE(seam, 0);
  EXPECT_EQ(m.getMemPixel(kX + seam + 1, kY), textPixel(0, 0));
  EXPECT_EQ(it.item.window(), VRect::fromEdges(0, 0, 38, 9));
}

TEST(ScrollItem, OnlyTheClipIsDrawn) {
  Item it(40, 10, VScrollItem::kRight, 4);
  StubText t(12, 10);
  const VMemory bg(40, 14, 16);
  it.item.ready(&t, bg);
  for (int i = 0; i < 20; ++i) it.item.scroll(&t);
  const VRect clip = VRect::fromEdges(kX + 10, kY + 2, kX + 19, kY + 5);
  VMemory target = ground();
  it.item.scrollDisp(target, clip, &t);
  EXPECT_EQ(firstWrong(target, 0, 0, target.width, target.height,
                       [&](int x, int y) {
                         if (!clip.contains(VPoint(x, y))) return kGround;
                         const auto p = shows(0, 20, 4, 40, 10, 12, 10, x - kX, y - kY);
                         return p ? textPixel(p->first, p->second) : kGround;
                       }),
            "");
}

TEST(ScrollItem, NothingShowsWithoutStepDirectionRectangleOrImage) {
  struct Nothing {
    const char* name;
    int dir, step;
    VRect rect;
    int outputs;   // renders of ready
    int bpp = 16;  // the background's depth
  };
  const Nothing cases[] = {
      {"step 0: the window never grows", 1, 0, VRect(0, 0, 60, 8), 1},
      {"direction 4: rendered, never shown", 4, 5, VRect(0, 0, 60, 8), 1},
      {"direction 255", 255, 5, VRect(0, 0, 60, 8), 1},
      {"an empty rectangle", 1, 5, VRect::fromEdges(0, 0, -1, 7), 0},
      // 3.6 GB: more than the heap hands out.
      {"an image the heap refuses", 1, 5, VRect(0, 0, 30000, 30000), 0, 32},
      {"an image wider than a coordinate reaches", 1, 5, VRect::fromEdges(-32768, 0, 32767, 0), 0},
  };
  for (const Nothing& k : cases) {
    SCOPED_TRACE(k.name);
    Item it(40, 10, k.dir, k.step);
    StubText t(1, 1);
    t.rect = k.rect;
    const VMemory bg(40, 14, k.bpp);
    for (int steps : {0, 1, 9, 30}) {
      const VMemory m = it.after(t, steps, bg);
      EXPECT_EQ(firstWrong(m, 0, 0, m.width, m.height, [](int, int) { return kGround; }), "") << steps;
    }
    EXPECT_EQ(t.outputs, 4 * k.outputs);
    EXPECT_EQ(t.rect, k.rect);
    if (k.outputs == 0) {
      EXPECT_EQ(it.item.textImage().data, nullptr);
      EXPECT_TRUE(it.item.window().isEmpty());
    }
  }
}

TEST(ScrollItem, ReadyRendersOnceFromTheImageCornerAndPutsTheRectangleBack) {
  Item it(40, 10, VScrollItem::kLeft, 5);
  StubText t(30, 8, 1, 4, 1);
  const VMemory bg(40, 14, 16);
  it.item.ready(&t, bg);
  EXPECT_EQ(t.outputs, 1);
  EXPECT_EQ(t.rectWhileDrawn, VRect(0, 0, 30, 8));
  EXPECT_EQ(t.drawnInto, VRect(0, 0, 30, 8));
  EXPECT_EQ(t.args, (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(t.rect, VRect(4, 1, 30, 8));
  const VMemory& img = it.item.textImage();
  EXPECT_EQ(img.width, 30);
  EXPECT_EQ(img.height, 8);
  EXPECT_EQ(img.bitsPerPixel, 16);
  EXPECT_FALSE(img.isAlpha());
  EXPECT_EQ(img.getMemPixel(29, 7), textPixel(29, 7));
  // The window starts empty at the right edge, from the text's top row; steps move it, ready
  // puts it back.
  EXPECT_EQ(it.item.window(), VRect::fromEdges(39, 1, 38, 9));
  for (int i = 0; i < 3; ++i) it.item.scroll(&t);
  EXPECT_EQ(it.item.window(), VRect::fromEdges(24, 1, 38, 9));
  it.item.ready(&t, bg);
  EXPECT_EQ(it.item.window(), VRect::fromEdges(39, 1, 38, 9));
  EXPECT_EQ(it.item.source(), VPoint(0, 0));
  const VRect starts[] = {VRect::fromEdges(0, 1, -1, 10), VRect::fromEdges(39, 1, 38, 9),
                          VRect::fromEdges(4, 0, 43, -1), VRect::fromEdges(4, 9, 43, 8)};
  const VPoint sources[] = {VPoint(29, 0), VPoint(0, 0), VPoint(0, 7), VPoint(0, 0)};
  for (int d = 0; d < 4; ++d) {
    it.item.direction = static_cast<uint8_t>(d);
    it.item.ready(&t, bg);
    EXPECT_EQ(it.item.window(), starts[d]) << d;
    EXPECT_EQ(it.item.source(), sources[d]) << d;
  }
}

TEST(ScrollItem, AnAlphaPlaneBlendsTheFontColour) {
  Item it(40, 10, VScrollItem::kLeft, 5);
  StubText t(60, 8);
  VMemory plane(40, 10, 8);
  plane.setAalpha();
  it.item.ready(&t, plane);
  const VMemory& img = it.item.textImage();
  EXPECT_EQ(img.bitsPerPixel, 8);
  EXPECT_TRUE(img.isAlpha());
  const VPen before = drawObj.pen;
  const VMemory m = it.after(t, 4, plane);
  EXPECT_EQ(drawObj.pen.colour, before.colour);
  // Full ink on the even text columns in the font colour, the ground between and around.
  EXPECT_EQ(firstWrong(m, 0, 0, m.width, m.height,
                       [&](int x, int y) {
                         const auto p = shows(1, 4, 5, 40, 10, 60, 8, x - kX, y - kY);
                         const bool inside = x >= kX && y >= kY && x < kX + 40 && y < kY + 10;
                         return inside && p && p->first % 2 == 0 ? uint32_t{0x07E0} : kGround;
                       }),
            "");
}

}  // namespace
}  // namespace scroll_test
