/*
 * Shows a trend sampler's curve with a touch cursor and two frozen views, shrink and zoom. Touches
 * set the cursor, watch, or a drag range; the current state object decides what a release or
 * double click does, and the transition methods copy samples into buffers owned by the trend
 * before switching state. The normal view reads the live store and needs its lock, while the other
 * two read their snapshots. Finding the sample under the cursor also moves watch onto it, after
 * which its time and values go to registers. paint lays the drag band and cursor over the finished
 * image.
 */
#include "gui/history/VCmpTide.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/graphics/VDrawChart.h"
#include "gui/graphics/VDrawKeep.h"
#include "gui/history/VDiagramObj.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "gui/widget/VHoldMsg.h"
#include "shared/byteio.h"

// The trend that last took the cursor. A press on another trend clears the old one's cursor
// through this pointer, so the destructor has to reset it.
VCmpTide* VCmpTide::pCurWatchSamp = nullptr;

// ---- the states ----

int VTrendStatus::handleTouchDblClick(VCmpTide&) { return 0; }
// The 0 means no change of view. The zoom state keeps this default, so a drag does not zoom any
// further.
int VTrendStatus::handleTouchUp(VCmpTide&) { return 0; }

int VTrendStatus::chgStatus(VCmpTide& t, VTrendStatus* s) {
  t.chgStatus(s);
  return 1;
}

// One state object serves all trends, so what belongs to a view, such as its snapshot, is kept in
// the trend passed in.
VTrendNorm* VTrendNorm::Instance() {
  static VTrendNorm s;
  return &s;
}

int VTrendNorm::handleTouchDblClick(VCmpTide& t) { return t.norm2shrink(); }
int VTrendNorm::handleTouchUp(VCmpTide& t) { return t.norm2zoom(); }

// The watched sample is written out again at each redraw, because new samples can move a different
// one under the cursor. Both steps run under one lock so they see the same store.
int VTrendNorm::handleUpdateCmp(VCmpTide& t) {
  t.lockSampler();
  t.redraw();
  t.outputWatchSampInfo();
  t.unlockSampler();
  return 1;
}

int VTrendNorm::calSelIdx(VCmpTide& t) { return t.normSelXVal2Idx(); }

// The returned pointer leads into the shared state object and holds until the next call, even one
// made for another trend.
const timeval* VTrendNorm::loadTime(VCmpTide& t, int i) {
  const VDiagramObj* s = t.sampler;
  const VTrendStore* store = s != nullptr ? s->theObjStore() : nullptr;
  if (store == nullptr || (s->flags & DiagramObjRecord::kSampTimes) == 0) return nullptr;
  // Item i's own time: the page's other end is not needed, so a page not yet full has it too.
  if (i < 0 || static_cast<uint64_t>(i) >= store->held()) return nullptr;
  return store->loadTime(&pair_[1], static_cast<unsigned>(i)) > 0 ? &pair_[1] : nullptr;
}

// The buffer is shared by all trends in this view, so the result has to be used before the next
// call.
const uint8_t* VTrendNorm::loadData(VCmpTide& t, int i) {
  static std::vector<uint8_t> item;
  const int bytes = t.itemBytes();
  if (t.sampler == nullptr || bytes <= 0 || i < 0) return nullptr;
  // As large as the item, whatever its size.
  item.assign(static_cast<size_t>(bytes), 0);
  return t.sampler->loadData(item.data(), static_cast<unsigned>(i)) >= 1 ? item.data() : nullptr;
}

VTrendZoom* VTrendZoom::Instance() {
  static VTrendZoom s;
  return &s;
}

// The shrink snapshot survives zooming, so a zoom made from it returns there; one made from the
// normal view has none and falls back to normal.
int VTrendZoom::handleTouchDblClick(VCmpTide& t) {
  const int r = t.zoom2shrink();
  return r != 0 ? r : t.zoom2norm();
}

int VTrendZoom::handleUpdateCmp(VCmpTide& t) {
  t.dispShrinkExtendMap(t.zoomData, t.zoomBytes);
  return 1;
}

