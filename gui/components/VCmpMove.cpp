#include "gui/components/VCmpMove.h"

#include <algorithm>
#include <vector>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kLimitElements = 4, kLimitElementsXY = 8;
constexpr int32_t kFirstXYMode = 7;

// (x, y) limited so that a rectangle of `size` with its top-left corner there keeps every edge a
// 16-bit coordinate.
VPoint keptCorner(int64_t x, int64_t y, const VRect& size) {
  const int64_t mostX = INT16_MAX - std::max(size.width() - 1, 0);
  const int64_t mostY = INT16_MAX - std::max(size.height() - 1, 0);
  return VPoint(static_cast<int>(std::clamp<int64_t>(x, INT16_MIN, std::max<int64_t>(mostX, INT16_MIN))),
                static_cast<int>(std::clamp<int64_t>(y, INT16_MIN, std::max<int64_t>(mostY, INT16_MIN))));
}

// The component's rectangle with its top-left corner at p, its size kept; the local rectangle
// rebuilt.
void placeAt(VCmpBase& c, const VPoint& p) {
  const int w = c.frame.width(), h = c.frame.height();
  c.frame = VRect(p.x, p.y, w, h);
  c.localRect = VRect(0, 0, w, h);
}

// v limited to n - 1 when it is n or more, compared unsigned: a negative v is the last.
int32_t limitedTo(int32_t v, int n) {
  return static_cast<uint32_t>(v) >= static_cast<uint32_t>(n) ? n - 1 : v;
}

// The main register's elements 0-2 (0 beyond its data) and their count: 0 when it is not valid.
int mainElements(VCmpMessage& c, int32_t e[3]) {
  const VCommParts* const main = c.theReg();
  if (main == nullptr) return 0;
  VValueBuf value(getBytes(main->addr));
  if (c.readMajorAddressData(value.data(), value.size()) != 1) return 0;
  const VRegBuf b(main->addr, static_cast<const void*>(value.data()), 0);
  for (int i = 0; i < 3; ++i) e[i] = b[i];
  return static_cast<int>(b.count());
}

}  // namespace

// ---- the moving component ----

