// The state lists built by the real factory from builder records: the parts and their order, the
// record's fields in formats 23 to 26, the selection following the register and scrolled into view,
// the selection list's press, the drop-down list opened and closed through the window's touch walk,
// and the drawing against a reference composed from the rules.
#include <typeinfo>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/display/VBrowseBar.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VText.h"
#include "tests/gui_lists/list_env.h"

namespace list_test {
namespace {

// The tests drive a list through LW 300, the register it shows, and look for what a press writes
// in LW 301; listDesc() gives both addresses. A register set before openWithFonts() is the value
// the new list meets first.
class StateList : public ListEnv {
 protected:
  // The value is cut to one 16-bit word, so -1 is stored as 0xFFFF; readLw() sign-extends it back.
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  int readLw(int a) { return static_cast<int16_t>(lw().readLwDat(a)); }
  // Asked for at each use, so the expected rectangles follow the bar width of the project that is
  // open.
  static int s() { return glob_append_info.loadSysScrBarWd(); }
  // The kinds of the window's components in list order.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (VCmpBase* c : cmps()) {
      // typeid compares the exact class. A VCmpSetList is also a VCmpNormList, so a dynamic_cast
      // to the base would take both for "norm".
      const std::type_info& t = typeid(*c);
      out.push_back(t == typeid(VCmpSetList)    ? "set"
                    : t == typeid(VCmpNormList) ? "norm"
                    : t == typeid(VCmpDropList) ? "drop"
                    : t == typeid(VBrowseVBar)  ? "vbar"
                    : t == typeid(VBrowseUp)    ? "up"
                    : t == typeid(VBrowseDown)  ? "down"
                                                : "other");
    }
    return out;
  }
  // Two scans: the value read, then drawn.
  void settle() {
    tick();
    tick();
  }
};

using Kinds = std::vector<std::string>;

// Rows are 20 high, so 3 states need 60 pixels and 8 need 160. The bar parts are expected just
// where that exceeds the list's height or, for a drop-down, the pop-up's.
TEST_F(StateList, TheFactoryJoinsTheParts) {
  struct Case {
    const char* name;
    int32_t code;
    // height is the whole record and drop the pop-up's share at its bottom: with 100 and 80 the
    // display part covers y 10 to 29 and the pop-up y 30 to 109.
    int height, states, drop;
    Kinds want;
  };
  const Case cases[] = {
      {"selection list whose rows fit", 0x30f, 100, 3, 0, {"set"}},
      {"selection list with a bar", 0x30f, 60, 8, 0, {"set", "vbar", "up", "down"}},
      {"drop-down whose pop-up fits", 0x310, 100, 3, 80, {"norm", "set", "drop"}},
      {"drop-down with a bar", 0x310, 80, 8, 60, {"norm", "set", "vbar", "up", "down", "drop"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::StateListDesc d = listDesc(10, 10, 120, k.height, k.states);
    d.dropHeight = k.drop;
    openWithFonts({{k.code, stateList(d)}});
    // An ASSERT inside a helper returns from that helper only, so the test has to stop itself
    // before it reads components that may not be there.
    if (HasFatalFailure()) return;
    EXPECT_EQ(kinds(), k.want);
    const std::vector<VCmpBase*> c = cmps();
    // Without a bar the expected kinds number 1 or 3, with one 4 or 6, so the size alone tells
    // them apart.
    const bool bar = k.want.size() > 3;
    if (k.code == 0x30f) {
      auto* l = dynamic_cast<VCmpSetList*>(c[0]);
      ASSERT_NE(l, nullptr);
      // Edges are inclusive: 10 + 120 - 1 = 129 on the right. A bar takes its width from the list,
      // not from the space beside the record.
      EXPECT_EQ(l->frame, VRect::fromEdges(10, 10, 129 - (bar ? s() : 0), 9 + k.height));
      EXPECT_EQ(l->mode, 0u);
      EXPECT_NE(l->flags & VKvWidget::kShown, 0u);
      if (bar) {
        EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[1])->owner, l);
        EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[1])->installFlags, 0u);
      }
      continue;
    }
    auto* display = dynamic_cast<VCmpNormList*>(c[0]);
    auto* pop = dynamic_cast<VCmpSetList*>(c[1]);
    // The drop button comes last, at index 2 without a bar and 5 with one, so it is taken from the
    // back.
    auto* drop = dynamic_cast<VCmpDropList*>(c.back());
    ASSERT_TRUE(display != nullptr && pop != nullptr && drop != nullptr);
    const int top = 10 + k.height - k.drop;
    EXPECT_EQ(display->mode, VCmpNormList::kDisplay);
    // The display part gives up s() columns to the drop button in both cases; the pop-up gives
    // them up only for a bar.
    EXPECT_EQ(display->frame, VRect::fromEdges(10, 10, 129 - s(), top - 1));
    EXPECT_EQ(drop->frame, VRect::fromEdges(130 - s(), 10, 129, top - 1));
    EXPECT_EQ(pop->mode, VCmpNormList::kPopUp);
    EXPECT_EQ(pop->frame, VRect::fromEdges(10, top, 129 - (bar ? s() : 0), 9 + k.height));
    // Both bits are tested at once: the pop-up starts hidden, yet is already marked opaque to
    // touches.
    EXPECT_EQ(pop->flags & (VKvWidget::kShown | VKvWidget::kTouchOpaque), VKvWidget::kTouchOpaque);
    EXPECT_EQ(display->trigTarget, drop);
    EXPECT_EQ(drop->bar, display);
    EXPECT_EQ(drop->popUp, pop);
    if (bar) {
      EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[2])->owner, pop);
      EXPECT_EQ(dynamic_cast<VBrowseBar*>(c[2])->installFlags, VBrowseBar::kKeepPress);
    }
  }
}

