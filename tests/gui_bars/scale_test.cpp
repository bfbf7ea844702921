// The scale part beside a bar: label values and texts (orders, counts, decimals, the widest ranges
// that overflow 32 bits, decimal counts beyond the table), its place and tick area at the four
// positions, ticks, base line and labels against a reference drawn from the layout rules, a font
// that measures nothing, and its visibility following the bar's.
#include <string>
#include <vector>

#include "gui/graphics/VDrawTxt.h"
#include "tests/gui_bars/bar_env.h"

namespace bar_test {
namespace {

// Each text is made in two steps, value() for the number at place i and text() for its digits.
// With a > b the labels rise from the lowest value, and with a < b they start at the highest, so
// the same range reads in both directions.
TEST(ScaleLabels, ValuesAndTextsOfTheLabels) {
  struct Case {
    const char* name;
    int32_t a, b, n;
    int decimals;
    std::vector<std::string> texts;  // label 0 .. n - 1
  };
  // Rounding adds half a division before dividing. For 0-10 in four labels there are three
  // divisions, and (10 + 1) / 3 = 3 and (20 + 1) / 3 = 7. In the case of eleven labels the span of
  // 4000000000 is multiplied by up to 10, which needs 64 bits.
  const Case cases[] = {
      {"no tick: no label", 100, 0, 0, 0, {}},
      {"one tick: min(a, b)", 100, 0, 1, 0, {"0"}},
      {"one tick, the other order", 0, 100, 1, 0, {"0"}},
      {"a = b", 7, 7, 4, 0, {"7", "7", "7", "7"}},
      {"0-100 in three, a > b", 100, 0, 3, 0, {"0", "50", "100"}},
      {"0-100 in three, a < b", 0, 100, 3, 0, {"100", "50", "0"}},
      {"rounded by half a division", 10, 0, 4, 0, {"0", "3", "7", "10"}},
      {"-500..500 with one decimal", 500, -500, 3, 1, {"-50.0", "0.0", "50.0"}},
      {"-5 with one decimal", -5, -5, 1, 1, {"-0.5"}},
      {"two decimals", 12345, -7, 2, 2, {"-0.07", "123.45"}},
      {"-2,000,000,000..2,000,000,000 in eleven",
       2000000000,
       -2000000000,
       11,
       0,
       {"-2000000000", "-1600000000", "-1200000000", "-800000000", "-400000000", "0", "400000000",
        "800000000", "1200000000", "1600000000", "2000000000"}},
      {"the widest range", INT32_MAX, INT32_MIN, 2, 0, {"-2147483648", "2147483647"}},
      {"20 decimals count as 15, whose divisor is 1", 5, 5, 1, 20, {"5.000000000000000"}},
      {"a negative decimal count: whole numbers", 5, 5, 1, -3, {"5"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> got;
    for (int i = 0; i < k.n; ++i)
      got.push_back(scale_label::text(scale_label::value(k.a, k.b, i, k.n), k.decimals));
    EXPECT_EQ(got, k.texts);
  }
  // Never below 1, so that dividing by the result is possible with no tick or a single one.
  EXPECT_EQ(scale_label::divisions(0), 1);
  EXPECT_EQ(scale_label::divisions(1), 1);
  EXPECT_EQ(scale_label::divisions(5), 4);
}

constexpr int kBx = 60, kBy = 50, kBw = 100, kBh = 20;  // the bar in the window
// The lengths of the main and sub-ticks, measured away from the bar.
constexpr int kMain = 6, kSub = 3;

class Scales : public BarEnv {};

// The positions are 0 above the bar, 1 below, 2 left and 3 right. The two rectangles use different
// origins: the part counts from the window and the tick area from the part's own corner.
struct Layout {
  int position;
  VRect part;   // in the window
  VRect ticks;  // in the part
};

// A scale of the rules: sub-ticks in their strip, main ticks of width 2 over the tick area, the
// base line, then the labels (0, 50, 100 in anchor order when a > b) at the table's anchors.
VMemory scaleReference(const Layout& l, int n, int subDivisions, bool baseLine, int32_t a, int32_t b,
                       const VFont& font, VSize cell) {
  const int w = l.part.width(), h = l.part.height();
  VMemory m = blank(w, h);
  drawObj.curMem = &m;
  const VRect& t = l.ticks;
  const bool across = l.position < 2;
  // With no tick or one tick the whole tick area counts as one division.
  const int div = n > 1 ? n - 1 : 1;
  VRect strip;
  // The sub-ticks keep to the side of the tick area that touches the bar. Above the bar the area
  // covers rows 16 to 21, and the strip takes 19 to 21.
  switch (l.position) {
    case 0:
      strip = VRect(t.left, t.bottom - kSub + 1, t.width(), kSub);
      break;
    case 1:
      strip = VRect(t.left, t.top, t.width(), kSub);
      break;
    case 2:
      strip = VRect(t.right - kSub + 1, t.top, kSub, t.height());
      break;
    default:
      strip = VRect(t.left, t.top, kSub, t.height());
      break;
  }
  // The sub-ticks divide the full length and so fall on the main ticks too. Three ticks with one
  // sub-division give 2 x 2 = 4 parts. The main ticks are drawn afterwards, with the wider pen,
  // over the shared places.
  const int subs = (subDivisions + 1) * div;
  drawObj.pen = VPen(1, 1, kTicks);
  drawGrids(drawObj, strip, across ? 0 : subs, across ? subs : 0);
  drawObj.pen = VPen(1, 2, kTicks);
  drawGrids(drawObj, t, across ? 0 : div, across ? div : 0);
  drawObj.pen = VPen(1, 1, kTicks);
  if (baseLine) {
    if (l.position == 0) drawObj.drawLine(t.left, t.bottom, t.right, t.bottom);
    if (l.position == 1) drawObj.drawLine(t.left, t.top, t.right, t.top);
    if (l.position == 2) drawObj.drawLine(t.right, t.top, t.right, t.bottom);
    if (l.position == 3) drawObj.drawLine(t.left, t.top, t.left, t.bottom);
  }
  const int cw = cell.width, ch = cell.height;
  // Above the bar, with cells 16 high and the area starting at row 16, the anchor is at row 8 and
  // the box fills rows 0 to 15, directly over the ticks. On the left the anchor is the box's last
  // column, and on the right its first.
  VPoint anchor[4] = {VPoint(t.left, t.top - ch / 2), VPoint(t.left, t.bottom + ch / 2),
                      VPoint(t.left - 1, t.top - ch / 2), VPoint(t.right + 1, t.top - ch / 2)};
  const uint8_t alignment[4] = {3, 3, 1, 0};
  VPoint at = anchor[l.position];
  VFont f = font;
  f.align = alignment[l.position];
  for (int i = 0; i < n; ++i) {
    // Counts up from the lowest value when a > b and down from the highest otherwise. For a single
    // label both ways give k = 0, the lowest value. The rounding is written out again instead of
    // calling scale_label, so that the picture checks it.
    const int64_t k = a > b ? i : n - 1 - i;
    const int64_t lo = std::min(a, b), span = std::max<int64_t>(a, b) - lo;
    const std::string s = std::to_string(lo + (k * span + div / 2) / div);
    // One cell wider than the text: "100" in cells of 8 gets 4 x 8 = 32 pixels.
    const int bw = (static_cast<int>(s.size()) + 1) * cw;
    VRect box = across            ? VRect(at.x - bw / 2, at.y - ch / 2, bw, ch)
                : l.position == 2 ? VRect(at.x - bw + 1, at.y, bw, ch)
                                  : VRect(at.x, at.y, bw, ch);
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s.c_str()), f, box, -1, 0);
    // The step is a whole number and the remainder is dropped. Five labels over 99 pixels are 24
    // apart, at 65, 89, 113, 137 and 161, while the area ends at 163.
    if (across)
      at.x += t.width() / div;
    else
      at.y += t.height() / div;
  }
  // m is a local, so the shared drawing state must not keep a pointer to it after the return.
  drawObj.curMem = nullptr;
  return m;
}

pb::BarDesc scaledBar(int position, int n, int subDivisions, bool baseLine, const VFont& font) {
  // Above and below a rightward bar (maximum first), left and right of an upward one.
  pb::BarDesc d = barDesc(kBx, kBy, kBw, kBh, position < 2 ? BarRecord::kRight : BarRecord::kUp);
  // Bit 0 asks for the scale, bit 1 for the base line, and the position starts at bit 3.
  d.scale = pb::ScaleDesc{static_cast<uint32_t>(0x1 | (baseLine ? 0x2 : 0) | (position << 3)),
                          kTicks,
                          n,
                          subDivisions,
                          kMain,
                          kSub};
  d.labels = pb::ScaleTextDesc{1, font.colorWord, font.height, 0, 0, 0};
  return d;
}

TEST_F(Scales, EachPositionPlacesTicksBaseLineAndLabelsByTheTable) {
  const VFont font(kInk, 0, 16);
  // The label cell of the demo font's 16-pixel height: lw = 16 x 8, lh = 16. D = 6.
  struct Case {
    const char* name;
    Layout l;
    int n, subDivisions;
    bool baseLine;
  };
  // Across the bar the part adds 64 pixels on both sides, half of the 128 reserved for a label,
  // and may begin outside the window: 60 - 64 = -4. The bar begins at column 64 of the part, the
  // tick area one further at 65, and its 99 columns end at 163 with the bar.
  const Case cases[] = {
      {"above",
       {0, VRect(kBx - 64, kBy - 1 - 22 + 1, kBw + 128, 6 + 16), VRect(65, 16, kBw - 1, 6)},
       3,
       1,
       true},
      {"below", {1, VRect(kBx - 64, kBy + kBh, kBw + 128, 6 + 16), VRect(65, 0, kBw - 1, 6)}, 3, 1, true},
      {"left",
       {2, VRect(kBx - 1 - 134 + 1, kBy - 8, 6 + 128, kBh + 16), VRect(128, 9, 6, kBh - 1)},
       3,
       1,
       true},
      {"right", {3, VRect(kBx + kBw, kBy - 8, 6 + 128, kBh + 16), VRect(0, 9, 6, kBh - 1)}, 3, 1, true},
      {"below, no base line, sub-divisions 0",
       {1, VRect(kBx - 64, kBy + kBh, kBw + 128, 22), VRect(65, 0, kBw - 1, 6)},
       5,
       0,
       false},
      {"above, one tick",
       {0, VRect(kBx - 64, kBy - 22, kBw + 128, 22), VRect(65, 16, kBw - 1, 6)},
       1,
       2,
       true},
      {"right, no tick", {3, VRect(kBx + kBw, kBy - 8, 134, kBh + 16), VRect(0, 9, 6, kBh - 1)}, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLw(300, 30);
    VCmpBar* bar = openBar(scaledBar(k.l.position, k.n, k.subDivisions, k.baseLine, font));
    if (HasFatalFailure()) return;
    ASSERT_NE(bar, nullptr);
    // The rectangles above assume this cell, so another font size ends the test here instead of
    // failing in every picture.
    ASSERT_EQ(font.charSize('0', CharEncWestern), VSize(8, 16)) << "the cell the cases are laid out for";
    VScalePart* part = cmp<VScalePart>(1);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part, bar->scalePart());
    EXPECT_EQ(part->frame, k.l.part);
    EXPECT_EQ(part->tickArea(), k.l.ticks);
    EXPECT_EQ(part->flags & VKvWidget::kShown, 0u) << "hidden until its first scan";
    tick();
    EXPECT_NE(part->flags & VKvWidget::kShown, 0u) << "shown with the bar";
    // The pair follows the bar's direction, with the maximum first for the rightward bar and the
    // minimum first for the upward one.
    const int32_t a = k.l.position < 2 ? 100 : 0, b = k.l.position < 2 ? 0 : 100;
    EXPECT_EQ(part->rangeA(), a);
    EXPECT_EQ(part->rangeB(), b);
    const VMemory want = scaleReference(k.l, k.n, k.subDivisions, k.baseLine, a, b, font, VSize(8, 16));
    EXPECT_EQ(
        compareKept(part->image, want, k.l.part.width(), k.l.part.height(), std::string("scale ") + k.name),
        "");
  }
}

TEST_F(Scales, AScaleDrawsOnlyBesideRectanglesAndOnlyWhenWanted) {
  const VFont font(kInk, 0, 16);
  pb::BarDesc arc = scaledBar(1, 3, 1, true, font);
  arc.shape->flags = BarShapeRecord::kArc;
  arc.shape->startAngle = 180;
  arc.shape->endAngle = 0;
  setLw(300, 30);
  VCmpBar* bar = openBar(arc);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  VScalePart* part = bar->scalePart();
  ASSERT_NE(part, nullptr) << "made, as the record wants one";
  // The part exists but has no layout and an empty frame, so the tick below must cope with a part
  // that has no picture.
  EXPECT_FALSE(part->scale.laidOut());
  EXPECT_TRUE(part->frame.isEmpty());
  tick();
  EXPECT_EQ(part->image.data, nullptr) << "nothing to draw into";
  // Without the wanted bit there is no part; format 25 reads no scale at all.
  pb::BarDesc off = scaledBar(1, 3, 1, true, font);
  off.scale->flags &= ~1u;
  bar = openBar(off);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->scalePart(), nullptr);
  // The part would be the window's second component, so this shows that none was added in another
  // role either.
  EXPECT_EQ(cmp<VCmpBase>(1), nullptr);
  bar = openBar(scaledBar(1, 3, 1, true, font), 25);
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->scalePart(), nullptr);
}

