// Arcs, pies and ring sectors: cut from a whole ellipse drawn in a temporary memory by erasing the
// polygon around the sector, or traced as a polygon of one-degree steps.
#include <cmath>

#include "gui/base/VCommon.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/shapes_util.h"

using shapes::drawnKind;
using shapes::drawnWidth;

namespace {

constexpr double kPi = static_cast<double>(3.141593f);

// Macro and record angles are unbounded; every direction is the same as one of 0-359.
int normAngle(int a) {
  // The remainder keeps the sign of a, so -30 stays -30 and needs one more turn to become 330,
  // while 360 becomes 0.
  const int g = a % 360;
  return g < 0 ? g + 360 : g;
}

// Copies the listed vertices in order and returns how many there are. The longest list has seven
// points, so out needs that much room. A null pointer gives 0, and drawArcPie1 then erases no
// polygon.
int polygFrom(const VPoint* src, VPoint* out, std::initializer_list<int> idx) {
  if (src == nullptr || out == nullptr) return 0;
  int n = 0;
  for (int i : idx) out[n++] = src[i];
  return n;
}

}  // namespace

// S0 = Pe, S1 = Ps, S2 centre, S3 lower right, S4 lower left, S5 upper left, S6 upper right.
int getPolygPoint00(const VPoint* s, VPoint* o) {
  if (s == nullptr) return 0;
  // Both rays leave through the right side. Angles grow clockwise on the screen because y points
  // down, so a start below the end means that the part to erase is just the wedge between them.
  // Otherwise the sector itself is the wedge, and the path takes in the four corners around it.
  return s[1].y > s[0].y ? polygFrom(s, o, {0, 1, 2}) : polygFrom(s, o, {5, 6, 1, 2, 0, 3, 4});
}
// The path goes from Pe clockwise over the corner it passes to Ps and closes through the centre,
// which encloses the part outside the sector.
int getPolygPoint01(const VPoint* s, VPoint* o) { return polygFrom(s, o, {0, 3, 1, 2}); }
int getPolygPoint02(const VPoint* s, VPoint* o) { return polygFrom(s, o, {0, 3, 4, 1, 2}); }
int getPolygPoint03(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 1, 2, 0, 3, 4}); }
int getPolygPoint10(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 6, 1, 2, 0, 4}); }
int getPolygPoint11(const VPoint* s, VPoint* o) {
  if (s == nullptr) return 0;
  return s[0].x > s[1].x ? polygFrom(s, o, {0, 1, 2}) : polygFrom(s, o, {5, 6, 3, 1, 2, 0, 4});
}
int getPolygPoint12(const VPoint* s, VPoint* o) { return polygFrom(s, o, {2, 0, 4, 1}); }
int getPolygPoint13(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 1, 2, 0, 4}); }
int getPolygPoint20(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 6, 1, 2, 0}); }
int getPolygPoint21(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 6, 3, 1, 2, 0}); }
int getPolygPoint22(const VPoint* s, VPoint* o) {
  if (s == nullptr) return 0;
  return s[1].y < s[0].y ? polygFrom(s, o, {0, 1, 2}) : polygFrom(s, o, {5, 6, 3, 4, 1, 2, 0});
}
int getPolygPoint23(const VPoint* s, VPoint* o) { return polygFrom(s, o, {5, 1, 2, 0}); }
int getPolygPoint30(const VPoint* s, VPoint* o) { return polygFrom(s, o, {0, 6, 1, 2}); }
int getPolygPoint31(const VPoint* s, VPoint* o) { return polygFrom(s, o, {0, 6, 3, 1, 2}); }
int getPolygPoint32(const VPoint* s, VPoint* o) { return polygFrom(s, o, {0, 6, 3, 4, 1, 2}); }
int getPolygPoint33(const VPoint* s, VPoint* o) {
  if (s == nullptr) return 0;
  return s[0].x < s[1].x ? polygFrom(s, o, {0, 1, 2}) : polygFrom(s, o, {5, 1, 2, 0, 6, 3, 4});
}

// Indexed by side of the end ray * 4 + side of the start ray, with the sides numbered as
// calCrossPoint returns them. The order of the entries and those return values must change
// together.
const PolygPointFn fPtr_Polyg[16] = {getPolygPoint00, getPolygPoint01, getPolygPoint02, getPolygPoint03,
                                     getPolygPoint10, getPolygPoint11, getPolygPoint12, getPolygPoint13,
                                     getPolygPoint20, getPolygPoint21, getPolygPoint22, getPolygPoint23,
                                     getPolygPoint30, getPolygPoint31, getPolygPoint32, getPolygPoint33};

