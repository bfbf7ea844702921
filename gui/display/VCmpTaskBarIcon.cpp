/*
 * Shows a function key's picture on the task bar and turns a press and its release into window
 * changes for the target. The press only changes the picture; the release restores or minimises
 * the target, then posts the message that arranges it. A target that is covered gets no such
 * change.
 */
#include "gui/display/VCmpTaskBarIcon.h"

#include "gui/base/VMsg.h"
#include "gui/components/VCmpFunction.h"
#include "gui/widget/VScrIf.h"

namespace {

VWinIf* parentWinOf(VWinIf* w) { return static_cast<VWinIf*>(w->parent); }

bool isPopUp(VWinIf* w) { return VScrIf::screen() != nullptr && VScrIf::screen()->IsPopWin(w) != 0; }

}  // namespace

VCmpTaskBarIcon::VCmpTaskBarIcon(VWinIf* bar, const VRect& rect, VWinIf* target, VCmpFunction* key)
    : VCmpBase(bar), key_(key), target_(target) {
  printMask = kPrintGroup;
  frame = rect;
  localRect = VRect(0, 0, rect.width(), rect.height());
  initObjMem();
}

int VCmpTaskBarIcon::update() {
  if (key_ != nullptr) key_->outputToTaskBar(image, 0);
  return 1;
}

// Icon and key change together, so the key's own window matches the task bar.
void VCmpTaskBarIcon::showKey(int state) {
  key_->outputToTaskBar(image, state);
  key_->dispState(state);
  if (VWinIf* w = key_->ownerWin()) w->updateInvalidRects(key_);
}

int VCmpTaskBarIcon::dealButtonDown() {
  if (key_ == nullptr) return 4;
  showKey(1);
  return target_->isCovered() != 0 ? 2 : 1;
}

int VCmpTaskBarIcon::dealButtonUp() {
  if (key_ == nullptr) return 0;
  showKey(0);
  if (target_->isCovered() != 0) return 1;
  if (!target_->isVisible()) {
    // A window that follows its pop-up parent comes back with it: restore the highest of the
    // minimised pop-ups it follows.
    VWinIf* w = target_;
    // With a minimised target following a minimised pop-up parent, w ends at the parent, and only
    // that one is maximised.
    for (VWinIf* p = parentWinOf(w);
         p != nullptr && isPopUp(p) && !p->isVisible() && (w->attributes() & kAttrFollowParent) != 0;
         p = parentWinOf(w))
      w = p;
    w->maximize();
  } else {
    const VWinIf* next = target_->nextWin();
    if (next == nullptr || (next->flags & kOnTop) != 0 || (target_->attributes() & kAttrNoRaise) != 0)
      target_->minimize();
  }
  postProcMsg(target_, kPmArrangeWin, 0, 0);
  return 1;
}
