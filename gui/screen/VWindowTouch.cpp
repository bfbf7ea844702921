// The touch walks of a window over its components.
#include "gui/components/VCmpBase.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"

namespace {

constexpr int kNothingTouched = 4;

// The shown components under curMsg's point, the upper one first (with `area`, also those that
// the message's area meets): a disabled one gathers 2, an enabled one is pressed; one that acted
// and has 0x8000 ends the walk. Only what is shown takes touches: a hidden drop-down part carries
// 0x8000 and would otherwise swallow them.
int touchWalk(VManageWindow& w, bool area, int (VCmpBase::*press)(int&)) {
  const VPoint p(curMsg.x - w.frame.left, curMsg.y - w.frame.top);
  const VRect msgArea(p.x, p.y, curMsg.x2, curMsg.y2);
  int r = 0;
  for (VListHead* n = w.cmpList.prev; n != &w.cmpList;) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    n = n->prev;
    if (!c->isVisible()) continue;
    bool hit = c->frame.contains(p);
    if (area)
      hit = (hit && c->localRect.contains(VPoint(p.x - c->frame.left, p.y - c->frame.top))) ||
            (!msgArea.isEmpty() && msgArea.intersects(c->frame));
    if (!hit) continue;
    if (c->isEnable() == 0) {
      r |= VCmpBase::kBeepRefused;
      continue;
    }
    if ((c->*press)(r) != 0) {
      w.updateInvalidRects(c);
      if (c->flags & VKvWidget::kTouchOpaque) break;
    }
  }
  return r != 0 ? r : kNothingTouched;
}

}  // namespace

int VManageWindow::dealButtonDown() { return touchWalk(*this, true, &VCmpBase::buttonDowningCmp); }

int VManageWindow::dealDblClick() { return touchWalk(*this, false, &VCmpBase::dblClickingCmp); }