// Finds where the ray at angle leaves the box of half-sizes a and b around the origin, and returns
// the side: 0 right, 1 bottom, 2 left, 3 top.
int calCrossPoint(int a, int b, int angle, VPoint& out) {
  int t = static_cast<int>(VAtan(static_cast<float>(b), static_cast<float>(a)) * 180 / kPi + 0.5);
  // A box far wider than high rounds its corner angle to 0, and 180 would then divide by VSin(180).
  if (t < 1) t = 1;
  // The corner angle t splits the turn into four ranges. In a square t is 45, so 45 still belongs
  // to the right side, 135 to the bottom, 225 to the left and 315 to the top.
  const int g = normAngle(angle);
  const int64_t s = VSin(g), c = VCos(g);
  if (g <= t || g > 360 - t) {
    // The sine and cosine share a scale that cancels in the quotient, and half the divisor is
    // added for rounding. With a = b = 50 and angle 30, y is 28.87 + 0.5, cut to 29.
    out = VPoint(a, static_cast<int>((s * a + (c >> 1)) / c));
    return 0;
  }
  if (g <= 180 - t) {
    out = VPoint(static_cast<int>((c * b + (s >> 1)) / s), b);
    return 1;
  }
  if (g <= 180 + t) {
    out = VPoint(-a, static_cast<int>((-s * a + (c >> 1)) / c));
    return 2;
  }
  out = VPoint(static_cast<int>((-c * b + (s >> 1)) / s), -b);
  return 3;
}

// Gives the point, relative to the centre, where the ray at the true angle meets the ellipse of
// full size w by h. For 200 x 100 and 45 degrees this is about (44.7, 44.7).
void CvtAngle2Coord(int angle, int w, int h, float (*out)[2]) {
  if (out == nullptr) return;
  const int g = normAngle(angle);
  float* const o = *out;
  if (g == 0) {
    o[0] = static_cast<float>(w) / 2;
    o[1] = 0;
  } else if (g == 90) {
    o[0] = 0;
    o[1] = static_cast<float>(h) / 2;
  } else if (g == 180) {
    o[0] = -static_cast<float>(w) / 2;
    o[1] = 0;
  } else if (g == 270) {
    o[0] = 0;
    o[1] = -static_cast<float>(h) / 2;
  } else {
    const int64_t c = VCos(g), s = VSin(g);
    const uint64_t ww = w > 0 ? static_cast<uint64_t>(w) * static_cast<uint64_t>(w) : 1;
    const uint64_t hh = h > 0 ? static_cast<uint64_t>(h) * static_cast<uint64_t>(h) : 1;
    uint64_t q = static_cast<uint64_t>(c * c) / ww + static_cast<uint64_t>(s * s) / hh;
    if (q == 0) q = 1;
    const double r = std::sqrt(static_cast<double>(q));
    o[0] = static_cast<float>(static_cast<double>(c) / r * 0.5);
    o[1] = static_cast<float>(static_cast<double>(s) / r * 0.5);
  }
}

// Returns the parameter angle of the ellipse, not the direction of the ray: x = 44.7 at width 200
// gives acos(0.447), so 63 rather than 45. The sign of y picks the half. A point just above the
// axis on the right can give 360, so differences need normAngle.
int CvtCoord2Angle(float (*pt)[2], int w, int h) {
  (void)h;
  if (pt == nullptr || w == 0) return 0;
  const float x = (*pt)[0], y = (*pt)[1];
  double v = 2.0 * static_cast<double>(x) / w;
  if (v > 1) v = 1;  // a point a rounding step outside the ellipse
  if (v < -1) v = -1;
  const int g = static_cast<int>(std::acos(v) * 180 / kPi + 0.5);
  if (y > 0) return g;
  if (y < 0) return 360 - g;
  return x < 0 ? 180 : 0;
}

namespace {

// P brought onto the ellipse of half-axes a, b; div 2 for a hole given by its full size.
VPoint ontoEllipse(const VPoint& p, int64_t a, int64_t b, int64_t div) {
  const int64_t x = p.x, y = p.y;
  // Scales P along its own ray by a * b / s. With P = (50, 0) and a = b = 48, s is 2400 and the
  // result is (48, 0). The lower limit of 1 avoids a division by zero for P at the centre.
  int64_t s = static_cast<int64_t>(VSqrt64(static_cast<uint64_t>(x * x * b * b + y * y * a * a)));
  if (s < 1) s = 1;
  s *= div;
  return VPoint(static_cast<int>((a * b * x + s / 2) / s), static_cast<int>((a * b * y + s / 2) / s));
}

int sweepOf(int start, int end) { return normAngle(end - start); }

}  // namespace

