// The bar graph built by the real factory in an opened window: the fill of rectangles in four
// directions from the minimum or a bias, the colours by limits and target in formats 5, 18 and 26,
// blinking outside the limits, the arc bar, shapes without a bar, the overlay, limits and ranges
// from registers (equal pairs, the widest range, reads that fail), a main register longer than the
// bar reads, print kinds, and the records as the builder lays them out.
#include <climits>
#include <vector>

#include "gui/graphics/bitblt.h"
#include "tests/gui_bars/bar_env.h"

namespace bar_test {
namespace {

// Drives a bar through its whole cycle and checks the pixels it leaves. A test writes the value to
// the registers from LW 300 on, with limits at LW 310 and ranges at LW 320 where needed. It then
// describes the bar in a BarDesc, opens it with openBar, and runs tick() so that the bar polls and
// draws. The resulting bar->image is compared with a reference picture, or sampled at single
// pixels where only the colour matters. Painting and printing are checked separately, because the
// overlay is not part of that image. The last test opens no window and checks only the bytes of
// the records.
constexpr int kX = 40, kY = 10;

class Bars : public BarEnv {};

TEST_F(Bars, RectanglesFillTheirInnerAreaByTheValue) {
  struct Case {
    const char* name;
    int w, h;
    uint8_t direction;
    int32_t minimum, maximum;
    bool bias;
    int32_t biasValue;
    int value;
    // The fill is half open, [from, to), counted from the first pixel inside the one-pixel frame.
    // A 100-pixel side leaves positions 0 to 98, and from == to means no fill at all.
    int from, to;  // the fill along the axis of growth, inside the frame
  };
  // Positions are cut, not rounded: 25 % of 98 is 24.5 and gives 24. For upward and leftward bars
  // both ends are mirrored as 98 - p, so the bias 50 with the value 80 turns 49 and 78 into the
  // fill 20 to 49.
  const Case cases[] = {
      // L = 98, p = 24 reversed to 74.
      {"upward 50 x 100 at 25 of 0-100", 50, 100, BarRecord::kUp, 0, 100, false, 0, 25, 74, 98},
      {"downward at 25", 50, 100, BarRecord::kDown, 0, 100, false, 0, 25, 0, 24},
      {"leftward 100 x 20 at 25", 100, 20, BarRecord::kLeft, 0, 100, false, 0, 25, 74, 98},
      {"rightward at 25", 100, 20, BarRecord::kRight, 0, 100, false, 0, 25, 0, 24},
      // 20 % of 98 is 19.6, 50 % is 49, 80 % is 78.4.
      {"rightward from the bias 50 at 20", 100, 20, BarRecord::kRight, 0, 100, true, 50, 20, 19, 49},
      {"rightward from the bias 50 at 80", 100, 20, BarRecord::kRight, 0, 100, true, 50, 80, 49, 78},
      {"upward from the bias 50 at 80", 50, 100, BarRecord::kUp, 0, 100, true, 50, 80, 20, 49},
      {"below the minimum: empty", 50, 100, BarRecord::kUp, 0, 100, false, 0, -5, 98, 98},
      {"above the maximum: full", 50, 100, BarRecord::kUp, 0, 100, false, 0, 150, 0, 98},
      {"a maximum below the minimum puts every value at one end", 50, 100, BarRecord::kUp, 100, 0, false, 0,
       50, 98, 98},
      {"a direction beyond the four: no length", 50, 100, 7, 0, 100, false, 0, 50, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, k.w, k.h, k.direction);
    d.bar.minimum = k.minimum;
    d.bar.maximum = k.maximum;
    // The bias needs its flag as well as its value; without the flag the fill starts at the
    // minimum.
    if (k.bias) {
      d.shape->flags = BarShapeRecord::kBias;
      d.shape->bias = k.biasValue;
    }
    setLw(300, k.value);
    VCmpBar* bar = openBar(d);
    // A fatal failure inside a helper leaves only that helper, so the test has to ask for it here
    // before it uses the bar.
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->refreshState(), VCmpBase::kRefreshWait) << "not drawn before its first value";
    tick();
    EXPECT_EQ(bar->lastValue, k.value);
    // The direction 7 counts as vertical here, which makes no difference, since its expected fill
    // is empty on either axis.
    const bool alongX = k.direction == BarRecord::kLeft || k.direction == BarRecord::kRight;
    const VMemory want = rectReference(k.w, k.h, alongX, k.from, k.to, kFill);
    EXPECT_EQ(compareKept(bar->image, want, k.w, k.h, std::string("bar ") + k.name), "");
  }
}

// The fill's colour, seen at the start of a rightward bar's fill.
uint32_t fillAt(const VCmpBar* bar) { return bar->image.getMemPixel(2, 10); }

TEST_F(Bars, TheFillTakesTheColourOfTheLimitsAndTheTarget) {
  struct Case {
    const char* name;
    int32_t version;
    uint8_t flags;
    uint32_t shapeFlags;
    int32_t target, tolerance;
    // Format 18 reads its limits from the words behind the value, so those cases need a main
    // register of 3 words; the others need 1.
    int16_t mainWords;
    std::vector<int> main;    // LW 300 ...
    std::vector<int> limits;  // LW 310 ...
    uint32_t colour;
  };
  const uint8_t fromRegister = BarRecord::kLimitsFromRegister;
  // The numbers are chosen so that the wrong source shows. 30 and 70 lie inside the record's
  // limits 20-80 but outside the register's 40-60, so only a bar that reads the register takes the
  // colours below and above. With the target 40 and a tolerance of 5, the value 35 still matches:
  // the edge of the tolerance belongs to the target.
  const Case cases[] = {
      {"inside the record's limits 20-80", 26, 0, 0, 0, 0, 1, {50}, {}, kFill},
      {"below them", 26, 0, 0, 0, 0, 1, {10}, {}, kBelow},
      {"above them", 26, 0, 0, 0, 0, 1, {90}, {}, kAbove},
      {"format 5 takes the colour below for above", 5, 0, 0, 0, 0, 1, {90}, {}, kBelow},
      {"format 6 has its own", 6, 0, 0, 0, 0, 1, {90}, {}, kAbove},
      {"the target with tolerance 0", 26, 0, BarShapeRecord::kTarget, 40, 0, 1, {40}, {}, kTarget},
      {"one beside it", 26, 0, BarShapeRecord::kTarget, 40, 0, 1, {41}, {}, kFill},
      {"the target before the limits", 26, 0, BarShapeRecord::kTarget, 10, 0, 1, {10}, {}, kTarget},
      {"within a tolerance of 5", 26, 0, BarShapeRecord::kTarget, 40, 5, 1, {35}, {}, kTarget},
      {"format 18: limits from the main register's elements 1 and 2",
       18,
       fromRegister,
       0,
       0,
       0,
       3,
       {50, 60, 90},
       {},
       kBelow},
      {"format 18 above them", 18, fromRegister, 0, 0, 0, 3, {95, 0, 90}, {}, kAbove},
      {"format 18 inside them", 18, fromRegister, 0, 0, 0, 3, {50, 0, 90}, {}, kFill},
      {"format 26: the limit register below", 26, fromRegister, 0, 0, 0, 1, {30}, {40, 60}, kBelow},
      {"the limit register above", 26, fromRegister, 0, 0, 0, 1, {70}, {40, 60}, kAbove},
      {"the limit register inside", 26, fromRegister, 0, 0, 0, 1, {50}, {40, 60}, kFill},
      {"the target from the limit register",
       26,
       fromRegister,
       BarShapeRecord::kTarget,
       0,
       0,
       1,
       {33},
       {0, 100, 33},
       kTarget},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight, k.mainWords);
    d.bar.flags = k.flags;
    d.bar.lowerLimit = 20;
    d.bar.upperLimit = 80;
    d.shape->flags = k.shapeFlags;
    d.shape->target = k.target;
    d.shape->tolerance = k.tolerance;
    d.shape->targetColour = kTarget;
    // The limit register holds the lower limit, the upper limit and then the target, so the third
    // word is needed only when the target is switched on.
    const int16_t limitWords = k.shapeFlags & BarShapeRecord::kTarget ? 3 : 2;
    d.limit = lwWords(310, limitWords);
    // Words a case does not list are set to 0, so that no value of an earlier case stays behind in
    // the registers.
    for (int i = 0; i < 3; ++i) setLw(300 + i, i < static_cast<int>(k.main.size()) ? k.main[i] : 0);
    for (int i = 0; i < 3; ++i) setLw(310 + i, i < static_cast<int>(k.limits.size()) ? k.limits[i] : 0);
    VCmpBar* bar = openBar(d, k.version);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    tick();
    EXPECT_EQ(fillAt(bar), k.colour);
  }
}

