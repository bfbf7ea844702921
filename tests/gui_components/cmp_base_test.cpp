// The component base: the press cycle over the window's touch walk and the scan's ticks, the
// refusal of disabled components whoever presses them, the touch walk over hidden and opaque
// parts, the scan's visibility and redraw states, and the painting of the focus frame and the
// forbid sign.
#include <gtest/gtest.h>

#include "gui/graphics/VDrawSec.h"
#include "tests/gui_components/cmp_env.h"

namespace cmp_test {
namespace {

class CmpBase : public CmpEnv {};

struct PressCase {
  const char* name;
  int interval;
  int pressTime;
  std::vector<int> touches;  // ticks of the touches (the first one at 0 holds)
  int release;               // tick of the release, -1 none
  std::vector<int> acts;     // ticks at which dealButtonDown ran
};

TEST_F(CmpBase, PressCycleByIntervalPressTimeAndRelease) {
  const PressCase cases[] = {
      {"plain press acts at once", 0, 0, {0}, -1, {0}},
      {"first press is accepted within an interval", 5, 0, {0}, -1, {0}},
      {"second touch within the interval is dropped", 5, 0, {0, 2}, -1, {0}},
      {"a dropped touch does not restart the interval", 5, 0, {0, 2, 5}, -1, {0, 5}},
      {"held press acts when the hold exceeds the press time", 0, 3, {0}, -1, {3}},
      {"released early does nothing", 0, 3, {0}, 2, {}},
      {"released after acting changes nothing", 0, 3, {0}, 6, {3}},
      {"press time and interval both must pass", 4, 2, {0}, -1, {5}},
  };
  for (const PressCase& k : cases) {
    SCOPED_TRACE(k.name);
    auto* c = add(new ProbeCmp(&win_, VRect(5, 5, 40, 20)));
    c->interval = k.interval;
    c->pressTime = k.pressTime;
    win_.scaning();  // the component has seen the current tick
    const uint32_t t0 = timer_info.load();
    for (int t = 0; t <= 10; ++t) {
      if (t > 0) tick();
      if (t == k.release) c->buttonUpingCmp();
      for (int at : k.touches)
        if (at == t) touch(10, 10);
    }
    std::vector<int> acts;
    for (uint32_t v : c->downTicks) acts.push_back(static_cast<int>(v - t0));
    EXPECT_EQ(acts, k.acts);
    delete c;
  }
}

TEST_F(CmpBase, PressRecordsTheButtonSlotAndTheDragRecord) {
  auto* c = add(new ProbeCmp(&win_, VRect(5, 5, 40, 20)));
  c->answer = 1;
  EXPECT_EQ(touch(12, 9), 1);
  EXPECT_EQ(KvHmiObj.buttSlots[0].kind, VHoldMsg::kButtonHeld);
  EXPECT_EQ(KvHmiObj.buttSlots[0].component, c);
  EXPECT_EQ(KvHmiObj.buttSlots[0].window, &win_);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kDragging);
  EXPECT_EQ(oldTouchMovMsg.component, c);
  EXPECT_EQ(oldTouchMovMsg.window, &win_);
  EXPECT_EQ(oldTouchMovMsg.point, VPoint(win_.frame.left + 12, win_.frame.top + 9));
  // The trigger widget is pressed after the component.
  auto* trig = add(new ProbeCmp(&win_, VRect(100, 100, 10, 10)));
  c->setTrigExe(trig);
  int beep = 0;
  EXPECT_EQ(c->buttonDowningCmp(beep), 1);
  EXPECT_EQ(trig->downTicks.size(), 1u);
  EXPECT_EQ(KvHmiObj.buttSlots[2].component, trig);
  // Nothing done: no slot, no drag.
  oldTouchMovMsg.clear();
  c->setTrigExe(nullptr);
  c->answer = 0;
  beep = 0;
  EXPECT_EQ(c->buttonDowningCmp(beep), 0);
  EXPECT_EQ(oldTouchMovMsg.kind, VHoldMsg::kFree);
  EXPECT_EQ(KvHmiObj.buttSlots[3].kind, VHoldMsg::kFree);
}

TEST_F(CmpBase, DisabledComponentIsRefusedWhoeverPressesIt) {
  auto* c = add(new ProbeCmp(&win_, VRect(5, 5, 40, 20)));
  c->flags |= VKvWidget::kFocusable;
  c->enabled = 0;
  // A touch.
  EXPECT_EQ(touch(10, 10), 2);
  // The keypad's execute key on the focus component.
  ASSERT_EQ(win_.shiftCmpFocus(&c->cmpNode), 1);
  KvHmiObj.pendingTouchSig = 0;
  EXPECT_EQ(win_.doExe(), 1);
  EXPECT_EQ(KvHmiObj.pendingTouchSig, 2u);
  // A direct press, as a panel key or a process message gives it.
  int beep = 0;
  EXPECT_EQ(c->buttonDowningCmp(beep), 0);
  EXPECT_EQ(beep, 2);
  // The held press of the scan: the component became disabled while held.
  c->enabled = 1;
  c->pressTime = 2;
  win_.scaning();
  beep = 0;
  EXPECT_EQ(c->buttonDowningCmp(beep), 0);
  EXPECT_EQ(c->holdCounter, 1);
  c->enabled = 0;
  KvHmiObj.pendingTouchSig = 0;
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(KvHmiObj.pendingTouchSig, 2u);
  EXPECT_EQ(c->holdCounter, 0);  // the held press ended
  EXPECT_TRUE(c->downTicks.empty());
}

TEST_F(CmpBase, TouchWalkOverHiddenAndOpaqueParts) {
  auto* below = add(new ProbeCmp(&win_, VRect(0, 0, 60, 40)));
  // A hidden drop-down part over it: not shown, but 0x8000.
  auto* hiddenPart = add(new ProbeCmp(&win_, VRect(0, 0, 60, 40)));
  hiddenPart->flags = (hiddenPart->flags & ~VKvWidget::kShown) | VKvWidget::kTouchOpaque;
  EXPECT_EQ(touch(5, 5), 1);
  EXPECT_EQ(below->downTicks.size(), 1u);
  EXPECT_TRUE(hiddenPart->downTicks.empty());
  // Hidden by the visibility condition, the same.
  hiddenPart->flags |= VKvWidget::kShown | VKvWidget::kHidden;
  below->interval = 0;
  EXPECT_EQ(touch(5, 5), 1);
  EXPECT_EQ(below->downTicks.size(), 2u);
  // Shown, it takes the touch for itself.
  hiddenPart->flags &= ~VKvWidget::kHidden;
  EXPECT_EQ(touch(5, 5), 1);
  EXPECT_EQ(hiddenPart->downTicks.size(), 1u);
  EXPECT_EQ(below->downTicks.size(), 2u);
  // Without 0x8000 both are pressed, the upper first; nothing under the point gives 4.
  hiddenPart->flags &= ~VKvWidget::kTouchOpaque;
  EXPECT_EQ(touch(5, 5), 1);
  EXPECT_EQ(below->downTicks.size(), 3u);
  EXPECT_EQ(touch(150, 100), 4);
  // The placeholder takes nothing.
  delete hiddenPart;
  delete below;
}

TEST_F(CmpBase, ScanVisibilityEnableAndRedrawStates) {
  auto* c = add(new ProbeCmp(&win_, VRect(5, 5, 40, 20)));
  win_.scaning();
  EXPECT_EQ(c->scaning(), 0);
  // Hidden and shown again: redrawn on the same scan.
  c->shown = 0;
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_TRUE(c->flags & VKvWidget::kHidden);
  c->shown = 1;
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_FALSE(c->flags & VKvWidget::kHidden);
  // An enable change without forbid sign changes no bit; with it, the disabled bit and a redraw.
  c->enabled = 0;
  EXPECT_EQ(c->scaning(), 0);
  EXPECT_FALSE(c->flags & VKvWidget::kDisabled);
  c->forbid = 1;
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_TRUE(c->flags & VKvWidget::kDisabled);
  EXPECT_EQ(c->checkCondCtrl(), 0);
  // 0x200 calls update once; 0x100 holds the component undrawn.
  c->setRefreshState(VCmpBase::kRefreshChanged);
  EXPECT_EQ(c->scaning(), 1);
  EXPECT_EQ(c->updates, 1);
  EXPECT_EQ(c->scaning(), 0);
  EXPECT_EQ(c->swLibText(), 0);
  EXPECT_EQ(c->scaning(), 0);
  EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
  // The focus flashes every 4 ticks.
  c->setRefreshState(0);
  c->flags |= VKvWidget::kFocused;
  std::vector<int> redraws;
  for (int i = 0; i < 8; ++i) {
    timer_info.fetch_add(1);
    redraws.push_back(c->scaning());
  }
  EXPECT_EQ(redraws, (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1}));
}

