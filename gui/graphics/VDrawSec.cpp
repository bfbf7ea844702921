/*
 * Draws boxes, bevels, graded rings, grids and rounded rectangles through the line and fill
 * operations of the drawing object passed in. The calls nest: draw3DRect goes through drawRect,
 * which fills with fillRect before it draws the outline. What they share is the state of d, its
 * pen, brush, dashPos and curMem, so the order of assignments matters. draw3DRect and
 * drawRoundRect put back the pen, brush or memory they swap, while drawFrame keeps its last pen.
 */
#include "gui/graphics/VDrawSec.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/shapes_util.h"

using shapes::drawnWidth;

// Keeps lo * lo <= n with the root inside lo..hi; hi stays below 2^32 so that mid * mid fits in 64
// bits.
uint64_t VSqrt64(uint64_t n) {
  uint64_t lo = 0, hi = n < 2 ? n : (n < (1ull << 32) ? (1ull << 16) : (1ull << 32));
  if (hi > 0xFFFFFFFFull) hi = 0xFFFFFFFFull;
  while (lo < hi) {
    // Rounded up: with lo = 3 and hi = 4 a mid of 3 could repeat without end.
    const uint64_t mid = lo + (hi - lo + 1) / 2;
    if (mid * mid <= n)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void fillRect(VDraw& d, int x, int y, int w, int h, const VRect& frame) {
  if (d.brush.style == 0) return;
  if (d.curMem == nullptr) return;
  // A plain brush is the same colour on every row: one block, cut as each row's line would be.
  if (d.brush.style == 1) {
    d.curMem->fillMemBlock(x, y, w, h, d.brush.fore);
    return;
  }
  const VRect f = frame.isEmpty() ? VRect(x, y, w, h) : frame;
  // A row outside the memory draws nothing: only the rows inside it are walked, however tall the
  // rectangle is.
  const int from = static_cast<int>(std::max<int64_t>(0, -int64_t{y}));
  // With y = -5, h = 20 and a memory 10 rows high, i runs from 5 to 14, which is memory rows 0 to
  // 9.
  const int to = static_cast<int>(std::min<int64_t>(h, int64_t{d.curMem->height} - y));
  for (int i = from; i < to; ++i) d.fillinLine(x, y + i, w, f, 1);
}

void drawRect(VDraw& d, int x, int y, int w, int h) {
  const int pw = drawnWidth(d), hw = pw / 2;
  if (d.brush.style != 0) fillRect(d, x + hw, y + hw, w - pw, h - pw, VRect::Zero());
  if ((d.pen.style & 15) == 0 || w <= 0 || h <= 0) return;
  // A visible pen of width 0 draws thin, so its corners are those of a 1-pixel pen.
  const int e = (pw > 0 && pw % 2 == 0) ? 1 : 0;
  // For w = 10 a pen of 4 gives hw = 2 and e = 1, so L = x + 2 and R = x + 8; a pen of 3 gives x +
  // 1 and x + 8.
  const int L = x + hw, T = y + hw, R = x + w - hw - 1 + e, B = y + h - hw - 1 + e;
  d.dashPos = 1;
  d.moveTo(L, B);
  d.lineTo(L, T);
  d.lineTo(R, T);
  d.lineTo(R, B);
  d.lineTo(L, B);
}

namespace {

// k/20 of each 565 component, packed back.
uint32_t shade565(uint32_t c, int k) {
  return packRgb565(rgb565Hi(c) * k / 20, rgb565Mid(c) * k / 20, static_cast<int>((c & 0x1F) << 3) * k / 20);
}

}  // namespace

void draw3DRect(VDraw& d, const VRect& r, VColor c, int mode) {
  uint32_t light[2], dark[2], face;
  const uint32_t v = c;
  if (d.curMem != nullptr && d.curMem->bitsPerPixel == 16) {
    light[0] = shade565(v, 20);
    light[1] = shade565(v, 19);
    dark[0] = shade565(v, 12);
    dark[1] = shade565(v, 13);
    face = shade565(v, 16);
  } else {
    // Widened because v * 20 can exceed 32 bits.
    const uint64_t u = v;
    light[0] = static_cast<uint32_t>(u * 20 / 20);
    light[1] = static_cast<uint32_t>(u * 19 / 20);
    dark[0] = static_cast<uint32_t>(u * 3 / 20);
    dark[1] = static_cast<uint32_t>(u * 6 / 20);
    face = static_cast<uint32_t>(u * 4 / 5);
  }
  const VDrawPen savedPen = d.pen;
  const VBrush savedBrush = d.brush;
  const int w = r.width(), h = r.height();
  d.pen = VPen(1, 1, face);
  d.brush.init(1, face, face);
  drawRect(d, r.left, r.top, w, h);
  // With the brush off, the drawRect calls below draw outlines only and leave the face filled.
  d.brush.style = 0;
  for (int i = 0; i < 2; ++i) {
    d.pen.colour = light[i];
    drawRect(d, r.left + i, r.top + i, w - 2 * i, h - 2 * i);
  }
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  // Dark lines replace two sides of the light rings, so they must come after them: left and top
  // for mode 1, otherwise bottom and right.
  for (int i = 0; i < 2; ++i) {
    d.pen.colour = dark[i];
    d.moveTo(L + i, B - i);
    if (mode == 1)
      d.lineTo(L + i, T + i);
    else
      d.lineTo(R - i, B - i);
    d.lineTo(R - i, T + i);
  }
  d.pen = savedPen;
  d.brush = savedBrush;
}

void drawFrame(VDraw& d, int w, int h, int n) {
  if (n <= 0) return;
  if (n > 16) n = 16;  // the colour table has 16 rings
  const uint32_t p = d.pen.colour;
  uint32_t col[16];
  if (glob_append_info.u32At(0) == 16) {
    const int hi = rgb565Hi(p) / n, mid = rgb565Mid(p) / n, lo = static_cast<int>((p & 0x1F) << 3) / n;
    for (int k = 0; k < n; ++k) col[k] = packRgb565(hi * (k + 1), mid * (k + 1), lo * (k + 1));
  } else {
    for (int k = 0; k < n; ++k) col[k] = static_cast<uint32_t>(k + 1) * (p / static_cast<uint32_t>(n));
  }
  for (int k = 0; k < n; ++k)
    if (col[k] == 0) col[k] = 1;  // 0 is the transparent key
  d.pen = VPen(1, 1, p);
  for (int i = 0; i < n; ++i) {
    // Left and top fade inwards, right and bottom brighten inwards: with n = 4 and a component of
    // 200, the first go 200, 150, 100, 50 and the others the reverse.
    d.pen.colour = col[n - 1 - i];
    d.moveTo(i, h - 1 - i);
    d.lineTo(i, i);
    d.lineTo(w - 1 - i, i);
    d.pen.colour = col[i];
    d.lineTo(w - 1 - i, h - 1 - i);
    d.lineTo(i, h - 1 - i);
  }
}

void drawGrids(VDraw& d, const VRect& r, int rows, int cols) {
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  d.dashPos = 1;
  if (rows > 0) {
    for (int i = 0; i < rows; ++i) {
      // Multiplying before dividing spreads the remainder: 100 pixels in 3 rows give lines at 0,
      // 33 and 66, and the closing line is drawn separately on the edge.
      const int y = t + static_cast<int>(static_cast<int64_t>(i) * (b - t + 1) / rows);
      d.drawLine(l, y, rt, y);
    }
    d.drawLine(l, b, rt, b);
  }
  if (cols > 0) {
    for (int j = 0; j < cols; ++j) {
      const int x = l + static_cast<int>(static_cast<int64_t>(j) * (rt - l + 1) / cols);
      d.drawLine(x, t, x, b);
    }
    d.drawLine(rt, t, rt, b);
  }
}

void drawRoundRect(VDraw& d, const VRect& r, int radius) {
  const int w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return;
  // For w = 100 and radius 10, dia is 21 and the right-hand ellipses span 79 to 99, ending on the
  // last column.
  const int W = w - 1, H = h - 1, pw = drawnWidth(d), hw = pw / 2, dia = 2 * radius + 1;
  VMemory tmp(w, h + 4, system_info.colorBits);
  if (tmp.data == nullptr) return;  // refused: nothing reaches the caller
  VMemory* const saved = d.curMem;
  const VBrush savedBrush = d.brush;
  d.curMem = &tmp;
  const VRect frame(0, 0, w, h);
  drawEllipse(d, 0, 0, dia, dia, frame, 1);
  drawEllipse(d, 0, H - 2 * radius, dia, dia, frame, 1);
  drawEllipse(d, W - 2 * radius, H - 2 * radius, dia, dia, frame, 1);
  drawEllipse(d, W - 2 * radius, 0, dia, dia, frame, 1);
  // A hollow brush clears the inner halves of the corners back to transparent.
  if (d.brush.style == 0) d.brush.init(1, 0, 0);
  // Three bands cover the inner parts of the corner ellipses: between the upper corners, the full
  // width, then between the lower corners.
  for (int y = hw; y <= radius - 1; ++y) d.fillinLine(radius, y, w - 2 * radius, frame, 1);
  for (int y = radius; y <= h - radius - 1; ++y) d.fillinLine(hw, y, w - pw, frame, 1);
  for (int y = h - radius; y <= h - hw - 1; ++y) d.fillinLine(radius, y, w - 2 * radius, frame, 1);
  if ((d.pen.style & 15) != 0) {
    d.dashPos = 1;
    d.drawHorizontalLine(radius, W - radius, hw);
    d.drawVerticalLine(W - hw, radius, H - radius);
    d.drawHorizontalLine(radius, W - radius, H - hw);
    d.drawVerticalLine(hw, radius, H - radius);
  }
  if (saved != nullptr && saved->data != nullptr)
    bitBlt(tmp, *saved, VPoint(0, 0), VPoint(r.left, r.top), w, h, RopTransparent, nullptr);
  // tmp ends with this function, so d must not go on pointing at it.
  d.curMem = saved;
  d.brush = savedBrush;
}

void drawShadowRect(VDraw&, const VRect&, ScrollDirect) {}
