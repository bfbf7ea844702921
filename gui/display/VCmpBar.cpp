/*
 * Draws a straight or arc-shaped bar graph of a register value, set up from packed project
 * records. The constructor decodes the records and prepares optional register parts, a scale and a
 * picture overlay. On each scan isRefreshCmp reads the value and whatever limits, range, target
 * and bias come from registers into members, and asks for a redraw when something changed or the
 * blink phase flips. update then draws from those members: fillColour picks the colour and calPos
 * turns values into positions along the bar. paint and collectPrintData bring the finished image
 * and the overlay to a window or a page.
 */
#include "gui/display/VCmpBar.h"

#include <algorithm>
#include <climits>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/display/VScalePart.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
constexpr uint32_t kCacheOwnerBit = 0x80000000u;
constexpr int kPrintImage = 0x10, kPrintOverlay = 0x08;

// Stores v and tells whether it differed from the kept value. Callers join the results with |=,
// which does not short-circuit, so a value is stored even when an earlier one has already changed.
template <class T>
bool take(T& kept, T v) {
  if (kept == v) return false;
  kept = v;
  return true;
}

}  // namespace

// ---- records ----

BarRecord BarRecord::decode(const uint8_t* p) {
  // Reads 48 bytes of little-endian fields at fixed offsets. The above colour lies at the end, at
  // offset 44, apart from the other colours.
  BarRecord r;
  r.direction = p[0];
  r.flags = p[1];
  r.unused = byteio::get_u16le(p + 2);
  r.barColour = VColor(byteio::get_u32le(p + 4));
  r.background = VColor(byteio::get_u32le(p + 8));
  r.frameColour = VColor(byteio::get_u32le(p + 12));
  r.belowColour = VColor(byteio::get_u32le(p + 16));
  r.upperLimit = byteio::get_i32le(p + 20);
  r.lowerLimit = byteio::get_i32le(p + 24);
  r.maximum = byteio::get_i32le(p + 28);
  r.minimum = byteio::get_i32le(p + 32);
  r.vectmap = byteio::get_i32le(p + 36);
  r.picture = byteio::get_i32le(p + 40);
  r.aboveColour = VColor(byteio::get_u32le(p + 44));
  return r;
}

void BarRecord::encode(uint8_t* p) const {
  p[0] = direction;
  p[1] = flags;
  byteio::put_u16le(p + 2, unused);
  // The order of this table is the layout: word i goes to offset 4 + 4 * i, so aboveColour, at
  // index 10, lands at 44 where decode reads it.
  const uint32_t words[11] = {barColour,
                              background,
                              frameColour,
                              belowColour,
                              static_cast<uint32_t>(upperLimit),
                              static_cast<uint32_t>(lowerLimit),
                              static_cast<uint32_t>(maximum),
                              static_cast<uint32_t>(minimum),
                              static_cast<uint32_t>(vectmap),
                              static_cast<uint32_t>(picture),
                              aboveColour};
  for (int i = 0; i < 11; ++i) byteio::put_u32le(p + 4 + 4 * i, words[i]);
}

BarShapeRecord BarShapeRecord::decode(const uint8_t* p) {
  // Reads 32 bytes; the two angles at the end are signed 16-bit values, unlike the 32-bit fields
  // before them.
  BarShapeRecord r;
  r.flags = byteio::get_u32le(p);
  r.bias = byteio::get_i32le(p + 4);
  r.target = byteio::get_i32le(p + 8);
  r.tolerance = byteio::get_i32le(p + 12);
  r.targetColour = VColor(byteio::get_u32le(p + 16));
  r.holeWidth = byteio::get_i32le(p + 20);
  r.holeHeight = byteio::get_i32le(p + 24);
  r.startAngle = byteio::get_i16le(p + 28);
  r.endAngle = byteio::get_i16le(p + 30);
  return r;
}