// One description is written in each format. A field the format lacks must come out as its default
// (sound -1, no control, gap 0), while the colours, drop height and values must read the same in
// all four.
TEST_F(StateList, FormatsReadEachFieldAtItsOffset) {
  struct Case {
    int32_t version;
    bool sound, control, gap;
  };
  const Case cases[] = {
      {23, false, false, false}, {24, true, false, false}, {25, true, true, false}, {26, true, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    pb::StateListDesc d = listDesc(10, 10, 120, 140, 3);
    // 140 - 110 leaves 30 pixels above the pop-up, hence its top at 40. Three rows take at most 3
    // x 26 = 78 of the 110, so no bar parts join and the window holds three components in every
    // format.
    d.dropHeight = 110;
    d.rowGap = 6;
    d.sound = {7, 0, 0, 0};
    pb::ExCtrlDesc ex;
    ex.flags = 0x1000 | (3u << 16);  // confirmation, and a minimum interval of 30 ticks
    ex.confirmTime = 4;
    d.control.extended = ex;
    openWithFonts({{0x310, stateList(d, k.version)}}, k.version);
    if (HasFatalFailure()) return;
    const std::vector<VCmpBase*> c = cmps();
    ASSERT_EQ(c.size(), 3u);
    auto* display = dynamic_cast<VCmpNormList*>(c[0]);
    auto* pop = dynamic_cast<VCmpSetList*>(c[1]);
    auto* drop = dynamic_cast<VCmpDropList*>(c[2]);
    ASSERT_TRUE(display != nullptr && pop != nullptr && drop != nullptr);
    EXPECT_EQ(drop->dropHeight, 110);
    EXPECT_EQ(pop->frame.top, 10 + 30);
    // The cast gives both elements one type, which the braced list needs. Display part and pop-up
    // must carry the same fields of the record.
    for (VCmpNormList* l : {display, static_cast<VCmpNormList*>(pop)}) {
      EXPECT_EQ(l->selColour, kSel);
      EXPECT_EQ(l->bgColour, kBg);
      EXPECT_EQ(l->frameColour, kFrame);
      EXPECT_EQ(l->rowGap, k.gap ? 6 : 0);
      EXPECT_EQ(l->pitch(), k.gap ? 26 : 20);
      EXPECT_EQ(l->audio.index(), k.sound ? 7 : -1);
      EXPECT_EQ(l->exCtrl != nullptr, k.control);
      EXPECT_EQ(l->rowCount, 3);
      EXPECT_EQ(l->values[2], 30);
    }
    EXPECT_EQ(drop->audio.index(), k.sound ? 7 : -1);
    EXPECT_EQ(drop->exCtrl != nullptr, k.control);
    // The display list asks for no confirmation, the pop-up as its control says; the drop button
    // reacts to every touch.
    EXPECT_EQ(display->maxConfirmTime(), 0);
    EXPECT_EQ(pop->maxConfirmTime(), k.control ? 4 : 0);
    EXPECT_EQ(drop->minOpTmVal(), 0);
    // The 3 in the upper half of flags reads back as 30, ten ticks to a unit.
    if (k.control) {
      EXPECT_EQ(pop->minOpTmVal(), 30);
    }
  }
}

// The list scrolls no further than needed. With 60 / 20 = 3 rows visible, row 7 gives top 7 - 3 +
// 1 = 5; row 1 then lies above the view and becomes the top; rows 2 and 3 are already visible and
// leave it at 1. A list lower than one row counts as showing one.
TEST_F(StateList, TheSelectionFollowsTheRegisterIntoView) {
  struct Step {
    int value;
    int selected, top;
  };
  struct Case {
    const char* name;
    int height;
    std::vector<uint32_t> values;
    std::vector<Step> steps;
  };
  const std::vector<uint32_t> eight = {10, 20, 30, 40, 50, 60, 70, 80};
  const Case cases[] = {
      {"three rows: row 7 to the last visible row, then row 1 to the top",
       60,
       eight,
       {{10, 0, 0}, {80, 7, 5}, {20, 1, 1}, {30, 2, 1}, {40, 3, 1}, {50, 4, 2}}},
      {"a value of no state selects nothing and does not scroll",
       60,
       eight,
       {{70, 6, 4}, {99, -1, 4}, {10, 0, 0}}},
      {"duplicate values: the first", 60, {10, 50, 30, 50, 50}, {{50, 1, 0}, {30, 2, 0}, {50, 1, 0}}},
      {"one row high", 20, eight, {{40, 3, 3}, {20, 1, 1}, {80, 7, 7}}},
      {"lower than a row", 12, eight, {{40, 3, 3}, {20, 1, 1}, {80, 7, 7}}},
      {"a signed word of -1", 60, {5, 0xFFFFFFFFu, 7}, {{-1, 1, 0}, {7, 2, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::StateListDesc d = listDesc(10, 10, 120, k.height, static_cast<int>(k.values.size()));
    d.values = k.values;
    setLw(300, static_cast<int>(k.values[0]));
    openWithFonts({{0x30f, stateList(d)}});
    if (HasFatalFailure()) return;
    auto* l = cmp<VCmpSetList>(0);
    ASSERT_NE(l, nullptr);
    // The steps build on each other: the expected top depends on where the step before left the
    // list, so they cannot be reordered.
    for (const Step& st : k.steps) {
      SCOPED_TRACE(st.value);
      // For -1 the register holds 0xFFFF and the state's value is 0xFFFFFFFF; they match only if
      // the word is compared sign-extended.
      setLw(300, st.value);
      settle();
      EXPECT_EQ(l->selected, st.selected);
      EXPECT_EQ(l->topRow, st.top);
    }
  }
}

TEST_F(StateList, ThePressWritesTheRowsValue) {
  struct Case {
    const char* name;
    int32_t code;
    int row;     // the row touched (its middle); -1 below the last row
    bool shown;  // the list is shown when touched
    // 1 is a row taken, 2 a touch on the list that hits no row, 0 a hidden list that leaves the
    // touch alone.
    int want;    // the press's answer
    int wantLw;  // LW 301 after the writer's passes
    bool wantShown;
  };
  const Case cases[] = {
      {"a row of the selection list", 0x30f, 2, true, 1, 30, true},
      {"below the last row", 0x30f, -1, true, 2, 0, true},
      {"a row of the pop-up closes it", 0x310, 1, true, 1, 20, false},
      {"below the pop-up's rows leaves it open", 0x310, -1, true, 2, 0, true},
      {"a hidden pop-up", 0x310, 1, false, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::StateListDesc d = listDesc(10, 10, 120, 100, 3);
    d.dropHeight = 80;
    // 10 is the value of row 0 and the rows touched are 1 and 2, so a selection made by the press
    // itself would show up in the last check.
    setLw(300, 10);
    // Cleared because no state has the value 0: a 0 at the end means that nothing was written.
    setLw(301, 0);
    openWithFonts({{k.code, stateList(d)}});
    if (HasFatalFailure()) return;
    auto* l = cmp<VCmpSetList>(k.code == 0x30f ? 0 : 1);
    ASSERT_NE(l, nullptr);
    // The flag is set directly, without the drop button, so that the list's own press is tested
    // alone.
    if (k.shown)
      l->flags |= VKvWidget::kShown;
    else
      l->flags &= ~VKvWidget::kShown;
    // The rows end at y 59, so 3 x 20 + 5 = 65 is below them but still inside both the 100-pixel
    // list and the 80-pixel pop-up.
    at(l, VPoint(30, k.row < 0 ? 3 * 20 + 5 : k.row * 20 + 10));
    EXPECT_EQ(l->dealButtonDown(), k.want);
    passes(l);
    EXPECT_EQ(readLw(301), k.wantLw);
    EXPECT_EQ((l->flags & VKvWidget::kShown) != 0, k.wantShown);
    // The selection waits for the register.
    EXPECT_EQ(l->selected, -1);
  }
}

TEST_F(StateList, TheDropDownOpensAndClosesThroughTheWindow) {
  pb::StateListDesc d = listDesc(10, 10, 120, 100, 3);
  d.dropHeight = 80;
  setLw(300, 10);
  setLw(301, 0);
  openWithFonts({{0x310, stateList(d)}});
  if (HasFatalFailure()) return;
  auto* display = cmp<VCmpNormList>(0);
  auto* pop = cmp<VCmpSetList>(1);
  auto* drop = cmp<VCmpDropList>(2);
  ASSERT_TRUE(display != nullptr && pop != nullptr && drop != nullptr);
  settle();
  const auto open = [&] { return (pop->flags & VKvWidget::kShown) != 0; };
  struct Step {
    const char* name;
    VCmpBase* target;
    VPoint p;
    bool wantOpen;
    int wantLw;
  };
  // Each step starts from the state the one before left, and LW 301 keeps its 30 once written. The
  // last touch would hit row 0 of an open pop-up and write 10, so an unchanged 30 shows that it
  // was not taken.
  const Step steps[] = {
      {"the display part opens it", display, VPoint(20, 10), true, 0},
      {"the display part again closes it", display, VPoint(20, 10), false, 0},
      {"the button opens it", drop, VPoint(5, 5), true, 0},
      {"a row writes and closes it", pop, VPoint(30, 2 * 20 + 10), false, 30},
      {"the button opens it again", drop, VPoint(5, 5), true, 30},
      {"below the rows leaves it open", pop, VPoint(30, 75), true, 30},
      {"the button closes it without a write", drop, VPoint(5, 5), false, 30},
      {"with it closed a touch there reaches nothing of the list", pop, VPoint(30, 10), false, 30},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    touch(st.target, st.p);
    passes(pop);
    tick();
    EXPECT_EQ(open(), st.wantOpen);
    EXPECT_EQ(readLw(301), st.wantLw);
  }
}

// The state list by the rules: the background rectangle with its frame over the whole list, the
// selection fill at (1, k x pitch + 1), W - 2 wide and pitch - 2 high, each state's text drawn by
// its own output into its row's rectangle from the row's top to the list's bottom.
TEST_F(StateList, DrawsRowsOverTheFramedBackground) {
  pb::StateListDesc d = listDesc(10, 10, 100, 70, 5);
  d.rowGap = 4;  // pitch 24: the fourth row is cut by the bottom edge
  // 20 is the value of state 1; a selection away from row 0 makes the position of the fill depend
  // on the pitch.
  setLw(300, 20);
  openWithFonts({{0x30f, stateList(d)}});
  if (HasFatalFailure()) return;
  auto* l = cmp<VCmpSetList>(0);
  ASSERT_NE(l, nullptr);
  settle();
  ASSERT_EQ(l->selected, 1);
  ASSERT_EQ(l->topRow, 0);
  // Five rows of 24 need 120 pixels and the record has 70, so a bar joins and W is the 100 pixels
  // less its width.
  const int W = l->frame.width(), H = l->frame.height(), p = l->pitch();
  ASSERT_EQ(p, 24);
  VMemory want(W, H, 16);
  VDraw dr;
  dr.curMem = &want;
  dr.pen = VPen(1, 1, kFrame);
  dr.brush = VBrush(1, kBg, kBg);
  drawRect(dr, 0, 0, W, H);
  dr.brush = VBrush(1, kSel, kSel);
  // For row 1 the fill starts at y 25 and is 22 high; the pixel left free on each side keeps the
  // frame visible.
  fillRect(dr, 1, 1 * p + 1, W - 2, p - 2, VRect::Zero());
  VMemory* const kept = drawObj.curMem;
  // Rows start at 0, 24 and 48; the next start, 72, is past H = 70, so three texts are composed.
  for (int k = 0; k * p < H; ++k) {
    // Each text goes into a memory of its own, from which only pixels other than 0 are copied, so
    // the background and the fill stay visible between the strokes.
    VMemory t(W, H, 16);
    drawObj.curMem = &t;
    l->textOf(k)->output(VRect::fromEdges(0, k * p, W - 1, H - 1), 0, 0, 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (t.getMemPixel(x, y) != 0) want.setMemPixel(x, y, t.getMemPixel(x, y));
  }
  // The texts draw through the global drawObj, which would otherwise keep pointing at a t that no
  // longer exists.
  drawObj.curMem = kept;
  // Copied into a memory of exactly W x H because firstDiff() rejects memories of different sizes.
  VMemory got(W, H, 16);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) got.setMemPixel(x, y, l->image.getMemPixel(x, y));
  keepPng(got, "state_list");
  keepPng(want, "state_list_reference");
  EXPECT_EQ(firstDiff(got, want), "");
  // The texts drew ink: the reference is not only the background.
  int ink = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ink += got.getMemPixel(x, y) == kInk ? 1 : 0;
  EXPECT_GT(ink, 20);
  // The display part of a drop-down list never shows the selection.
  d.dropHeight = 40;
  // This replaces the first window, so l is not used from here on.
  openWithFonts({{0x310, stateList(d)}});
  if (HasFatalFailure()) return;
  auto* display = cmp<VCmpNormList>(0);
  ASSERT_NE(display, nullptr);
  settle();
  // Without this the count of 0 below would prove nothing. The display part is 70 - 40 = 30 high,
  // so even unscrolled it shows the start of row 1 at y 24, where a fill would be seen.
  ASSERT_EQ(display->selected, 1);
  int sel = 0;
  for (int y = 0; y < display->frame.height(); ++y)
    for (int x = 0; x < display->frame.width(); ++x) sel += display->image.getMemPixel(x, y) == kSel ? 1 : 0;
  EXPECT_EQ(sel, 0);
}

}  // namespace
}  // namespace list_test