// Runs of equal colours: {colour, length}.
std::vector<std::pair<uint32_t, int>> runs(const std::vector<uint32_t>& v) {
  // Neighbouring equal colours are joined into one entry: A, A, B, A gives {A, 2}, {B, 1}, {A, 1}.
  // A colour that comes back later starts a new run, so the number of runs is the number of
  // changes plus one.
  std::vector<std::pair<uint32_t, int>> r;
  for (uint32_t c : v) {
    if (r.empty() || r.back().first != c)
      r.push_back({c, 1});
    else
      ++r.back().second;
  }
  return r;
}

class Blinking : public BarEnv {
 protected:
  // Takes one sample after each tick, so the length of a run in the result is a number of ticks.
  std::vector<uint32_t> next(VCmpBar* bar, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      tick();
      out.push_back(fillAt(bar));
    }
    return out;
  }
};

TEST_F(Blinking, OutsideTheLimitsTheFillAlternatesWithTheBackgroundUntilItIsBack) {
  struct Case {
    const char* name;
    uint8_t flags;
    int outside;
    uint32_t colour;
  };
  const Case cases[] = {
      {"below the lower limit", BarRecord::kBlinkBelow, 10, kBelow},
      {"above the upper limit", BarRecord::kBlinkAbove, 90, kAbove},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight);
    d.bar.flags = k.flags;
    d.bar.lowerLimit = 20;
    d.bar.upperLimit = 80;
    setLw(300, k.outside);
    VCmpBar* bar = openBar(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    const auto r = runs(next(bar, 60));
    // Four runs mean the colour, the background, the colour and the background again. Fewer would
    // let the loop below pass without a full blink having been seen.
    ASSERT_GE(r.size(), 4u);
    // The bar starts with the colour shown, so even phases have the limit's colour and odd ones
    // the background.
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].first, i % 2 == 0 ? k.colour : kBack) << "phase " << i;
      // The last run is cut off by the end of the 60 samples and may be short, so its length is
      // not checked.
      if (i + 1 < r.size()) {
        EXPECT_GE(r[i].second, VCmpBar::kBlinkTicks) << "phase " << i;
      }
    }
    // Back inside the limits: shown, and steady.
    setLw(300, 50);
    // One single run over all 30 samples means that the very first tick after the change already
    // shows the normal colour, even if the fill was in its hidden phase at that moment.
    const auto steady = runs(next(bar, 30));
    ASSERT_EQ(steady.size(), 1u);
    EXPECT_EQ(steady[0].first, kFill);
    // Both state bits have to be gone, not only the visible effect, so that no half-finished phase
    // is carried into the next time the value leaves the limits.
    EXPECT_EQ(bar->flags & (VCmpBar::kBlinking | VCmpBar::kBlinkOff), 0u);
  }
}