TEST_F(Scales, AFontThatMeasuresNothingFallsBackOnItsHeight) {
  // TrueType font 9, which the panel does not have: "0" measures 0 x 0. The layout reserves
  // 32 x (8 / 2) by 2 x 8; the drawing takes cells of 4 x 8.
  const VFont font(kInk, 9, 8);
  ASSERT_EQ(font.charSize('0', CharEncWestern), VSize(0, 0));
  setLw(300, 30);
  VCmpBar* bar = openBar(scaledBar(3, 3, 1, true, font));
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  VScalePart* part = bar->scalePart();
  ASSERT_NE(part, nullptr);
  // The same rectangles as for the 16-pixel font on the right, since the reserve of 32 x 4 by 2 x
  // 8 also comes to 128 by 16. The difference shows in the label boxes, laid out with cells of 4 x
  // 8.
  const Layout l{3, VRect(kBx + kBw, kBy - 8, 6 + 128, kBh + 16), VRect(0, 9, 6, kBh - 1)};
  EXPECT_EQ(part->frame, l.part);
  EXPECT_EQ(part->tickArea(), l.ticks);
  EXPECT_EQ(scale_label::cell(font), VSize(4, 8));
  tick();
  const VMemory want = scaleReference(l, 3, 1, true, 0, 100, font, VSize(4, 8));
  EXPECT_EQ(compareKept(part->image, want, l.part.width(), l.part.height(), "scale without cell"), "");
}

