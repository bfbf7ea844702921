/*
 * Turns a register value into a needle angle and paints the dial around it. The constructor
 * decodes the records and creates register parts for those limits that are flagged as coming from
 * registers. On refresh, getLimits brings the 64-bit limit fields up to date before the base class
 * handles the main value. Needle and bands both get their angles from calPos, so they share one
 * mapping, and the labels are spread over the same sweep. update paints bands, scale, hub and
 * needle in that order, each over the ones before.
 */
#include "gui/display/VCmpPointer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/VString.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr int kKiteHalfAngle = 18;

// (lo, hi) of a register pair: hi one above lo when it is not above it.
bool takePair(int64_t& lo, int64_t& hi, int32_t first, int32_t second) {
  // Widened to 64 bits before adding 1: a first value of 2147483647 gives 2147483648, which would
  // overflow an int32_t. Registers holding 50 and 50 give the pair (50, 51).
  const int64_t a = first, b = second > first ? int64_t{second} : int64_t{first} + 1;
  // An unchanged pair reports false, so steady registers do not cause a redraw on every refresh.
  if (a == lo && b == hi) return false;
  lo = a;
  hi = b;
  return true;
}

}  // namespace

// ---- records ----

PointerRecord PointerRecord::decode(const uint8_t* p) {
  PointerRecord r;
  r.style = byteio::get_u32le(p);
  r.startAngle = byteio::get_i16le(p + 4);
  r.endAngle = byteio::get_i16le(p + 6);
  r.colour = VColor(byteio::get_u32le(p + 8));
  r.minimum = byteio::get_i32le(p + 12);
  r.maximum = byteio::get_i32le(p + 16);
  return r;
}

void PointerRecord::encode(uint8_t* p) const {
  byteio::put_u32le(p, style);
  byteio::put_i16le(p + 4, startAngle);
  byteio::put_i16le(p + 6, endAngle);
  byteio::put_u32le(p + 8, colour);
  byteio::put_u32le(p + 12, static_cast<uint32_t>(minimum));
  byteio::put_u32le(p + 16, static_cast<uint32_t>(maximum));
}

PointerRangeRecord PointerRangeRecord::decode(const uint8_t* p) {
  PointerRangeRecord r;
  r.flags = byteio::get_u32le(p);
  // The record stores the upper limit first, while the band limit registers deliver the lower one
  // first; see getLimits.
  r.upperLimit = byteio::get_i32le(p + 4);
  r.lowerLimit = byteio::get_i32le(p + 8);
  r.bandWidth = byteio::get_i32le(p + 12);
  r.outerRadius = byteio::get_i32le(p + 16);
  r.highColour = VColor(byteio::get_u32le(p + 20));
  r.lowColour = VColor(byteio::get_u32le(p + 24));
  r.normalColour = VColor(byteio::get_u32le(p + 28));
  r.limitRegister = VRegAddr::decode(p + kRegisterAt);
  return r;
}

void PointerRangeRecord::encode(uint8_t* p) const {
  const uint32_t words[8] = {flags,
                             static_cast<uint32_t>(upperLimit),
                             static_cast<uint32_t>(lowerLimit),
                             static_cast<uint32_t>(bandWidth),
                             static_cast<uint32_t>(outerRadius),
                             highColour,
                             lowColour,
                             normalColour};
  // The eight words fill bytes 0 to 31, directly in front of the register address at 32. Their
  // order must match decode.
  for (int i = 0; i < 8; ++i) byteio::put_u32le(p + 4 * i, words[i]);
  limitRegister.encode(p + kRegisterAt);
}

PointerHubRecord PointerHubRecord::decode(const uint8_t* p) {
  PointerHubRecord r;
  r.flags = byteio::get_u32le(p);
  r.length = byteio::get_i32le(p + 4);
  r.diameter = byteio::get_i32le(p + 8);
  r.colour = VColor(byteio::get_u32le(p + 12));
  return r;
}

void PointerHubRecord::encode(uint8_t* p) const {
  byteio::put_u32le(p, flags);
  byteio::put_u32le(p + 4, static_cast<uint32_t>(length));
  byteio::put_u32le(p + 8, static_cast<uint32_t>(diameter));
  byteio::put_u32le(p + 12, colour);
}

