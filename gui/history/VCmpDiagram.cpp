/*
 * Draws the samples kept by a sampler as one line per channel and turns register changes, browsing
 * and new samples into redraw requests. init reads the record and needs the sampler attached
 * first, as flags, block and dot count come from it; initEx reads the extension. In each scan
 * isRefreshCmp polls the registers, then applies the browse position or takes the new sample under
 * the sampler's lock. drawTrendLine loads item after item and places the values with calHVal along
 * the time axis and CalCoordVal across it. browsePos, dispDots and the channel limits link
 * scanning to drawing.
 */
#include "gui/history/VCmpDiagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VDrawChart.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
// The window gathers at most this many server tags of one component.
constexpr int kMaxTags = VCmpMessage::kMaxParts;

// A pair of limits kept apart: a high limit equal to its low limit is raised by 1 (a float pair by
// 1.0), so that no mapping divides by zero.
void keepApart(int32_t* hi, int32_t lo, bool isFloat) {
  if (*hi != lo) return;
  if (isFloat) {
    float f;
    std::memcpy(&f, &lo, sizeof f);
    f += 1.0f;
    std::memcpy(hi, &f, sizeof f);
    // Adding 1.0 to a large float can leave it unchanged, as with 1e10. The code then falls
    // through and steps the bit pattern by one, which gives a neighbouring float.
    if (*hi != lo) return;
  }
  *hi = lo == INT32_MAX ? lo : lo + 1;
  // At INT32_MAX there is no room above, so the high limit goes one below and the range is -1,
  // still not zero.
  if (*hi == lo) *hi = lo - 1;
}

// Double channels count too, because their limits are also kept as 32-bit float patterns.
bool isFloatType(uint8_t t) { return t == kSampFloat || t == kSampDouble; }

float floatOf(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A floating coordinate truncated into the int range the mapping can use (NaN gives 0).
int truncated(double c, int span) {
  if (!(c == c)) return 0;
  // With a span of 200 the result stays within -800 to 800: the cast to int is defined, and a
  // value off the band is still recognisably off it.
  const double bound = 4.0 * std::max(span, 1);
  return static_cast<int>(std::clamp(c, -bound, bound));
}

// Elements 0 .. n - 1 of a part's register, each bytes / n wide: the read status.
int partValues(const VCommParts& p, int n, int32_t* out) {
  const int bytes = p.bytes();
  VValueBuf value(bytes);
  const int st = p.readFromComBuf(value.data(), value.size());
  // On a failed read out keeps what the caller put there; getLimits relies on this.
  if (st != 1) return st;
  // The element width follows from the register size: 8 bytes read as 2 elements gives 4 bytes
  // each.
  const VRegBuf e(p.addr, static_cast<const void*>(value.data()),
                  static_cast<unsigned>(std::max(bytes / n, 1)));
  for (int i = 0; i < n; ++i) out[i] = e[i];
  return st;
}

}  // namespace

VCmpDiagram::VCmpDiagram(int recordOffset) : VCmpMessage(recordOffset) {
  version_ = static_cast<int>(glob_start_area.formatVersion());
  grid.rows = 0;
  grid.cols = 0;
  grid.pen = VPen(1, 1, 1);
  grid.background = 0;
  exFlags = 0;
  // The first isRefreshCmp turns this state into kRefreshChanged, so the chart is drawn once even
  // when no register or sample has changed.
  setRefreshState(kRefreshWait);
}

VCmpDiagram::~VCmpDiagram() {
  if (limitsRegs != nullptr)
    for (int i = 0; i < channelCount; ++i) delete limitsRegs[i];
  delete[] limitsRegs;
  limitsRegs = nullptr;
  delete[] channels;  // each channel's label goes with it
  channels = nullptr;
}

// ---- record ----

bool VCmpDiagram::browseByPlc() const {
  return sampler != nullptr && (sampler->flags & DiagramObjRecord::kBrowseByMainReg) != 0;
}

