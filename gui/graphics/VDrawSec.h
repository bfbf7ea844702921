// The shapes of the drawing object: rectangles, button faces, graded frames, grids, rounded
// rectangles, ellipses, arcs, pies and ring sectors, arrow heads, curved-scale ticks and the
// forbidden sign. Each operation draws into d.curMem with d's pen and brush; they are free
// functions over a VDraw so that drawObj and the second drawing objects (printing, the macro
// painter) share them.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"

class VPolygon;

// --- rectangles, frames, grids ---

// Brush fill of the w x h block; an empty frame stands for the block as gradient reference.
void fillRect(VDraw& d, int x, int y, int w, int h, const VRect& frame);
// Brush fill inset by half the pen width, and the pen outline centred inside the block.
void drawRect(VDraw& d, int x, int y, int w, int h);
// Bevelled box, raised (mode 0) or sunken (mode 1); pen and brush come back as they were.
void draw3DRect(VDraw& d, const VRect& r, VColor c, int mode);
// n graded rings (at most 16) at the edge of the area (0, 0, w, h) of d.curMem; leaves the last pen.
void drawFrame(VDraw& d, int w, int h, int n);
void drawGrids(VDraw& d, const VRect& r, int rows, int cols);
// Rectangle with quarter-ellipse corners, drawn in a temporary memory and laid over transparently.
void drawRoundRect(VDraw& d, const VRect& r, int radius);
enum ScrollDirect : int;
void drawShadowRect(VDraw& d, const VRect& r, ScrollDirect dir);

// --- ellipses ---

// Filled and outlined ellipse in the box (x, y, w, h); nothing for w or h <= 2.
void drawEllipse(VDraw& d, int x, int y, int w, int h, const VRect& frame, int mode);
void drawCircle(VDraw& d, int x, int y, int dia, const VRect& frame, int mode);
// r = 1 one pixel, r = 2 a 2 x 2 block from (cx, cy), else the ellipse in (cx, cy, r, r).
void drawTinyCircle(VDraw& d, int cx, int cy, int r);

// --- arcs, pies and ring sectors (angles in degrees, 0 to the right, growing clockwise) ---

void drawArcPie(VDraw& d, const VRect& r, int start, int end, bool pie);
// Cut from a whole ellipse; a hole of at least 3 x 3 around the centre makes a ring sector.
void drawArcPie1(VDraw& d, const VRect& r, int start, int end, bool pie, const VSize& hole);
// Traced as a polygon of one-degree steps.
void drawArcPie2(VDraw& d, const VRect& r, int start, int end, bool pie);
// Where the ray at angle leaves the box +-a, +-b: 0 right, 1 lower, 2 left, 3 upper side.
int calCrossPoint(int a, int b, int angle, VPoint& out);
// Point of the ellipse of full size w x h at the angle, relative to its centre.
void CvtAngle2Coord(int angle, int w, int h, float (*out)[2]);
// Parametric angle of a point of that ellipse, 0-359.
int CvtCoord2Angle(float (*pt)[2], int w, int h);

// Erase polygons around a sector from the source points Pe, Ps, centre, lower right, lower left,
// upper left, upper right; each returns its point count (0 for a null pointer).
using PolygPointFn = int (*)(const VPoint* src, VPoint* out);
int getPolygPoint00(const VPoint* src, VPoint* out);
int getPolygPoint01(const VPoint* src, VPoint* out);
int getPolygPoint02(const VPoint* src, VPoint* out);
int getPolygPoint03(const VPoint* src, VPoint* out);
int getPolygPoint10(const VPoint* src, VPoint* out);
int getPolygPoint11(const VPoint* src, VPoint* out);
int getPolygPoint12(const VPoint* src, VPoint* out);
int getPolygPoint13(const VPoint* src, VPoint* out);
int getPolygPoint20(const VPoint* src, VPoint* out);
int getPolygPoint21(const VPoint* src, VPoint* out);
int getPolygPoint22(const VPoint* src, VPoint* out);
int getPolygPoint23(const VPoint* src, VPoint* out);
int getPolygPoint30(const VPoint* src, VPoint* out);
int getPolygPoint31(const VPoint* src, VPoint* out);
int getPolygPoint32(const VPoint* src, VPoint* out);
int getPolygPoint33(const VPoint* src, VPoint* out);
// Indexed by side of the end point x 4 + side of the start point.
extern const PolygPointFn fPtr_Polyg[16];

// --- arrow heads, curved scales, the forbidden sign ---

struct VArc {
  int16_t start;
  int16_t end;
};
static_assert(sizeof(VArc) == 4);

// Arrow head length by pen width 0-8.
extern const int arrowLens[9];
// By arrow kind; entries 1 and 2 are VCos(30) and VSin(30), filled on the first arrow.
extern int COS_ARROW_ANGLE[3];
extern int SIN_ARROW_ANGLE[3];

// Arrow head at tip pointing away from from: kind 1 open, others filled.
void drawArrows(VDraw& d, const VPoint& from, const VPoint& tip, int kind);
void drawCurveScale(VDraw& d, const VRect& r, VArc arc, int majorCount, int majorLen, int majorWidth,
                    int minorCount, int minorLen, int minorWidth, int withArc);
// Circle with a bar from upper left to lower right, in the project's sign colour.
void drawForbidSign(VDraw& d, const VRect& r);
// That colour for a memory of bpp bits a pixel.
VColor forbidSignColour(int bpp);

// Integer square root of a 64-bit value, by bisection.
uint64_t VSqrt64(uint64_t n);