int VTrendZoom::calSelIdx(VCmpTide& t) { return t.zoomSelXVal2Idx(t.zoomBytes); }

const timeval* VTrendZoom::loadTime(VCmpTide& t, int i) {
  if (t.zoomTimes == nullptr || i < 0 || i >= t.zoomCount) return nullptr;
  return &t.zoomTimes[i];
}

// The index check also rules out a count of 0, so the division below it is never by zero.
const uint8_t* VTrendZoom::loadData(VCmpTide& t, int i) {
  if (t.zoomData == nullptr || i < 0 || i >= t.zoomCount) return nullptr;
  return t.zoomData + static_cast<size_t>(i) * static_cast<size_t>(t.zoomBytes / t.zoomCount);
}

VTrendShrink* VTrendShrink::Instance() {
  static VTrendShrink s;
  return &s;
}

int VTrendShrink::handleTouchDblClick(VCmpTide& t) { return t.shrink2norm(); }
int VTrendShrink::handleTouchUp(VCmpTide& t) { return t.shrink2zoom(); }

int VTrendShrink::handleUpdateCmp(VCmpTide& t) {
  if (t.shrinkBytes <= 0) return 0;
  t.dispShrinkExtendMap(t.shrinkData, t.shrinkBytes);
  return 1;
}

int VTrendShrink::calSelIdx(VCmpTide& t) { return t.zoomSelXVal2Idx(t.shrinkBytes); }

const timeval* VTrendShrink::loadTime(VCmpTide& t, int i) {
  if (t.shrinkTimes == nullptr || i < 0 || i >= t.shrinkCount) return nullptr;
  return &t.shrinkTimes[i];
}

const uint8_t* VTrendShrink::loadData(VCmpTide& t, int i) {
  if (t.shrinkData == nullptr || i < 0 || i >= t.shrinkCount) return nullptr;
  return t.shrinkData + static_cast<size_t>(i) * static_cast<size_t>(t.shrinkBytes / t.shrinkCount);
}

// ---- the trend ----

VCmpTide::VCmpTide(int recordOffset) : VCmpDiagram(recordOffset) {
  const PrjBytes f;
  uint8_t b[VRegAddr::kSize];
  if (f.at(int64_t{recordOffset} + kTimeAt, b, sizeof b)) timeReg = VRegAddr::decode(b);
  f.i16(int64_t{recordOffset} + kIndexAt, &index);
  // An index beyond the trend samplers binds none: the trend draws its grid and takes no touch.
  if (index >= 0 && index < VDiagramObj::BkTrendItems && VDiagramObj::BkGraphObjList != nullptr)
    sampler = VDiagramObj::BkGraphObjList[index];
  const int behind = init(recordOffset + kChartAt, 1);
  initEx(behind);
  state = VTrendNorm::Instance();
}

VCmpTide::~VCmpTide() {
  freeShrink();
  freeZoom();
  if (pCurWatchSamp == this) pCurWatchSamp = nullptr;
}

// Gives 0 without a sampler; callers check for that before they divide by it or allocate with it.
int VCmpTide::itemBytes() const { return sampler != nullptr ? std::max(sampler->dotLen(), 0) : 0; }

bool VCmpTide::watchOn() const { return VLwObj::Instance().readLBDat(sysreg::kLbTrendWatch, 1) == 1; }

// The touch is first turned into the component's own coordinates, then measured from its corner.
// With alongTime the result follows the time axis, which is y in a vertical chart.
int VCmpTide::touchOffset(bool alongTime) const {
  const VRect at = screenRect();
  const VPoint p = tranToDestCoord(VPoint(at.left, at.top), VPoint(curMsg.x, curMsg.y));
  return alongTime && !horizontal() ? p.y : p.x;
}

int VCmpTide::chgStatus(VTrendStatus* s) {
  state = s;
  return 1;
}

void VCmpTide::freeShrink() {
  std::free(shrinkData);
  std::free(shrinkTimes);
  shrinkData = nullptr;
  shrinkTimes = nullptr;
  shrinkBytes = shrinkCount = 0;
}

