// The pointer meter built by the real factory in an opened window: the needle (straight and kite)
// at the minimum, the middle and the maximum of a 270-degree dial and pinned beyond them, the range
// bands, the arc scale and its labels (a full circle, one label on a partial dial, the widest
// range), the derived sizes, limits and band limits from registers (an equal pair, a read that
// fails), the older formats, and the records as the builder lays them out. Every picture is
// compared with a reference drawn from the rules with the drawing primitives.
#include <climits>
#include <string>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/display/VCmpPointer.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/VString.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_bars/bar_env.h"
#include "tools/projectbuilder/pointers.h"

namespace bar_test {
namespace {

// With 101 pixels a side the centre falls on one pixel, (50, 50), and the radius is (101 - 1) / 2
// = 50, so the expected tips can be worked out by hand. An even side would cut the halves.
constexpr int kX = 40, kY = 10, kSize = 101;
constexpr uint32_t kNeedle = 0xF800, kHub = 0x001F, kNormal = 0x07E0, kLow = 0xFFE0, kHigh = 0xF81F;

// A 101 x 101 meter on LW 300 from 135 to 45 degrees, 0-100, a straight needle.
pb::PointerDesc meterDesc(int16_t words = 1) {
  // The corners are inclusive, hence the -1: left 40 and width 101 give right 140. The scale, the
  // ranges and the hub are left unset here, so a test that wants one of them adds it to the
  // returned description.
  pb::PointerDesc d;
  d.left = kX;
  d.top = kY;
  d.right = kX + kSize - 1;
  d.bottom = kY + kSize - 1;
  d.reg = lwWords(300, words);
  d.pointer.style = 0;
  d.pointer.startAngle = 135;
  d.pointer.endAngle = 45;
  d.pointer.colour = kNeedle;
  d.pointer.minimum = 0;
  d.pointer.maximum = 100;
  return d;
}

// ---- the rules, written out for the references ----

int sweepOf(int s, int e) {
  // Equal angles and a difference of 360 mean the full circle, not an empty arc. Otherwise the
  // difference is brought into 0-359: 135 to 45 is -90, plus 3600 is 3510, and modulo 360 that
  // leaves 270. Adding 3600 first keeps the dividend positive for ordinary angles, as % in C++
  // takes the sign of the dividend.
  const int d = e - s;
  return d == 0 || d == 360 ? 360 : ((d + 3600) % 360 + 360) % 360;
}

// c + (VCos(a) d + 32768) / 65536, and VSin for y; C++ divides toward zero as the rule does.
VPoint at(VPoint c, int a, int64_t d) {
  // The sine and cosine are scaled by 65536 and the product is taken in 64 bits. For 135 degrees
  // and 50 pixels x is (-2317000 + 32768) / 65536 = -34.85, cut to -34, and y is 35.85, cut to 35,
  // which puts the tip at (16, 85). Rounding down instead would move x to 15 and the picture would
  // no longer match.
  return VPoint(c.x + static_cast<int>((int64_t{VCos(a)} * d + 32768) / 65536),
                c.y + static_cast<int>((int64_t{VSin(a)} * d + 32768) / 65536));
}

// The test's own model of a dial, kept apart from the meter's fields so that the expected picture
// does not depend on what the meter computed. The limits are 64-bit because the widest range spans
// 4294967295, more than a 32-bit difference can hold.
struct Dial {
  int w = kSize, h = kSize;
  int start = 135, end = 45;
  int64_t minimum = 0, maximum = 100;
  VPoint c() const { return VPoint((w - 1) / 2, (h - 1) / 2); }
  int r() const { return (std::min(w, h) - 1) / 2; }
  int sweep() const { return sweepOf(start, end); }
  // Gives the degrees from the start, not an absolute angle, and callers add the start themselves.
  // The sum may pass 360: the maximum of the default dial is at 135 + 270 = 405, and it is handed
  // on to the sine and cosine unreduced.
  int pos(int64_t v) const {
    // The two early returns pin values outside the range and also keep the division away from a
    // zero span, since with equal limits one of them applies to every value. Between the limits
    // the fraction of a degree is dropped: 50 of 0-200 is 67.5 and becomes 67.
    if (v <= minimum) return 0;
    if (v >= maximum) return sweep();
    return static_cast<int>(static_cast<double>(v - minimum) / static_cast<double>(maximum - minimum) *
                            sweep());
  }
};

// Draws into whatever drawObj.curMem points to, so reference() has to run first. Pen and brush are
// set here because drawObj is shared and still holds what the previous drawing left in it.
void hub(const Dial& g, int d, uint32_t colour) {
  VRect sq(0, 0, d, d);
  sq.moveCenter(g.c());
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, colour, colour);
  drawEllipse(drawObj, sq.left, sq.top, d, d, sq, 0);
}

// The value goes through pos(), so one beyond the limits lands on the end of the sweep. Style 0 is
// a line, and the other styles take the kite.
void needle(const Dial& g, int64_t value, int style, int L, uint32_t colour) {
  const int a = g.start + g.pos(value);
  const VPoint c = g.c(), t = at(c, a, L);
  if (style == 0) {
    drawObj.pen = VPen(1, 2, colour);
    drawObj.drawLine(c.x, c.y, t.x, t.y);
    return;
  }
  // The corners run round the outline: centre, one shoulder, tip, other shoulder. The shoulders
  // lie 18 degrees to either side at a quarter of the length, 12 pixels for a needle of 50. In
  // another order the edges would cross.
  const VPoint kite[4] = {c, at(c, a - 18, L / 4), t, at(c, a + 18, L / 4)};
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, colour, colour);
  {
    VPolygon poly;
    poly.setPointArr(kite, 4);
    drawObj.fillPolygon(poly, VRect(0, 0, g.w, g.h), 1);
  }
  // The outline comes after the fill with a pen 2 wide, so the kite reaches a little beyond its
  // polygon. Leaving it out would make the reference too thin.
  drawObj.pen = VPen(1, 2, colour);
  drawObj.drawPolyline(kite, 4, true);
}

