/*
 * Paints the border as a filled rectangle with rings over it, and on each refresh copies the
 * owner's visibility into its own shown flag.
 */
#include "gui/display/VCmpFrame.h"

#include "gui/graphics/VDrawSec.h"

VCmpFrame::VCmpFrame(const VRect& rect, int width, VColor colour, VColor fill_, VKvWidget* owner_)
    : fill(fill_), owner(owner_) {
  frame = rect;
  localRect = VRect(0, 0, rect.width(), rect.height());
  pen = VPen(1, static_cast<int16_t>(width), colour);
  // Starts hidden, so the first refresh that finds the owner shown counts as a change and asks for
  // the redraw.
  flags &= ~kShown;
}

void VCmpFrame::display() {
  // Added while its owner has not been looked at, it has no image to draw into yet.
  if (!isCmpDataValid() || drawObj.curMem == nullptr || drawObj.curMem->data == nullptr) return;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, fill, fill);
  fillRect(drawObj, frame.left, frame.top, frame.width(), frame.height(), VRect::Zero());
  drawObj.pen = pen;
  drawFrame(drawObj, frame.width(), frame.height(), pen.width);
}

int VCmpFrame::isRefreshCmp() {
  if (owner == nullptr) return 1;
  const bool was = isVisible();
  const auto* framed = dynamic_cast<const VCmpBase*>(owner);
  const bool shown = owner->isVisible() && (framed == nullptr || framed->isShow() != 0);
  if (shown)
    flags |= kShown;
  else
    flags &= ~kShown;
  // Requests a redraw only when no refresh state is pending, so that one already set is not
  // overwritten.
  if (isVisible() != was && refreshState() == 0) setRefreshState(kRefreshRedraw);
  return 1;
}