TEST_F(Blinking, TheBlinkFlagsDoNothingInsideTheLimitsAndBeforeFormat19) {
  struct Case {
    const char* name;
    int32_t version;
    uint8_t flags;
    int16_t words;
    std::vector<int> main;
    uint32_t colour;
  };
  const uint8_t both = BarRecord::kBlinkAbove | BarRecord::kBlinkBelow;
  // The first case has a format that blinks but a value inside the limits; the other two have a
  // value below the limits but a format too old to blink. The limits are 20 and 80 from both
  // sources, so 10 takes the colour below, without alternating, wherever they are read from.
  const Case cases[] = {
      {"format 26 inside", 26, both, 1, {50}, kFill},
      {"format 18 below the main register's limits",
       18,
       both | BarRecord::kLimitsFromRegister,
       3,
       {10, 20, 80},
       kBelow},
      {"format 18 below the record's limits", 18, both, 1, {10}, kBelow},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight, k.words);
    d.bar.flags = k.flags;
    d.bar.lowerLimit = 20;
    d.bar.upperLimit = 80;
    for (size_t i = 0; i < k.main.size(); ++i) setLw(300 + static_cast<int>(i), k.main[i]);
    VCmpBar* bar = openBar(d, k.version);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    // One run over 40 ticks means that the colour never changed.
    const auto r = runs(next(bar, 40));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, k.colour);
  }
}