// The bands: the whole arc in the normal colour, then the low and the high part over it.
void bands(const Dial& g, int64_t lower, int64_t upper, int width, int outer) {
  // The outer diameter is capped by the shorter side of the dial, and the hole may not become
  // negative. With an outer radius of 45 and a width of 10 the ring is 90 across and its hole is
  // 90 - 20 = 70.
  const int side = std::min({g.w, g.h, 2 * outer});
  const int inner = std::max(side - 2 * width, 0);
  VRect sq(0, 0, side, side);
  sq.moveCenter(g.c());
  drawObj.pen = VPen(0, 0, 0);
  auto band = [&](int from, int to, uint32_t colour) {
    drawObj.brush = VBrush(1, colour, colour);
    drawArcPie1(drawObj, sq, from, to, false, VSize(inner, inner));
  };
  // The order matters, as the low and high bands cover parts of the normal one. Limits of 30 and
  // 70 on the default dial paint 135 to 216 low and 324 to 405 high. A limit that falls on the
  // start or on the end of the sweep leaves its band out.
  band(g.start, g.end, kNormal);
  if (g.pos(lower) != 0) band(g.start, g.start + g.pos(lower), kLow);
  if (g.pos(upper) != g.sweep()) band(g.start + g.pos(upper), g.start + g.sweep(), kHigh);
}

// Label i of n: its angle, value and text at the place the rules give, in the font.
void label(const Dial& g, int a, int64_t value, int decimals, const VFont& font, int depthBase) {
  const std::string s = scale_label::text(value, decimals);
  // VString takes 16-bit characters, so the ASCII digits are widened one by one before the text is
  // measured.
  std::vector<uint16_t> u(s.begin(), s.end());
  VString str;
  str.setText(u.data(), static_cast<int>(u.size()));
  const VRect ext = str.strRegion(font, 0, 0);
  const int64_t tw = ext.width(), th = ext.height();
  const int64_t co = std::abs(VCos(a)), si = std::abs(VSin(a));
  // Half the text box is projected on the radius, so that the box stays inside the ticks whatever
  // the angle. A text of 16 x 16 at 270 degrees adds 8 to a base of 6; the depth of 14 leaves 50 -
  // 14 = 36 pixels from the centre, and the label's middle comes to y = 15.
  const int64_t depth = depthBase + ((tw * co + th * si) / 2 + 32768) / 65536;
  const VPoint c = g.c();
  const VPoint p(c.x + static_cast<int>(((g.w / 2 - depth) * VCos(a) + 32768) / 65536),
                 c.y + static_cast<int>(((g.h / 2 - depth) * VSin(a) + 32768) / 65536));
  VRect box(0, 0, static_cast<int>(tw), static_cast<int>(th));
  box.moveCenter(p);
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s.c_str()), font, box, -1, 0);
}