void VCmpTide::freeZoom() {
  std::free(zoomData);
  std::free(zoomTimes);
  zoomData = nullptr;
  zoomTimes = nullptr;
  zoomBytes = zoomCount = 0;
}

// The size is checked in 64 bits before the old zoom is freed, so a refused count leaves that zoom
// as it was. The memory is zeroed, so a time that is never loaded reads as 0.
bool VCmpTide::allocZoom(int count) {
  const int64_t bytes = int64_t{count} * itemBytes();
  if (count < 1 || bytes <= 0 || bytes > INT32_MAX) return false;
  freeZoom();
  zoomData = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (zoomData == nullptr) return false;
  // Without times the view still draws; the watched time is then not written.
  zoomTimes = static_cast<timeval*>(std::calloc(static_cast<size_t>(count), sizeof(timeval)));
  zoomBytes = static_cast<int32_t>(bytes);
  zoomCount = count;
  return true;
}

// ---- touches ----

int VCmpTide::dealButtonDown() {
  if (sampler == nullptr || !watchOn()) {
    dragStart = dragEnd = -1;
    watch = -1;
    return sampler == nullptr ? 0 : kNotTaken;
  }
  watch = touchOffset(true);
  if (pCurWatchSamp != nullptr && pCurWatchSamp != this) {
    VCmpTide* const other = pCurWatchSamp;
    other->watch = -1;
    // A refresh state already pending on the other trend is left as it is.
    if (other->refreshState() == 0) other->flags |= kRefreshMask;
  }
  pCurWatchSamp = this;
  lockStore();
  // This also moves watch onto the sample it finds, or sets it to -1 when there is none. The drag
  // start below therefore lies on a sample, or no drag begins.
  outputWatchSampInfo();
  unlockStore();
  if (zoomData == nullptr) {
    VMsg::touchMoveStep.store(kTouchStep, std::memory_order_relaxed);
    dragStart = watch;
  }
  return 1;
}

// Moves count only after a press has started a drag, and a move closer than kDragStep to the last
// accepted one is ignored.
int VCmpTide::dealTouchMov() {
  if (dragStart < 0) return 0;
  const int c = std::clamp(touchOffset(false), 0, frame.right - frame.left);
  if (std::abs(c - dragEnd) < kDragStep) return 0;
  dragEnd = c;
  return 1;
}

int VCmpTide::dealButtonUp() {
  if (dragStart < 0 || dragEnd < 0) {
    // A press released without an accepted move: no range.
    dragStart = dragEnd = -1;
    return 0;
  }
  if (state->handleTouchUp(*this) != 0) {
    // The cursor position belonged to the view just left and would point at a different sample in
    // the new one.
    watch = -1;
    setRefreshState(kRefreshChanged);
  }
  dragStart = dragEnd = -1;
  return 1;
}

// The cursor goes even when the state then has no view to change to.
int VCmpTide::dealDblClick() {
  watch = -1;
  if (sampler == nullptr) return 0;
  if (state->handleTouchDblClick(*this) != 0) {
    setRefreshState(kRefreshChanged);
    return 1;
  }
  return kNotTaken;
}

// ---- transitions ----

int VCmpTide::norm2shrink() {
  if (sampler == nullptr || !watchOn()) return 0;
  const int bytes = itemBytes();
  if (bytes <= 0) return 0;
  lockStore();
  const int items = itemsStored();
  const int count = std::min(items, frame.right - frame.left + 1);
  const int64_t size = int64_t{count} * bytes;
  if (count < 1 || size > INT32_MAX) {
    unlockStore();
    return 0;
  }
  freeShrink();
  shrinkData = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
  shrinkTimes = static_cast<timeval*>(std::calloc(static_cast<size_t>(count), sizeof(timeval)));
  int got = 0;
  // Unlike the zoom, this view needs its times as well: if either allocation fails, nothing is
  // loaded.
  if (shrinkData != nullptr && shrinkTimes != nullptr)
    got = sampler->loadCurSamps(shrinkData, shrinkTimes, count);
  unlockStore();
  if (got < 1) {
    freeShrink();
    return 0;
  }
  // The sampler may deliver fewer than asked for, so the sizes follow what came.
  shrinkCount = got;
  shrinkBytes = got * bytes;
  return VTrendStatus::chgStatus(*this, VTrendShrink::Instance());
}

