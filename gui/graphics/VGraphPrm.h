// The macro drawing queue: user macros run on a thread of their own and must not touch the drawing
// object or the screen memory, so each drawing call of the macro interface (VDraw::ScrDraw*Func)
// packs its request into a GraphPrmRecord and posts it to graphPrmList; the screen's main loop
// takes the records off once per turn and draws them with drawObj.
//
// A record, by kind (word 0):
//   257 line       prm: x1, y1, x2, y2
//   258 arc        prm: x, y, w, h, start, end (the brush is VBrush() with style 0: never filled)
//   259 rectangle  prm: x, y, w, h, corner radius (0 for a plain rectangle)
//   260 polygon    poly: the points (a heap copy of count VPoints), count
//   261 pie        prm: x, y, w, h, start, end
//   262 ellipse    prm: x, y, w, h
// Boxes are top-left corner and size in screen pixels; angles are degrees, 0 to the right,
// growing clockwise on the screen. A polygon's points belong to the queued record: whoever takes
// the record frees them with VFreeSysHeap(points, count * sizeof(VPoint)) (releaseGraphPrm).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/RingList.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"

enum GraphPrmKind : int32_t {
  kGraphPrmLine = 257,
  kGraphPrmArc = 258,
  kGraphPrmRect = 259,
  kGraphPrmPolygon = 260,
  kGraphPrmPie = 261,
  kGraphPrmEllipse = 262,
};

// Fourteen words in memory; word 6 is a native pointer for polygons (an in-memory record only).
struct GraphPrmRecord {
  struct Poly {
    VPoint* points;
    int32_t count;
  };

  int32_t kind = 0;
  VPen pen;
  VBrush brush;
  union {
    int32_t prm[8]{};
    Poly poly;
  };
};
static_assert(sizeof(GraphPrmRecord) == 56);
static_assert(sizeof(void*) != 4 || offsetof(GraphPrmRecord, poly.count) == 7 * 4);

// 64 slots, at most 63 requests waiting. Written by the macro thread, read by the main thread.
inline constexpr int32_t kGraphPrmSlots = 64;
extern RingList<GraphPrmRecord, kGraphPrmSlots> graphPrmList;

// Frees what a taken record owns (a polygon's points); other kinds own nothing.
void releaseGraphPrm(GraphPrmRecord& rec);

// The polygon requests that are accepted: 1 to 65,536 points.
inline constexpr int32_t kGraphPrmMaxPoints = 65536;