// Opens one meter per case and holds the picture it is compared with. In a test the order is: set
// the registers, openMeter(), tick() so that the meter polls and draws, then reference() and the
// drawing helpers, and last the comparison.
class Meters : public BarEnv {
 protected:
  VCmpPointer* openMeter(const pb::PointerDesc& d, int32_t version = 26) {
    // Tests call this in a loop, so the window of the previous case is closed and its record
    // offsets are dropped before the next one is built. A failure while opening does not leave the
    // calling test by itself, which is why callers check HasFatalFailure() before they use the
    // pointer.
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(
        {{0x207, [d, version](uint32_t a, uint32_t* end) { return pb::pointerRecords(a, d, version, end); }}},
        version);
    return cmp<VCmpPointer>(0);
  }
  // A member and not a local, because drawObj keeps a bare pointer to it after reference()
  // returns.
  VMemory want_ = blank(kSize, kSize);
  // A fresh reference as the drawing target.
  VMemory& reference(int w = kSize, int h = kSize) {
    // The picture is replaced as a whole, so nothing of the previous case shows through and the
    // size can differ between cases. The address of want_ stays the same.
    want_ = blank(w, h);
    drawObj.curMem = &want_;
    return want_;
  }
};

TEST_F(Meters, TheNeedleStandsAtTheValuesAngleOverTheHub) {
  struct Case {
    const char* name;
    uint32_t style;
    int value;
    VPoint tip;  // where the rules put the tip of a 50-pixel needle
  };
  // VCos(135) = -46340, VSin(135) = 46340; VCos(270) = -58, VSin(270) = -65525.
  const Case cases[] = {
      {"at the minimum: lower left", 0, 0, VPoint(16, 85)},
      {"in the middle: straight up", 0, 50, VPoint(50, 1)},
      {"at the maximum: lower right", 0, 100, VPoint(85, 85)},
      {"below the minimum: pinned at the start", 0, -40, VPoint(16, 85)},
      {"above the maximum: pinned at the end", 0, 250, VPoint(85, 85)},
      {"a kite at the minimum", 2, 0, VPoint(16, 85)},
      {"a kite in the middle", 2, 50, VPoint(50, 1)},
      {"a kite at 30: 81 degrees on from the start", 2, 30, at(VPoint(50, 50), 216, 50)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::PointerDesc d = meterDesc();
    d.pointer.style = k.style;
    setLw(300, k.value);
    VCmpPointer* m = openMeter(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(m, nullptr);
    // The registers already hold the value here, but the meter has not polled yet. Without the
    // waiting state it could show a needle at a value it never read.
    EXPECT_EQ(m->refreshState(), VCmpBase::kRefreshWait) << "not drawn before its first value";
    tick();
    // The value is kept as it was read, -40 or 250 included. Pinning concerns the angle alone.
    ASSERT_EQ(m->lastValue, k.value);
    const Dial g;
    // Checks the reference's own arithmetic against tips written down as numbers. Otherwise a
    // mistake in pos() or at() could go unnoticed when the meter makes the same one.
    EXPECT_EQ(at(g.c(), g.start + g.pos(k.value), 50), k.tip);
    reference();
    // The hub goes first, since the needle starts at the centre and lies over it.
    hub(g, 8, kNeedle);
    needle(g, k.value, static_cast<int>(k.style), 50, kNeedle);
    EXPECT_EQ(want_.getMemPixel(k.tip.x, k.tip.y), kNeedle) << "the reference reaches the tip";
    EXPECT_EQ(compareKept(m->image, want_, kSize, kSize, std::string("meter ") + k.name), "");
    EXPECT_EQ(m->image.getMemPixel(0, 0), 0u) << "no background: the window shows through";
  }
}

TEST_F(Meters, TheWindowShowsThroughTheDial) {
  setLw(300, 50);
  VCmpPointer* m = openMeter(meterDesc());
  if (HasFatalFailure()) return;
  ASSERT_NE(m, nullptr);
  tick();
  // Large enough for the whole meter, whose last column is 140 and last row 110 in window
  // coordinates.
  PaintTarget t(200, 120);
  drawObj.curMem = &t.image;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kInk, kInk);
  drawRect(drawObj, 0, 0, 200, 120);
  // The target is taken out of the shared drawing state before the paint, so the meter has to draw
  // into the target it is given.
  drawObj.curMem = nullptr;
  ASSERT_EQ(m->paint(&t), 1);
  VMemory shown = blank(kSize, kSize);
  // Cuts the meter's rectangle out of the window, so that both pictures start at (0, 0) and can be
  // compared pixel by pixel.
  bitBlt(t.image, shown, VPoint(kX, kY), VPoint(0, 0), kSize, kSize, RopCopy, nullptr);
  // The needle and hub over the window's colour.
  const Dial g;
  reference();
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kInk, kInk);
  drawRect(drawObj, 0, 0, kSize, kSize);
  hub(g, 8, kNeedle);
  needle(g, 50, 0, 50, kNeedle);
  EXPECT_EQ(compareKept(shown, want_, kSize, kSize, "meter over the window"), "");
}

