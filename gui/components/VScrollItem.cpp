/*
 * Renders a text once into an image and then moves only two things: the window of the owner that
 * the text has reached, and the source point in the image that stands at the window's top left
 * corner. ready must have made the image before scroll or scrollDisp do anything; scroll changes
 * window and source, and scrollDisp only reads them to lay the image out repeatedly. The free
 * functions at the end connect an item to its owner's image, text plane and rectangle.
 */
#include "gui/components/VScrollItem.h"

#include <algorithm>

#include "gui/base/VPrjBytes.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "shared/byteio.h"

namespace {

// a mod m in 0 .. m - 1 for any a.
int mod(int a, int m) {
  // The % of C++ takes the sign of a: -3 % 10 is -3, which becomes 7.
  const int r = a % m;
  return r < 0 ? r + m : r;
}

// The largest image the block copies can address: their points are 16-bit.
constexpr int kMostPixels = 32767;

}  // namespace

VScrollItem::VScrollItem(int recordOffset, const VCmpBase* owner) : owner_(owner) {
  uint8_t b[kSettingsSize];
  // On a failed read the fields keep their initial 0.
  if (!PrjBytes().at(recordOffset, b, sizeof b)) return;
  direction = b[0];
  step = b[1];
  period = byteio::get_u16le(b + 2);
}

bool VScrollItem::holds(const VText* text) const {
  return text != nullptr && !text->rect.isEmpty() && image_.data != nullptr && owner_ != nullptr;
}

void VScrollItem::ready(VText* text, const VMemory& background) {
  // Returning here keeps the previous image and window; from the reset below on they are gone, so
  // a later failure leaves an empty window and no image.
  if (text == nullptr || text->rect.isEmpty() || owner_ == nullptr) return;
  const VRect t = text->rect;
  const int tw = t.width(), th = t.height();
  const int w = owner_->frame.width(), h = owner_->frame.height();
  win_ = Edges{};
  srcX_ = srcY_ = 0;
  image_.freeMem();
  if (tw > kMostPixels || th > kMostPixels) return;
  image_.init(tw, th, background.bitsPerPixel, background.isAlpha() ? VMemory::kAlphaPlane : 0);
  if (image_.data == nullptr) return;
  // Drawn once, from the image's corner.
  VMemory* const keep = drawObj.curMem;
  // The text is moved to the image's corner for the drawing only; its rectangle and drawObj's
  // memory are put back afterwards, since the window below is placed by the original rectangle.
  text->rect = VRect(0, 0, tw, th);
  drawObj.curMem = &image_;
  text->output(VRect(0, 0, tw, th), 0, 0, 1);
  text->rect = t;
  drawObj.curMem = keep;
  // The window starts empty at the edge where the text enters.
  switch (direction) {
    case kRight:
      // Right is one less than left, which makes the width 0. The source starts at the last column
      // because the end of the text enters first; for kLeft it stays at 0, as the beginning does.
      win_ = {0, t.top, -1, t.top + h - 1};
      srcX_ = tw - 1;
      break;
    case kLeft:
      win_ = {w - 1, t.top, w - 2, h - 1};
      break;
    case kDown:
      win_ = {t.left, 0, t.left + w - 1, -1};
      srcY_ = th - 1;
      break;
    case kUp:
      win_ = {t.left, h - 1, t.left + w - 1, h - 2};
      break;
    default:
      break;
  }
}

void VScrollItem::scroll(const VText* text) {
  if (!holds(text)) return;
  const int tw = image_.width, th = image_.height;
  const int w = owner_->frame.width(), h = owner_->frame.height();
  const int s = step;
  auto intoOwner = [&] {
    win_.left = std::max(win_.left, 0);
    win_.top = std::max(win_.top, 0);
    win_.right = std::min(win_.right, w - 1);
    win_.bottom = std::min(win_.bottom, h - 1);
  };
  switch (direction) {
    case kRight:
      win_.right += s;
      intoOwner();
      // The step is at most 255, so adding 256 * tw keeps the sum positive even for an image one
      // pixel wide. With tw 100 and step 5 the source goes from 99 to 94.
      srcX_ = mod(srcX_ - s + 256 * tw, tw);
      break;
    case kDown:
      win_.bottom += s;
      intoOwner();
      srcY_ = mod(srcY_ - s + 256 * th, th);
      break;
    case kLeft: {
      // Adds to the source the part of the step by which the window did not grow. With tw 100,
      // step 5 and source 0, a window growing from 0 to 5 gives a = 0, b = 94 and source 0 again;
      // a full one of 200 stays at 200 and gives source 5. The new width must therefore be read
      // after intoOwner.
      const int a = mod(win_.width() + srcX_, tw);
      const int b = mod(257 * tw - a - 1 - s, tw);
      win_.left -= s;
      intoOwner();
      srcX_ = tw - mod(win_.width() + b, tw) - 1;
      break;
    }
    case kUp: {
      const int a = mod(win_.height() + srcY_, th);
      const int b = mod(257 * th - a - 1 - s, th);
      win_.top -= s;
      intoOwner();
      srcY_ = th - mod(win_.height() + b, th) - 1;
      break;
    }
    default:
      break;
  }
}