static_assert(PointerRangeRecord::kRegisterAt + VRegAddr::kSize == PointerRangeRecord::kSize);

VPoint dialPoint(const VPoint& c, int a, int64_t d) {
  // Sine and cosine are scaled by 65536, and the product is formed in 64 bits. With d = 100 and a
  // cosine of 32768 (one half), (3276800 + 32768) / 65536 gives 50.
  return VPoint(c.x + static_cast<int>((int64_t{VCos(a)} * d + 32768) / 65536),
                c.y + static_cast<int>((int64_t{VSin(a)} * d + 32768) / 65536));
}

// ---- the meter ----

VCmpPointer::VCmpPointer(int recordOffset) : VCmpMessage(recordOffset) {
  version_ = static_cast<int>(glob_start_area.formatVersion());
  const PrjBytes f;
  const int64_t at = recordOffset;
  uint8_t b[PointerRecord::kSize];
  // When the bytes cannot be read, the member defaults stay in force; the optional records below
  // are treated the same way.
  if (f.at(at + kPointerAt, b, sizeof b)) pointer = PointerRecord::decode(b);
  if (version_ > kControlAbove) {
    initDispCmpInf(recordOffset + kControlAt);
    int32_t lf = 0;
    if (f.i32(at + kLimitFlagsAt, &lf)) limitFlags = static_cast<uint32_t>(lf);
    // Without the flag the part is not created, and getLimits leaves the record's values alone.
    if (limitFlags & kLimitsFromRegister)
      regs[kGroupLimit].part = new VCommParts(recordOffset + kLimitAt, kBuffered);
  }
  if (version_ > kRecordsAbove) {
    int32_t offs[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
      if (!f.i32(at + kRecordsAt + 4 * i, &offs[i])) offs[i] = 0;
    uint8_t k[VScale::kSize], t[VScaleTxt::kSize], r[PointerRangeRecord::kSize], h[PointerHubRecord::kSize];
    if (f.record(offs[0], k, sizeof k)) scale = VScale::decode(k);
    if (f.record(offs[1], t, sizeof t)) labels = VScaleTxt::decode(t);
    if (f.record(offs[2], r, sizeof r)) {
      range = PointerRangeRecord::decode(r);
      // This register address is embedded in the range record, so its file offset is counted from
      // that record and not from the component's.
      if (range.flags & PointerRangeRecord::kLimitsFromRegister)
        regs[kGroupBandLimit].part = new VCommParts(offs[2] + PointerRangeRecord::kRegisterAt, kBuffered);
    }
    if (f.record(offs[3], h, sizeof h)) hub = PointerHubRecord::decode(h);
  }
  // Starting values from the record; where a register part exists, getLimits replaces them.
  minimum = pointer.minimum;
  maximum = pointer.maximum;
  lowerBand = range.lowerLimit;
  upperBand = range.upperLimit;
  if (VCommParts* m = theReg(); m != nullptr) setDataTypeBytes(m->addr, getBytes(m->addr));
  printMask = kPrintGroup;
  setRefreshState(kRefreshWait);
}

int VCmpPointer::sweep() const { return arcSweep(pointer.startAngle, pointer.endAngle); }

// For a frame of 101 x 81 this is (81 - 1) / 2 = 40.
int VCmpPointer::radius() const { return (std::min(frame.width(), frame.height()) - 1) / 2; }

int VCmpPointer::handLength() const {
  const int r = radius();
  // A length outside 1 to the radius is replaced by the radius. With a radius of 40, 30 stays 30,
  // while 0 and 50 both become 40.
  return hub.length >= 1 && hub.length <= r ? hub.length : r;
}

// The hub record's own diameter wins over the style. Otherwise a kite of style 1 gets a sixth of
// its needle, 40 / 6 = 6, and the other styles a fixed width.
int VCmpPointer::coreWidth() const {
  if (hub.flags & PointerHubRecord::kOwnHub) return hub.diameter;
  if (pointer.style == PointerRecord::kKiteAutoHub) return handLength() / 6;
  return kAutoHub;
}

VColor VCmpPointer::coreColor() const {
  return (hub.flags & PointerHubRecord::kOwnHub) ? hub.colour : pointer.colour;
}

int VCmpPointer::getLimits() {
  bool changed = false;
  if (const VCommParts* l = regs[kGroupLimit].part; l != nullptr) {
    int32_t v[2] = {0, 0};
    if (!partElements(*l, 2, v)) return 0;
    changed |= takePair(minimum, maximum, v[0], v[1]);
  }
  if (const VCommParts* b = regs[kGroupBandLimit].part; b != nullptr) {
    int32_t v[2] = {0, 0};
    if (!partElements(*b, 2, v)) return 0;
    changed |= takePair(lowerBand, upperBand, v[0], v[1]);
  }
  if (!changed) return 1;
  setRefreshState(kRefreshChanged);
  return 2;
}

int VCmpPointer::isRefreshCmp() {
  if (getLimits() == 0) return 0;
  // The base result is dropped: only a failed limit read makes this method return 0.
  VCmpMessage::isRefreshCmp();
  return 1;
}

int VCmpPointer::calPos(int64_t value) const {
  const int s = sweep();
  // These two tests also guard the division below. It is reached only with minimum < value <
  // maximum, so the divisor is positive even if the record holds equal or reversed limits. With
  // limits 0 and 200, a sweep of 270 and a value of 50, the result is 67.5, cut to 67.
  if (value <= minimum) return 0;
  if (value >= maximum) return s;
  return static_cast<int>(static_cast<double>(value - minimum) / static_cast<double>(maximum - minimum) *
                          static_cast<double>(s));
}

int VCmpPointer::update() {
  readyToRedraw();
  if (image.data == nullptr) return 1;
  drawRange();
  drawScale();
  const int a = pointer.startAngle + calPos(lastValue);
  const VPoint c = centre();
  const int L = handLength();
  const VPoint tip = dialPoint(c, a, L);
  const int d = coreWidth();
  VRect hubRect(0, 0, d, d);
  hubRect.moveCenter(c);
  drawCore(hubRect);

  const VColor colour = pointer.colour;
  if (pointer.style == PointerRecord::kStraight) {
    drawObj.pen = VPen(1, 2, colour);
    drawObj.drawLine(c.x, c.y, tip.x, tip.y);
    return 1;
  }
  // The kite runs from the centre over a side corner to the tip and back over the other corner. A
  // needle of 40 at angle 90 has its corners 10 pixels out, at 72 and 108 degrees.
  const int q = L / 4;
  const VPoint kite[4] = {c, dialPoint(c, a - kKiteHalfAngle, q), tip, dialPoint(c, a + kKiteHalfAngle, q)};
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, colour, colour);
  {
    VPolygon poly;
    poly.setPointArr(kite, 4);
    drawObj.fillPolygon(poly, VRect(0, 0, frame.width(), frame.height()), 1);
  }
  drawObj.pen = VPen(1, 2, colour);
  drawObj.drawPolyline(kite, 4, true);
  return 1;
}

