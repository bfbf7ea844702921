// Span fill: solid runs, pattern cells through the drawing object's copy slot, and the 22 colour
// gradients laid out over the shape's frame rectangle; and the polygon fill loop built on it.
#include <cstdlib>

#include "gui/base/VCommon.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"

namespace {

// A frame one pixel high or wide makes several divisors of the gradients 0; they are taken as 1
// rather than ending the program on a division fault.
constexpr int64_t nz(int64_t v) { return v == 0 ? 1 : v; }

// S(a, b, t, n) of the gradients: CalScaleColor where the position fits its int arguments. The
// diagonal kinds take products of frame sizes, which can pass 2^31 on frames of 16-bit coordinates;
// those are scaled down together, which keeps the ratio that decides the colour.
VColor scaleColor(VColor a, VColor b, int64_t t, int64_t n, int bpp) {
  while (t > 0x3FFFFFFF || t < -0x3FFFFFFF || n > 0x3FFFFFFF || n < -0x3FFFFFFF) {
    t /= 2;
    n /= 2;
  }
  return CalScaleColor(a, b, static_cast<int>(t), static_cast<int>(nz(n)), bpp);
}

uint32_t rotateRight(uint32_t w, unsigned n) {
  n &= 31u;
  return n == 0 ? w : (w >> n) | (w << (32u - n));
}

}  // namespace

void CalColorStep(VColor a, VColor b, int n, int* steps, int bpp) {
  if (steps == nullptr) return;
  const int64_t div = nz(n);
  int ca[3] = {}, cb[3] = {};
  a.loadRgbs(ca, bpp);
  b.loadRgbs(cb, bpp);
  const int comps = bpp == 16 ? 3 : 1;
  for (int k = 0; k < comps; ++k) {
    steps[k] = static_cast<int>((static_cast<int64_t>(cb[k] - ca[k]) * 65536) / div);
  }
}

void VDraw::fillinLine(int x, int y, int len, const VRect& frame, int shape) {
  if (curMem == nullptr || len <= 0) return;
  if (x < 0) {
    len += x;
    x = 0;
  }
  if (y < 0 || len <= 0 || y >= curMem->height || x >= curMem->width) return;
  // Beyond the right edge nothing is written, and no pixel's colour depends on those after it.
  if (len > curMem->width - x) len = curMem->width - x;

  const BrushStyle style = brush.style;
  if (style == 0 || style > 277) return;
  if (style == 1) {
    curMem->setMemPixel(x, y, brush.fore, len);
    return;
  }
  if (style <= 255) {
    // Styles whose cell is null are outside the model: they paint nothing, like style 0.
    const uint32_t* cell = getBrushPatCell();
    if (cell == nullptr) return;
    const int bits = static_cast<int>(rotateRight(cell[y & 7], static_cast<unsigned>(x) & 31u));
    for (; len >= 32; len -= 32, x += 32) copyToFrmbuf(x, y, bits, 32);
    if (len > 0) copyToFrmbuf(x, y, bits, len);
    return;
  }
  if (style >= 256) fillGradient(x, y, len, frame, shape);
}

