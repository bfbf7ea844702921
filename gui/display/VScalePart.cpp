/*
 * Lays out and paints a straight scale beside its owner's rectangle. The constructor fixes the
 * frame and the tick area once, from the owner's frame, the tick lengths and the label size. After
 * that a scan only compares the owner's visibility with the part's own, and a new label range only
 * marks the part for redrawing. update() prepares the image and drawScale() paints sub-ticks, main
 * ticks, base line and labels in that order, in coordinates relative to the part's frame. The
 * scale_label functions hold no state.
 */
#include "gui/display/VScalePart.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "gui/base/VCommon.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "shared/byteio.h"

// ---- records ----

VScale VScale::decode(const uint8_t* p) {
  // p must hold all 24 bytes; nothing is checked or corrected here, so drawScale() bounds the
  // counts when it uses them.
  VScale s;
  s.flags = byteio::get_u32le(p);
  s.colour = VColor(byteio::get_u32le(p + 4));
  s.mainTicks = byteio::get_i32le(p + 8);
  s.subDivisions = byteio::get_i32le(p + 12);
  s.mainLength = byteio::get_i32le(p + 16);
  s.subLength = byteio::get_i32le(p + 20);
  return s;
}

void VScale::encode(uint8_t* p) const {
  byteio::put_u32le(p, flags);
  byteio::put_u32le(p + 4, static_cast<uint32_t>(colour));
  byteio::put_u32le(p + 8, static_cast<uint32_t>(mainTicks));
  byteio::put_u32le(p + 12, static_cast<uint32_t>(subDivisions));
  byteio::put_u32le(p + 16, static_cast<uint32_t>(mainLength));
  byteio::put_u32le(p + 20, static_cast<uint32_t>(subLength));
}

VScaleTxt VScaleTxt::decode(const uint8_t* p) {
  VScaleTxt t;
  t.flags = byteio::get_u32le(p);
  t.font = VFont::decode(p + 4);
  // Kept only so that encode() writes the same word back.
  t.unused = byteio::get_u32le(p + 12);
  t.decimals = byteio::get_i32le(p + 16);
  return t;
}

void VScaleTxt::encode(uint8_t* p) const {
  byteio::put_u32le(p, flags);
  font.encode(p + 4);
  byteio::put_u32le(p + 12, unused);
  byteio::put_u32le(p + 16, static_cast<uint32_t>(decimals));
}

int VScaleTxt::decimalCount() const { return std::clamp(decimals, 0, kMostDecimals); }

// ---- labels ----

namespace scale_label {

// The floor of 1 keeps value() and the label steps of drawScale() from dividing by zero when a
// scale has one tick or none.
int divisions(int32_t n) { return n > 1 ? n - 1 : 1; }

int64_t value(int32_t a, int32_t b, int i, int32_t n) {
  const int64_t div = divisions(n);
  const int64_t k = a > b ? i : int64_t{n} - 1 - i;
  // Adding div / 2 rounds to the nearest whole number. With a = 10, b = 0 and n = 4, div is 3 and
  // labels 0 to 3 read 0, 3, 7 and 10; with a and b exchanged the same values come out in reverse.
  const int64_t span = a > b ? int64_t{a} - b : int64_t{b} - a;
  // k x span stays below 2^63 for every k of a 32-bit count.
  return std::min<int64_t>(a, b) + (k * span + div / 2) / div;
}

std::string text(int64_t value, int decimals) {
  const int n = std::clamp(decimals, 0, VScaleTxt::kMostDecimals);
  char buf[48];
  if (n < 1) {
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
    return buf;
  }
  // Negating value + 1 and adding 1 afterwards keeps the lowest 64-bit number from overflowing.
  // The sign is printed apart from the magnitude, so that -5 with two decimals becomes "-0.05"
  // although its whole part is 0.
  const uint64_t mag = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  const uint64_t div = power10_X[n];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%0*" PRIu64, value < 0 ? "-" : "", mag / div, n, mag % div);
  return buf;
}

VSize cell(const VFont& font) {
  const VSize c = font.charSize('0', CharEncWestern);
  if (c.width > 0 && c.height > 0) return c;
  return VSize(font.height / 2, font.height);
}

}  // namespace scale_label

