/*
 * Draws the arrow buttons and turns presses into steps. A press enters at dealButtonDown, which
 * redraws the button and calls the kind's exe; isRefreshCmp calls exe again on later scans until
 * dealButtonUp resets state. The two share state and the tick in stamp. For a browse bar exe goes
 * through stepBar to the bar's step, which moves the bar's owner.
 */
#include "gui/display/VBrowseArrow.h"

#include <algorithm>

#include "gui/base/VTimer.h"
#include "gui/display/VBrowseBar.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"

namespace {

// The S x S squares beside the rectangle b of the widget an arrow belongs to; S is the thickness
// across its length.
VRect leftOf(const VRect& b) { return VRect(b.left - b.height(), b.top, b.height(), b.height()); }
VRect rightOf(const VRect& b) { return VRect(b.right + 1, b.top, b.height(), b.height()); }
VRect above(const VRect& b) { return VRect(b.left, b.top - b.width(), b.width(), b.width()); }
VRect below(const VRect& b) { return VRect(b.left, b.bottom + 1, b.width(), b.width()); }

// Does nothing when the arrow belongs to a widget that is not a browse bar, because browseBar() is
// null then.
void stepBar(const VBrowseArrow& a, int n) {
  if (VBrowseBar* b = a.browseBar()) b->step(n);
}

}  // namespace

// The place is computed from b's rectangle once, here, so b must already have its final frame.
// Sharing b's parent keeps both in the same coordinates.
VBrowseArrow::VBrowseArrow(VKvWidget* b, const VRect& place) : bar(b) {
  parent = b->parent;
  printMask = VBrowseBar::kPrintGroup;
  frame = place;
  localRect = VRect(0, 0, place.width(), place.height());
}

VBrowseBar* VBrowseArrow::browseBar() const { return dynamic_cast<VBrowseBar*>(bar); }

int VBrowseArrow::dealButtonDown() {
  if (!isVisible()) return 0;
  state = kPressed;
  readyToRedraw();
  display();
  exe();
  playAudio();
  // The widget's tick field holds the next repeat.
  stamp = timer_info.load(std::memory_order_relaxed) + kFirstRepeat;
  return 1;
}

int VBrowseArrow::dealButtonUp() {
  state = 0;
  readyToRedraw();
  display();
  return 1;
}

int VBrowseArrow::swLibText() { return 0; }

int VBrowseArrow::isRefreshCmp() {
  const uint32_t now = timer_info.load(std::memory_order_relaxed);
  // Taken unsigned, the repeat tick stored ahead would read as long past and repeat at once.
  if (state == kPressed && static_cast<int32_t>(now - stamp) >= kRepeatEvery) {
    stamp = now;
    exe();
  }
  const bool show = bar->isVisible();
  // The arrow copies the visibility of its widget and asks for a redraw only when that changes.
  if (show != ((flags & kShown) != 0)) {
    if (show)
      flags |= kShown;
    else
      flags &= ~kShown;
    markRedraw();
  }
  return 0;
}

void VBrowseArrow::display() {
  draw3DRect(drawObj, VRect(0, 0, frame.width(), frame.height()), kFaceColour, state == kPressed ? 1 : 0);
}

void VBrowseArrow::displayPointing(int dx, int dy) {
  // The qualified call draws the plain face. A virtual call would reach the kind's display, which
  // calls this method again without end.
  VBrowseArrow::display();
  const int q = std::min(frame.width(), frame.height()) / 4;
  const VPoint c((frame.width() - 1) / 2, (frame.height() - 1) / 2);
  // Tip ahead of the centre, the base behind it, its ends across the direction.
  const int h = q / 2;
  // For a 20 x 20 arrow pointing right, q is 5, h is 2 and the centre is (9, 9), which gives (7,
  // 4), (11, 9) and (7, 14).
  const VPoint pts[3] = {VPoint(c.x - dx * h - dy * q, c.y - dy * h - dx * q),
                         VPoint(c.x + dx * h, c.y + dy * h),
                         VPoint(c.x - dx * h + dy * q, c.y - dy * h + dx * q)};
  VDraw& d = drawObj;
  const VBrush brush = d.brush;
  d.brush = VBrush(1, kTriangleColour, kTriangleColour);
  {
    VPolygon poly;
    poly.setPointArr(pts, 3);
    d.fillPolygon(poly, VRect::Zero(), 1);
  }
  d.brush = brush;
}

VBrowseLeft::VBrowseLeft(VKvWidget* b) : VBrowseArrow(b, leftOf(b->frame)) {}
void VBrowseLeft::exe() { stepBar(*this, -1); }
void VBrowseLeft::display() { displayPointing(-1, 0); }

VBrowseRight::VBrowseRight(VKvWidget* b) : VBrowseArrow(b, rightOf(b->frame)) {}
void VBrowseRight::exe() { stepBar(*this, +1); }
void VBrowseRight::display() { displayPointing(+1, 0); }

VBrowseUp::VBrowseUp(VKvWidget* b) : VBrowseArrow(b, above(b->frame)) {}
void VBrowseUp::exe() { stepBar(*this, -1); }
void VBrowseUp::display() { displayPointing(0, -1); }

VBrowseDown::VBrowseDown(VKvWidget* b) : VBrowseArrow(b, below(b->frame)) {}
void VBrowseDown::exe() { stepBar(*this, +1); }
void VBrowseDown::display() { displayPointing(0, +1); }
