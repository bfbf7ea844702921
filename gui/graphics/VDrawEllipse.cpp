// Ellipses and circles: the midpoint row table, the row fill and the thin, broad and dashed
// outlines.
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/shapes_util.h"

using shapes::drawnKind;
using shapes::drawnWidth;

namespace {

bool maskBit(uint32_t mask, int64_t counter) {
  const int64_t pos = ((counter % 24) + 24) % 24;
  return ((mask >> pos) & 1u) != 0;
}

// The outline points of one quadrant in walk order, from the rightmost point down to the lowest:
// rows below m one point each, rows from m on the run that joins them to the row above.
template <typename Visit>
void walkQuadrant(const int* t, int b, int m, Visit&& visit) {
  int64_t j = 0;
  for (int k = 0; k <= b; ++k) {
    if (k < m) {
      visit(j++, t[k], k);
    } else {
      for (int x = t[k - 1] - 1; x >= t[k]; --x) visit(j++, x, k);
    }
  }
}

}  // namespace

void drawEllipse(VDraw& d, int x, int y, int w, int h, const VRect& frame, int mode) {
  if (w <= 2 || h <= 2) return;
  const int pw = drawnWidth(d), hw = pw / 2;
  const int a0 = (w - 1) >> 1, b0 = (h - 1) >> 1;
  const int cx = x + a0, cy = y + b0;
  const int nz = d.pen.style == 0 ? 1 : 0;
  const int a = a0 - hw + nz, b = b0 - hw + nz;
  if (a < 1 || b < 1) return;  // a pen too broad for the box leaves no ellipse to scan
  // The table takes b + 2 entries; boxes come from project records and macros, so it is sized by
  // the box rather than fixed.
  shapes::HeapList<int> table(static_cast<int64_t>(b) + 2);
  int* const t = table.data;
  if (t == nullptr) return;
  VDraw::scanEllipse(t, a, b);
  int m = t[b + 1];
  if (m < 1) m = 1;
  if (m > b + 1) m = b + 1;

  if (d.brush.style != 0) {
    const VRect f = frame.isEmpty() ? VRect(x, y, w, h) : frame;
    for (int k = 0; k < b; ++k) {
      const int len = 2 * t[k] - 1, from = cx - t[k] + 1;
      d.fillinLine(from, cy + k, len, f, mode);
      d.fillinLine(from, cy - k, len, f, mode);
    }
  }

  const int kind = drawnKind(d);
  if (kind == 0) return;
  d.updatePenPlateMem();
  const int ox = cx - hw, oy = cy - hw;
  if (kind == 1) {
    if (pw <= 1) {
      for (int k = 0; k <= b; ++k) d.circlePoints(t[k], k, ox, oy, k < m ? 1 : t[k - 1] - t[k]);
    } else {
      walkQuadrant(t, b, m, [&](int64_t, int px, int k) { d.circlePointsBroadPen(px, k, ox, oy); });
    }
    return;
  }

  // Dashed: four counters run clockwise from the rightmost point, each quadrant walked from its
  // point on the horizontal axis, so the pattern meets itself without a jump.
  const uint32_t mask = d.getPenStyleMask();
  int64_t L = m;
  for (int k = m; k <= b; ++k) L += t[k - 1] - t[k];
  const int sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  auto place = [&](int q, int px, int k) {
    const int qx = ox + sx[q] * px, qy = oy + sy[q] * k;
    if (qx < 0 || qy < 0) return;
    if (pw <= 1) {
      if (d.curMem != nullptr) d.curMem->setMemPixel(qx, qy, d.pen.colour);
    } else {
      d.drawDot(qx, qy);
    }
  };
  if (pw <= 1) {
    walkQuadrant(t, b, m, [&](int64_t j, int px, int k) {
      const int64_t c[4] = {j, 2 * L - 1 - j, 2 * L + j, 4 * L - 1 - j};
      for (int q = 0; q < 4; ++q)
        if (maskBit(mask, c[q])) place(q, px, k);
    });
    return;
  }
  int64_t c[4] = {0, 2 * L / pw, 2 * L / pw, 4 * L / pw};
  const int step[4] = {1, -1, 1, -1};
  bool flag[4] = {false, false, false, false};
  walkQuadrant(t, b, m, [&](int64_t j, int px, int k) {
    for (int q = 0; q < 4; ++q) {
      if (j % pw == 0) {
        if (maskBit(mask, c[q])) place(q, px, k);
        c[q] += step[q];
        flag[q] = maskBit(mask, c[q]);
      } else if (flag[q]) {
        place(q, px, k);
      }
    }
  });
}

void drawCircle(VDraw& d, int x, int y, int dia, const VRect& frame, int mode) {
  drawEllipse(d, x, y, dia, dia, frame, mode);
}

void drawTinyCircle(VDraw& d, int cx, int cy, int r) {
  if (r == 1 || r == 2) {
    if (d.curMem == nullptr) return;
    for (int j = 0; j < r; ++j)
      for (int i = 0; i < r; ++i)
        if (cx + i >= 0 && cy + j >= 0) d.curMem->setMemPixel(cx + i, cy + j, d.pen.colour);
    return;
  }
  drawEllipse(d, cx, cy, r, r, VRect::Zero(), 0);
}