// An arc bar as the rules draw it: the ring sector's background, the fill from `from` to `to`
// degrees, the sector's outline.
VMemory arcReference(int w, int h, int start, int end, const VSize& hole, int from, int to) {
  VMemory m = blank(w, h);
  // drawObj is shared by the drawing code and keeps a plain pointer to its target, so it is set to
  // the local memory here and cleared again before the function returns.
  drawObj.curMem = &m;
  const VRect all(0, 0, w, h);
  // Pen style 0 draws no line: the two sectors are pure areas, and the outline follows on its own
  // at the end.
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kBack, kBack);
  drawArcPie1(drawObj, all, start, end, false, hole);
  // Equal angles stand for an empty fill, as in the case 180 to 180, and then no sector is drawn
  // at all.
  if (from != to) {
    drawObj.brush = VBrush(1, kFill, kFill);
    drawArcPie1(drawObj, all, from, to, false, hole);
  }
  // The outline comes last so that it lies over the edge pixels of both areas; with brush style 0
  // it leaves the inside as it is.
  drawObj.pen = VPen(1, 1, kFrame);
  drawObj.brush = VBrush(0, 0, 0);
  drawArcPie1(drawObj, all, start, end, true, hole);
  drawObj.curMem = nullptr;
  return m;
}

TEST_F(Bars, ArcsFillAlongTheirAngleInEitherSense) {
  struct Case {
    const char* name;
    bool counterClockwise;
    int value;
    // An end angle of 0 behind a start of 180 is reached by way of 360. Clockwise, 45 degrees of
    // fill run from 180 to 225; counter-clockwise they run back from the end, from 360 to 315.
    int from, to;          // degrees
    VPoint filled, empty;  // a pixel inside the ring each side
  };
  // Start 180, end 0: the upper half, sweep 180; 25 % is 45 degrees. The ring of a 100 x 100 arc
  // with a hole of 40 x 40: at radius 35, 340 degrees is (83, 38) and 200 degrees (17, 38).
  const Case cases[] = {
      {"counter-clockwise from 0 degrees back", true, 25, 315, 360, VPoint(83, 38), VPoint(17, 38)},
      {"clockwise from 180 degrees", false, 25, 180, 225, VPoint(17, 38), VPoint(83, 38)},
      {"empty at the minimum", false, 0, 180, 180, VPoint(-1, -1), VPoint(17, 38)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, 100, 100, BarRecord::kUp);
    d.shape->flags = BarShapeRecord::kArc | (k.counterClockwise ? BarShapeRecord::kCounterClockwise : 0);
    d.shape->startAngle = 180;
    d.shape->endAngle = 0;
    d.shape->holeWidth = 40;
    d.shape->holeHeight = 40;
    setLw(300, k.value);
    VCmpBar* bar = openBar(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    tick();
    const VMemory want = arcReference(100, 100, 180, 0, VSize(40, 40), k.from, k.to);
    EXPECT_EQ(compareKept(bar->image, want, 100, 100, std::string("arc ") + k.name), "");
    // A negative x marks the case with no filled pixel to look at.
    if (k.filled.x >= 0) {
      EXPECT_EQ(static_cast<uint32_t>(bar->image.getMemPixel(k.filled.x, k.filled.y)), kFill);
    }
    EXPECT_EQ(static_cast<uint32_t>(bar->image.getMemPixel(k.empty.x, k.empty.y)), kBack);
    // The point (50, 80) is 30 from the centre, between the hole's radius of 20 and the outer 50,
    // so it would belong to a full ring. Only the sector's angles keep it empty.
    EXPECT_EQ(static_cast<uint32_t>(bar->image.getMemPixel(50, 80)), 0u) << "below the arc: nothing";
  }
}

TEST_F(Bars, ShapesWithoutABarDrawTheStaticPartsAndTheOverlayLiesOverThem) {
  // A filled square of the overlay colour at (10, 5)-(19, 14) of the bar.
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 10, 5, 19, 14, kInk);
  s.brushStyle = 1;
  s.brushFore = kInk;
  // For these shape values the expected picture has only the frame and the background, although
  // the register holds 50 and would give a fill on a plain bar.
  for (uint32_t shape : {2u, 9u, 15u}) {
    SCOPED_TRACE(shape);
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight);
    d.shape->flags = shape;
    d.overlay = {s};
    setLw(300, 50);
    VCmpBar* bar = openBar(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    tick();
    // The reference has no overlay square: the bar's own image is kept without it, and the overlay
    // is added only when the bar is painted.
    const VMemory want = rectReference(100, 20, true, 0, 0, kFill);
    EXPECT_EQ(compareKept(bar->image, want, 100, 20, "shape " + std::to_string(shape)), "");
    // Painted: the image, the overlay's square over it.
    PaintTarget t(200, 120);
    EXPECT_EQ(bar->paint(&t), 1);
    VMemory shown = blank(100, 20);
    // Cuts the bar's area out of the painted target and moves it to (0, 0), so that it can be
    // compared with a reference that knows no window position.
    bitBlt(t.image, shown, VPoint(kX, kY), VPoint(0, 0), 100, 20, RopCopy, nullptr);
    VMemory wantShown = rectReference(100, 20, true, 0, 0, kFill);
    drawObj.curMem = &wantShown;
    drawObj.pen = VPen(0, 0, 0);
    drawObj.brush = VBrush(1, kInk, kInk);
    // The corners (10, 5) and (19, 14) are both included, which makes the square 10 x 10.
    drawRect(drawObj, 10, 5, 10, 10);
    drawObj.curMem = nullptr;
    EXPECT_EQ(compareKept(shown, wantShown, 100, 20, "shape " + std::to_string(shape) + " painted"), "");
  }
}