void drawArcPie(VDraw& d, const VRect& r, int start, int end, bool pie) {
  // Equal angles, or a full turn such as 0 to 360, mean the whole ellipse. drawArcPie1 erases no
  // polygon at sweep 0, whereas drawArcPie2 would trace no steps.
  if (sweepOf(start, end) == 0) {
    drawArcPie1(d, r, start, end, pie, VSize::Zero());
    return;
  }
  const int kind = drawnKind(d);
  if (kind >= 2 && d.pen.width >= 2)
    drawArcPie1(d, r, start, end, pie, VSize::Zero());
  else if (pie)
    drawArcPie2(d, r, start, end, pie);
  else
    drawArcPie1(d, r, start, end, pie, VSize::Zero());
}

void drawArcPie1(VDraw& d, const VRect& r, int start, int end, bool pie, const VSize& hole) {
  // The height is rounded up to an even number: 101 rows become 102.
  const int w = r.right - r.left + 1, H = (r.bottom - r.top + 2) & ~1;
  if (w <= 0 || H <= 0) return;
  VMemory tmp(w + 4, H + 4, system_info.colorBits);
  if (tmp.data == nullptr) return;  // refused: nothing reaches the caller
  VMemory* const saved = d.curMem;
  // tmp lives only in this function, so curMem must be put back on every path out from here on.
  d.curMem = &tmp;
  drawEllipse(d, 0, 0, w, H, VRect::Zero(), 0);

  const int cx = w >> 1, cy = H >> 1;
  VPoint pe, ps;
  const int qe = calCrossPoint(cx, cy, end, pe), qs = calCrossPoint(cx, cy, start, ps);
  // The lower corners lie one row further down because polygon fills leave out their bottom row.
  const VPoint src[7] = {
      pe, ps, VPoint(0, 0), VPoint(cx, cy + 1), VPoint(-cx, cy + 1), VPoint(-cx, -cy), VPoint(cx, -cy)};
  VPoint poly[7], ordered[7];
  // Start 0 and end 90 give qs = 0 and qe = 1, so entry 4 erases everything but the lower right
  // quarter.
  const int n = fPtr_Polyg[qe * 4 + qs](src, poly);
  int first = 0;
  for (int i = 0; i < n; ++i) {
    poly[i] = VPoint(poly[i].x + cx, poly[i].y + cy);
    if (poly[i].y < poly[first].y) first = i;
  }
  // Rotates the list so that the topmost vertex comes first; the cyclic order, and so the outline,
  // stays the same.
  for (int i = 0; i < n; ++i) ordered[i] = poly[(first + i) % n];

  const VBrush savedBrush = d.brush;
  // Erasing is filling with colour 0, which the transparent copy at the end leaves out. The pen is
  // unchanged, and the hole comes before the polygon so that its rim is cut to the sector too.
  d.brush.init(1, 0, 0);
  drawEllipse(d, cx - hole.width / 2, cy - hole.height / 2, hole.width, hole.height, VRect::Zero(), 0);
  const int sweep = sweepOf(start, end);
  if (sweep >= 1 && sweep <= 359 && n > 0) {
    VPolygon polygon;
    polygon.setPointArr(ordered, n);
    d.fillPolygon(polygon, r, 1);
  }

  // The straight edges follow the border of the erased polygon, so they are drawn after it. Their
  // outer ends are pulled in by half the pen width: a half-axis of 50 with a pen of 4 gives 48.
  if (pie && (d.pen.style & 15) != 0) {
    const int hw = drawnWidth(d) / 2;
    const int64_t a1 = cx - hw, b1 = cy - hw;
    const VPoint ee = ontoEllipse(pe, a1, b1, 1), es = ontoEllipse(ps, a1, b1, 1);
    const VPoint c(cx, cy);
    auto at = [&c](const VPoint& p) { return VPoint(c.x + p.x, c.y + p.y); };
    d.dashPos = 1;
    if (hole.width < 1 || hole.height < 1) {
      d.curPoint = at(ee);
      d.lineTo(c.x, c.y);
      d.lineTo(at(es).x, at(es).y);
    } else {
      // The hole is given by its full size, not by half-axes, hence the divisor 2.
      const VPoint ie = ontoEllipse(pe, hole.width, hole.height, 2);
      const VPoint is = ontoEllipse(ps, hole.width, hole.height, 2);
      d.moveTo(at(ee).x, at(ee).y);
      d.lineTo(at(ie).x, at(ie).y);
      d.moveTo(at(is).x, at(is).y);
      d.lineTo(at(es).x, at(es).y);
    }
  }

  if (saved != nullptr && saved->data != nullptr) {
    const VRect area = saved->tranToRect(0) & r;
    // When r starts left of or above the target, the source start moves by the same amount: r.left
    // = -10 copies from column 10 of tmp.
    if (!area.isEmpty())
      bitBlt(tmp, *saved, VPoint(area.left - r.left, area.top - r.top), VPoint(area.left, area.top), w, H,
             RopTransparent, nullptr);
  }
  d.curMem = saved;
  d.brush = savedBrush;
}