int VCmpPointer::drawRange() {
  if ((range.flags & PointerRangeRecord::kBands) == 0) return 0;
  const int w = frame.width(), h = frame.height();
  const int s = sweep(), start = pointer.startAngle;
  const int pl = calPos(lowerBand), ph = calPos(upperBand);
  // Doubled in 64 bits, because a large radius from the record could overflow an int; a negative
  // one becomes 0.
  const int64_t outer = std::max<int64_t>(int64_t{range.outerRadius} * 2, 0);
  // The ring is limited to the shorter frame side. In a 200 x 160 frame, an outer radius of 100
  // gives min(200, 160, 200) = 160, and a band width of 30 leaves a hole of 100.
  const int side = static_cast<int>(std::min<int64_t>({w, h, outer}));
  const int inner = static_cast<int>(std::max<int64_t>(int64_t{side} - 2 * int64_t{range.bandWidth}, 0));
  VRect square(0, 0, side, side);
  square.moveCenter(centre());
  const VSize hole(inner, inner);
  drawObj.pen = VPen(0, 0, 0);
  auto band = [&](int from, int to, VColor colour) {
    drawObj.brush = VBrush(1, colour, colour);
    drawArcPie1(drawObj, square, from, to, false, hole);
  };
  // The normal colour covers the whole dial first, then the low and high bands are painted over
  // its ends. With limits 20 and 80 on a scale of 0 to 100 and a sweep of 270, low takes the first
  // 54 degrees and high starts at 216. A band of no extent is skipped.
  band(start, pointer.endAngle, range.normalColour);
  if (pl != 0) band(start, start + pl, range.lowColour);
  if (ph != s) band(start + ph, start + s, range.highColour);
  return 1;
}