int64_t VCmpMove::Range::scaled(int32_t v) const {
  // Magnitudes in 64 bits: the value span and the offset span of 32-bit fields each stay below
  // 2^32, so their product fits unsigned.
  const int64_t a = std::clamp<int64_t>(v, valueMin, valueMax) - valueMin;
  const int64_t span = valueMax - valueMin;
  const int64_t c = offsetMax - offsetMin;
  const uint64_t m =
      static_cast<uint64_t>(a) * static_cast<uint64_t>(c < 0 ? -c : c) / static_cast<uint64_t>(span);
  return c < 0 ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

void VCmpMove::Range::widenValues() {
  if (valueMax <= valueMin) valueMax = valueMin + 1;
}

VCmpMove::VCmpMove(int recordOffset) : VCmpMultimode(recordOffset) {
  const int at = kindFieldsAt();
  const PrjBytes f;
  auto field = [&f](int64_t off) {
    int32_t v = 0;
    return f.i32(off, &v) ? v : 0;
  };
  mode = field(at);
  // Each group max first.
  const int32_t record[8] = {field(at + 8),  field(at + 4),  field(at + 16), field(at + 12),
                             field(at + 52), field(at + 48), field(at + 60), field(at + 56)};
  const int version = static_cast<int>(glob_start_area.formatVersion());
  initDispCmpInf(at + 20);
  if (version > kOptionAboveVersion) {
    option = static_cast<uint32_t>(field(at + 28));
    if ((option & kLimitRegister) != 0) regs[kGroupLimit].part = new VCommParts(at + 32, kBuffered);
  }
  const int ranges = version > kYRangesAboveVersion ? 8 : 4;
  std::copy(record, record + ranges, sentLimits_);
  x = Range{record[0], record[1], record[2], record[3]};
  if (ranges == 8) y = Range{record[4], record[5], record[6], record[7]};
  x.widenValues();
  y.widenValues();
  origin = frame.topLeft();
  prevRect = frame;
  setRefreshState(kRefreshWait);
}

bool VCmpMove::takeLimits(Range& r, const int32_t* sent, int32_t* kept) {
  if (std::equal(sent, sent + 4, kept)) return false;
  std::copy(sent, sent + 4, kept);
  r = Range{sent[0], sent[1], sent[2], sent[3]};
  r.widenValues();
  if (r.offsetMax <= r.offsetMin) r.offsetMax = r.offsetMin + 1;
  markRedraw();
  return true;
}

int VCmpMove::getLimits() {
  const VCommParts* const l = regs[kGroupLimit].part;
  if (l == nullptr) return 1;
  const int bytes = getBytes(l->addr);
  const int n = mode >= kFirstXYMode ? kLimitElementsXY : kLimitElements;
  VValueBuf value(bytes);
  if (l->readFromComBuf(value.data(), value.size()) != 1 || bytes < n) return 0;
  const VRegBuf e(l->addr, static_cast<const void*>(value.data()), static_cast<unsigned>(bytes / n));
  int32_t sent[kLimitElementsXY];
  for (int i = 0; i < n; ++i) sent[i] = e[i];
  int r = takeLimits(x, sent, sentLimits_) ? 2 : 1;
  if (n == kLimitElementsXY && takeLimits(y, sent + 4, sentLimits_ + 4)) r = 2;
  return r;
}

void VCmpMove::cmpCommBuff(const int* data) {
  if (data[1] != pos1) {
    pos1 = data[1];
    markRedraw();
  }
  // Position value 2 only from a register of exactly three elements.
  const VCommParts* const main = theReg();
  const bool three =
      main != nullptr && VRegBuf(main->addr, static_cast<const void*>(nullptr), 0).count() == 3;
  if (three && data[2] != pos2) {
    pos2 = data[2];
    markRedraw();
  }
  // Compared once limited: a value beyond the table is its last state, not a change every scan.
  const int32_t s = limitedTo(data[0], stateCount);
  if (s != lastValue || refreshState() == kRefreshWait) {
    lastValue = s;
    setRefreshState(kRefreshChanged);
  }
}

VPoint VCmpMove::newCorner() const {
  // Raw values are signed 16-bit pixel offsets.
  const int64_t raw1 = static_cast<int16_t>(pos1), raw2 = static_cast<int16_t>(pos2);
  int64_t dx = 0, dy = 0;
  switch (mode) {
    case 0:
      dx = raw1;
      break;
    case 1:
      dy = raw1;
      break;
    case 2:
      dx = raw1;
      dy = raw2;
      break;
    // The X ranges scale position value 1 in whichever direction it moves.
    case 3:
      dx = x.forward(pos1);
      break;
    case 4:
      dy = x.forward(pos1);
      break;
    case 5:
      dx = x.reverse(pos1);
      break;
    case 6:
      dy = x.reverse(pos1);
      break;
    case 7:
      dx = x.forward(pos1);
      dy = y.forward(pos2);
      break;
    case 8:
      dx = x.forward(pos1);
      dy = y.reverse(pos2);
      break;
    case 9:
      dx = x.reverse(pos1);
      dy = y.forward(pos2);
      break;
    case 10:
      dx = x.reverse(pos1);
      dy = y.reverse(pos2);
      break;
    default:  // no placement of its own: the origin
      break;
  }
  return keptCorner(origin.x + dx, origin.y + dy, frame);
}

int VCmpMove::isRefreshCmp() {
  const int r = getLimits();
  int32_t e[3] = {0, 0, 0};
  if (mainElements(*this, e) > 0) cmpCommBuff(e);
  // Nothing moved, or ranges that cannot be known: the component keeps its place.
  if (refreshState() == 0 || r == 0) return 1;
  prevRect = frame;
  placeAt(*this, newCorner());
  return 1;
}

const VRect* VCmpMove::getDirtyRect(int i) {
  if (i == 0) return &frame;
  if (i == 1 && prevRect.topLeft() != frame.topLeft()) return &prevRect;
  return nullptr;
}

// ---- the animated component ----

VCmpAnimate::VCmpAnimate(int recordOffset) : VCmpMultimode(recordOffset) {
  const int at = kindFieldsAt();
  const PrjBytes f;
  uint16_t n = 0;
  if (!f.u16(at, &n)) n = 0;
  if (n > 0) {
    std::vector<uint8_t> b(4u * n);
    if (f.at(int64_t{at} + 2, b.data(), static_cast<uint32_t>(b.size()))) {
      points = std::make_unique<VPoint[]>(n);
      for (int i = 0; i < n; ++i)
        points[i] = VPoint(byteio::get_i16le(&b[4u * i]), byteio::get_i16le(&b[4u * i + 2]));
      pointCount = n;
    }
  }
  initDispCmpInf(at + 2 + 4 * n);
  // Without points the component stays where its record placed it.
  if (pointCount > 0) placeAt(*this, keptCorner(points[0].x, points[0].y, frame));
  prevRect = frame;
  setRefreshState(kRefreshWait);
}

int VCmpAnimate::isRefreshCmp() {
  int32_t e[3] = {0, 0, 0};
  if (mainElements(*this, e) == 0) return 0;
  const int32_t state = limitedTo(e[0], stateCount);
  const uint32_t at = pointCount > 0 ? static_cast<uint32_t>(limitedTo(e[1], pointCount)) : 0;
  const bool initial = refreshState() == kRefreshWait;
  if (state == lastValue && at == index && !initial) return 1;
  if (pointCount > 0 && (at != index || initial)) {
    prevIndex = index;
    prevRect = frame;
    index = at;
    placeAt(*this, keptCorner(points[at].x, points[at].y, frame));
    markRedraw();
  }
  if (state != lastValue || initial) {
    lastValue = state;
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

const VRect* VCmpAnimate::getDirtyRect(int i) {
  if (i == 0) return &frame;
  if (i == 1 && prevIndex != index) return &prevRect;
  return nullptr;
}