void BarShapeRecord::encode(uint8_t* p) const {
  // Uses the same offsets as decode. The casts keep the bits of signed fields: -1 is stored as
  // 0xFFFFFFFF and read back as -1.
  byteio::put_u32le(p, flags);
  byteio::put_u32le(p + 4, static_cast<uint32_t>(bias));
  byteio::put_u32le(p + 8, static_cast<uint32_t>(target));
  byteio::put_u32le(p + 12, static_cast<uint32_t>(tolerance));
  byteio::put_u32le(p + 16, targetColour);
  byteio::put_u32le(p + 20, static_cast<uint32_t>(holeWidth));
  byteio::put_u32le(p + 24, static_cast<uint32_t>(holeHeight));
  byteio::put_i16le(p + 28, startAngle);
  byteio::put_i16le(p + 30, endAngle);
}

// ---- the bar ----

VCmpBar::VCmpBar(int recordOffset) : VCmpMessage(recordOffset) {
  version_ = static_cast<int>(glob_start_area.formatVersion());
  const PrjBytes f;
  uint8_t b[BarRecord::kSize];
  // A record that cannot be read leaves bar at its default values.
  if (f.at(int64_t{recordOffset} + kBarAt, b, sizeof b)) bar = BarRecord::decode(b);
  // Older projects use one colour on both sides of the limits, whatever was decoded for the above
  // colour.
  if (version_ < kAboveColourFrom) bar.aboveColour = bar.belowColour;
  // Working copies, since registers may overwrite them during scans while bar keeps what the
  // record said.
  minimum = bar.minimum;
  maximum = bar.maximum;
  lowerLimit = bar.lowerLimit;
  upperLimit = bar.upperLimit;
  // A group whose flag is not set keeps a null part, which isRefreshCmp takes to mean that the
  // record's fixed values stay in force.
  if (version_ > kRegistersAbove) {
    if (bar.flags & BarRecord::kLimitsFromRegister)
      regs[kGroupLimit].part = new VCommParts(recordOffset + kLimitAt, kBuffered);
    if (bar.flags & BarRecord::kRangeFromRegister)
      regs[kGroupRange].part = new VCommParts(recordOffset + kRangeAt, kBuffered);
  }
  if (version_ > kControlAbove) initDispCmpInf(recordOffset + kControlAt);
  if (version_ > kShapeAbove) {
    // Offsets of the shape, scale and label records. An offset that cannot be read becomes 0, and
    // a record that cannot be fetched leaves its defaults, so the bar is still built.
    int32_t at[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
      if (!f.i32(int64_t{recordOffset} + kShapeAt + 4 * i, &at[i])) at[i] = 0;
    uint8_t s[BarShapeRecord::kSize], k[VScale::kSize], t[VScaleTxt::kSize];
    if (f.record(at[0], s, sizeof s)) shapeRec = BarShapeRecord::decode(s);
    VScale scale;
    VScaleTxt labels;
    if (f.record(at[1], k, sizeof k)) scale = VScale::decode(k);
    if (f.record(at[2], t, sizeof t)) labels = VScaleTxt::decode(t);
    if (scale.flags & VScale::kWanted) {
      // Only rectangles get a drawn scale.
      if (shape() == BarShapeRecord::kRectangle) scale.flags |= VScale::kLaidOut;
      scale_ = VScalePart::MakeObj(scale, labels, this);
      setSclRange();
    }
  }
  // Must follow the reading of the shape record above; in older projects these are the defaults of
  // shapeRec.
  bias = shapeRec.bias;
  target = shapeRec.target;
  dispState(0);
  // Makes the first successful scan count as a change, even when the value read equals the initial
  // lastValue.
  setRefreshState(kRefreshWait);
}

VCmpBar::~VCmpBar() {
  // The window deletes the scale part with its other components.
  if (scale_ != nullptr) scale_->forgetOwner();
  scale_ = nullptr;
  vectmap_.freeGraphics();
}

// Hands the scale to the caller once; a second call returns null, and setSclRange does nothing
// from then on.
VScalePart* VCmpBar::takeScalePart() {
  VScalePart* const p = scale_;
  if (p != nullptr) p->forgetOwner();
  scale_ = nullptr;
  return p;
}

bool VCmpBar::isReachObj() const {
  if (!isDispObj()) return false;
  // The difference is taken in 64 bits, as two 32-bit values of opposite sign can lie further
  // apart than an int holds. The tolerance is inclusive: target 100 with tolerance 5 is reached
  // from 95 to 105.
  const int64_t d = int64_t{lastValue} - target;
  return (d < 0 ? -d : d) <= shapeRec.tolerance;
}

VColor VCmpBar::fillColour() const {
  // The order of these tests is the priority: the dark blink phase hides the fill, and a reached
  // target wins over the limit colours. A value equal to a limit is still inside, so with an upper
  // limit of 80 the above colour starts at 81.
  if (flags & kBlinkOff) return bar.background;
  if (isReachObj()) return shapeRec.targetColour;
  if (lastValue < lowerLimit) return bar.belowColour;
  if (lastValue > upperLimit) return bar.aboveColour;
  return bar.barColour;
}

void VCmpBar::setSclRange() {
  if (scale_ == nullptr) return;
  // The range is kept in 64 bits and can be one above the largest int32_t, so it is clamped for
  // the scale.
  auto i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // Directions with bit 0 set give the scale its ends in swapped order.
  if (bar.direction & 1)
    scale_->setRangeVal(i32(maximum), i32(minimum));
  else
    scale_->setRangeVal(i32(minimum), i32(maximum));
}

int VCmpBar::isRefreshCmp() {
  // The value: element 0 of the register's head, 4-byte elements when its size allows.
  const VCommParts* const main = theReg();
  if (main == nullptr) return 0;
  uint8_t buf[kMainBytes] = {};
  if (readMajorAddressData(buf, sizeof buf) != 1) return 0;
  // A size of 4 or 8 bytes gives 4-byte elements, a size of 2 or 6 gives 2-byte ones.
  const unsigned size = getBytes(main->addr) % 4 == 0 ? 4 : 2;
  const VRegBuf e(main->addr, static_cast<const void*>(buf), size);
  // take stands first so that the value is stored even when the wait state alone would already
  // make this a change.
  bool changed = take(lastValue, e[0]) || refreshState() == kRefreshWait;

  // Older projects keep their limits behind the value, and do not blink.
  if (version_ <= kRegistersAbove) {
    if (bar.flags & BarRecord::kLimitsFromRegister) {
      changed |= take(lowerLimit, e[1]);
      changed |= take(upperLimit, e[2]);
    }
    if (changed) setRefreshState(kRefreshChanged);
    return 1;
  }

  // Lower limit, upper limit, target.
  if (const VCommParts* l = regs[kGroupLimit].part; l != nullptr) {
    int32_t v[3] = {0, 0, 0};
    if (!partElements(*l, isDispObj() ? 3 : 2, v)) {
      // lastValue may have been stored already, and its change would be lost with this return. The
      // wait state makes the next complete scan count as changed.
      setRefreshState(kRefreshWait);
      return 0;
    }
    changed |= take(lowerLimit, v[0]);
    changed |= take(upperLimit, v[1]);
    if (isDispObj()) changed |= take(target, v[2]);
  }
  // Minimum, maximum (one above an equal minimum), bias.
  if (const VCommParts* r = regs[kGroupRange].part; r != nullptr) {
    int32_t v[3] = {0, 0, 0};
    if (!partElements(*r, isBias() ? 3 : 2, v)) {
      setRefreshState(kRefreshWait);
      return 0;
    }
    // Widening the range keeps it from being empty: 50 and 50 become 50 to 51. The addition is
    // done in 64 bits, so it also holds at the top of the int32_t range.
    const int64_t lo = v[0], hi = v[1] == v[0] ? int64_t{v[1]} + 1 : v[1];
    // Two separate statements, because a single || expression would skip storing the maximum
    // whenever the minimum had changed.
    const bool lower = take(minimum, lo);
    const bool upper = take(maximum, hi);
    if (lower || upper) {
      setSclRange();
      changed = true;
    }
    if (isBias()) changed |= take(bias, int64_t{v[2]});
  }
  if (changed) setRefreshState(kRefreshChanged);

  // Blinking outside the limits; each phase lasts at least kBlinkTicks.
  const bool out =
      (isUpflowBlink() && lastValue > upperLimit) || (isDownflowBlink() && lastValue < lowerLimit);
  if (!out) {
    // Only a bar left in its dark phase needs drawing here; a lit one already looks right.
    if (flags & kBlinkOff) setRefreshState(kRefreshChanged);
    flags &= ~(kBlinking | kBlinkOff);
  } else {
    if ((flags & kBlinking) == 0) {
      // The first scan outside a limit only starts the timing; the bar stays lit until kBlinkTicks
      // have passed.
      flags |= kBlinking;
      updateLocaltime(0);
    } else if (updateLocaltime(kBlinkTicks) != 0) {
      flags ^= kBlinkOff;
      setRefreshState(kRefreshChanged);
    }
  }
  return 1;
}

// Gives the distance along the bar in pixels, or along the arc in the record's angle units. Pixels
// grow downwards and to the right, so up and left bars are reversed: height 102 leaves 100 between
// the frame lines, and value 50 in a range of 0 to 200 gives 25 for a down bar and 75 for an up
// bar.
int VCmpBar::calPos(int64_t value) const {
  int64_t length = 0;
  bool reversed = false;
  const int w = frame.width(), h = frame.height();
  if (shape() == BarShapeRecord::kRectangle) {
    switch (bar.direction) {
      case BarRecord::kUp:
        length = h - 2;
        reversed = true;
        break;
      case BarRecord::kDown:
        length = h - 2;
        break;
      case BarRecord::kLeft:
        length = w - 2;
        reversed = true;
        break;
      case BarRecord::kRight:
        length = w - 2;
        break;
      default:
        break;
    }
  } else if (shape() == BarShapeRecord::kArc) {
    length = arcSweep(shapeRec.startAngle, shapeRec.endAngle);
    reversed = !isClockWise();
  }
  // A frame smaller than its two border lines would give a negative length.
  length = std::max<int64_t>(length, 0);
  int64_t p = 0;
  // Values outside the range stop at the ends. When maximum is not above minimum, one of these two
  // tests holds for any value, so the division below never has a zero divisor.
  if (value <= minimum)
    p = 0;
  else if (value >= maximum)
    p = length;
  else
    p = static_cast<int64_t>(static_cast<double>(value - minimum) / static_cast<double>(maximum - minimum) *
                             static_cast<double>(length));
  return static_cast<int>(reversed ? length - p : p);
}

void VCmpBar::redraw(VColor colour) {
  // After sorting, the fill lies between the two middle positions whichever way the bar runs. For
  // a right bar of length 100, range 0 to 100 and bias 40, value 70 fills 40 to 70 and value 20
  // fills 20 to 40. Without a bias the fill starts at the minimum.
  int p[4] = {calPos(minimum), calPos(isBias() ? bias : minimum), calPos(lastValue), calPos(maximum)};
  std::sort(p, p + 4);
  drawObj.pen = VPen(0, 0, 0);
  if (shape() == BarShapeRecord::kRectangle)
    drawRectBar(colour, p);
  else if (shape() == BarShapeRecord::kArc)
    drawArcBar(colour, p);
}

int VCmpBar::update() {
  setToCurMem();
  redraw(fillColour());
  return 1;
}

void VCmpBar::drawRectBar(VColor colour, const int* p) {
  const int w = frame.width(), h = frame.height();
  const bool alongX = bar.direction == BarRecord::kLeft || bar.direction == BarRecord::kRight;
  // Positions count from inside the frame line, hence the 1 added here; the line drawn by display
  // stays untouched.
  auto segment = [&](int from, int to, VColor c) {
    if (to <= from) return;
    drawObj.brush = VBrush(1, c, c);
    if (alongX)
      drawRect(drawObj, 1 + from, 1, to - from, h - 2);
    else
      drawRect(drawObj, 1, 1 + from, w - 2, to - from);
  };
  // The three pieces join from p[0] to p[3], so a shrinking bar is painted over with background
  // and needs no clearing first.
  segment(p[0], p[1], bar.background);
  segment(p[1], p[2], colour);
  segment(p[2], p[3], bar.background);
}

void VCmpBar::drawArcBar(VColor colour, const int* p) {
  // Unlike the rectangle, an arc is built anew each time: background, fill, then the frame last so
  // that the fill cannot cover its line.
  drawBkGrd();
  if (p[1] != p[2]) {
    drawObj.pen = VPen(0, 0, 0);
    drawObj.brush = VBrush(1, colour, colour);
    // Positions are relative to the start angle: start 90 with positions 30 and 60 fills from 120
    // to 150.
    drawArcPie1(drawObj, VRect(0, 0, frame.width(), frame.height()), shapeRec.startAngle + p[1],
                shapeRec.startAngle + p[2], false, VSize(shapeRec.holeWidth, shapeRec.holeHeight));
  }
  drawFrame();
}

void VCmpBar::drawBkGrd() {
  const int w = frame.width(), h = frame.height();
  // A background of 0 clears the whole image instead of painting the shape.
  if (bar.background == 0) {
    image.clrMemory();
    return;
  }
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, bar.background, bar.background);
  if (shape() == BarShapeRecord::kArc)
    drawArcPie1(drawObj, VRect(0, 0, w, h), shapeRec.startAngle, shapeRec.endAngle, false,
                VSize(shapeRec.holeWidth, shapeRec.holeHeight));
  else
    drawRect(drawObj, 0, 0, w, h);
}