// Reads the record behind the base fields and returns the position after the last field, where
// pfile is left as well. Fields that a format version lacks are neither read nor stepped over, so
// the blocks must stay in the order of the record.
int VCmpDiagram::init(int offset, int dims) {
  const PrjBytes f;
  if (!browseByPlc()) {
    delete regs[kGroupMain].part;
    regs[kGroupMain].part = nullptr;
  }
  int64_t at = offset;
  uint16_t count = 0;
  f.u16(at, &count);
  at += 2;
  const int64_t offsetsAt = at;
  // Steps over all offsets of the record, including channels beyond the kept ones, or the next
  // fields would be read from the wrong place. With the count at 100 and 3 channels, the offsets
  // start at 102 and the next field at 114.
  at += 4 * static_cast<int64_t>(count);
  const uint32_t kept = std::min<uint32_t>(count, DiagramCmpRecord::kMaxChannels);
  channels = kept != 0 ? new (std::nothrow) VGraphChannel[kept] : nullptr;
  limitsRegs = kept != 0 ? new (std::nothrow) VCommParts*[kept]() : nullptr;
  // If either array could not be allocated the chart has no channels, and every loop bounded by
  // channelCount leaves the null array alone.
  channelCount = channels != nullptr && limitsRegs != nullptr ? static_cast<int32_t>(kept) : 0;
  uint32_t directionWord = 0;
  if (version_ >= DiagramCmpRecord::kDirectionFrom) {
    uint8_t b[4];
    if (f.at(at, b, 4)) directionWord = byteio::get_u32le(b);
    at += 4;
  }
  if (version_ > DiagramCmpRecord::kControlAbove && at <= INT32_MAX) {
    initDispCmpInf(static_cast<int>(at));
    at += 8;
  }
  if (version_ >= DiagramCmpRecord::kGridFrom && at <= INT32_MAX) {
    grid.init(static_cast<int>(at));
    at += 4;
  }
  const VRegAddr block = sampler != nullptr ? sampler->block : VRegAddr{};
  for (int i = 0; i < channelCount; ++i) {
    int32_t rec = 0;
    // A channel without a record offset keeps its default values but still has its limits kept
    // apart below.
    if (f.i32(offsetsAt + 4 * static_cast<int64_t>(i), &rec) && rec > 0) channels[i].init(rec, dims, block);
    VGraphChannel& c = channels[i];
    keepApart(&c.highLimit1, c.lowLimit1, isFloatType(c.dataType));
    if (dims > 1) keepApart(&c.highLimit2, c.lowLimit2, isFloatType(c.dataType));
    if (version_ >= DiagramCmpRecord::kLimitsRegFrom && (c.style & VGraphChannel::kStyleLimitsReg) != 0)
      limitsRegs[i] = new VCommParts(c.limitsReg, kBuffered);
  }
  dispDots = sampler != nullptr ? sampler->dots : 0;
  // Records without a direction word take bit 0 of the sampler's flags, so only directions 0 and 1
  // can occur there.
  if (version_ >= DiagramCmpRecord::kDirectionFrom)
    direction = static_cast<uint8_t>(directionWord & 0xFF);
  else
    direction = sampler != nullptr ? static_cast<uint8_t>(sampler->flags & 1u) : 0;
  if (direction > 3) direction = 0;
  sampCountdown = 0;
  const int behind = static_cast<int>(std::min<int64_t>(at, INT32_MAX));
  if (pfile != nullptr) std::fseek(pfile, behind, SEEK_SET);
  return behind;
}

int VCmpDiagram::initEx(int offset) {
  if (version_ < DiagramCmpRecord::kExtensionFrom) return offset;
  const PrjBytes f;
  uint8_t b[4];
  if (f.at(offset, b, 4)) exFlags = byteio::get_u32le(b);
  if ((exFlags & DiagramCmpRecord::kExDotsReg) != 0) {
    delete regs[kGroupDots].part;
    regs[kGroupDots].part = new VCommParts(offset + 4, kBuffered);
  }
  // The register address takes its place in the record even when the flag is off, so the result
  // skips it either way.
  return offset + 4 + static_cast<int>(VRegAddr::kSize);
}

// ---- the mapping ----

int VCmpDiagram::sampsPerItem() const {
  return sampler != nullptr ? std::max<int>(sampler->sampsPerRecord, 1) : 1;
}