// The gradient kinds 256-277 over a span already cut to the memory. All frame arithmetic is 64-bit.
void VDraw::fillGradient(int x, int y, int len, const VRect& frame, int shape) {
  VMemory& m = *curMem;
  const int bpp = m.bitsPerPixel;
  const int kind = static_cast<int>(brush.style) - 256;
  // Which end colour each kind starts from (a): fore for 256, 258, ..., 264, 267, 269, 271,
  // 272-275 and 276; back for the others.
  static constexpr bool kStartsAtFore[22] = {true, false, true,  false, true,  false, true,  false,
                                             true, false, false, true,  false, true,  false, true,
                                             true, true,  true,  true,  true,  false};
  const VColor a = kStartsAtFore[kind] ? brush.fore : brush.back;
  const VColor b = kStartsAtFore[kind] ? brush.back : brush.fore;

  const int64_t left = frame.left, top = frame.top, right = frame.right, bottom = frame.bottom;
  const int64_t W = right - left + 1, H = bottom - top + 1;
  const int64_t i = y - top;
  auto S = [&](int64_t t, int64_t n) { return scaleColor(a, b, t, n, bpp); };
  auto pixelsFrom = [&](int x0, int n, auto&& colourAt) {
    for (int k = 0; k < n; ++k) m.setMemPixel(x0 + k, y, colourAt(static_cast<int64_t>(x0) + k));
  };

  switch (brush.style) {
    case 256:
    case 257:
      m.setMemPixel(x, y, S(i, H), len);
      return;
    case 258:
    case 259: {
      const int64_t d = i < H - 1 - i ? i : H - 1 - i;
      m.setMemPixel(x, y, S(d, H / 2), len);
      return;
    }
    case 260:
    case 261:
    case 262:
    case 263: {
      // Stepped in 16.16 fixed point from the colour of the first pixel, each component held
      // between the two end colours.
      const bool toCentre = brush.style >= 262;
      const int64_t n = nz(toCentre ? W / 2 : W);
      const int64_t j0 = x - left;
      const int64_t t0 = toCentre ? (j0 < right - x ? j0 : right - x) : j0;
      VColor c = S(t0, n);
      int ca[3] = {}, cb[3] = {}, cc[3] = {}, steps[3] = {};
      a.loadRgbs(ca, bpp);
      b.loadRgbs(cb, bpp);
      c.loadRgbs(cc, bpp);
      CalColorStep(a, b, static_cast<int>(n > 0x7FFFFFFF ? 0x7FFFFFFF : n), steps, bpp);
      const int comps = bpp == 16 ? 3 : 1;
      int64_t acc[3] = {};
      int lo[3] = {}, hi[3] = {};
      for (int k = 0; k < comps; ++k) {
        acc[k] = static_cast<int64_t>(cc[k]) * 65536;
        lo[k] = ca[k] < cb[k] ? ca[k] : cb[k];
        hi[k] = ca[k] < cb[k] ? cb[k] : ca[k];
      }
      const int64_t cx = (left + right) / 2;
      for (int p = 0; p < len; ++p) {
        m.setMemPixel(x + p, y, c);
        const bool add = !toCentre || static_cast<int64_t>(x) + p + 1 <= cx;
        for (int k = 0; k < comps; ++k) {
          acc[k] += add ? steps[k] : -steps[k];
          int64_t v = (acc[k] + 0x8000) / 65536;
          if (v < lo[k]) v = lo[k];
          if (v > hi[k]) v = hi[k];
          cc[k] = static_cast<int>(v);
        }
        c.storeRgbs(cc, bpp);
      }
      return;
    }
    case 264:
    case 265:
      pixelsFrom(x, len, [&](int64_t px) { return S(H * (px - left) + W * i, 2 * H * W); });
      return;
    case 266:
    case 267:
      pixelsFrom(x, len, [&](int64_t px) {
        const int64_t v = H * (px - left) + W * i - H * W;
        return S(v < 0 ? -v : v, H * W);
      });
      return;
    case 268:
    case 269:
      pixelsFrom(x, len, [&](int64_t px) { return S(H * (px - left) - W * i + H * W, 2 * H * W); });
      return;
    case 270:
    case 271:
      pixelsFrom(x, len, [&](int64_t px) {
        const int64_t v = H * (px - left) - W * i;
        return S(v < 0 ? -v : v, H * W);
      });
      return;
    case 272:
    case 273:
    case 274:
    case 275: {
      // The side with the larger normalised distance from the corner decides; the part coloured
      // per row is one run.
      const bool fromBottom = brush.style == 273 || brush.style == 275;
      const int64_t s = (W * (fromBottom ? bottom - y : i) + H / 2) / nz(H);
      int64_t first = left + s - x + 1;
      if (first < 0) first = 0;
      if (first > len) first = len;
      const int n1 = static_cast<int>(first), n2 = len - n1;
      const int x2 = x + n1;
      switch (brush.style) {
        case 272:
          m.setMemPixel(x, y, S(i, H), n1);
          pixelsFrom(x2, n2, [&](int64_t px) { return S(px - left, W); });
          break;
        case 273:
          pixelsFrom(x, n1, [&](int64_t px) { return S(right - px, W); });
          m.setMemPixel(x2, y, S(i, H), n2);
          break;
        case 274:
          pixelsFrom(x, n1, [&](int64_t px) { return S(right - px, W); });
          m.setMemPixel(x2, y, S(bottom - y, H), n2);
          break;
        default:
          m.setMemPixel(x, y, S(bottom - y, H), n1);
          pixelsFrom(x2, n2, [&](int64_t px) { return S(px - left, W); });
          break;
      }
      return;
    }
    default: {  // 276, 277: radial
      const int64_t cx = (left + right) / 2, cy = (top + bottom) / 2;
      const int64_t dy = y > cy ? y - cy : cy - y;
      if (shape == 0) {
        const bool wide = W >= H;
        const int64_t q =
            wide ? (W * W / 4 + H * H / 8) / nz(H * H / 4) : (H * H / 4 + W * W / 8) / nz(W * W / 4);
        const int64_t R = nz(wide ? W / 2 : H / 2);
        pixelsFrom(x, len, [&](int64_t px) {
          const int64_t dx = px - cx;
          int64_t v = wide ? dx * dx + q * dy * dy : q * dx * dx + dy * dy;
          if (v < 0 || v > 0xFFFFFFFF) v = 0xFFFFFFFF;
          const int64_t r = VSqrt(static_cast<unsigned>(v));
          return S(r < R ? r : R, R);
        });
      } else if (shape == 1) {
        pixelsFrom(x, len, [&](int64_t px) {
          const int64_t adx = px > cx ? px - cx : cx - px;
          return W * dy <= H * adx ? S(2 * adx, W) : S(2 * dy, H);
        });
      }
      return;
    }
  }
}

void VDraw::fillPolygon(VPolygon& poly, const VRect& frame, int shape) {
  if (brush.style == 0 || poly.edgeTable == nullptr) return;
  const VRect box = frame.isEmpty() ? poly.boundingRect() : frame;
  poly.initPolygon();
  int y = poly.curY;
  poly.updateAET(y);
  while (poly.activeList != nullptr) {
    for (VPolygon::VLine* l = poly.activeList; l != nullptr && l->next != nullptr; l = l->next->next) {
      const int x1 = l->getXVal(), x2 = l->next->getXVal();
      const int64_t n = static_cast<int64_t>(x2) - x1 + 1;
      fillinLine(x1, y, n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n), box, shape);
    }
    poly.updateXCoord();
    ++y;
    poly.updateAET(y);
  }
}