void VCmpBar::drawFrame() {
  const int w = frame.width(), h = frame.height();
  drawObj.pen = VPen(1, 1, bar.frameColour);
  drawObj.brush = VBrush(0, 0, 0);
  if (shape() == BarShapeRecord::kArc)
    drawArcPie1(drawObj, VRect(0, 0, w, h), shapeRec.startAngle, shapeRec.endAngle, true,
                VSize(shapeRec.holeWidth, shapeRec.holeHeight));
  else
    drawRect(drawObj, 0, 0, w, h);
}

void VCmpBar::display() {
  drawBkGrd();
  drawFrame();
}

VImage* VCmpBar::getImageBuf(int) {
  if (bar.picture == 0) return nullptr;
  return VImage::lookupImgBufHashTab(static_cast<unsigned>(bar.picture), frame, nullptr,
                                     static_cast<uint32_t>(recordOffset) | kCacheOwnerBit);
}

int VCmpBar::dispState(int) {
  if (bar.picture == 0 && bar.vectmap == 0) return 0;
  const int w = frame.width(), h = frame.height();
  if (w <= 0 || h <= 0) return 0;
  // The overlay is allocated on the first call and reused later, which is why it is cleared before
  // drawing.
  if (overlay.data == nullptr) overlay.init(w, h + kImageSpareRows, system_info.colorBits, 0);
  // hasOverlay_ stays false when the first allocation fails, and the bar is then shown and printed
  // without its picture.
  if (overlay.data == nullptr) return 0;
  overlay.clrMemory();
  // Drawing is redirected into the overlay, and the earlier target has to be back in place before
  // returning. The vector map is drawn after the picture and so lies over it.
  VMemory* const kept = drawObj.curMem;
  drawObj.curMem = &overlay;
  doImgDisp(getImageBuf(0), VSize(w, h), 0, 0);
  if (bar.vectmap != 0) {
    vectmap_.init(bar.vectmap, frame);
    vectmap_.show();
  }
  drawObj.curMem = kept;
  hasOverlay_ = true;
  return 1;
}

int VCmpBar::paint(VKvWidget* target) {
  const VRect visible = paintedPart(target);
  if (visible.isEmpty()) return 0;
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & visible;
    if (clip.isEmpty()) continue;
    // The source point is relative to the bar: with the frame at left 50, a clip starting at 60
    // copies from image column 10.
    bitBlt(image, target->image, VPoint(clip.left - frame.left, clip.top - frame.top), clip.topLeft(),
           clip.width(), clip.height(), RopTransparent, nullptr);
    // Follows the image copy so that the overlay ends up on top, within the same clip.
    if (hasOverlay_) doAlphaPaint(overlay, target->image, clip, frame, 0);
  }
  return 1;
}

int VCmpBar::collectPrintData(VMemory& page, int kind) {
  if ((kind & (kPrintImage | kPrintOverlay)) == 0) return 0;
  if (kind & kPrintImage) outputCmpPrintData(page, kind);
  // Either of the two kinds prints the overlay, while the bar's own image needs kPrintImage.
  if (hasOverlay_) mem2PrintData(page, kind, overlay, frame, 0);
  return 1;
}