// The dots asked for, but no more than the store can hold: 500 dots over a capacity of 30 with 10
// values per channel gives 300. The lower bound of 2 keeps nDispDot() - 1, a divisor in the
// mapping, above zero.
int VCmpDiagram::nDispDot() const {
  int64_t n = dispDots;
  if (sampler != nullptr) {
    const VTrendStore* s = sampler->theObjStore();
    const int64_t cap = s != nullptr ? static_cast<int64_t>(s->capacity()) * s->ctrl().valuesPerChannel : 0;
    n = std::min(n, cap);
  }
  return static_cast<int>(std::clamp<int64_t>(n, 2, INT16_MAX));
}

int VCmpDiagram::timeExtent() const {
  const int e = horizontal() ? frame.right - frame.left : frame.bottom - frame.top;
  return std::max(e, 1);
}

// Pixels per sample step, rounded down: 401 pixels, 1 sample per item and 101 dots give 401 / 100
// = 4. Never below 1, because browseTo divides by it.
int VCmpDiagram::nMovPix() const {
  const int64_t w = frame.right - frame.left + 1;
  const int64_t q = static_cast<int64_t>(sampsPerItem()) * (nDispDot() - 1);
  return static_cast<int>(std::max<int64_t>(w / q, 1));
}

// Adding q / 2 rounds to the nearest pixel. With an extent of 300 and q = 8, k = 1 gives 304 / 8 =
// 38, and the last step, k = 8, lands exactly on 300.
int VCmpDiagram::calHVal(int k) const {
  const int64_t q = static_cast<int64_t>(sampsPerItem()) * (nDispDot() - 1);
  return static_cast<int>((static_cast<int64_t>(k) * timeExtent() + q / 2) / q);
}

// The inverse of calHVal, rounded the same way: with extent 300 and q = 8, pixel 38 gives 454 /
// 300 = 1.
int VCmpDiagram::calHIdx(int x) const {
  const int64_t q = static_cast<int64_t>(sampsPerItem()) * (nDispDot() - 1);
  const int64_t e = timeExtent();
  return static_cast<int>((q * x + e / 2) / e);
}

int VCmpDiagram::itemsStored() const { return sampler != nullptr ? sampler->curDots() : 0; }

int VCmpDiagram::pageBase() const {
  if (sampler == nullptr) return 0;
  // The browse position counts only once the store holds more than one page of the sampler's dots;
  // before that the page starts at item 0.
  return itemsStored() > static_cast<int>(sampler->dots) ? browsePos : 0;
}

int VCmpDiagram::pageOffset() const {
  if (direction != 0 && direction != 3) return 0;
  // A part-filled page is shifted by its missing items: 100 dots with 30 items stored and base 0
  // gives 70, so the items take dots 70 to 99.
  const int o = nDispDot() - itemsStored() - pageBase();
  return o > 0 ? o : 0;
}