int VCmpTide::shrink2norm() {
  freeShrink();
  return VTrendStatus::chgStatus(*this, VTrendNorm::Instance());
}

// The lock is held from finding the indexes until the last copy, since a new sample in between
// would shift them.
int VCmpTide::norm2zoom() {
  if (sampler == nullptr) return 0;
  const int bytes = itemBytes();
  if (bytes <= 0) return 0;
  lockStore();
  const int kept = watch;
  // getWatchSampIdx works on watch itself and moves it, so the drag ends are put there in turn and
  // the cursor is restored afterwards.
  watch = dragStart;
  const int a = getWatchSampIdx();
  watch = dragEnd;
  const int b = getWatchSampIdx();
  watch = kept;
  const int lo = std::min(a, b), hi = std::max(a, b);
  // A range needs two different samples, as a single one gives no line to draw.
  if (lo < 0 || hi - lo + 1 < 2 || !allocZoom(hi - lo + 1)) {
    unlockStore();
    return 0;
  }
  // Oldest first, each item straight into its place: the snapshot holds items of any size.
  const VTrendStore* store = sampler->theObjStore();
  const bool times = (sampler->flags & DiagramObjRecord::kSampTimes) != 0 && store != nullptr;
  // Store indexes grow with age. A drag over indexes 10 to 40 gives 31 items, with index 40 at
  // place 0 and index 10 at place 30.
  for (int i = hi; i >= lo; --i) {
    const size_t k = static_cast<size_t>(hi - i);
    if (sampler->loadData(zoomData + k * static_cast<size_t>(bytes), static_cast<unsigned>(i)) < 1)
      std::memset(zoomData + k * static_cast<size_t>(bytes), 0, static_cast<size_t>(bytes));
    if (zoomTimes != nullptr && times && static_cast<uint64_t>(i) < store->held())
      store->loadTime(&zoomTimes[k], static_cast<unsigned>(i));
  }
  unlockStore();
  return VTrendStatus::chgStatus(*this, VTrendZoom::Instance());
}

// Copies from the frozen snapshot, so no lock is needed. Its indexes already run along the time
// axis, and the range is copied in the same order.
int VCmpTide::shrink2zoom() {
  const int bytes = itemBytes();
  if (shrinkData == nullptr || bytes <= 0) return 0;
  const int kept = watch;
  watch = dragStart;
  const int a = getWatchSampIdx();
  watch = dragEnd;
  const int b = getWatchSampIdx();
  watch = kept;
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (lo < 0 || hi - lo + 1 < 2 || lo >= shrinkCount) return 0;
  // With lo at 5, hi at 20 and 18 items held, 13 are copied instead of 16.
  const int count = std::min(hi - lo + 1, shrinkCount - lo);
  if (count < 2 || !allocZoom(count)) return 0;
  std::memcpy(zoomData, shrinkData + static_cast<size_t>(lo) * static_cast<size_t>(bytes),
              static_cast<size_t>(count) * static_cast<size_t>(bytes));
  if (zoomTimes != nullptr && shrinkTimes != nullptr)
    std::memcpy(zoomTimes, shrinkTimes + lo, static_cast<size_t>(count) * sizeof(timeval));
  return VTrendStatus::chgStatus(*this, VTrendZoom::Instance());
}

int VCmpTide::zoom2norm() {
  freeZoom();
  return VTrendStatus::chgStatus(*this, VTrendNorm::Instance());
}

// Returns 0 and keeps the zoom when there is no snapshot to go back to.
int VCmpTide::zoom2shrink() {
  if (shrinkData == nullptr || shrinkBytes <= 0) return 0;
  freeZoom();
  return VTrendStatus::chgStatus(*this, VTrendShrink::Instance());
}

// ---- the cursor ----