TEST_F(Bars, ATransparentBackgroundLeavesTheWindowSeenAroundTheFill) {
  pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight);
  // A background colour of 0 means that nothing is drawn there, not that the area is black.
  d.bar.background = 0;
  setLw(300, 50);
  VCmpBar* bar = openBar(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  tick();
  PaintTarget t(200, 120);
  // The target is filled with a colour of its own before the bar is painted; on an empty target,
  // pixels left out could not be told from black ones.
  drawObj.curMem = &t.image;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kInk, kInk);
  drawRect(drawObj, 0, 0, 200, 120);
  drawObj.curMem = nullptr;
  ASSERT_EQ(bar->paint(&t), 1);
  VMemory shown = blank(100, 20);
  bitBlt(t.image, shown, VPoint(kX, kY), VPoint(0, 0), 100, 20, RopCopy, nullptr);
  // 50 % of 98: the fill over [0, 49), the window's colour behind the rest of the inner area.
  const VMemory want = rectReference(100, 20, true, 0, 49, kFill, kInk);
  EXPECT_EQ(compareKept(shown, want, 100, 20, "transparent background"), "");
}

TEST_F(Bars, RangesFromTheRangeRegisterReachTheFillAndTheScale) {
  struct Case {
    const char* name;
    int16_t mainWords, rangeWords;
    std::vector<int64_t> range;  // minimum, maximum (32-bit elements for 4 words)
    int64_t value;
    // These are 64 bits wide because an equal pair at INT32_MAX gives a maximum of INT32_MAX + 1,
    // which 32 bits cannot hold.
    int64_t minimum, maximum;  // as the bar takes them
    int to;                    // of a rightward fill from 0
  };
  // Making the maximum one larger keeps the span of an equal pair from being 0: with 50 and 50 the
  // range is 50 to 51, so 50 gives an empty bar and 51 a full one. On the widest range the span is
  // 2^32 - 1, and 0 lies just over half way, which gives 49 of 98.
  const Case cases[] = {
      {"0-200 at 50", 1, 2, {0, 200}, 50, 0, 200, 24},
      {"an equal pair: the maximum one above", 1, 2, {50, 50}, 50, 50, 51, 0},
      {"an equal pair, the value on the maximum", 1, 2, {50, 50}, 51, 50, 51, 98},
      {"the largest value on the widest range",
       2,
       4,
       {INT32_MIN, INT32_MAX},
       INT32_MAX,
       INT32_MIN,
       INT32_MAX,
       98},
      {"0 on the widest range: half", 2, 4, {INT32_MIN, INT32_MAX}, 0, INT32_MIN, INT32_MAX, 49},
      {"an equal pair at the largest value",
       2,
       4,
       {INT32_MAX, INT32_MAX},
       INT32_MAX,
       INT32_MAX,
       int64_t{INT32_MAX} + 1,
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight, k.mainWords);
    d.bar.flags = BarRecord::kRangeFromRegister;
    d.range = lwWords(320, k.rangeWords);
    // The widest possible limits keep each value inside them, so the fill has its normal colour
    // and only its length is tested.
    d.bar.lowerLimit = INT32_MIN;
    d.bar.upperLimit = INT32_MAX;
    d.scale = pb::ScaleDesc{0x1 | (1 << 3), kTicks, 3, 0, 4, 2};
    if (k.mainWords == 2)
      setLong(300, k.value);
    else
      setLw(300, static_cast<int>(k.value));
    // A range register of 4 words holds two 32-bit elements at LW 320 and 322; one of 2 words
    // holds two 16-bit elements at LW 320 and 321.
    for (size_t i = 0; i < k.range.size(); ++i) {
      if (k.rangeWords == 4)
        setLong(320 + 2 * static_cast<int>(i), k.range[i]);
      else
        setLw(320 + static_cast<int>(i), static_cast<int>(k.range[i]));
    }
    VCmpBar* bar = openBar(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->scalePart(), nullptr);
    EXPECT_EQ(bar->scalePart()->rangeA(), 100) << "the record's range first, maximum first rightward";
    tick();
    EXPECT_EQ(bar->minimum, k.minimum);
    EXPECT_EQ(bar->maximum, k.maximum);
    const VMemory want = rectReference(100, 20, true, 0, k.to, kFill);
    EXPECT_EQ(compareKept(bar->image, want, 100, 20, std::string("range ") + k.name), "");
    // The scale's pair follows, maximum first, within 32 bits.
    EXPECT_EQ(bar->scalePart()->rangeA(), static_cast<int32_t>(std::min<int64_t>(k.maximum, INT32_MAX)));
    EXPECT_EQ(bar->scalePart()->rangeB(), static_cast<int32_t>(k.minimum));
    EXPECT_EQ(bar->scalePart()->setRangeVal(bar->scalePart()->rangeA(), bar->scalePart()->rangeB()), 0)
        << "the same pair again changes nothing";
  }
}

