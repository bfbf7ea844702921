#include "gui/display/VCmpStatic.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/VVecmap.h"
#include "gui/graphics/bitblt.h"
#include "shared/byteio.h"

namespace {

VBrush brushAt(const uint8_t* b) {
  return VBrush(byteio::get_u32le(b), byteio::get_u32le(b + 4), byteio::get_u32le(b + 8));
}

// The points moved from the rectangle's corner into the target, for the drawing calls; from the
// accounted heap (none when memory is short).
class PlacedPoints {
 public:
  PlacedPoints(const VPoint* pts, int n, const VPoint& corner) {
    if (pts == nullptr || n < 1) return;
    const unsigned bytes = static_cast<unsigned>(n) * sizeof(VPoint);
    p_ = static_cast<VPoint*>(VMallocSysHeap(bytes));
    if (p_ == nullptr) return;
    n_ = n;
    for (int i = 0; i < n; ++i) p_[i] = VPoint(corner.x + pts[i].x, corner.y + pts[i].y);
  }
  ~PlacedPoints() { VFreeSysHeap(p_, static_cast<unsigned>(n_) * sizeof(VPoint)); }
  PlacedPoints(const PlacedPoints&) = delete;
  PlacedPoints& operator=(const PlacedPoints&) = delete;

  const VPoint* data() const { return p_; }
  int size() const { return n_; }
  const VPoint& operator[](int i) const { return p_[i]; }

 private:
  VPoint* p_ = nullptr;
  int n_ = 0;
};

// The component rectangle and the local rectangle (0, 0, width, height) built from it.
void place(VCmpGraphic& s, const VRect& r) {
  s.frame = r;
  // drawIntoImage draws with this rectangle in place of frame, so the two must keep the same size.
  s.localRect = VRect(0, 0, r.width(), r.height());
}

// The fields of a record at offset + kHeadSize; false (fields left as they were) when the file does
// not hold them.
bool readFields(int offset, uint8_t* b, uint32_t n) {
  return offset > 0 && PrjBytes().at(static_cast<int64_t>(offset) + VCmpGraphic::kHeadSize, b, n);
}

}  // namespace

// ---- VCmpGraphic ----

VCmpGraphic::VCmpGraphic(int recordOffset) : VCmpBase(recordOffset) {
  uint8_t b[8];
  // Without a readable record the pen keeps its default. The order of construction matters: the
  // pen is set here before a shape's own constructor calls readPoints, which uses its width.
  if (recordOffset > 0 && PrjBytes().at(static_cast<int64_t>(recordOffset) + 8, b, sizeof b))
    pen = VPen(byteio::get_u16le(b), byteio::get_i16le(b + 2), byteio::get_u32le(b + 4));
}

bool drawIntoTempImage(VCmpBase& c) {
  if (!c.isCmpDataValid()) return false;
  c.image.freeMem();
  c.initObjMem();
  if (c.image.data == nullptr) return false;  // hidden, or refused by the heap
  c.image.clrMemory();
  const VDrawKeep kept;
  const VRect placed = c.frame;
  drawObj.curMem = &c.image;
  c.frame = c.localRect;
  c.display();
  c.frame = placed;
  return true;
}

int paintThroughTempImage(VCmpBase& c, VKvWidget* target) {
  if (target == nullptr || !c.isVisible() || c.isShow() == 0 || !c.isCmpDataValid()) return 0;
  const VRect visible = c.operClip(target) & c.frame;
  if (visible.isEmpty()) return 0;
  bool meets = false;
  for (int i = 0; !meets; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    meets = !(*d & visible).isEmpty();
  }
  if (!meets || !drawIntoTempImage(c)) return 0;
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & visible;
    if (clip.isEmpty()) continue;
    bitBlt(c.image, target->image, VPoint(clip.left - c.frame.left, clip.top - c.frame.top), clip.topLeft(),
           clip.width(), clip.height(), RopTransparent, nullptr);
  }
  c.image.freeMem();
  return 1;
}

int printThroughTempImage(VCmpBase& c, VMemory& page, int groups) {
  if ((groups & VCmpBase::kPrintVector) == 0 || !drawIntoTempImage(c)) return 0;
  const int printed = c.outputCmpPrintData(page, 0);
  c.image.freeMem();
  return printed;
}

