// What the browse bars and arrows should look like, drawn by the tests from the drawing rules with
// the drawing primitives: the thumb's place by the thumb rules, the track parts as rectangles in
// the track grey (the paged one white) with a grey outline, the thumb as a white button face
// (pressed in while grabbed), and an arrow as a white button face with a triangle of colour 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"

namespace browse_test {

constexpr VColor kGrey = 0x9C73, kWhite = 0xFFFF, kInk = 1;

// The thumb's start and length along a bar of length L and thickness W, for a view of `view`
// pixels at `pos` in a content of C pixels (C below 1 counts as 1).
inline std::pair<int, int> thumbRule(bool horizontal, int64_t view, int64_t L, int64_t C, int64_t pos,
                                     int W) {
  C = std::max<int64_t>(C, 1);
  const int64_t least = W / 2;
  const int64_t len = std::min(std::max(view * L / C, least), L);
  int64_t start;
  if (horizontal) {
    start = L * pos / C;
  } else {
    const int64_t span = len <= least ? L - len : L;
    start = (span * pos + C / 2) / C;
  }
  return {static_cast<int>(start), static_cast<int>(len)};
}

// Bar states as the reference draws them.
enum class BarLook { kIdle, kGrabbed, kPagingBack, kPagingForward };

// The bar at `at` of ref: drawn in a memory of its own size (its own drawing is cut at its edges)
// and copied over.
inline void drawBarReference(VMemory& ref, const VRect& at, bool horizontal, std::pair<int, int> thumb,
                             BarLook look) {
  VMemory m(at.width(), at.height(), 16);
  VDraw d;
  d.curMem = &m;
  const int L = horizontal ? at.width() : at.height(), T = horizontal ? at.height() : at.width();
  const int s = thumb.first, e = thumb.first + thumb.second;  // e: the first pixel after the thumb
  auto along = [&](int from, int to) {                        // [from, to) along the bar, across it all
    return horizontal ? VRect(from, 0, to - from, T) : VRect(0, from, T, to - from);
  };
  d.pen = VPen(1, 1, kGrey);
  const std::pair<VRect, bool> track[2] = {{along(0, s), look == BarLook::kPagingBack},
                                           {along(e, L), look == BarLook::kPagingForward}};
  for (const auto& [r, lit] : track) {
    if (r.isEmpty()) continue;
    d.brush = VBrush(1, lit ? kWhite : kGrey, lit ? kWhite : kGrey);
    drawRect(d, r.left, r.top, r.width(), r.height());
  }
  draw3DRect(d, along(s, e), kWhite, look == BarLook::kGrabbed ? 1 : 0);
  bitBlt(m, ref, VPoint(0, 0), at.topLeft(), at.width(), at.height(), RopCopy, nullptr);
}

// The arrow at `at` of ref pointing (dx, dy): the face, and the triangle with q = min(w, h) / 4
// whose tip lies q/2 beyond the centre and whose base of 2q lies q/2 behind it.
inline void drawArrowReference(VMemory& ref, const VRect& at, int dx, int dy, bool pressed) {
  VMemory m(at.width(), at.height(), 16);
  VDraw d;
  d.curMem = &m;
  draw3DRect(d, VRect(0, 0, at.width(), at.height()), kWhite, pressed ? 1 : 0);
  const int q = std::min(at.width(), at.height()) / 4, h = q / 2;
  const int cx = (at.width() - 1) / 2, cy = (at.height() - 1) / 2;
  VPoint pts[3];
  if (dx != 0) {  // left or right: the base stands upright
    pts[0] = VPoint(cx - dx * h, cy - q);
    pts[1] = VPoint(cx + dx * h, cy);
    pts[2] = VPoint(cx - dx * h, cy + q);
  } else {  // up or down: the base lies flat
    pts[0] = VPoint(cx - q, cy - dy * h);
    pts[1] = VPoint(cx, cy + dy * h);
    pts[2] = VPoint(cx + q, cy - dy * h);
  }
  d.brush = VBrush(1, kInk, kInk);
  {
    VPolygon poly;
    poly.setPointArr(pts, 3);
    d.fillPolygon(poly, VRect::Zero(), 1);
  }
  bitBlt(m, ref, VPoint(0, 0), at.topLeft(), at.width(), at.height(), RopCopy, nullptr);
}

// The first pixel where a and b differ inside r (a's coordinates at r, b's at r moved by the offset),
// as a message; empty when they agree.
inline std::string firstDifference(const VMemory& a, const VRect& r, const VMemory& b, VPoint offset = {}) {
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      const uint32_t pa = static_cast<uint32_t>(a.getMemPixel(x, y));
      const uint32_t pb = static_cast<uint32_t>(b.getMemPixel(x + offset.x, y + offset.y));
      if (pa != pb)
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pa) +
               ", the rules give " + std::to_string(pb);
    }
  return {};
}

}  // namespace browse_test