void drawArcPie2(VDraw& d, const VRect& r, int start, int end, bool pie) {
  const int w = r.width(), h = r.height(), pw = drawnWidth(d);
  const int w1 = w - pw > 1 ? w - pw : 1, h1 = h - pw > 1 ? h - pw : 1;
  float A[2], B[2];
  CvtAngle2Coord(start, w1, h1, &A);
  CvtAngle2Coord(end, w1, h1, &B);
  const int a0 = CvtCoord2Angle(&A, w1, h1), a1 = CvtCoord2Angle(&B, w1, h1);
  // n counts one-degree steps of the parameter angle, so a flat ellipse gets a different count
  // than the ray angles suggest: 0 to 45 on 200 x 100 takes 63 steps.
  const int n = normAngle(a1 - a0);
  shapes::HeapList<float> f(2 * (static_cast<int64_t>(n) + 2));
  shapes::HeapList<VPoint> pts(static_cast<int64_t>(n) + 2);
  if (f.data == nullptr || pts.data == nullptr) return;
  const double K = kPi / 180, cK = std::cos(K), sK = std::sin(K);
  const double rx = static_cast<double>(w1) / h1, ry = static_cast<double>(h1) / w1;
  f.data[0] = A[0];
  f.data[1] = A[1];
  for (int i = 1; i <= n; ++i) {
    const double x = f.data[2 * i - 2], y = f.data[2 * i - 1];
    // Turns the previous point by one degree on a circle stretched to the ellipse, which keeps it
    // on the outline without a sine per point.
    f.data[2 * i] = static_cast<float>(x * cK - y * rx * sK);
    f.data[2 * i + 1] = static_cast<float>(y * cK + x * ry * sK);
  }
  const int ox = (r.left + r.right) / 2, oy = (r.top + r.bottom) / 2;
  const int lx = w1 / 2, ly = h1 / 2;
  auto toPoint = [&](int i) {
    int x = static_cast<int>(std::trunc(static_cast<double>(f.data[2 * i]) + 0.5));
    int y = static_cast<int>(std::trunc(static_cast<double>(f.data[2 * i + 1]) + 0.5));
    // Rounding can step past the half-size: at w1 = 95 the point 47.5 becomes 48 and is held at
    // 47.
    x = x < -lx ? -lx : (x > lx ? lx : x);
    y = y < -ly ? -ly : (y > ly ? ly : y);
    return VPoint(x + ox, y + oy);
  };
  if (!pie) {
    for (int i = 0; i <= n; ++i) pts.data[i] = toPoint(i);
    d.drawPolyline(pts.data, n + 1, false);
    return;
  }
  // The centre follows the n + 1 arc points, which is why both lists have n + 2 places.
  f.data[2 * (n + 1)] = 0;
  f.data[2 * (n + 1) + 1] = 0;
  int top = 0;
  for (int i = 1; i <= n; ++i)
    if (f.data[2 * i + 1] < f.data[2 * top + 1]) top = i;
  // If no arc point lies above the centre, as from 0 to 90, the centre itself is the topmost
  // vertex.
  const int first = f.data[2 * top + 1] < 0 ? top : n + 1;
  for (int i = 0; i < n + 2; ++i) pts.data[i] = toPoint((first + i) % (n + 2));
  {
    VPolygon polygon;
    polygon.setPointArr(pts.data, n + 2);
    // The frame is the whole rectangle, so a gradient is laid out as for the full ellipse. The
    // outline follows and covers the edge of the fill.
    d.fillPolygon(polygon, r, 0);
  }
  d.drawPolyline(pts.data, n + 2, true);
}