// Finds the value's byte position from the sizes of all values before it, reads it by the
// channel's type and scales lo to hi onto the pixels of the span. Bad indexes, an unknown type or
// a value reaching past len give kNoValue, which the caller skips.
int VCmpDiagram::CalCoordVal(const VGraphChannel* chans, int count, const VRect& rect, const uint8_t* data,
                             int len, int orientation, const VSampParam& w, int32_t hi, int32_t lo) {
  if (chans == nullptr || count <= 0 || w.channel < 0 || w.channel >= count || w.sampIndex < 0 || w.point < 0)
    return kNoValue;
  const int sign = (orientation & 1) != 0 ? -1 : 1;
  const int span = orientation < 2 ? rect.right - rect.left + 1 : rect.bottom - rect.top + 1;
  // The sizes of the values before this one: whole rows of all channels, then the channels
  // before it in its row.
  const VGraphChannel& ch = chans[w.channel];
  int64_t rowBytes = 0, before = 0;
  for (int i = 0; i < count; ++i) {
    rowBytes += chans[i].size();
    if (i < w.channel) before += chans[i].size();
  }
  // q is the number of values before this one. Three channels of 2, 4 and 4 bytes, sample 2,
  // channel 1: q = 7, so 2 whole rows of 10 bytes plus 2 bytes give 22. If the data holds another
  // number of channels per row, the sizes are summed one by one instead.
  const int64_t q = static_cast<int64_t>(w.sampIndex) * w.channels + w.channel;
  const int64_t rows = w.channels == count ? q / count : 0;
  if (w.channels != count) {
    before = 0;
    for (int64_t r = 0; r < q; ++r) before += chans[r % count].size();
  }
  const int64_t at = static_cast<int64_t>(w.strideFactor) * (rows * rowBytes + before) +
                     static_cast<int64_t>(w.point) * ch.size() + static_cast<int64_t>(w.dim) * ch.dimLen();
  const int bytes = ch.valueBytes();
  if (data == nullptr || bytes == 0 || at < 0 || at + bytes > len) return kNoValue;
  const uint8_t* p = data + at;
  int64_t c = 0;
  switch (ch.dataType) {
    case kSampInt16: {
      const int64_t v = byteio::get_i16le(p);
      const int64_t r = static_cast<int64_t>(hi) - lo;
      c = (v - lo) * span / (r != 0 ? r : 1);
      break;
    }
    case kSampUint16: {
      const uint32_t v = byteio::get_u16le(p);
      // Tested before the subtraction, which is unsigned and would wrap to a huge number for a
      // value below the low limit.
      if (v <= static_cast<uint32_t>(lo)) {
        c = 0;
      } else {
        const uint32_t r = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
        c = static_cast<int64_t>(static_cast<uint64_t>(v - static_cast<uint32_t>(lo)) *
                                 static_cast<uint32_t>(span) / (r != 0 ? r : 1u));
      }
      break;
    }
    case kSampInt32: {
      const int64_t d = static_cast<int64_t>(byteio::get_i32le(p)) - lo;
      int64_t r = static_cast<int64_t>(hi) - lo;
      if (r == 0) r = 1;
      // Values at or above the range end on the span. Below that, differences up to kIntegerSpan
      // are scaled exactly in integers and larger ones through double.
      if (d >= r)
        c = span;
      else if (d <= kIntegerSpan)
        c = d * span / r;
      else
        c = truncated(span * (static_cast<double>(d) / static_cast<double>(r)), span);
      break;
    }
    case kSampUint32: {
      const uint32_t v = byteio::get_u32le(p);
      if (v <= static_cast<uint32_t>(lo)) {
        c = 0;
        break;
      }
      const uint32_t d = v - static_cast<uint32_t>(lo);
      const uint32_t r = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
      if (d >= r)
        c = span;
      else if (d <= kIntegerSpan)
        c = static_cast<int64_t>(static_cast<uint64_t>(d) * static_cast<uint32_t>(span) / r);
      else
        c = truncated(span * (static_cast<double>(d) / static_cast<double>(r)), span);
      break;
    }
    case kSampFloat: {
      float v;
      std::memcpy(&v, p, sizeof v);
      const float l = floatOf(lo), r = floatOf(hi) - l;
      c = r != 0.0f ? truncated(static_cast<double>((v - l) * static_cast<float>(span) / r), span) : 0;
      break;
    }
    case kSampDouble: {
      double v;
      std::memcpy(&v, p, sizeof v);
      v = Swap2DWords(v);
      const double l = floatOf(lo), r = static_cast<double>(floatOf(hi)) - l;
      c = r != 0.0 ? truncated((v - l) * span / r, span) : 0;
      break;
    }
    default:
      return kNoValue;
  }
  // Odd orientations count from the far edge: with a span of 200, coordinate 50 becomes 149.
  if (sign < 0) c = span - c - 1;
  // Half the pen width is kept free at both edges so a thick line stays inside: width 5 and span
  // 200 allow 2 to 197. The inner max keeps the upper bound from falling below the lower one,
  // which clamp requires.
  const int h = std::max<int>(ch.pen.width, 0) / 2;
  return static_cast<int>(std::clamp<int64_t>(c, h, std::max<int64_t>(span - h - 1, h)));
}

VPen VCmpDiagram::drawnPen(const VGraphChannel& c) {
  // Changed on a copy, since CalCoordVal still needs the channel's own pen width for its edge
  // margin.
  VPen p = c.pen;
  if (p.style == 0) p.width = 0;
  return p;
}

