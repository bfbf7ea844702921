// The shapes card: every shape of the drawing object's shape set in one picture, at 16 or 8 bits.
#include "gui/base/VAppendGlobInfo.h"
#include "gui/graphics/VDrawSec.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

// The card's inks by depth: 565 colours at 16 bits, grey levels (the board's default palette) at 8.
struct Inks {
  // The values are raw pixels of the memory's depth, and inksFor fills them by position, so a
  // member moved here must move in both lists there.
  uint32_t ground, white, red, green, blue, yellow, cyan, magenta, grey;
};

// Any depth other than 16 takes the grey levels.
Inks inksFor(int bpp) {
  if (bpp == 16) return {0x2104, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xC618};
  return {32, 255, 96, 160, 64, 224, 192, 128, 200};
}

// Pen and brush stay in d from one shape to the next, so reordering the calls changes the colours.
// The shapes from x 90 to 410 stand 80 pixels apart, which limits kShapeW, and the last one ends
// at 700 + 90 = 790, so the row needs a card about 800 wide.
void rectangles(VDraw& d, const Inks& k) {
  const int y = kShapeRow1;
  d.brush = VBrush(1, k.red, 0);
  fillRect(d, kFillX, y, kShapeW, kShapeH, VRect::Zero());
  d.brush = VBrush(259, k.yellow, k.blue);
  fillRect(d, 90, y, kShapeW, kShapeH, VRect::Zero());
  d.pen = VPen(1, 2, k.white);
  d.brush = VBrush(1, k.blue, 0);
  drawRect(d, 170, y, kShapeW, kShapeH);
  d.pen = VPen(3, 1, k.yellow);
  d.brush = VBrush(0, 0, 0);
  drawRect(d, 250, y, kShapeW, kShapeH);
  draw3DRect(d, VRect(330, y, kShapeW, kShapeH), k.white, 0);
  draw3DRect(d, VRect(410, y, kShapeW, kShapeH), k.white, 1);
  d.pen = VPen(1, 1, k.cyan);
  drawGrids(d, VRect(490, y, 100, kShapeH), 3, 5);
  d.pen = VPen(1, 1, k.white);
  d.brush = VBrush(1, k.green, 0);
  drawRoundRect(d, VRect(600, y, 90, kShapeH), 12);
  d.pen = VPen(1, 3, k.magenta);
  d.brush = VBrush(0, 0, 0);
  drawRoundRect(d, VRect(700, y, 90, kShapeH), 16);
}

void ellipses(VDraw& d, const Inks& k) {
  const int y = kShapeRow2;
  d.pen = VPen(1, 1, k.white);
  d.brush = VBrush(1, k.yellow, 0);
  drawEllipse(d, 10, y, 120, 80, VRect::Zero(), 1);
  d.pen = VPen(1, 1, k.red);
  d.brush = VBrush(0, 0, 0);
  drawCircle(d, kCircleX, y, kCircleDia, VRect::Zero(), 1);
  d.pen = VPen(2, 3, k.cyan);
  drawCircle(d, 250, y, 100, VRect::Zero(), 1);
  d.pen = VPen(1, 0, k.white);
  d.brush = VBrush(265, k.green, k.blue);  // a radial gradient
  drawEllipse(d, 360, y, 140, 100, VRect::Zero(), 1);
  // Radii 1 to 4 at x 532, 544, 556 and 568, clear of the arcs that start at 590 in the same row.
  for (int r = 1; r <= 4; ++r) drawTinyCircle(d, 520 + 12 * r, y + 50, r);
}

// The two angles are a start and an end that grow clockwise from the right: 180 to 45 passes 270
// at the top and wraps past 360, a sweep of 225 degrees. The first two figures share their row
// with ellipses, which leaves it free from x 590 on.
void arcsAndPies(VDraw& d, const Inks& k) {
  const int y = kShapeRow2;
  d.brush = VBrush(0, 0, 0);
  d.pen = VPen(1, 2, k.yellow);
  drawArcPie(d, VRect(590, y, 100, 100), 180, 45, false);  // an arc through the top
  d.pen = VPen(1, 1, k.white);
  d.brush = VBrush(1, k.red, 0);
  drawArcPie(d, VRect(690, y, 100, 100), 0, 270, true);  // a pie missing its upper right quarter
  d.brush = VBrush(1, k.blue, 0);
  drawArcPie(d, VRect(10, kShapeRow3, 120, 120), 200, 340, true);
  d.brush = VBrush(1, k.green, 0);
  // Going from 120 round to 60 leaves a gap of 60 degrees at the bottom.
  drawArcPie1(d, VRect(140, kShapeRow3, 120, 120), 120, 60, true, VSize(60, 60));  // ring sector
}

void marks(VDraw& d, const Inks& k) {
  const int y = kShapeRow3;
  // Arrow heads in eight directions around a centre, open (kind 1) above, filled (2) below.
  static constexpr int kDir[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const int widths[3] = {0, 1, 3};
  for (int col = 0; col < 3; ++col) {
    for (int kind = 1; kind <= 2; ++kind) {
      // The columns centre at 300, 370 and 440; tips reach 26 to each side, so 18 pixels stay
      // between neighbouring stars.
      const int cx = 300 + col * 70, cy = y + 30 + (kind - 1) * 70;
      d.pen = VPen(1, widths[col], kind == 1 ? k.white : k.yellow);
      d.brush = VBrush(1, k.blue, 0);
      for (const auto& dir : kDir) {
        const VPoint tip(cx + dir[0] * 26, cy + dir[1] * 26);
        d.drawLine(cx, cy, tip.x, tip.y);
        drawArrows(d, VPoint(cx, cy), tip, kind);
      }
    }
  }
  d.brush = VBrush(0, 0, 0);
  d.pen = VPen(1, 1, k.cyan);
  drawCurveScale(d, VRect(510, y, 130, 130), VArc{0, 360}, 8, 12, 2, 3, 6, 1, 1);
  d.pen = VPen(1, 1, k.green);
  drawCurveScale(d, VRect(510, y + 20, 130, 130), VArc{180, 360}, 5, 10, 1, 4, 5, 1, 1);
  d.brush = VBrush(1, k.white, 0);
  drawForbidSign(d, VRect(kForbidX, y + 20, 120, 120));
}

}  // namespace

// The ground is filled first because it covers the whole card and would wipe out shapes drawn
// before it. Without pixel memory the function returns before it draws or changes
// glob_append_info.
void drawShapesCard(VMemory& m) {
  if (m.data == nullptr) return;
  const Inks k = inksFor(m.bitsPerPixel);
  VDraw d;
  d.curMem = &m;
  d.brush = VBrush(1, k.ground, 0);
  fillRect(d, 0, 0, m.width, m.height, VRect::Zero());
  // The graded frame takes the project's colour depth for its rings.
  glob_append_info.setU32(0, static_cast<uint32_t>(m.bitsPerPixel));
  d.pen = VPen(1, 1, k.grey);
  drawFrame(d, m.width, m.height, 4);
  rectangles(d, k);
  ellipses(d, k);
  arcsAndPies(d, k);
  marks(d, k);
}

}  // namespace testcard
