/*
 * Draws stored records as linked points over the chart's grid. update holds the store's lock
 * around redraw, which takes none itself. Each redraw fetches items through loadItem at the browse
 * position, turns their values into image coordinates and joins each point to the last one found
 * for the same channel. With no sampler or no readable record, only the grid appears.
 */
#include "gui/history/VCmpXY.h"

#include <algorithm>
#include <new>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDrawChart.h"
#include "gui/history/VDiagramObj.h"

VCmpXY::VCmpXY(int recordOffset, int dims) : VCmpDiagram(recordOffset) {
  const PrjBytes f;
  uint8_t b[VRegAddr::kSize];
  if (f.at(int64_t{recordOffset} + kTimeAt, b, sizeof b)) timeReg = VRegAddr::decode(b);
  f.i16(int64_t{recordOffset} + kIndexAt, &index);
  // A chart naming no diagram sampler draws its grid only.
  const int diagrams = VDiagramObj::BkGraphItems - VDiagramObj::BkTrendItems;
  // The shared list holds the trend samplers first, so the index counts from BkTrendItems. With 4
  // trends and 3 diagrams, index 2 picks entry 6 and index 3 is refused.
  if (index >= 0 && index < diagrams && VDiagramObj::BkGraphObjList != nullptr)
    sampler = VDiagramObj::BkGraphObjList[VDiagramObj::BkTrendItems + index];
  const int behind = init(recordOffset + kChartAt, dims);
  initEx(behind);
}

int VCmpXY::update() {
  readyToRedraw();
  lockStore();
  redraw();
  unlockStore();
  return 1;
}

int VCmpXY::channelStride() const {
  const VTrendStore* s = sampler != nullptr ? sampler->theObjStore() : nullptr;
  return s != nullptr ? static_cast<int>(std::max<uint32_t>(s->ctrl().valuesPerChannel, 1)) : 1;
}

int VCmpXY::pointsPerRecord() const { return std::min(nDispDot(), channelStride()); }

// The position is summed in 64 bits so that a large browse position cannot wrap into a valid
// index. On a 0 for such a position buf is already sized but holds no record, so callers must test
// the length first.
int VCmpXY::loadItem(std::vector<uint8_t>& buf, int k) const {
  if (sampler == nullptr) return 0;
  const int bytes = sampler->dotLen();
  if (bytes <= 0) return 0;
  buf.resize(static_cast<size_t>(bytes));
  const int64_t i = static_cast<int64_t>(browsePos) + k;
  if (i < 0 || i > INT32_MAX) return 0;
  return sampler->loadData(buf.data(), static_cast<unsigned>(i));
}

// The horizontal value is dimension 0 scaled by the channel's second limit pair, the vertical one
// dimension 1 scaled by the first pair.
bool VCmpXY::pointOf(const uint8_t* item, int len, int c, const VSampParam& where, int* x, int* y) const {
  const VGraphChannel& ch = channels[c];
  VSampParam w = where;
  w.dim = 0;
  *x = CalCoordVal(channels, channelCount, frame, item, len, 0, w, ch.highLimit2, ch.lowLimit2);
  w.dim = 1;
  *y = CalCoordVal(channels, channelCount, frame, item, len, 3, w, ch.highLimit1, ch.lowLimit1);
  return *x != kNoValue && *y != kNoValue;
}

void VCmpXY::redraw() {
  grid.draw(image);
  std::vector<uint8_t> item;
  const int len = loadItem(item, 0);
  if (len < 1) return;
  const int n = pointsPerRecord(), stride = channelStride();
  for (int c = 0; c < channelCount; ++c) {
    const VGraphChannel& ch = channels[c];
    VPoint cur;
    bool has = false;
    for (int k = 0; k < n; ++k) {
      int x = 0, y = 0;
      // A missing value leaves the previous point in place: if point 1 is absent, point 0 is
      // linked straight to point 2.
      if (!pointOf(item.data(), len, c, VSampParam{1, 0, channelCount, c, stride, k, 2, 0}, &x, &y)) continue;
      if (has) {
        // The node of the earlier point is drawn after the segment leaving it, so the line does
        // not cover it. The last node has no such segment and is drawn after the loop.
        drawLinkSegment(drawObj, image, cur, VPoint(x, y), ch.linkType(), drawnPen(ch));
        ch.drawNode(image, cur.x, cur.y);
      }
      cur = VPoint(x, y);
      has = true;
    }
    if (has) ch.drawNode(image, cur.x, cur.y);
  }
}

void VCmpTrackXY::redraw() {
  grid.draw(image);
  if (channelCount == 0) return;
  struct Prev {
    VPoint p;
    bool has = false;
  };
  // The records form the outer loop, so each channel needs its own previous point. If the
  // temporary heap has no room, a vector holds them, and only a heap cell is given back at the
  // end.
  void* const cell = tempHeapObj.allocate(static_cast<int>(sizeof(Prev)) * channelCount);
  std::vector<Prev> own;
  Prev* prev = nullptr;
  if (cell != nullptr) {
    prev = new (cell) Prev[channelCount];
  } else {
    own.resize(static_cast<size_t>(channelCount));
    prev = own.data();
  }
  // Each record into a buffer of the item's size.
  std::vector<uint8_t> item;
  const int n = nDispDot();
  for (int k = 0; k < n; ++k) {
    const int len = loadItem(item, k);
    if (len < 1) continue;
    for (int c = 0; c < channelCount; ++c) {
      const VGraphChannel& ch = channels[c];
      int x = 0, y = 0;
      if (!pointOf(item.data(), len, c, VSampParam{1, 0, channelCount, c, 1, 0, 2, 0}, &x, &y)) continue;
      if (prev[c].has) {
        drawLinkSegment(drawObj, image, prev[c].p, VPoint(x, y), ch.linkType(), drawnPen(ch));
        ch.drawNode(image, prev[c].p.x, prev[c].p.y);
      }
      prev[c] = Prev{VPoint(x, y), true};
    }
  }
  for (int c = 0; c < channelCount; ++c)
    if (prev[c].has) channels[c].drawNode(image, prev[c].p.x, prev[c].p.y);
  if (cell != nullptr) tempHeapObj.freeCell(cell);
}

void VCmpTrendXY::redraw() {
  grid.draw(image);
  std::vector<uint8_t> item;
  const int len = loadItem(item, 0);
  if (len < 1) return;
  const int n = pointsPerRecord(), stride = channelStride();
  // The value runs along y in a horizontal chart and along x otherwise; calHVal supplies the other
  // coordinate from the point's index.
  const int orientation = horizontal() ? 3 : 0;
  for (int c = 0; c < channelCount; ++c) {
    const VGraphChannel& ch = channels[c];
    VPoint cur;
    bool has = false;
    for (int k = 0; k < n; ++k) {
      const int v =
          CalCoordVal(channels, channelCount, frame, item.data(), len, orientation,
                      VSampParam{1, 0, channelCount, c, stride, k, 1, 0}, ch.highLimit1, ch.lowLimit1);
      if (v == kNoValue) continue;
      const int t = calHVal(k);
      const VPoint here = horizontal() ? VPoint(t, v) : VPoint(v, t);
      if (has) {
        drawLinkSegment(drawObj, image, cur, here, ch.linkType(), drawnPen(ch));
        ch.drawNode(image, cur.x, cur.y);
      }
      cur = here;
      has = true;
    }
    if (has) ch.drawNode(image, cur.x, cur.y);
  }
}