// Gives 2 when a channel's limits changed, 1 when some were read but none differed, 0 when nothing
// could be read. Only 2 asks for a redraw.
int VCmpDiagram::getLimits() {
  if (limitsRegs == nullptr) return 0;
  int result = 0;
  for (int i = 0; i < channelCount; ++i) {
    const VCommParts* const part = limitsRegs[i];
    if (part == nullptr) continue;
    VGraphChannel& c = channels[i];
    const int dims = c.dimensions > 1 ? 2 : 1;
    // Filled with the present limits first, so that for a channel of one dimension the second pair
    // compares equal to itself.
    int32_t v[4] = {c.lowLimit1, c.highLimit1, c.lowLimit2, c.highLimit2};
    if (partValues(*part, 2 * dims, v) != 1) continue;
    // Kept apart before they are compared: an equal pair in the register is not a change on every
    // scan.
    keepApart(&v[1], v[0], false);
    if (dims > 1) keepApart(&v[3], v[2], false);
    if (v[0] == c.lowLimit1 && v[1] == c.highLimit1 && v[2] == c.lowLimit2 && v[3] == c.highLimit2) {
      result = std::max(result, 1);
      continue;
    }
    c.lowLimit1 = v[0];
    c.highLimit1 = v[1];
    c.lowLimit2 = v[2];
    c.highLimit2 = v[3];
    result = 2;
  }
  if (result == 2) setRefreshState(kRefreshChanged);
  return result;
}

void VCmpDiagram::lockStore() const {
  // A private sampler is never locked. unlockStore tests the same condition, and the two must stay
  // alike or a lock is left held.
  if (sampler != nullptr && !privateSampler_) sampler->lockMutex();
}

void VCmpDiagram::unlockStore() const {
  if (sampler != nullptr && !privateSampler_) sampler->unlockMutex();
}

// Goes through the page item by item and sample by sample, keeping the last point of each channel
// in prev and linking it to the next one. The grid is drawn first, so it still shows without a
// sampler or channels.
void VCmpDiagram::drawTrendLine() {
  const int n = nDispDot(), m = sampsPerItem(), e = timeExtent();
  const int base = pageBase(), offset = pageOffset();
  grid.draw(image);
  if (sampler == nullptr || channelCount == 0) return;
  const int itemBytes = std::max(sampler->dotLen(), 0);
  if (itemBytes == 0) return;
  struct Point {
    int x = 0, y = 0;
    bool has = false;
  };
  void* const cell = tempHeapObj.allocate(static_cast<int>(sizeof(Point)) * channelCount);
  std::vector<Point> own;
  Point* prev = nullptr;
  if (cell != nullptr) {
    prev = new (cell) Point[channelCount];
  } else {
    // Stands in when the temporary heap has no room, so the chart is drawn all the same; only a
    // heap cell is given back at the end.
    own.resize(static_cast<size_t>(channelCount));
    prev = own.data();
  }
  // The item as the store holds it: a buffer of its size, so no record reads past it.
  std::vector<uint8_t> item(static_cast<size_t>(std::max(itemBytes, kItemBuf)));
  const VRect rect = frame;
  const int orientation = horizontal() ? 3 : 0;
  for (int i = 0; i < n; ++i) {
    const int got = sampler->loadData(item.data(), static_cast<unsigned>(base + i));
    // A missing item leaves prev as it is, so the line runs straight across the gap to the next
    // point that can be read.
    if (got < 1) continue;
    for (int j = 0; j < m; ++j) {
      // Steps count samples, not items: 5 samples per item, offset 70, item 2 and sample 3 give 5
      // * 72 + 3 = 363.
      const int k = calHVal(m * (offset + i) + j);
      const int t = horizontal() ? e - k : k;
      for (int c = 0; c < channelCount; ++c) {
        const VGraphChannel& ch = channels[c];
        // The samples of an item are taken from the last back to the first: with 4 per item, j = 0
        // reads sample 3.
        const VSampParam where{m, m - 1 - j, channelCount, c, 1, 0, 1, 0};
        const int v = CalCoordVal(channels, channelCount, rect, item.data(), got, orientation, where,
                                  ch.highLimit1, ch.lowLimit1);
        if (v == kNoValue) continue;
        const Point here{horizontal() ? t : v, horizontal() ? v : t, true};
        if (prev[c].has) {
          drawLinkSegment(drawObj, image, VPoint(prev[c].x, prev[c].y), VPoint(here.x, here.y), ch.linkType(),
                          drawnPen(ch));
          // The node of the earlier point is drawn after its segment so that it lies on top. The
          // newest point has to wait for the next segment.
          ch.drawNode(image, prev[c].x, prev[c].y);
        }
        prev[c] = here;
      }
    }
  }
  // The last point of each channel has no segment after it, so its node is still due.
  for (int c = 0; c < channelCount; ++c)
    if (prev[c].has) channels[c].drawNode(image, prev[c].x, prev[c].y);
  if (cell != nullptr) tempHeapObj.freeCell(cell);
}

