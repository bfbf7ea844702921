// The touch walks of a window over its components.
#include "gui/components/VCmpBase.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"

namespace {

constexpr int kNothingTouched = 4;

}  // namespace

int VManageWindow::dealButtonDown() {
  const VPoint p(curMsg.x - frame.left, curMsg.y - frame.top);
  const VRect area(p.x, p.y, curMsg.x2, curMsg.y2);
  int r = 0;
  for (VListHead* n = cmpList.prev; n != &cmpList;) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    n = n->prev;
    // Only what is shown takes touches: a hidden drop-down part (0x8000) would swallow them.
    if (!c->isVisible()) continue;
    const bool hit =
        (c->frame.contains(p) && c->localRect.contains(VPoint(p.x - c->frame.left, p.y - c->frame.top))) ||
        (!area.isEmpty() && area.intersects(c->frame));
    if (!hit) continue;
    if (c->isEnable() == 0) {
      r |= VCmpBase::kBeepRefused;
      continue;
    }
    if (c->buttonDowningCmp(r) != 0) {
      updateInvalidRects(c);
      if (c->flags & kTouchOpaque) break;
    }
  }
  return r != 0 ? r : kNothingTouched;
}

int VManageWindow::dealDblClick() {
  const VPoint p(curMsg.x - frame.left, curMsg.y - frame.top);
  int r = 0;
  for (VListHead* n = cmpList.prev; n != &cmpList;) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    n = n->prev;
    if (!c->isVisible() || !c->frame.contains(p)) continue;
    if (c->isEnable() == 0) {
      r |= VCmpBase::kBeepRefused;
      continue;
    }
    if (c->dblClickingCmp(r) != 0) {
      updateInvalidRects(c);
      if (c->flags & kTouchOpaque) break;
    }
  }
  return r != 0 ? r : kNothingTouched;
}