TEST_F(Scales, ThePartFollowsTheBarsVisibility) {
  setLw(300, 30);
  VCmpBar* bar = openBar(scaledBar(1, 3, 1, true, VFont(kInk, 0, 16)));
  if (HasFatalFailure()) return;
  ASSERT_NE(bar, nullptr);
  VScalePart* part = bar->scalePart();
  ASSERT_NE(part, nullptr);
  tick();
  ASSERT_TRUE(part->isVisible());
  EXPECT_EQ(part->refreshState(), 0u);
  // The flag is set on the bar alone. The part learns of it at its next poll, which returns 0 all
  // the same, because the change is reported through the refresh state.
  bar->flags |= VKvWidget::kHidden;
  EXPECT_EQ(part->isRefreshCmp(), 0);
  EXPECT_FALSE(part->isVisible());
  EXPECT_EQ(part->refreshState(), VCmpBase::kRefreshRedraw) << "the area is repainted";
  EXPECT_EQ(part->isRefreshCmp(), 0);
  EXPECT_EQ(part->refreshState(), VCmpBase::kRefreshRedraw) << "unchanged visibility asks nothing more";
  bar->flags &= ~VKvWidget::kHidden;
  // Cleared by hand, so that the redraw state seen below must come from the poll that finds the
  // bar visible again.
  part->setRefreshState(0);
  EXPECT_EQ(part->isRefreshCmp(), 0);
  EXPECT_TRUE(part->isVisible());
  EXPECT_EQ(part->refreshState(), VCmpBase::kRefreshRedraw);
  // A damaged record asking for two billion ticks draws no more lines than the scale has pixels.
  part->scale.mainTicks = 2000000000;
  part->scale.subDivisions = 2000000000;
  EXPECT_EQ(part->update(), 1);
  EXPECT_EQ(part->swLibText(), 1);
}

}  // namespace
}  // namespace bar_test