TEST_F(Meters, BandsOfTheRangeRecordAndOfTheBandLimitRegister) {
  struct Case {
    const char* name;
    int32_t lower, upper;
    bool fromRegister;
    std::vector<int> regs;  // LW 320, 321
    int64_t wantLower, wantUpper;
  };
  const Case cases[] = {
      {"low 0-30, normal, high 70-100", 30, 70, false, {}, 30, 70},
      {"lower limit at the minimum: no low band", 0, 70, false, {}, 0, 70},
      {"lower limit below the minimum: no low band", -20, 70, false, {}, -20, 70},
      {"upper limit at the maximum: no high band", 30, 100, false, {}, 30, 100},
      {"upper limit beyond the maximum: no high band", 30, 900, false, {}, 30, 900},
      {"from the band-limit register", 0, 0, true, {20, 90}, 20, 90},
      {"an equal register pair gives (5, 6)", 0, 0, true, {5, 5}, 5, 6},
      {"an upper below the lower: one above the lower", 0, 0, true, {60, 10}, 60, 61},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::PointerDesc d = meterDesc();
    pb::PointerRange r;
    // Bit 0 switches the bands on and bit 1 takes their limits from the register. In the register
    // cases the record's own limits are both 0, so the expected values can come from nowhere else.
    r.flags = 0x1 | (k.fromRegister ? 0x2 : 0);
    r.lowerLimit = k.lower;
    r.upperLimit = k.upper;
    r.bandWidth = 10;
    r.outerRadius = 45;
    r.normalColour = kNormal;
    r.lowColour = kLow;
    r.highColour = kHigh;
    // The address is filled in for every case, and line by line the flag alone decides whether the
    // meter sets up a register part for it.
    r.limitRegister = lwWords(320, 2);
    d.range = r;
    for (size_t i = 0; i < k.regs.size(); ++i) setLw(320 + static_cast<int>(i), k.regs[i]);
    setLw(300, 50);
    VCmpPointer* m = openMeter(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->regs[VCmpPointer::kGroupBandLimit].part != nullptr, k.fromRegister);
    tick();
    // The upper limit ends up at least one above the lower. The pair (60, 10) becomes (60, 61), at
    // 162 and 164 degrees of the sweep, so a strip of 2 degrees stays in the normal colour.
    EXPECT_EQ(m->lowerBand, k.wantLower);
    EXPECT_EQ(m->upperBand, k.wantUpper);
    const Dial g;
    reference();
    bands(g, k.wantLower, k.wantUpper, 10, 45);
    hub(g, 8, kNeedle);
    needle(g, 50, 0, 50, kNeedle);
    EXPECT_EQ(compareKept(m->image, want_, kSize, kSize, std::string("bands ") + k.name), "");
  }
}