TEST_F(Bars, AChangedRangeRedrawsTheScaleOnceAndAnUpwardBarGivesItMinimumFirst) {
  pb::BarDesc d = barDesc(kX, 40, 20, 60, BarRecord::kUp);
  d.bar.flags = BarRecord::kRangeFromRegister;
  d.range = lwWords(320, 2);
  d.scale = pb::ScaleDesc{0x1 | (3 << 3), kTicks, 3, 0, 4, 2};
  setLw(300, 10);
  setLw(320, 0);
  setLw(321, 100);
  VCmpBar* bar = openBar(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  VScalePart* part = bar->scalePart();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(cmp<VScalePart>(1), part) << "added right behind the bar";
  tick();
  EXPECT_EQ(part->rangeA(), 0);
  EXPECT_EQ(part->rangeB(), 100);
  EXPECT_EQ(part->refreshState(), 0u);
  // Only the maximum changes and the value stays 10, so the redraw is caused by the range alone.
  setLw(321, 300);
  tick();
  EXPECT_EQ(part->rangeB(), 300) << "the new range reached the part";
  EXPECT_EQ(part->refreshState(), 0u) << "and it was drawn in the same scan";
  EXPECT_EQ(part->setRangeVal(0, 300), 0) << "the same pair again";
  EXPECT_EQ(part->refreshState(), 0u);
  // A pair that differs returns 1 and marks the part as changed. No tick follows, so the mark is
  // still there to be read.
  EXPECT_EQ(part->setRangeVal(0, 301), 1);
  EXPECT_EQ(part->refreshState(), VCmpBase::kRefreshChanged);
}

TEST_F(Bars, ALimitOrRangeRegisterThatIsNotValidReturnsTheBarToItsInitialState) {
  // Both registers go through the same steps; the flag decides which group of the bar's registers
  // is looked at and which values count as good.
  for (uint8_t which : {BarRecord::kLimitsFromRegister, BarRecord::kRangeFromRegister}) {
    SCOPED_TRACE(static_cast<int>(which));
    pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight);
    d.bar.flags = which;
    const VRegAddr plc = client_test::plcWord(client_test::kRemoteId, 20, 2);
    (which == BarRecord::kLimitsFromRegister ? d.limit : d.range) = plc;
    setLw(300, 50);
    VCmpBar* bar = openBar(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    const VCommParts* p =
        bar->regs[which == BarRecord::kLimitsFromRegister ? VCmpBar::kGroupLimit : VCmpBar::kGroupRange].part;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->row, nullptr);
    p->row->filled = 0;  // the block read is left out: the test sets the buffer
    // The buffer starts with one byte that tells whether the read was valid, and the data follows
    // from byte 1.
    uint8_t* rec = p->row->getObjBuf(p->slot);
    rec[0] = 0;
    // The main register is good, but without its limits or range the bar has nothing to draw by,
    // so it reports no refresh and goes on waiting for a first complete set.
    EXPECT_EQ(bar->isRefreshCmp(), 0);
    EXPECT_EQ(bar->refreshState(), VCmpBase::kRefreshWait);
    // Valid again: limits far out, or the range 0-100; the next poll draws the bar.
    rec[0] = 1;
    // Writing through VRegBuf with the part's own address puts the elements in the layout in which
    // the bar will read them.
    VRegBuf v(p->addr, static_cast<void*>(rec + 1), 2);
    v.set(0, which == BarRecord::kLimitsFromRegister ? -1000 : 0);
    v.set(1, which == BarRecord::kLimitsFromRegister ? 1000 : 100);
    tick();
    EXPECT_EQ(bar->refreshState(), 0u);
    const VMemory want = rectReference(100, 20, true, 0, 49, kFill);
    EXPECT_EQ(compareKept(bar->image, want, 100, 20, "valid again " + std::to_string(which)), "");
  }
}