// ---- the part ----

VScalePart::VScalePart(const VScale& s, const VScaleTxt& t, VKvWidget* owner)
    : scale(s), text(t), owner_(owner) {
  // The right and bottom edges lie before the left and top ones, which makes the rectangle empty;
  // it stays so unless the scale is laid out.
  frame = VRect::fromEdges(0, 0, -1, -1);
  localRect = frame;
  if (scale.laidOut() && owner_ != nullptr) {
    // The label box the layout reserves; a font that measures nothing takes twice its height.
    int lw = 0, lh = 0;
    if (text.labelsOn()) {
      const VSize c = text.font.charSize('0', CharEncWestern);
      if (c.width > 0 && c.height > 0) {
        // Sixteen cells in all. Above or below the owner, half of them stick out at either end,
        // which gives the centred first and last labels their room.
        lw = 16 * c.width;
        lh = c.height;
      } else {
        lw = 32 * (text.font.height / 2);
        lh = 2 * text.font.height;
      }
    }
    const VRect& o = owner_->frame;
    const int ow = o.width(), oh = o.height();
    // The longer of the two tick kinds sets the depth, so neither is cut off.
    const int d = std::max(scale.mainLength, scale.subLength);
    switch (scale.position()) {
      case VScale::kAbove:
        // The part ends on the row just above the owner: with o.top = 100, d = 10 and lh = 16 it
        // covers rows 74 to 99.
        frame = VRect(o.left - lw / 2, o.top - 1 - (d + lh) + 1, ow + lw, d + lh);
        // Relative to the part's own frame, in which the owner's left edge is at lw / 2. The ticks
        // begin one pixel inside that edge and end level with the owner's right edge.
        tickArea_ = VRect(lw / 2 + 1, lh, ow - 1, d);
        break;
      case VScale::kBelow:
        frame = VRect(o.left - lw / 2, o.bottom + 1, ow + lw, d + lh);
        tickArea_ = VRect(lw / 2 + 1, 0, ow - 1, d);
        break;
      case VScale::kLeft:
        frame = VRect(o.left - 1 - (d + lw) + 1, o.top - lh / 2, d + lw, oh + lh);
        tickArea_ = VRect(lw, lh / 2 + 1, d, oh - 1);
        break;
      case VScale::kRight:
        frame = VRect(o.right + 1, o.top - lh / 2, d + lw, oh + lh);
        tickArea_ = VRect(0, lh / 2 + 1, d, oh - 1);
        break;
    }
    localRect = VRect(0, 0, frame.width(), frame.height());
  }
  setRefreshState(kRefreshChanged);
}

VScalePart* VScalePart::MakeObj(const VScale& s, const VScaleTxt& t, VKvWidget* owner) {
  return new VScalePart(s, t, owner);
}

