#include "gui/graphics/VGraphPrm.h"

#include <cstring>
#include <initializer_list>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VNoCancel.h"
#include "gui/base/VSysInfo.h"

constinit RingList<GraphPrmRecord, kGraphPrmSlots> graphPrmList;

namespace {

GraphPrmRecord record(int32_t kind, VPen pen, VBrush brush, std::initializer_list<int> prm) {
  GraphPrmRecord r;
  r.kind = kind;
  r.pen = pen;
  r.brush = brush;
  int i = 0;
  for (int v : prm) r.prm[i++] = v;
  return r;
}

// Builds and posts with cancellation disabled, like all gui code that a macro calls.
int post(int32_t kind, VPen pen, VBrush brush, std::initializer_list<int> prm) {
  return callWithoutCancel([&] { return graphPrmList.post(record(kind, pen, brush, prm)); });
}

}  // namespace

void releaseGraphPrm(GraphPrmRecord& rec) {
  if (rec.kind != kGraphPrmPolygon || rec.poly.points == nullptr) return;
  VFreeSysHeap(rec.poly.points, static_cast<unsigned>(rec.poly.count) * sizeof(VPoint));
  rec.poly.points = nullptr;
}

int VDraw::ScrDrawLineFunc(int x1, int y1, int x2, int y2, VPen pen) {
  return post(kGraphPrmLine, pen, VBrush(), {x1, y1, x2, y2});
}

int VDraw::ScrDrawRectFunc(int x, int y, int w, int h, VPen pen, VBrush brush) {
  return post(kGraphPrmRect, pen, brush, {x, y, w, h, 0});
}

int VDraw::ScrDrawRndRectFunc(int x, int y, int w, int h, int radius, VPen pen, VBrush brush) {
  return post(kGraphPrmRect, pen, brush, {x, y, w, h, radius});
}

int VDraw::ScrDrawEclipsFunc(int x, int y, int w, int h, VPen pen, VBrush brush) {
  return post(kGraphPrmEllipse, pen, brush, {x, y, w, h});
}

int VDraw::ScrDrawArcFunc(int x, int y, int w, int h, int start, int end, VPen pen) {
  VBrush hollow;
  hollow.style = 0;  // an arc is never filled
  return post(kGraphPrmArc, pen, hollow, {x, y, w, h, start, end});
}

int VDraw::ScrDrawPieFunc(int x, int y, int w, int h, int start, int end, VPen pen, VBrush brush) {
  return post(kGraphPrmPie, pen, brush, {x, y, w, h, start, end});
}

int VDraw::ScrDrawPolygFunc(const VPoint* points, int n, VPen pen, VBrush brush) {
  if (points == nullptr || n < 1 || n > kGraphPrmMaxPoints) return 0;
  return callWithoutCancel([&] {
    // The queue has one writer, so a slot seen free here stays free: nothing is allocated for a
    // request that would be dropped.
    if (graphPrmList.full()) return 0;
    const unsigned bytes = static_cast<unsigned>(n) * sizeof(VPoint);
    auto* copy = static_cast<VPoint*>(VMallocSysHeap(bytes));
    if (copy == nullptr) return 0;
    // The macro's points are read only now, with no heap lock held.
    std::memcpy(copy, points, bytes);
    GraphPrmRecord r = record(kGraphPrmPolygon, pen, brush, {});
    r.poly.points = copy;
    r.poly.count = n;
    if (graphPrmList.post(r) == 1) return 1;
    VFreeSysHeap(copy, bytes);
    return 0;
  });
}

int VDraw::LoadSysParam(int* out) {
  if (out == nullptr) return 0;
  const int bits = system_info.colorBits;
  out[0] = bits;
  return 1;
}