TEST_F(Bars, AMainRegisterLongerThanTheBarReadsIsTakenByItsHead) {
  // 16 bytes: 4-byte elements, the value in the first.
  pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight, 8);
  // The filler makes a wrong element visible: any other 4 bytes of the register would read as
  // 0x77777777 and fill the bar completely. It has to be written first, since setLong then
  // replaces LW 300 and 301.
  for (int i = 0; i < 8; ++i) setLw(300 + i, 0x7777);
  setLong(300, 50);
  VCmpBar* bar = openBar(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr) << "a longer register is cut, not refused";
  tick();
  EXPECT_EQ(bar->lastValue, 50);
  EXPECT_EQ(compareKept(bar->image, rectReference(100, 20, true, 0, 49, kFill), 100, 20, "main of 16 bytes"),
            "");
}

TEST_F(Bars, PrintKindsTakeTheImageAndTheOverlay) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 10, 5, 19, 14, kInk);
  s.brushStyle = 1;
  s.brushFore = kInk;
  pb::BarDesc d = barDesc(kX, kY, 100, 20, BarRecord::kRight);
  d.overlay = {s};
  setLw(300, 50);
  VCmpBar* bar = openBar(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  tick();
  // On the page the bar stands at its screen place: the window at (10, 20).
  const int px = 10 + kX, py = 20 + kY;
  struct Case {
    int kind;
    int result;
    bool image, overlay;
  };
  // Kind 8 prints the overlay alone, kind 16 the image together with the overlay, and 24 is both
  // bits at once. A kind with neither bit returns 0 and leaves the page untouched.
  const Case cases[] = {{8, 1, false, true}, {16, 1, true, true}, {24, 1, true, true}, {1, 0, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    // Each kind gets its own cleared page, so a pixel of 0 means that this call drew nothing
    // there.
    VMemory page(320, 240, 16);
    page.clrMemory();
    EXPECT_EQ(bar->collectPrintData(page, k.kind), k.result);
    // The three points are chosen so that each shows one part only: (12, 7) lies in the overlay's
    // square, (40, 10) in the fill of 49 pixels but right of the square, and (0, 0) on the frame.
    EXPECT_EQ(static_cast<uint32_t>(page.getMemPixel(px + 12, py + 7)), k.overlay ? kInk : 0u) << "overlay";
    EXPECT_EQ(static_cast<uint32_t>(page.getMemPixel(px + 40, py + 10)), k.image ? kFill : 0u) << "fill";
    EXPECT_EQ(static_cast<uint32_t>(page.getMemPixel(px, py)), k.image ? kFrame : 0u) << "frame";
  }
}

TEST(BarRecords, TheBuilderLaysThemOutAsTheBarReadsThem) {
  pb::BarDesc d = barDesc(5, 6, 30, 40, BarRecord::kDown);
  d.bar.flags = 0x0F;
  d.bar.picture = 7;
  d.limit = lwWords(310, 2);
  d.range = lwWords(320, 3);
  d.shape->flags = 0x31;
  d.shape->bias = -9;
  d.shape->startAngle = -30;
  d.shape->endAngle = 210;
  d.scale = pb::ScaleDesc{0x3, 0x1234, 5, 1, 6, 3};
  d.labels = pb::ScaleTextDesc{1, 0xABCDEF, 16, 0, 2, 20};
  uint32_t end = 0;
  const auto recs = pb::barRecords(1000, d, 26, &end);
  ASSERT_GE(recs.size(), 5u);
  const std::vector<uint8_t>& r = recs[0].bytes;
  ASSERT_EQ(recs[0].offset, 1000u);
  ASSERT_EQ(r.size(), 104u) << "head, bar settings and both registers";
  const BarRecord b = BarRecord::decode(&r[VCmpBar::kBarAt]);
  EXPECT_EQ(b.direction, BarRecord::kDown);
  EXPECT_EQ(b.flags, 0x0F);
  EXPECT_EQ(b.picture, 7);
  EXPECT_EQ(b.maximum, 100);
  EXPECT_EQ(static_cast<uint32_t>(b.aboveColour), kAbove);
  EXPECT_EQ(VRegAddr::decode(&r[VCmpBar::kLimitAt]), d.limit);
  EXPECT_EQ(VRegAddr::decode(&r[VCmpBar::kRangeAt]), d.range);
  // Finds a record by its absolute offset, as a reader following the stored offsets would, and
  // gives null when no record starts exactly there.
  auto at = [&](uint32_t off) -> const pb::RawRecord* {
    for (const auto& x : recs)
      if (x.offset == off) return &x;
    return nullptr;
  };
  // The tail holds three 32-bit little-endian offsets, to the shape, the scale and the labels in
  // this order. They count from the same origin as the 1000 given to the builder, not from the
  // start of the bar's record.
  const pb::RawRecord* tail = at(1000 + VCmpBar::kShapeAt);
  ASSERT_NE(tail, nullptr);
  ASSERT_EQ(tail->bytes.size(), 12u);
  const pb::RawRecord* shape = at(byteio::get_u32le(tail->bytes.data()));
  const pb::RawRecord* scale = at(byteio::get_u32le(tail->bytes.data() + 4));
  const pb::RawRecord* labels = at(byteio::get_u32le(tail->bytes.data() + 8));
  // All three have to be found before any of them is used below, because the lookup may have
  // returned null.
  ASSERT_TRUE(shape && scale && labels);
  ASSERT_EQ(shape->bytes.size(), BarShapeRecord::kSize);
  ASSERT_EQ(scale->bytes.size(), VScale::kSize);
  ASSERT_EQ(labels->bytes.size(), VScaleTxt::kSize);
  const BarShapeRecord s = BarShapeRecord::decode(shape->bytes.data());
  EXPECT_EQ(s.flags, 0x31u);
  EXPECT_EQ(s.bias, -9);
  EXPECT_EQ(s.startAngle, -30);
  EXPECT_EQ(s.endAngle, 210);
  const VScale k = VScale::decode(scale->bytes.data());
  EXPECT_EQ(k.mainTicks, 5);
  EXPECT_EQ(k.subLength, 3);
  EXPECT_EQ(static_cast<uint32_t>(k.colour), 0x1234u);
  const VScaleTxt t = VScaleTxt::decode(labels->bytes.data());
  EXPECT_TRUE(t.labelsOn());
  EXPECT_EQ(t.font.height, 16);
  EXPECT_EQ(t.font.align, 2);
  // The record keeps the 20 as written, and decimalCount() limits it to 15 for use.
  EXPECT_EQ(t.decimals, 20);
  EXPECT_EQ(t.decimalCount(), 15);
  // The codecs give back what they read.
  uint8_t again[BarShapeRecord::kSize];
  // Encoding what was decoded has to give the same bytes, which also covers fields that are not
  // checked one by one above, and the sign of values such as -9 and -30.
  s.encode(again);
  EXPECT_TRUE(std::equal(again, again + sizeof again, shape->bytes.begin()));
  uint8_t bar[BarRecord::kSize];
  b.encode(bar);
  EXPECT_TRUE(std::equal(bar, bar + sizeof bar, r.begin() + VCmpBar::kBarAt));
  // Format 18: the head and the bar settings alone.
  EXPECT_EQ(pb::barRecords(1000, d, 18)[0].bytes.size(), 72u);
}

}  // namespace
}  // namespace bar_test