int VCmpGraphic::paint(VKvWidget* target) { return paintThroughTempImage(*this, target); }

int VCmpGraphic::collectPrintData(VMemory& page, int groups) {
  return printThroughTempImage(*this, page, groups);
}

// The block begins with its point count and the caller gets the address behind it, because
// deletePoints has to tell the heap the block's size. The points are not filled here, and such a
// pointer must go to deletePoints, not straight to VFreeSysHeap.
VPoint* VCmpGraphic::newPoints(int n) {
  if (n < 1) return nullptr;
  auto* block =
      static_cast<int32_t*>(VMallocSysHeap(sizeof(int32_t) + static_cast<unsigned>(n) * sizeof(VPoint)));
  if (block == nullptr) return nullptr;
  block[0] = n;
  return reinterpret_cast<VPoint*>(block + 1);
}

void VCmpGraphic::deletePoints(VPoint* pts) {
  if (pts == nullptr) return;
  int32_t* block = reinterpret_cast<int32_t*>(pts) - 1;
  VFreeSysHeap(block, sizeof(int32_t) + static_cast<unsigned>(block[0]) * sizeof(VPoint));
}

// Returns a block the caller owns, or null for a count below 1, points outside the file, a refused
// allocation or a failed read; the constructors then set count to 0.
VPoint* VCmpGraphic::readPoints(int64_t offset, int n) const {
  if (n < 1) return nullptr;
  const PrjBytes f;
  // A polygon's count is a full 32-bit field. Its size is computed in 64 bits and checked against
  // the file before memory is asked for, so a huge count fails here.
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(VPoint);
  if (!f.holds(offset, bytes)) return nullptr;
  VPoint* pts = newPoints(n);
  if (pts == nullptr) return nullptr;
  uint8_t b[4];
  for (int i = 0; i < n; ++i) {
    if (!f.at(offset + 4 * static_cast<int64_t>(i), b, sizeof b)) {
      deletePoints(pts);
      return nullptr;
    }
    pts[i] = VPoint(byteio::get_i16le(b), byteio::get_i16le(b + 2));
  }
  detectVertexs(pts, n);
  return pts;
}

VRect VCmpGraphic::modifyGeneRect(const VRect& area, int oldWidth, int oldHeight) const {
  const int64_t W = area.width(), H = area.height();
  const int64_t dW = oldWidth == 0 ? 1 : oldWidth, dH = oldHeight == 0 ? 1 : oldHeight;
  const int64_t w = frame.width(), h = frame.height();
  const int64_t left = roundedQuotient(W * frame.left, dW), top = roundedQuotient(H * frame.top, dH);
  // Growing scales the size plainly; shrinking scales all but one pixel and adds that one back, so
  // a thin shape does not vanish. From 100 to 20, a width of 11 gives (20 * 10 + 100) / 100 = 3,
  // and a width of 1 stays 1.
  const int64_t nw = W >= dW ? roundedQuotient(W * w, dW) : roundedQuotient(W * (w - 1) + dW, dW);
  const int64_t nh = H >= dH ? roundedQuotient(H * h, dH) : roundedQuotient(H * (h - 1) + dH, dH);
  return VRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(nw), static_cast<int>(nh));
}

void VCmpGraphic::modifyRect(const VRect& area, int oldWidth, int oldHeight) {
  place(*this, modifyGeneRect(area, oldWidth, oldHeight) & VRect(0, 0, area.width(), area.height()));
}

void VCmpGraphic::modifyPoints(const VRect& area, int oldWidth, int oldHeight, VPoint* pts, int n) {
  const int64_t W = area.width(), H = area.height();
  const int64_t dx = std::max(oldWidth - 1, 1), dy = std::max(oldHeight - 1, 1);
  for (int i = 0; pts != nullptr && i < n; ++i) {
    // Maps the first pixel to the first and the last to the last, hence the lengths less one. From
    // width 101 to 201, a point at 40 in a frame at 10 gives (50 * 200 + 50) / 100 = 100, and
    // column 100 gives 200.
    const int64_t x = ((frame.left + pts[i].x) * (W - 1) + dx / 2) / dx;
    const int64_t y = ((frame.top + pts[i].y) * (H - 1) + dy / 2) / dy;
    pts[i] = VPoint(static_cast<int>(x), static_cast<int>(y));
  }
  // The points now count from the area's corner, so the frame becomes the whole area. This has to
  // follow the loop, which still needs the old corner, and precede detectVertexs, which limits the
  // points by the new size.
  place(*this, VRect(0, 0, area.width(), area.height()));
  detectVertexs(pts, n);
}

