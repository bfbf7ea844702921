// Arrow heads of polylines, the ticks of curved scales and the forbidden sign of disabled
// components.
#include <cmath>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VCommon.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"

// Arm length of the head in pixels, indexed by the pen width held to 0-8: a 2-pixel pen gives 12.
const int arrowLens[9] = {1, 8, 12, 16, 20, 24, 28, 32, 36};
// Entry 0 stays 0, which puts both wings of a kind 0 arrow on the tip itself; the first drawArrows
// call fills entries 1 and 2.
int COS_ARROW_ANGLE[3] = {0, 0, 0};
int SIN_ARROW_ANGLE[3] = {0, 0, 0};

namespace {

constexpr double kPi = static_cast<double>(3.141593f);

int64_t r16(int64_t v) { return (v + 32768) / 65536; }

}  // namespace

// The wings are the direction from tip back to from, turned 30 degrees to either side and scaled
// to the arm length. Kind 1 leaves two open strokes; the other kinds fill and close the triangle.
void drawArrows(VDraw& d, const VPoint& from, const VPoint& tip, int kind) {
  if (COS_ARROW_ANGLE[1] == 0) {
    COS_ARROW_ANGLE[1] = COS_ARROW_ANGLE[2] = VCos(30);
    SIN_ARROW_ANGLE[1] = SIN_ARROW_ANGLE[2] = VSin(30);
  }
  const int64_t dx = from.x - tip.x, dy = from.y - tip.y;
  // Points of 16-bit records can lie 65,535 apart: the square sum needs more than 32 bits.
  const int64_t len = static_cast<int64_t>(VSqrt64(static_cast<uint64_t>(dx * dx + dy * dy)));
  if (len == 0) return;  // equal points give no direction
  const int k = kind < 0 ? 0 : (kind > 2 ? 2 : kind);
  const int64_t c = COS_ARROW_ANGLE[k], s = SIN_ARROW_ANGLE[k];
  const int pw = d.pen.width < 0 ? 0 : (d.pen.width > 8 ? 8 : d.pen.width);
  const int64_t L = arrowLens[pw], half = len / 2;
  // The products are formed before the division by len, so the 16.16 fraction survives until r16
  // drops it.
  const VPoint w1(tip.x + static_cast<int>(r16((L * (c * dx + s * dy) + half) / len)),
                  tip.y + static_cast<int>(r16((L * (c * dy - s * dx) + half) / len)));
  const VPoint w2(tip.x + static_cast<int>(r16((L * (c * dx - s * dy) + half) / len)),
                  tip.y + static_cast<int>(r16((L * (c * dy + s * dx) + half) / len)));
  const VPoint list[3] = {w1, tip, w2};
  if (kind == 1) {
    d.drawPolyline(list, 3, false);
    return;
  }
  const BrushStyle style = d.brush.style;
  const VColor fore = d.brush.fore;
  // The head is solid in the pen colour whatever the caller's brush is. Only these two fields
  // change, so only they are saved and put back.
  d.brush.style = 1;
  d.brush.fore = d.pen.colour;
  {
    VPolygon poly;
    poly.setPointArr(list, 3);
    d.fillPolygon(poly, VRect(0, 0, 1, 1), 1);
  }
  d.drawPolyline(list, 3, true);
  d.brush.style = style;
  d.brush.fore = fore;
}

void drawCurveScale(VDraw& d, const VRect& r, VArc arc, int majorCount, int majorLen, int majorWidth,
                    int minorCount, int minorLen, int minorWidth, int withArc) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int a = r.width() / 2, b = r.height() / 2;
  const int diff = arc.end - arc.start;
  // A sweep across 0 degrees is brought into range: 300 to 60 gives -240, then 120.
  const int sweep = (diff == 0 || diff == 360) ? 360 : ((diff % 360) + 360) % 360;
  if (withArc != 0) {
    d.brush.style = 0;
    drawArcPie(d, r, arc.start, arc.end, false);
  }
  if (minorCount < 0) minorCount = 0;
  // A partial arc has a major at both ends, a full circle shares one. Four majors with two minors
  // over 270 degrees give N = 9, T = 10 and 30-degree steps; twelve with four on a circle give 60
  // ticks, the last one step short of the start.
  const int64_t k = sweep < 360 ? majorCount - 1 : majorCount;
  const int64_t N = k * (minorCount + 1), T = k * minorCount + majorCount;
  // One major on a partial arc has no interval to divide: its single tick lies at start.
  if (T <= 0 || T > 100000) return;
  const double base = arc.start * kPi / 180, step = N > 0 ? (sweep * kPi / 180) / static_cast<double>(N) : 0;
  for (int64_t i = 0; i < T; ++i) {
    const double th = base + static_cast<double>(i) * step;
    const bool major = i % (minorCount + 1) == 0;
    const int len = major ? majorLen : minorLen;
    if (d.pen.style != 0) d.pen.width = static_cast<int16_t>(major ? majorWidth : minorWidth);
    const double co = std::cos(th), si = std::sin(th);
    // Each tick runs outwards and ends on the ellipse; its length comes off both half axes.
    d.drawLine(static_cast<int>(std::trunc((a - len) * co + cx + 0.5)),
               static_cast<int>(std::trunc((b - len) * si + cy + 0.5)),
               static_cast<int>(std::trunc(a * co + cx + 0.5)),
               static_cast<int>(std::trunc(b * si + cy + 0.5)));
  }
}

VColor forbidSignColour(int bpp) {
  if (glob_start_area.formatVersion() > 25) return glob_append_info.u32At(348);
  return bpp == 16 ? 0xF800 : 0xFFFF;
}

void drawForbidSign(VDraw& d, const VRect& r) {
  const int w = r.width(), h = r.height();
  d.pen = VPen(1, 2, forbidSignColour(d.curMem != nullptr ? d.curMem->bitsPerPixel : 16));
  d.brush.style = 0;
  drawEllipse(d, r.left, r.top, w, h, VRect::Zero(), 0);
  // A sixth lies just inside the ring, since a circle meets its diagonal at about 0.146 of the
  // width.
  const int dx = w / 6, dy = h / 6;
  d.drawLine(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);
}