int VCmpTide::normSelXVal2Idx() {
  const int n = nDispDot(), items = itemsStored();
  const int k = calHIdx(watch);
  watch = calHVal(k);
  int i = n - k - pageOffset() + pageBase() - 1;
  if (i < 0) {
    i = 0;
    watch = calHVal(items - 1);
  } else if (i >= items) {
    // A touch beside the curve goes to its oldest sample: with 30 samples on 100 columns, column
    // 10 would be index 89 and becomes 29, and the cursor moves to column 70. With no samples the
    // index becomes -1.
    i = items - 1;
    watch = calHVal(n - items);
  }
  return i;
}

// Rounds to the nearest item and puts the cursor on it. With an extent of 300 and 4 items, a touch
// at 120 gives (360 + 150) / 300 = 1, and the cursor moves to (300 + 1) / 3 = 100.
int VCmpTide::zoomSelXVal2Idx(int bytes) {
  const int ib = itemBytes();
  if (bytes <= 0 || ib <= 0) return -1;
  const int e = timeExtent();
  const int n = std::min(bytes / ib, frame.right - frame.left + 2);
  if (n < 1) return -1;
  const int64_t w = std::clamp(watch, 0, e);
  const int i = static_cast<int>(std::min<int64_t>(((n - 1) * w + e / 2) / e, n - 1));
  if (n < 2)
    watch = 0;
  else
    watch = static_cast<int>((int64_t{i} * e + (n - 1) / 2) / (n - 1));
  return i;
}

// A negative result means there is no sample under the cursor. Calling this changes watch, so a
// caller that needs the old position has to keep it.
int VCmpTide::getWatchSampIdx() {
  if (watch < 0) return -1;
  const int i = state->calSelIdx(*this);
  watch = std::clamp(watch, 0, timeExtent());
  return i;
}

int VCmpTide::valuesBlock(const uint8_t* item, uint8_t* out, int capacity) const {
  // Registers are sent as 16-bit words, so an odd last byte is left off: 7 bytes become 6.
  const int bytes = std::min(itemBytes() & ~1, capacity);
  if (bytes <= 0) return 0;
  std::memset(out, 0, static_cast<size_t>(bytes));
  int64_t at = 0;
  for (int c = 0; c < channelCount; ++c) {
    const int w = channels[c].valueBytes();
    if (at + w <= bytes && w > 0) std::memcpy(out + at, item + at, static_cast<size_t>(w));
    // The offset moves by the channel's full size, so each value keeps its place from the sample
    // and the bytes between values stay 0.
    at += channels[c].size();
  }
  return bytes;
}

void VCmpTide::outputWatchSampInfo() {
  const int i = getWatchSampIdx();
  if (i < 0) {
    watch = -1;
    return;
  }
  const timeval* t = state->loadTime(*this, i);
  const uint8_t* d = state->loadData(*this, i);
  if (t != nullptr) {
    // The conversion takes a pair of times; with both the same, the first kTimeWords words sent
    // below describe this one sample.
    const timeval two[2] = {*t, *t};
    uint16_t words[kTimeWords * 2];
    timeSpanWords(two, words);
    uint8_t data[2 * kTimeWords];
    for (int k = 0; k < kTimeWords; ++k) byteio::put_u16le(data + 2 * k, words[k]);
    sendCommDat(ownLwAddr(sysreg::kLwTrendSample, kTimeWords), data, kWriteCode, VComObj::kChanMain);
  }
  if (d != nullptr) {
    // Sent apart from the time, so a sample without a time still reports its values.
    uint8_t block[kValuesBytes];
    const int bytes = valuesBlock(d, block, kValuesBytes);
    if (bytes > 0)
      sendCommDat(ownLwAddr(sysreg::kLwTrendValues, static_cast<int16_t>(bytes / 2)), block, kWriteCode,
                  VComObj::kChanMain);
  }
}

// ---- drawing ----

int VCmpTide::update() {
  readyToRedraw();
  state->handleUpdateCmp(*this);
  return 1;
}