// ---- scanning ----

int VCmpDiagram::readBrowseGraph(VBrowseGraph& g) const {
  // Cleared first, so after a failed read all three words are 0.
  g = VBrowseGraph{};
  const VCommParts* const main = theReg();
  if (main == nullptr) return 0;
  return partValues(*main, 3, g.v);
}

void VCmpDiagram::scanRegisters() {
  if (browseByPlc()) readBrowseGraph(browse);
  getLimits();
  if (const VCommParts* d = regs[kGroupDots].part; d != nullptr) {
    int32_t v = 0;
    // An invalid read keeps the present dot count. The raw register value is stored, and nDispDot
    // limits it at each use.
    if (partValues(*d, 1, &v) == 1 && v != dispDots) {
      dispDots = v;
      setRefreshState(kRefreshChanged);
    }
  }
}

int VCmpDiagram::operBrowse(const VBrowseGraph& g) {
  if (!browseByPlc()) return 0;
  // The sampler is known to exist here, because browseByPlc is false without one.
  const int pos = sampler->adjustBrowseVal(g.v[0]);
  if (pos == browsePos) return 0;
  browsePos = pos;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpDiagram::checkUpdate(VBrowseGraph& g) {
  if (sampler == nullptr || !sampler->hasNewSample()) return 0;
  const int items = itemsStored();
  // The third word reports the number of items stored to the PLC. It is sent only when it differs,
  // and the whole register goes out with the other two words as they were read.
  if (browseByPlc() && g.v[2] != items) {
    g.v[2] = items;
    const VCommParts* const main = theReg();
    if (main != nullptr) {
      const int bytes = main->bytes();
      VValueBuf data(bytes);
      VRegBuf e(main->addr, static_cast<void*>(data.data()), static_cast<unsigned>(std::max(bytes / 3, 1)));
      for (int i = 0; i < 3; ++i) e.set(i, g.v[i]);
      sendCommDat(main->addr, data.data(), kWriteCode, VComObj::kChanMain);
    }
  }
  sampler->takeNewSample();
  setRefreshState(kRefreshChanged);
  return 1;
}

// Six words for each time: second, minute, hour, day, month, year in local time, the second time
// from word 6 on. The C library counts months from 0 and years from 1900, hence the additions.
void VCmpDiagram::timeSpanWords(const timeval two[2], uint16_t out[kTimeWords]) {
  for (int i = 0; i < 2; ++i) {
    const time_t s = two[i].tv_sec;
    std::tm t{};
    localtime_r(&s, &t);
    const int words[6] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
    for (int k = 0; k < 6; ++k) out[6 * i + k] = static_cast<uint16_t>(words[k]);
  }
}

int VCmpDiagram::writeTimeSpan() {
  if (sampler == nullptr || timeReg.count <= 0) return 0;
  timeval two[2]{};
  if (sampler->takeSampTimer(browsePos, two) != 1) return 0;
  uint16_t words[kTimeWords];
  timeSpanWords(two, words);
  // At least as large as the words written below, even for a shorter register; bytes of a longer
  // one beyond them stay 0.
  std::vector<uint8_t> data(static_cast<size_t>(std::max(getBytes(timeReg), 2 * kTimeWords)));
  for (int i = 0; i < kTimeWords; ++i) byteio::put_u16le(data.data() + 2 * i, words[i]);
  sendCommDat(timeReg, data.data(), kWriteCode, VComObj::kChanMain);
  return 1;
}

int VCmpDiagram::isRefreshCmp() {
  // 1-3.
  scanRegisters();
  if (sampler != nullptr) {
    lockStore();
    int changed = operBrowse(browse);
    // Checked only when the position did not move. A new sample waiting at that moment stays
    // pending and is taken in a later scan.
    if (changed == 0) changed = checkUpdate(browse);
    if (changed != 0) writeTimeSpan();
    unlockStore();
  }
  if (refreshState() == kRefreshWait) setRefreshState(kRefreshChanged);
  return 1;
}

// ---- browsing ----

int VCmpDiagram::browseTo(int x, int) {
  lockStore();
  const int64_t items = itemsStored();
  unlockStore();
  const int64_t p = nMovPix(), w = frame.right - frame.left + 1;
  const int64_t room = items * p;
  // With 4 pixels per item, 250 items and a width of 400 the limit is 600, so x = 700 gives
  // position 150. When the items do not fill the width the limit is negative and the position ends
  // at 0.
  int64_t lim = room < 1 ? 1 - w : room - w;
  int64_t v = std::min<int64_t>(x, lim);
  v = std::max<int64_t>(v, 0);
  const int pos = static_cast<int>(v / p);
  if (pos == browsePos) return 0;
  browsePos = pos;
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpDiagram::browseBy(int dx, int) {
  // A positive dx lowers the position: from 150 at 4 pixels per item, dx = 40 gives x = 560 and
  // position 140.
  const int64_t x = static_cast<int64_t>(std::max(browsePos, 0)) * nMovPix() - dx;
  return browseTo(static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), 0);
}

VKvWidget::BrowseInfo VCmpDiagram::getBrowseInfo() const {
  lockStore();
  const int64_t items = itemsStored();
  unlockStore();
  const int64_t p = nMovPix();
  BrowseInfo b;
  // Measured from the opposite end to browsePos, matching the sign in browseBy: 250 items at
  // position 150 and 4 pixels each report 400 of 1000.
  b.hPos = static_cast<int32_t>(std::min<int64_t>(p * std::max<int64_t>(items - browsePos, 0), INT32_MAX));
  b.vPos = 0;
  b.hExtent = static_cast<int32_t>(std::clamp<int64_t>(items * p, 1, INT32_MAX));
  b.vExtent = 1;
  return b;
}

int VCmpDiagram::stepBrowsH(int) const { return nMovPix(); }

int VCmpDiagram::wheel(int d) {
  return browseBy(
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(d) * stepBrowsH(0), INT32_MIN, INT32_MAX)),
      0);
}