void VScrollItem::copy(VMemory& target, int sx, int sy, int dx, int dy, int w, int h) const {
  if (!image_.isAlpha()) {
    bitBlt(image_, target, VPoint(sx, sy), VPoint(dx, dy), w, h, RopTransparent, nullptr);
    return;
  }
  // An alpha plane has no colours of its own: it is its own mask, and the colour comes from the
  // pen that scrollDisp sets.
  bitBlt(image_, target, VPoint(sx, sy), VPoint(dx, dy), w, h, RopMaskPen, &image_);
}

void VScrollItem::scrollDisp(VMemory& target, const VRect& clip, const VText* text) const {
  if (!holds(text) || win_.width() <= 0 || win_.height() <= 0) return;
  // The window is kept relative to the owner's frame, so f.left and f.top are taken off the clip
  // here and added again when a piece is copied.
  const VRect& f = owner_->frame;
  // The clip inside the owner, in the owner's own coordinates.
  const int cl = std::max<int>(clip.left, f.left) - f.left, ct = std::max<int>(clip.top, f.top) - f.top;
  const int cr = std::min<int>(clip.right, f.right) - f.left,
            cb = std::min<int>(clip.bottom, f.bottom) - f.top;
  if (cl > cr || ct > cb) return;
  const int tw = image_.width, th = image_.height;
  const VPen keepPen = drawObj.pen;
  if (image_.isAlpha()) drawObj.pen = VPen(1, 1, const_cast<VText*>(text)->getTextFont().colour());
  // One piece of the window: its block from the source point on, cut to the clip.
  auto piece = [&](int l, int t, int r, int b, int px, int py) {
    const int vl = std::max(l, cl), vt = std::max(t, ct), vr = std::min(r, cr), vb = std::min(b, cb);
    if (vl > vr || vt > vb) return;
    // What the clip cuts off at the left or top is skipped in the image too: a piece at 0 with
    // source 20 and a clip from 10 on is copied from 30 to 10.
    copy(target, px + vl - l, py + vt - t, f.left + vl, f.top + vt, vr - vl + 1, vb - vt + 1);
  };
  int px = srcX_, py = srcY_;
  if (direction == kRight || direction == kLeft) {
    // Side by side until the window is filled; the last piece may reach past it, into the clip.
    for (int l = win_.left; l <= win_.right && l <= cr; px = py = 0) {
      const int r = l + (tw - px) - 1;
      piece(l, win_.top, r, win_.bottom, px, py);
      l = r + 1;
    }
  } else {
    for (int t = win_.top; t <= win_.bottom && t <= cb; px = py = 0) {
      const int b = t + (th - py) - 1;
      piece(win_.left, t, win_.right, b, px, py);
      t = b + 1;
    }
  }
  drawObj.pen = keepPen;
}

void readyScrollText(VCmpBase& owner, VScrollItem& item, VText* t) {
  owner.txtAlpha.fontColour = 0;
  if (t == nullptr) return;
  VMemory* const keep = drawObj.curMem;
  // The marker is read after doTtfAlpha has run, so the order of these conditions matters; it was
  // cleared above so that an earlier text's colour cannot count.
  const bool plane = owner.doTtfAlpha(t->getTextFont(), owner.frame) != 0 && owner.txtAlpha.fontColour != 0 &&
                     owner.txtAlpha.alpha != nullptr;
  drawObj.curMem = keep;
  item.ready(t, plane ? *owner.txtAlpha.alpha : owner.image);
}

int paintScrollText(VCmpBase& owner, const VScrollItem& item, VKvWidget* target, const VRect& area,
                    const VText* t) {
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & area;
    if (clip.isEmpty()) continue;
    // The owner's image goes first, as it wipes the text from its previous place.
    owner.doAlphaPaint(owner.image, target->image, clip, owner.frame, 0);
    if (t != nullptr) item.scrollDisp(target->image, clip, t);
  }
  return 1;
}

void printScrollText(VCmpBase& owner, const VScrollItem& item, VMemory& page, const VText* t) {
  if (t == nullptr) return;
  // The item reads its place from the owner's rectangle: for the time of the call, the screen's.
  const VRect keepFrame = owner.frame, keepLocal = owner.localRect;
  // scrollDisp reads the frame through the item's own owner pointer, so owner must be the
  // component the item was built with. Both rectangles are put back below; the item itself does
  // not move.
  owner.frame = owner.screenRect();
  owner.localRect = VRect(0, 0, owner.frame.width(), owner.frame.height());
  item.scrollDisp(page, owner.frame, t);
  owner.frame = keepFrame;
  owner.localRect = keepLocal;
}