void VCmpTide::dispShrinkExtendMap(const uint8_t* data, int bytes) {
  // Cleared before the checks, so a view without data shows an empty chart and not the previous
  // curve.
  image.clrMemory();
  const int ib = itemBytes();
  if (data == nullptr || ib <= 0 || bytes <= 0 || channelCount == 0) return;
  const int width = frame.right - frame.left + 1;
  int n = bytes / ib, stride = 1;
  if (n > width + 1) {
    // Rounded down so the last item read stays inside the data: 1000 items on a width of 400 give
    // a stride of 2 and 401 points, the last one at item 800.
    stride = n / (width + 1);
    n = width + 1;
  }
  if (n < 2) return;
  const int e = timeExtent();
  const int orientation = horizontal() ? 3 : 0;
  std::vector<VPoint> prev(static_cast<size_t>(channelCount));
  std::vector<bool> has(static_cast<size_t>(channelCount), false);
  for (int t = 0; t < n; ++t) {
    // The same rounding as in zoomSelXVal2Idx, so with an unthinned view the cursor stands exactly
    // on the drawn point.
    const int tc = static_cast<int>((int64_t{e} * t + (n - 1) / 2) / (n - 1));
    const uint8_t* item =
        data + static_cast<size_t>(t) * static_cast<size_t>(stride) * static_cast<size_t>(ib);
    for (int c = 0; c < channelCount; ++c) {
      const VGraphChannel& ch = channels[c];
      const VSampParam where{1, 0, channelCount, c, 1, 0, 1, 0};
      const int v = CalCoordVal(channels, channelCount, frame, item, ib, orientation, where, ch.highLimit1,
                                ch.lowLimit1);
      // A point without a value leaves the last good one in place, so the line runs straight
      // across the gap.
      if (v == kNoValue) continue;
      const VPoint here = horizontal() ? VPoint(tc, v) : VPoint(v, tc);
      const size_t s = static_cast<size_t>(c);
      if (has[s]) drawLinkSegment(drawObj, image, prev[s], here, 0, drawnPen(ch));
      prev[s] = here;
      has[s] = true;
    }
  }
}

// Band and cursor go into the target's memory and not into the trend's own image, so they can move
// without the curve being drawn again.
int VCmpTide::paint(VKvWidget* target) {
  if (!isVisible() || VCmpBase::paint(target) == 0) return 0;
  const VRect visible = paintedPart(target);
  VMemory& m = target->image;
  // The drag band across the chart.
  VRect band;
  if (dragStart >= 0 && dragEnd >= 0) {
    // A drag may run either way, so its ends are sorted first.
    const int lo = std::min(dragStart, dragEnd), hi = std::max(dragStart, dragEnd);
    band = horizontal() ? VRect::fromEdges(frame.left + lo, frame.top, frame.left + hi, frame.bottom)
                        : VRect::fromEdges(frame.left, frame.top + lo, frame.right, frame.top + hi);
  }
  // The cursor, drawn once into a strip of its own and set where a dirty rectangle shows it.
  VMemory strip;
  VRect line;
  if (watch >= 0) {
    const int len = (horizontal() ? frame.height() : frame.width()) - 1;
    if (len > 0) {
      line = horizontal() ? VRect(frame.left + watch, frame.top, 1, len)
                          : VRect(frame.left, frame.top + watch, len, 1);
      strip.init(line.width(), line.height(), 16, 0);
      strip.clrMemory();
      VDrawKeep keep;
      drawObj.curMem = &strip;
      drawObj.pen = VPen(kCursorStyle, 1, 1);
      if (horizontal())
        drawObj.drawLine(0, 0, 0, len - 1);
      else
        drawObj.drawLine(0, 0, len - 1, 0);
    }
  }
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & visible;
    if (clip.isEmpty()) continue;
    if (!band.isEmpty()) {
      const VRect b = clip & band;
      // Inverting a pixel twice restores it, so the band is limited to the area being repainted.
      if (!b.isEmpty()) m.inverseRect(b);
    }
    if (strip.data == nullptr) continue;
    const VRect l = clip & line;
    for (int y = l.top; y <= l.bottom && !l.isEmpty(); ++y)
      for (int x = l.left; x <= l.right; ++x)
        if (strip.getMemPixel(x - line.left, y - line.top) != 0) m.setMemPixel(x, y, kCursorColour);
  }
  return 1;
}