void VCmpGraphic::detectVertexs(VPoint* pts, int n) const {
  // Half the pen, rounded up, is kept free at each side so that the line stays inside the frame: a
  // pen of 3 in a frame 50 wide holds x between 2 and 48.
  const int half = (pen.width + 1) / 2;
  const int maxX = frame.width() - half, maxY = frame.height() - half;
  // The far edge wins where the rectangle is narrower than the pen, so points never leave it there.
  for (int i = 0; pts != nullptr && i < n; ++i) {
    int x = pts[i].x, y = pts[i].y;
    if (x < half) x = half;
    if (x > maxX) x = maxX;
    if (y < half) y = half;
    if (y > maxY) y = maxY;
    pts[i] = VPoint(x, y);
  }
}

// ---- VCmpPolyLine ----

VCmpPolyLine::VCmpPolyLine(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[4];
  if (!readFields(recordOffset, b, sizeof b)) return;
  arrows = byteio::get_u16le(b);
  const int16_t n = byteio::get_i16le(b + 2);
  points = readPoints(static_cast<int64_t>(recordOffset) + kFixedSize, n);
  count = points != nullptr ? n : 0;
}

VCmpPolyLine::~VCmpPolyLine() { deletePoints(points); }

void VCmpPolyLine::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  const PlacedPoints p(points, count, frame.topLeft());
  drawObj.drawPolyline(p.data(), p.size(), false);
  if (p.size() < 2 || arrows == 0) return;
  VPen solid = drawObj.pen;
  solid.style = 1;
  drawObj.pen = solid;
  const int last = p.size() - 1;
  // The low byte is the arrow at the last point, the high byte the one at the first: 0x0201 passes
  // 1 for the end and 2 for the start.
  if ((arrows & 0xFF) != 0) drawArrows(drawObj, p[last - 1], p[last], arrows & 0xFF);
  if ((arrows >> 8) != 0) drawArrows(drawObj, p[1], p[0], arrows >> 8);
}

void VCmpPolyLine::modifyRect(const VRect& area, int oldWidth, int oldHeight) {
  modifyPoints(area, oldWidth, oldHeight, points, count);
}

// ---- VCmpArc ----

VCmpArc::VCmpArc(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[4];
  if (!readFields(recordOffset, b, sizeof b)) return;
  start = byteio::get_i16le(b);
  end = byteio::get_i16le(b + 2);
}

void VCmpArc::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  // Style 0 means no fill. An arc has no brush of its own, and one left in drawObj by another
  // shape would fill the ellipse below.
  drawObj.brush.style = 0;
  if (end - start == 360 || end == start)
    drawEllipse(drawObj, frame.left, frame.top, frame.width(), frame.height(), VRect::Zero(), 0);
  else
    drawArcPie(drawObj, frame, start, end, false);
}

// The frame is not cut to the area as in the base class: the curve is fitted to the frame, so a
// cut frame would bend it differently.
void VCmpArc::modifyRect(const VRect& area, int oldWidth, int oldHeight) {
  place(*this, modifyGeneRect(area, oldWidth, oldHeight));
}

// ---- VCmpRect ----

VCmpRect::VCmpRect(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[16];
  if (readFields(recordOffset, b, sizeof b)) {
    brush = brushAt(b);
    radius = byteio::get_i32le(b + 12);
  }
  radius = std::min(radius, std::min(frame.width(), frame.height()) / 3);
}

void VCmpRect::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  drawObj.brush = brush;
  const int w = frame.width(), h = frame.height();
  // Checked at each drawing, as the frame may have shrunk since the record was read. 60 by 30
  // allows 9 here, and the smaller radius is stored, so it does not grow back with the frame.
  const int r = std::min(radius, std::min(w, h) / 3 - 1);
  if (r < radius) radius = r;
  if (r >= pen.width)
    drawRoundRect(drawObj, frame, r);
  else
    drawRect(drawObj, frame.left, frame.top, w, h);
}