int VScalePart::setRangeVal(int32_t a, int32_t b) {
  // The order of the pair counts: going from (0, 100) to (100, 0) turns the labels round and so
  // needs a redraw.
  if (a == a_ && b == b_) return 0;
  a_ = a;
  b_ = b;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VScalePart::isRefreshCmp() {
  const bool ownerVisible = owner_ != nullptr && owner_->isVisible();
  if (ownerVisible != ((flags & kShown) != 0)) {
    flags = ownerVisible ? flags | kShown : flags & ~kShown;
    // A pending refresh state is left alone, so a kRefreshChanged set earlier is not replaced by
    // the redraw for visibility.
    if (refreshState() == 0) setRefreshState(kRefreshRedraw);
  }
  return 0;
}

int VScalePart::update() {
  readyToRedraw();
  return drawScale();
}

int VScalePart::swLibText() { return update(), 1; }

int VScalePart::drawScale() {
  const int div = scale_label::divisions(scale.mainTicks);
  const VSize c = scale_label::cell(text.font);
  const int cw = c.width, ch = c.height;
  const int decimals = text.decimalCount();
  if (!scale.laidOut() || drawObj.curMem == nullptr || drawObj.curMem->data == nullptr) return 1;
  VDrawKeep keep;

  const VRect& t = tickArea_;
  const int st = scale.subLength;
  const bool across = scale.position() == VScale::kAbove || scale.position() == VScale::kBelow;
  VRect sub;
  VPoint a, step;
  uint8_t align = 0;
  switch (scale.position()) {
    case VScale::kAbove:
      // Sub-ticks start at the owner's side of the tick area, here its bottom edge, so that short
      // and long ticks share one foot line.
      sub = VRect(t.left, t.bottom - st + 1, t.width(), st);
      // Across the scale, a is the centre of the first label. With ch = 16 and t.top = 16 it lies
      // on row 8 and the text fills rows 0 to 15.
      a = VPoint(t.left, t.top - ch / 2);
      step = VPoint(t.width() / div, 0);
      align = 3;
      break;
    case VScale::kBelow:
      sub = VRect(t.left, t.top, t.width(), st);
      a = VPoint(t.left, t.bottom + ch / 2);
      step = VPoint(t.width() / div, 0);
      align = 3;
      break;
    case VScale::kLeft:
      sub = VRect(t.right - st + 1, t.top, st, t.height());
      // Beside the scale, a.y is the top of the label, raised by half a cell so that the text is
      // centred on its tick.
      a = VPoint(t.left - 1, t.top - ch / 2);
      step = VPoint(0, t.height() / div);
      align = 1;
      break;
    case VScale::kRight:
      sub = VRect(t.left, t.top, st, t.height());
      a = VPoint(t.right + 1, t.top - ch / 2);
      step = VPoint(0, t.height() / div);
      align = 0;
      break;
  }

  // Sub-ticks, then the main ticks over them: lines across the scale at every division, never
  // more lines than the scale has pixels (a damaged record may ask for billions).
  const int pixels = std::max(across ? t.width() : t.height(), 1);
  const int mains = std::min(div, pixels);
  // The product is taken in 64 bits because both factors come from the record: 4 sub-divisions and
  // 5 main ticks give 5 x 4 = 20 intervals.
  const int subs =
      static_cast<int>(std::min<int64_t>((int64_t{std::max(scale.subDivisions, 0)} + 1) * div, pixels));
  drawObj.pen = VPen(1, 1, scale.colour);
  if (st > 0) drawGrids(drawObj, sub, across ? 0 : subs, across ? subs : 0);
  drawObj.pen = VPen(1, 2, scale.colour);
  drawGrids(drawObj, t, across ? 0 : mains, across ? mains : 0);
  if (scale.flags & VScale::kBaseLine) {
    drawObj.pen = VPen(1, 1, scale.colour);
    switch (scale.position()) {
      case VScale::kAbove:
        drawObj.drawLine(t.left, t.bottom, t.right, t.bottom);
        break;
      case VScale::kBelow:
        drawObj.drawLine(t.left, t.top, t.right, t.top);
        break;
      case VScale::kLeft:
        drawObj.drawLine(t.right, t.top, t.right, t.bottom);
        break;
      case VScale::kRight:
        drawObj.drawLine(t.left, t.top, t.left, t.bottom);
        break;
    }
  }

  if (!text.labelsOn()) return 1;
  // The alignment depends on the position, so it is set on a copy and the stored record keeps its
  // own.
  VFont font = text.font;
  font.align = align;
  // As many labels as ticks, and no more than the scale has pixels.
  const int n = std::min(std::max(scale.mainTicks, 0), pixels + 1);
  for (int i = 0; i < n; ++i) {
    // The full tick count goes in even when n was cut to the pixels, so each label keeps the value
    // of its own tick.
    const std::string s = scale_label::text(scale_label::value(a_, b_, i, scale.mainTicks), decimals);
    // One cell more than the text needs: "12.5" with cells 8 wide gets 40 pixels.
    const int bw = (static_cast<int>(s.size()) + 1) * cw;
    VRect box;
    // Labels above or below are centred on a.x, those on the left end at a.x and those on the
    // right begin there.
    if (across)
      box = VRect(a.x - bw / 2, a.y - ch / 2, bw, ch);
    else if (scale.position() == VScale::kLeft)
      box = VRect(a.x - bw + 1, a.y, bw, ch);
    else
      box = VRect(a.x, a.y, bw, ch);
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s.c_str()), font, box, -1, 0);
    a = VPoint(a.x + step.x, a.y + step.y);
  }
  return 1;
}