int VCmpPointer::drawScale() {
  const bool ticks = (scale.flags & VScale::kWanted) != 0, texts = labels.labelsOn();
  if (!ticks && !texts) return 0;
  const int w = frame.width(), h = frame.height();
  const int s = sweep(), start = pointer.startAngle;
  if (ticks) {
    drawObj.pen = VPen(1, 1, scale.colour);
    drawCurveScale(drawObj, VRect(0, 0, w, h), VArc{pointer.startAngle, pointer.endAngle}, scale.mainTicks,
                   scale.mainLength, 2, scale.subDivisions, scale.subLength, 1,
                   (scale.flags & VScale::kBaseLine) ? 1 : 0);
  }
  // The label count comes from the main ticks, even when the ticks themselves are switched off.
  if (!texts || scale.mainTicks < 1) return 1;
  // One label a degree at most: more would lie on one another (a damaged record may ask for
  // billions).
  const int n = std::min(scale.mainTicks, s == 360 ? s : s + 1);
  // On a full circle the end falls on the start, so 12 labels stand 360 / 12 = 30 degrees apart
  // and the maximum gets none. On a partial dial the last label sits at the end: 11 labels over
  // 270 degrees have m = 10, so label 5 of a 0 to 100 scale is at 135 degrees and reads 50.
  const int m = s == 360 ? n : n - 1;  // 0 for one label on a partial dial: it shows the minimum
  const VPoint c = centre();
  // The longer tick kind sets the depth, so labels lie inside both.
  const int depthBase = std::max(scale.mainLength, scale.subLength);
  const int decimals = labels.decimalCount();
  for (int i = 0; i < n; ++i) {
    const int a = m > 0 ? start + static_cast<int>(int64_t{i} * s / m) : start;
    const int64_t value = m > 0 ? minimum + (maximum - minimum) * i / m : minimum;
    const std::string text = scale_label::text(value, decimals);
    // Widened to 16-bit units only to measure the text; the drawing call below takes the bytes.
    std::vector<uint16_t> units(text.begin(), text.end());
    VString str;
    str.setText(units.data(), static_cast<int>(units.size()));
    const VRect extent = str.strRegion(labels.font, 0, 0);
    const int64_t tw = extent.width(), th = extent.height();
    const int64_t co = VCos(a), si = VSin(a);
    // Half the text box's extent along the radius, which moves the label inwards until it clears
    // the ticks. A 30 x 10 box at angle 0 needs 15 pixels, at 90 degrees only 5.
    const int64_t e = ((tw * (co < 0 ? -co : co) + th * (si < 0 ? -si : si)) / 2 + 32768) / 65536;
    const int64_t depth = depthBase + e;
    // Width and height are used separately, so in a frame that is not square the labels follow an
    // ellipse.
    const VPoint at(c.x + static_cast<int>(((w / 2 - depth) * co + 32768) / 65536),
                    c.y + static_cast<int>(((h / 2 - depth) * si + 32768) / 65536));
    VRect box(0, 0, static_cast<int>(tw), static_cast<int>(th));
    box.moveCenter(at);
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text.c_str()), labels.font, box, -1, 0);
  }
  return 1;
}

int VCmpPointer::drawCore(const VRect& hubRect) {
  // A hub diameter below 1 from the record means that no hub is drawn.
  if (hubRect.width() < 1 || hubRect.height() < 1) return 0;
  const VColor colour = coreColor();
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, colour, colour);
  drawEllipse(drawObj, hubRect.left, hubRect.top, hubRect.width(), hubRect.height(), hubRect, 0);
  return 1;
}