// Takes the corner from the base class but scales the size without the one-pixel rule for
// shrinking, at least 1: from 100 to 20, a width of 11 gives 2 where the base gives 3.
VRect VCmpRect::modifyGeneRect(const VRect& area, int oldWidth, int oldHeight) const {
  const VRect g = VCmpGraphic::modifyGeneRect(area, oldWidth, oldHeight);
  const int64_t dW = oldWidth == 0 ? 1 : oldWidth, dH = oldHeight == 0 ? 1 : oldHeight;
  const int64_t w = std::max<int64_t>(roundedQuotient(int64_t{area.width()} * frame.width(), dW), 1);
  const int64_t h = std::max<int64_t>(roundedQuotient(int64_t{area.height()} * frame.height(), dH), 1);
  return VRect(g.left, g.top, static_cast<int>(w), static_cast<int>(h));
}

// ---- VCmpPolyg ----

VCmpPolyg::VCmpPolyg(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[16];
  if (!readFields(recordOffset, b, sizeof b)) return;
  brush = brushAt(b);
  const int32_t n = byteio::get_i32le(b + 12);
  points = readPoints(static_cast<int64_t>(recordOffset) + kFixedSize, n);
  count = points != nullptr ? n : 0;
}

VCmpPolyg::~VCmpPolyg() { deletePoints(points); }

void VCmpPolyg::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  drawObj.brush = brush;
  const PlacedPoints p(points, count, frame.topLeft());
  if (p.size() < 1) return;
  {
    VPolygon poly;
    poly.setPointArr(p.data(), p.size());
    drawObj.fillPolygon(poly, frame, 1);
  }
  // The scan fill leaves the lowest row open; each run of points on it, from the first point
  // holding it to the end of the list, is filled from its smaller to its larger x.
  if (brush.style != 0) {
    int first = 0;
    for (int i = 1; i < p.size(); ++i)
      if (p[i].y > p[first].y) first = i;
    const int y = p[first].y;
    for (int i = first; i < p.size();) {
      if (p[i].y != y) {
        ++i;
        continue;
      }
      int lo = p[i].x, hi = p[i].x;
      // The point at i lies on the row, so this loop takes at least one step and the outer loop
      // ends. Neighbouring points at x 10, 40 and 25 give one line from 10 to 40.
      for (; i < p.size() && p[i].y == y; ++i) {
        lo = std::min<int>(lo, p[i].x);
        hi = std::max<int>(hi, p[i].x);
      }
      // A run outside the frame's sides ends up with lo above hi and is not drawn.
      lo = std::max<int>(lo, frame.left);
      hi = std::min<int>(hi, frame.right);
      if (y >= frame.top && y <= frame.bottom && lo <= hi) drawObj.fillinLine(lo, y, hi - lo + 1, frame, 1);
    }
  }
  drawObj.drawPolyline(p.data(), p.size(), true);
}

void VCmpPolyg::modifyRect(const VRect& area, int oldWidth, int oldHeight) {
  modifyPoints(area, oldWidth, oldHeight, points, count);
}

// ---- VCmpPie ----

VCmpPie::VCmpPie(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[16];
  if (!readFields(recordOffset, b, sizeof b)) return;
  brush = brushAt(b);
  start = byteio::get_i16le(b + 12);
  end = byteio::get_i16le(b + 14);
}

void VCmpPie::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  drawObj.brush = brush;
  // Equal angles get no special case here, unlike in VCmpArc.
  drawArcPie(drawObj, frame, start, end, true);
}

void VCmpPie::modifyRect(const VRect& area, int oldWidth, int oldHeight) {
  place(*this, modifyGeneRect(area, oldWidth, oldHeight));
}

// ---- VCmpElips ----

VCmpElips::VCmpElips(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[12];
  if (readFields(recordOffset, b, sizeof b)) brush = brushAt(b);
}

void VCmpElips::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  drawObj.brush = brush;
  drawEllipse(drawObj, frame.left, frame.top, frame.width(), frame.height(), VRect::Zero(), 0);
}

// ---- VCmpLinearScale ----

VCmpLinearScale::VCmpLinearScale(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[4];
  if (!readFields(recordOffset, b, sizeof b)) return;
  divisions = byteio::get_i16le(b);
  orientation = byteio::get_u16le(b + 2);
}