// ---- other slots ----

void VCmpDiagram::display() {
  if (image.data != nullptr) grid.draw(image);
  // Only the grid is drawn here; the state asks for the refresh that brings the lines back.
  setRefreshState(kRefreshChanged);
}

int VCmpDiagram::collectPrintData(VMemory& page, int mode) {
  if ((mode & kPrintChart) == 0) return 0;
  outputCmpPrintData(page, mode | kPrintKeepColours);
  return 1;
}

int VCmpDiagram::getCommServerID(unsigned int* ids) {
  // The base's tags come first and the limit registers follow in channel order, up to kMaxTags
  // entries in ids.
  int n = VCmpMessage::getCommServerID(ids);
  for (int i = 0; limitsRegs != nullptr && i < channelCount; ++i) {
    VCommParts* const p = limitsRegs[i];
    // Parts beyond what the window gathers of one component keep no slot and read nothing.
    if (p == nullptr || n >= kMaxTags) continue;
    p->slot = VCommParts::kWantSlot;
    p->row = nullptr;
    ids[n++] = static_cast<unsigned>(getCommServerIDTag(p->addr));
  }
  return n;
}

void VCmpDiagram::setWinComBufIndex(VWinCommBuf* rows, int n) {
  VCmpMessage::setWinComBufIndex(rows, n);
  for (int i = 0; limitsRegs != nullptr && i < channelCount; ++i)
    if (limitsRegs[i] != nullptr) limitsRegs[i]->setWinComBufIndex(rows, n);
}

unsigned int VCmpDiagram::tuneIdxRegMask(unsigned int mask) {
  if ((mask & (1u << 12)) == 0) return mask;
  // Bit 12 is replaced by bit 0 and the other bits stay: 0x1002 becomes 0x0003.
  return (mask & ~(1u << 12)) | 1u;
}