TEST_F(Meters, TheArcScaleAndItsLabels) {
  const VFont font(kInk, 0, 16);
  // The labels are listed as angle and value instead of being computed, so the list is the rule
  // under test. On a partial dial n labels make n - 1 divisions: five over 270 degrees are 67.5
  // apart, and the second stands at 135 + 67 = 202. On a full circle n labels make n divisions, or
  // the last would cover the first.
  struct Case {
    const char* name;
    int start, end;
    int32_t minimum, maximum;
    int ticks, subDivisions;
    bool arc;
    int decimals;
    std::vector<std::pair<int, int64_t>> labels;  // angle and value of each label
    int value;                                    // LW 300
  };
  // In the widest range the middle label is INT32_MIN plus half of 4294967295, cut to 2147483647,
  // which gives -1 and not 0.
  const Case cases[] = {
      {"270 degrees, five labels",
       135,
       45,
       0,
       100,
       5,
       1,
       true,
       0,
       {{135, 0}, {202, 25}, {270, 50}, {337, 75}, {405, 100}},
       0},
      {"a full circle: four labels, none on the start again",
       0,
       0,
       0,
       100,
       4,
       0,
       false,
       0,
       {{0, 0}, {90, 25}, {180, 50}, {270, 75}},
       0},
      {"one label on a partial dial: the minimum at the start",
       135,
       45,
       10,
       100,
       1,
       0,
       false,
       0,
       {{135, 10}},
       10},
      {"the widest range",
       180,
       0,
       INT32_MIN,
       INT32_MAX,
       3,
       0,
       false,
       0,
       {{180, INT32_MIN}, {270, -1}, {360, INT32_MAX}},
       0},
      {"one decimal", 135, 45, -100, 100, 3, 0, false, 1, {{135, -100}, {270, 0}, {405, 100}}, -100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::PointerDesc d = meterDesc();
    d.pointer.startAngle = static_cast<int16_t>(k.start);
    d.pointer.endAngle = static_cast<int16_t>(k.end);
    d.pointer.minimum = k.minimum;
    d.pointer.maximum = k.maximum;
    // Bit 0 asks for the scale and bit 1 for the arc along it. The main ticks are 6 long and the
    // sub-ticks 3, the same numbers the reference passes below.
    d.scale = pb::ScaleDesc{0x1u | (k.arc ? 0x2u : 0u), kTicks, k.ticks, k.subDivisions, 6, 3};
    d.labels = pb::ScaleTextDesc{1, font.colorWord, font.height, 0, 0, k.decimals};
    d.hub = pb::PointerHub{0x10, 20, 0, 0};  // no hub, a short needle: the labels stay clear
    setLw(300, k.value);
    VCmpPointer* m = openMeter(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(m, nullptr);
    tick();
    Dial g;
    g.start = k.start;
    g.end = k.end;
    g.minimum = k.minimum;
    g.maximum = k.maximum;
    reference();
    drawObj.pen = VPen(1, 1, kTicks);
    drawCurveScale(drawObj, VRect(0, 0, kSize, kSize),
                   VArc{static_cast<int16_t>(k.start), static_cast<int16_t>(k.end)}, k.ticks, 6, 2,
                   k.subDivisions, 3, 1, k.arc ? 1 : 0);
    // The base depth of 6 is the length of the main ticks, so the labels begin where the ticks
    // end. The decimals change the text and not the place: -100 with one decimal still sits on the
    // start angle.
    for (const auto& [a, v] : k.labels) label(g, a, v, k.decimals, font, 6);
    needle(g, k.value, 0, 20, kNeedle);
    EXPECT_EQ(compareKept(m->image, want_, kSize, kSize, std::string("scale ") + k.name), "");
  }
}

TEST_F(Meters, NeedleLengthAndHubByTheRecords) {
  struct Case {
    const char* name;
    int w, h;
    uint32_t style;
    std::optional<pb::PointerHub> hub;
    int32_t version;
    int length, hubWidth;
    uint32_t hubColour;
  };
  // A length of 0 or above the radius falls back on the radius, which comes from the shorter side:
  // 121 x 81 gives (81 - 1) / 2 = 40. Style 1 takes a sixth of the needle, rounded down, so 45
  // gives 7 and 50 gives 8. The width and colour of the hub record count only with bit 4 set.
  const Case cases[] = {
      {"no hub record: the radius, 8 pixels", 101, 101, 0, std::nullopt, 26, 50, 8, kNeedle},
      {"length 0: the radius", 101, 101, 0, pb::PointerHub{0, 0, 30, kHub}, 26, 50, 8, kNeedle},
      {"length above the radius: the radius", 101, 101, 0, pb::PointerHub{0, 51, 30, kHub}, 26, 50, 8,
       kNeedle},
      {"length 30", 101, 101, 0, pb::PointerHub{0, 30, 30, kHub}, 26, 30, 8, kNeedle},
      {"the radius of the shorter side", 121, 81, 0, std::nullopt, 26, 40, 8, kNeedle},
      {"style 1: a sixth of the needle", 101, 101, 1, pb::PointerHub{0, 45, 0, 0}, 26, 45, 7, kNeedle},
      {"bit 4: the record's hub", 101, 101, 1, pb::PointerHub{0x10, 0, 14, kHub}, 26, 50, 14, kHub},
      {"style 2: 8 pixels", 101, 101, 2, std::nullopt, 26, 50, 8, kNeedle},
      {"format 25 has no hub record: 8 pixels", 101, 101, 0, pb::PointerHub{0x10, 30, 14, kHub}, 25, 50, 8,
       kNeedle},
      {"format 25, style 1: a sixth of the radius", 101, 101, 1, pb::PointerHub{0x10, 30, 14, kHub}, 25, 50,
       8, kNeedle},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::PointerDesc d = meterDesc();
    d.right = static_cast<int16_t>(kX + k.w - 1);
    d.bottom = static_cast<int16_t>(kY + k.h - 1);
    d.pointer.style = k.style;
    d.hub = k.hub;
    setLw(300, 50);
    VCmpPointer* m = openMeter(d, k.version);
    if (HasFatalFailure()) return;
    ASSERT_NE(m, nullptr);
    // These are read before the first tick, as they follow from the records and the size and need
    // no value.
    EXPECT_EQ(m->handLength(), k.length);
    EXPECT_EQ(m->coreWidth(), k.hubWidth);
    EXPECT_EQ(m->coreColor(), k.hubColour);
    tick();
    Dial g;
    g.w = k.w;
    g.h = k.h;
    reference(k.w, k.h);
    hub(g, k.hubWidth, k.hubColour);
    needle(g, 50, static_cast<int>(k.style), k.length, kNeedle);
    EXPECT_EQ(compareKept(m->image, want_, k.w, k.h, std::string("hub ") + k.name), "");
  }
}

TEST_F(Meters, FormatsBefore26ReadNoRecordsAndBefore25NoLimitRegister) {
  for (const int32_t version : {24, 25, 26}) {
    SCOPED_TRACE(version);
    pb::PointerDesc d = meterDesc();
    // One description with everything in it is built for three formats, so the differences below
    // come from the version alone.
    d.limitFlags = 0x1;
    d.limit = lwWords(310, 2);
    d.scale = pb::ScaleDesc{0x3, kTicks, 5, 1, 6, 3};
    // The fields are given by position, and the upper limit and the high colour come before the
    // lower limit and the low colour.
    d.range = pb::PointerRange{0x3, 70, 30, 10, 45, kHigh, kLow, kNormal, lwWords(320, 2)};
    d.hub = pb::PointerHub{0x10, 30, 14, kHub};
    setLw(310, 0);
    setLw(311, 200);
    VCmpPointer* m = openMeter(d, version);
    if (HasFatalFailure()) return;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->formatVersion(), version);
    EXPECT_EQ(m->regs[VCmpPointer::kGroupLimit].part != nullptr, version > 24);
    EXPECT_EQ(m->regs[VCmpPointer::kGroupBandLimit].part != nullptr, version > 25);
    EXPECT_EQ(m->scale.mainTicks, version > 25 ? 5 : 0);
    EXPECT_EQ(m->range.flags, version > 25 ? 0x3u : 0u);
    EXPECT_EQ(m->hub.diameter, version > 25 ? 14 : 0);
    EXPECT_EQ(m->printMask, 2u);
    setLw(300, 50);
    setLw(320, 30);
    setLw(321, 70);
    tick();
    // Format 24 keeps the record's maximum of 100. From 25 on the second word of the limit
    // register, LW 311, replaces it.
    EXPECT_EQ(m->maximum, version > 24 ? 200 : 100) << "the limit register from format 25";
  }
}

TEST_F(Meters, TheLimitRegisterSetsTheRangeAndAFailedReadSkipsThePoll) {
  pb::PointerDesc d = meterDesc();
  d.limitFlags = 0x1;
  d.limit = lwWords(310, 2);
  // The limit register is two words, the minimum at 310 and the maximum at 311. An equal pair
  // would leave no span to divide by, so the maximum is raised by one.
  setLw(310, 5);
  setLw(311, 5);
  setLw(300, 5);
  VCmpPointer* m = openMeter(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(m, nullptr);
  tick();
  EXPECT_EQ(m->minimum, 5);
  EXPECT_EQ(m->maximum, 6) << "(5, 5) gives (5, 6)";
  // 0-200: 50 is at a quarter of the sweep.
  setLw(311, 200);
  setLw(310, 0);
  setLw(300, 50);
  tick();
  EXPECT_EQ(m->minimum, 0);
  EXPECT_EQ(m->maximum, 200);
  Dial g;
  g.maximum = 200;
  reference();
  hub(g, 8, kNeedle);
  needle(g, 50, 0, 50, kNeedle);
  EXPECT_EQ(compareKept(m->image, want_, kSize, kSize, "meter 50 of 0-200"), "");
  // The tick has polled and drawn, so nothing is pending. The checks below rely on this to show
  // that a skipped poll asks for no redraw.
  EXPECT_EQ(m->refreshState(), 0u);

  // The limit register's slot turns invalid: no poll this turn, the value is not taken, the picture
  // stays.
  const VCommParts* p = m->regs[VCmpPointer::kGroupLimit].part;
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->row, nullptr);
  // With the row no longer marked as filled, the bytes written next stay as the test sets them.
  p->row->filled = 0;  // the block read is left out: the test sets the buffer
  uint8_t* rec = p->row->getObjBuf(p->slot);
  rec[0] = 0;
  // The new value is in the buffer and readable, and still must not be taken, as it would be
  // placed on a range that could not be read.
  setBuffer(m->theReg(), 1, 150);
  EXPECT_EQ(m->isRefreshCmp(), 0);
  EXPECT_EQ(m->lastValue, 50);
  EXPECT_EQ(m->refreshState(), 0u);
  // want_ still holds the picture for 50, because reference() has not been called since.
  EXPECT_EQ(firstWrong(m->image, want_, kSize, kSize), "");
  // Valid again: the value is taken.
  rec[0] = 1;
  // Nothing was written in between: the 150 waiting in the buffer is picked up as soon as the
  // limit can be read again. The poll marks the change and does not draw.
  EXPECT_EQ(m->isRefreshCmp(), 1);
  EXPECT_EQ(m->lastValue, 150);
  EXPECT_EQ(m->refreshState(), VCmpBase::kRefreshChanged);
}

// Works on the bytes alone, without a window. The limits are chosen to test the field width and
// the sign: 1234567 does not fit in 16 bits and -7 is negative.
TEST(MeterRecords, TheBuilderLaysTheRecordOutAsTheMeterReadsIt) {
  pb::PointerDesc d = meterDesc(2);
  d.pointer.style = 2;
  d.pointer.minimum = -7;
  d.pointer.maximum = 1234567;
  d.limitFlags = 0x1;
  d.limit = lwWords(310, 2);
  d.scale = pb::ScaleDesc{0x3, kTicks, 5, 1, 6, 3};
  d.labels = pb::ScaleTextDesc{1, 0x1234, 16, 0, 0, 2};
  d.range = pb::PointerRange{0x3, 70, 30, 10, 45, kHigh, kLow, kNormal, lwWords(320, 2)};
  d.hub = pb::PointerHub{0x10, 30, 14, kHub};
  uint32_t end = 0;
  // The offsets count from the 1000 passed in, so the first record begins there.
  const auto records = pb::pointerRecords(1000, d, 26, &end);
  ASSERT_FALSE(records.empty());
  const auto& head = records.front();
  ASSERT_EQ(head.offset, 1000u);
  ASSERT_GE(head.bytes.size(), 44u);
  const PointerRecord p = PointerRecord::decode(head.bytes.data() + 24);
  EXPECT_EQ(p.style, 2u);
  EXPECT_EQ(p.startAngle, 135);
  EXPECT_EQ(p.endAngle, 45);
  EXPECT_EQ(p.colour, kNeedle);
  EXPECT_EQ(p.minimum, -7);
  EXPECT_EQ(p.maximum, 1234567);
  // Encoding the decoded record must return the same bytes, which also covers bytes that no field
  // check above looks at.
  uint8_t back[PointerRecord::kSize];
  p.encode(back);
  EXPECT_TRUE(std::equal(back, back + sizeof back, head.bytes.begin() + 24));
  // Behind the display block (44): flags at 52, the limit register, four offsets at 72.
  auto bytesAt = [&](uint32_t off, size_t n) -> const uint8_t* {
    for (const auto& r : records)
      if (off >= r.offset && off + n <= r.offset + r.bytes.size()) return r.bytes.data() + (off - r.offset);
    return nullptr;
  };
  // 1052 is 1000 + 52. Within these 36 bytes the flags are at 0, the register at 4, and the
  // offsets at 20 (scale), 24 (labels), 28 (range) and 32 (hub).
  const uint8_t* tail = bytesAt(1052, 36);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(byteio::get_u32le(tail), 1u);
  EXPECT_EQ(VRegAddr::decode(tail + 4).address, 310u);
  // The stored offsets count from the same origin as the 1000 above, so they go to bytesAt()
  // without adding the start of the head.
  const uint8_t* r = bytesAt(byteio::get_u32le(tail + 28), PointerRangeRecord::kSize);
  ASSERT_NE(r, nullptr);
  const PointerRangeRecord range = PointerRangeRecord::decode(r);
  EXPECT_EQ(range.upperLimit, 70);
  EXPECT_EQ(range.lowerLimit, 30);
  EXPECT_EQ(range.normalColour, kNormal);
  EXPECT_EQ(range.limitRegister.address, 320u);
  uint8_t rb[PointerRangeRecord::kSize];
  range.encode(rb);
  EXPECT_TRUE(std::equal(rb, rb + sizeof rb, r));
  const uint8_t* h = bytesAt(byteio::get_u32le(tail + 32), PointerHubRecord::kSize);
  ASSERT_NE(h, nullptr);
  const PointerHubRecord hubRec = PointerHubRecord::decode(h);
  EXPECT_EQ(hubRec.flags, 0x10u);
  EXPECT_EQ(hubRec.diameter, 14);
  const uint8_t* s = bytesAt(byteio::get_u32le(tail + 20), VScale::kSize);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(VScale::decode(s).mainTicks, 5);
  const uint8_t* t = bytesAt(byteio::get_u32le(tail + 24), VScaleTxt::kSize);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(VScaleTxt::decode(t).decimals, 2);
  // The end is kept on a multiple of 4.
  EXPECT_EQ(end % 4, 0u);
  // Format 24: the record ends with the settings.
  const auto early = pb::pointerRecords(1000, d, 24, &end);
  EXPECT_EQ(early.size(), 1u);
  EXPECT_EQ(early.front().bytes.size(), 44u);
}

}  // namespace
}  // namespace bar_test