void VCmpLinearScale::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  const VRect r(frame.left, frame.top, frame.width(), frame.height());
  // Bit 0 decides which of the two counts gets the divisions; the other is 0.
  if (orientation & 1)
    drawGrids(drawObj, r, 0, divisions);
  else
    drawGrids(drawObj, r, divisions, 0);
}

// ---- VCmpCurveScale ----

VCmpCurveScale::VCmpCurveScale(int recordOffset) : VCmpGraphic(recordOffset) {
  uint8_t b[8];
  if (!readFields(recordOffset, b, sizeof b)) return;
  divisions = byteio::get_i16le(b);
  tickLength = byteio::get_i16le(b + 2);
  start = byteio::get_i16le(b + 4);
  end = byteio::get_i16le(b + 6);
}

// Adding 3600 lifts differences down to -3600 to zero or above before the remainder is taken: from
// 300 to 60 is -240, which gives 3360 % 360 = 120. Whole turns other than 0 and 360 come out as 0,
// so callers must treat 0 as a full circle too.
int VCmpCurveScale::sweep() const {
  const int diff = end - start;
  if (diff == 0 || diff == 360) return 360;
  return (diff + 3600) % 360;
}

int VCmpCurveScale::tickCount() const {
  // A sweep of a whole number of turns (0, -360) is the full circle as well: its last tick would
  // lie on its first.
  const int s = sweep();
  // An open arc has a tick at both ends: 10 divisions need 11 ticks, on a full circle 10.
  return s == 0 || s == 360 ? divisions : divisions + 1;
}

void VCmpCurveScale::display() {
  if (!isCmpDataValid()) return;
  setDrawPen();
  const int s = sweep();
  const bool full = s == 0 || s == 360;
  // A full circle is passed as start to start + 360, so equal angles do not reach drawCurveScale
  // as an empty arc.
  const VArc arc{start, static_cast<int16_t>(full ? start + 360 : end)};
  drawCurveScale(drawObj, frame, arc, tickCount(), tickLength, 1, 0, 0, 0, 0);
}

// ---- the vector maps' makers ----

namespace {

// A shape whose fixed part does not lie inside the file is not made.
template <class Shape>
VCmpGraphic* make(int offset) {
  if (offset <= 0 || !PrjBytes().holds(offset, Shape::kFixedSize)) return nullptr;
  return new Shape(offset);
}

}  // namespace

VCmpBase* makePolyLine(int recordOffset) { return make<VCmpPolyLine>(recordOffset); }
VCmpBase* makeArc(int recordOffset) { return make<VCmpArc>(recordOffset); }
VCmpBase* makeRect(int recordOffset) { return make<VCmpRect>(recordOffset); }
VCmpBase* makePolyg(int recordOffset) { return make<VCmpPolyg>(recordOffset); }
VCmpBase* makePie(int recordOffset) { return make<VCmpPie>(recordOffset); }
VCmpBase* makeElips(int recordOffset) { return make<VCmpElips>(recordOffset); }
VCmpBase* makeLinearScale(int recordOffset) { return make<VCmpLinearScale>(recordOffset); }
VCmpBase* makeCurveScale(int recordOffset) { return make<VCmpCurveScale>(recordOffset); }

void registerShapeMakers() {
  // The table is indexed by type code less kFirstKind. The two scales get no entry.
  VVecShapeOps o;
  o.make[VCmpPolyLine::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpPolyLine>;
  o.make[VCmpArc::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpArc>;
  o.make[VCmpRect::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpRect>;
  o.make[VCmpPolyg::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpPolyg>;
  o.make[VCmpPie::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpPie>;
  o.make[VCmpElips::kTypeCode - VVecShapeOps::kFirstKind] = make<VCmpElips>;
  // Deletion through VCmpGraphic must reach the shape's own destructor, since the polyline and the
  // polygon free their points there.
  o.destroy = [](VCmpGraphic* s) { delete s; };
  o.modifyRect = [](VCmpGraphic* s, const VRect& area, int w, int h) { s->modifyRect(area, w, h); };
  o.rect = [](const VCmpGraphic* s) { return s->frame; };
  o.setRect = [](VCmpGraphic* s, const VRect& r) { place(*s, r); };
  o.display = [](VCmpGraphic* s) { s->display(); };
  VVectmap::setShapeOps(o);
}
