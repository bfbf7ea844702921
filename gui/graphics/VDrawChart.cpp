#include "gui/graphics/VDrawChart.h"

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"

namespace {

enum NodeType : int {
  kNodeDisc = 1,
  kNodeTriangle = 2,
  kNodeSquare = 3,
  kNodeRing = 4,
  kNodeTriangleOutline = 5,
  kNodeSquareOutline = 6,
  kNodeCross = 7,
};

enum LinkType : int { kLinkLine = 0, kLinkFillDown = 1, kLinkFillLeft = 2 };

void fillSolid(VDraw& d, const VPoint* pts, int n, VColor c) {
  d.brush.init(1, c, c);
  VPolygon poly;
  poly.setPointArr(pts, n);
  d.fillPolygon(poly, VRect::Zero(), 0);
}

// Draws the mark into the scratch memory, the current target of d.
void drawMark(VDraw& d, int type, int s) {
  switch (type) {
    case kNodeDisc:
    case kNodeRing:
      // The circle routine insets its outline by half the pen width: a 2-pixel pen would leave a
      // dot of the marks below 7 pixels, so the circles take a 1-pixel one.
      d.pen.width = 1;
      drawCircle(d, 0, 0, s, VRect::Zero(), 0);
      return;
    case kNodeTriangle:
    case kNodeTriangleOutline: {
      const VPoint tri[3] = {VPoint(s / 2, 0), VPoint(s - 1, s - 1), VPoint(0, s - 1)};
      if (d.brush.style != 0) {
        VPolygon poly;
        poly.setPointArr(tri, 3);
        d.fillPolygon(poly, VRect::Zero(), 0);
      }
      d.drawPolyline(tri, 3, true);
      return;
    }
    case kNodeSquare:
    case kNodeSquareOutline:
      drawRect(d, 0, 0, s, s);
      return;
    case kNodeCross:
      d.dashPos = 1;
      d.drawLine(0, 0, s - 1, s - 1);
      d.drawLine(s - 1, 0, 0, s - 1);
      return;
    default:
      return;
  }
}

}  // namespace

void drawNodeMark(VDraw& d, VMemory& target, int x, int y, int type, int s, VColor colour) {
  if (type < kNodeDisc || type > kNodeCross || s <= 0) return;
  // Cleared to 0, the transparent colour of the copy.
  VMemory scratch(s, s, system_info.colorBits);
  if (scratch.data == nullptr) return;
  VMemory* const saved = d.curMem;
  d.curMem = &scratch;
  d.pen = VPen(1, 2, colour);
  d.brush.init(type >= kNodeRing && type <= kNodeSquareOutline ? 0 : 1, colour, colour);
  drawMark(d, type, s);
  bitBlt(scratch, target, VPoint(0, 0), VPoint(x - s / 2, y - s / 2), s, s, RopTransparent, nullptr);
  d.curMem = saved;
}

void drawLinkSegment(VDraw& d, VMemory& target, VPoint p1, VPoint p2, int type, const VPen& pen) {
  if (type < kLinkLine || type > kLinkFillLeft) return;
  VMemory* const saved = d.curMem;
  d.curMem = &target;
  d.pen = pen;
  switch (type) {
    case kLinkLine:
      d.dashPos = 1;
      d.drawLine(p1.x, p1.y, p2.x, p2.y);
      break;
    case kLinkFillDown: {
      // Rows fill half-open: the row below the last one takes the area down to the bottom edge.
      const int bottom = target.height;
      const VPoint area[4] = {p1, p2, VPoint(p2.x, bottom), VPoint(p1.x, bottom)};
      fillSolid(d, area, 4, pen.colour);
      break;
    }
    case kLinkFillLeft:
      if (p1.y == p2.y) {
        d.pen = VPen(1, 1, pen.colour);
        d.dashPos = 1;
        d.drawLine(p1.x, p1.y, p2.x, p2.y);
      } else {
        const VPoint& upper = p1.y < p2.y ? p1 : p2;
        const VPoint& lower = p1.y < p2.y ? p2 : p1;
        const VPoint area[4] = {upper, lower, VPoint(0, lower.y), VPoint(0, upper.y)};
        fillSolid(d, area, 4, pen.colour);
      }
      break;
    default:
      break;
  }
  d.curMem = saved;
}