// The window's pixels of the component's rectangle.
VMemory windowPart(const VManageWindow& w, const VRect& r) {
  VMemory m(r.width(), r.height(), 16);
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) m.setMemPixel(x, y, w.image.getMemPixel(r.left + x, r.top + y));
  return m;
}

int differences(const VMemory& a, const VMemory& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.getMemPixel(x, y) != b.getMemPixel(x, y);
  return n;
}

// The window repaired over the component's rectangle.
void repaint(VManageWindow& w, VCmpBase* c) {
  w.invalidCount = 0;
  w.appendInvalidRect(c->frame);
  w.update();
}

TEST_F(CmpBase, FocusFrameAlternatesItsColour) {
  const VRect r(30, 40, 40, 20);
  auto* c = addDrawn(new ProbeCmp(&win_, r));
  c->flags |= VKvWidget::kFocused;
  for (uint32_t tickBits : {4u, 0u}) {
    SCOPED_TRACE(tickBits);
    c->lastTick = (c->lastTick & ~7u) | tickBits;
    repaint(win_, c);
    // The rule: a dashed pen of width 2 round the whole component, 0x0001 while bit 2 of the tick is
    // set, else 0xFFFF.
    VMemory want(40, 20 + 4, 16);
    VDraw d;
    d.curMem = &want;
    d.pen = VPen(2, 2, tickBits ? 0x0001 : 0xFFFF);
    d.brush = VBrush(0, 0, 0);
    drawRect(d, 0, 0, 40, 20);
    VMemory wantPart(40, 20, 16);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) wantPart.setMemPixel(x, y, want.getMemPixel(x, y));
    const VMemory got = windowPart(win_, r);
    EXPECT_EQ(differences(got, wantPart), 0);
    int frameColour = 0;
    for (int x = 0; x < 40; ++x) frameColour += got.getMemPixel(x, 0) == (tickBits ? 0x0001u : 0xFFFFu);
    EXPECT_GT(frameColour, 0);
    // The component's own image is left as it was.
    EXPECT_EQ(px(c->image, 0, 0), 0u);
  }
}

TEST_F(CmpBase, ForbidSignOfADisabledComponent) {
  EXPECT_EQ(VCmpBase::forbidSignRect(40, 20), VRect(12, 2, 17, 17));
  const VRect r(30, 40, 40, 20);
  auto* c = addDrawn(new ProbeCmp(&win_, r));
  c->forbid = 1;
  c->enabled = 0;
  c->scaning();
  ASSERT_TRUE(c->flags & VKvWidget::kDisabled);
  repaint(win_, c);
  VMemory want(40, 20, 16);
  VDraw d;
  d.curMem = &want;
  drawForbidSign(d, VRect(12, 2, 17, 17));
  const VMemory got = windowPart(win_, r);
  EXPECT_EQ(differences(got, want), 0);
  // Every drawn pixel lies in the 17-pixel square.
  int inside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      if (got.getMemPixel(x, y) == 0) continue;
      EXPECT_TRUE(VRect(12, 2, 17, 17).contains(VPoint(x, y))) << x << "," << y;
      ++inside;
    }
  EXPECT_GT(inside, 17);
}

TEST_F(CmpBase, InvalidRectangleGetsNoImageAndPaintsNothing) {
  auto* c = add(new ProbeCmp(&win_, VRect::Zero()));
  c->frame = VRect::fromEdges(20, 5, 10, 15);  // right < left
  c->initObjMem();
  EXPECT_EQ(c->image.data, nullptr);
  EXPECT_FALSE(c->isCmpDataValid());
  win_.invalidCount = VManageWindow::kInvalidMax;
  EXPECT_EQ(c->paint(&win_), 0);
  // A valid one gets width x (height + 4).
  auto* v = add(new ProbeCmp(&win_, VRect(0, 0, 40, 20)));
  v->initObjMem();
  EXPECT_EQ(v->image.width, 40);
  EXPECT_EQ(v->image.height, 24);
}

}  // namespace
}  // namespace cmp_test
