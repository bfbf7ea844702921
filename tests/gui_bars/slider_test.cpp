// The slider built by the real factory in an opened window: its thumb's size and place by the
// rules, the drag in whole-value steps and the value written on release (to the end of the track
// and in every orientation), the three-value layout whose limits the release leaves to the PLC, the
// extension behind the tag at its place by format, the range from a limit register, a slider
// without pictures, a refused press, register changes during a drag, the operation log, and the
// picture as painted against a reference drawn from the rules.
#include <string>
#include <vector>

#include "gui/display/VCmpScrollBar.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/bitblt.h"
#include "gui/widget/VHoldMsg.h"
#include "tests/gui_bars/bar_env.h"
#include "tools/projectbuilder/sliders.h"

namespace bar_test {
namespace {

constexpr uint32_t kTrack = 0x8410, kThumb = 0x001F;

pb::ShapeDesc filled(int w, int h, uint32_t c) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, c);
  s.brushStyle = 1;
  s.brushFore = c;
  return s;
}

// A slider of w x h at (x, y) of the window on LW 300, range 0-100 from the record, a track and a
// thumb of one colour each.
pb::SliderDesc sliderDesc(int x, int y, int w, int h, uint8_t orientation = 0) {
  pb::SliderDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.reg = lwWords(300, 1);
  d.orientation = orientation;
  d.track = {filled(w, h, kTrack)};
  const bool across = orientation < 2;
  const int t = std::max((across ? w : h) / 16, 10);
  d.thumb = {filled(across ? t : w, across ? h : t, kThumb)};
  d.flags = 0x1;
  d.minimum = 0;
  d.maximum = 100;
  return d;
}

class Sliders : public BarEnv {
 protected:
  VCmpScrollBar* openSlider(const pb::SliderDesc& d, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(
        {{0x309, [d, version](uint32_t a, uint32_t* end) { return pb::sliderRecords(a, d, version, end); }}},
        version);
    return cmp<VCmpScrollBar>(0);
  }
  // curMsg at point p of the slider's own coordinates.
  static void at(const VCmpBase* c, VPoint p) {
    const VRect r = c->screenRect();
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(r.left + p.x);
    curMsg.y = static_cast<int16_t>(r.top + p.y);
  }
  // Press at p, drag through `through`, release; the writer's passes after.
  void drag(VCmpScrollBar* c, VPoint p, const std::vector<VPoint>& through = {}) {
    at(c, p);
    press(c);
    for (const VPoint& q : through) {
      at(c, q);
      c->dealTouchMov();
    }
    c->buttonUpingCmp();
    passes(c);
  }
  int word(int a) { return lw().readLwDat(a); }
};

// The painted slider: the track over the whole, the thumb at its rectangle.
VMemory sliderReference(int w, int h, const VRect& thumb) {
  VMemory m = blank(w, h);
  drawObj.curMem = &m;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, kTrack, kTrack);
  drawRect(drawObj, 0, 0, w, h);
  drawObj.brush = VBrush(1, kThumb, kThumb);
  drawRect(drawObj, thumb.left, thumb.top, thumb.width(), thumb.height());
  drawObj.curMem = nullptr;
  return m;
}

// What the window shows of the slider at (x, y) of w x h.
VMemory painted(VCmpScrollBar* c, int w, int h) {
  PaintTarget t(200, 120);
  c->paint(&t);
  VMemory shown = blank(w, h);
  bitBlt(t.image, shown, c->frame.topLeft(), VPoint(0, 0), w, h, RopCopy, nullptr);
  return shown;
}

TEST_F(Sliders, TheThumbStandsWhereTheValuePutsIt) {
  struct Case {
    const char* name;
    int w, h;
    uint8_t orientation;
    uint32_t flags;
    int value;
    VRect thumb;  // by the rules
  };
  const Case cases[] = {
      // Thumb 12, travel 188; 75 % of 188 is 141, the left edge one further.
      {"rightward at 75", 200, 20, 0, 0x1, 75, VRect(142, 0, 12, 20)},
      {"rightward at 0: one pixel in", 200, 20, 0, 0x1, 0, VRect(1, 0, 12, 20)},
      {"rightward at 100: at most travel - 1", 200, 20, 0, 0x1, 100, VRect(188, 0, 12, 20)},
      {"rightward below the minimum", 200, 20, 0, 0x1, -30, VRect(1, 0, 12, 20)},
      {"leftward at 75", 200, 20, 1, 0x1, 75, VRect(48, 0, 12, 20)},
      {"downward at 75", 20, 100, 2, 0x1, 75, VRect(0, 68, 20, 10)},
      {"upward at 75", 20, 100, 3, 0x1, 75, VRect(0, 23, 20, 10)},
      {"100 x 40: a thumb of 10", 100, 40, 0, 0x1, 50, VRect(46, 0, 10, 40)},
      {"a thumb of 30 from the flags", 200, 20, 0, 0x1 | (30u << 8), 50, VRect(86, 0, 30, 20)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::SliderDesc d = sliderDesc(0, 0, k.w, k.h, k.orientation);
    d.flags = k.flags;
    if (k.flags >> 8) d.thumb = {filled(30, k.h, kThumb)};
    setLw(300, k.value);
    VCmpScrollBar* c = openSlider(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    tick();
    EXPECT_EQ(c->thumb, k.thumb) << c->thumb.left << ", " << c->thumb.top;
    EXPECT_EQ(compareKept(painted(c, k.w, k.h), sliderReference(k.w, k.h, k.thumb), k.w, k.h,
                          std::string("slider ") + k.name),
              "");
  }
}

TEST_F(Sliders, ADragSnapsToWholeValuesAndTheReleaseWritesTheValue) {
  struct Case {
    const char* name;
    int w, h;
    uint8_t orientation;
    VPoint touch;
    int draggedTo;  // the thumb's left or top edge while dragged
    int written;
  };
  const Case cases[] = {
      // pos 94 of 188: 50, snapped back to 94.
      {"a touch at x = 100", 200, 20, 0, VPoint(100, 10), 94, 50},
      {"at x = 30: 24 of 188, 13, snapped to 24", 200, 20, 0, VPoint(30, 10), 24, 13},
      {"the far right: the end of the track writes the maximum", 200, 20, 0, VPoint(199, 10), 188, 100},
      {"beyond the far right", 200, 20, 0, VPoint(260, 10), 188, 100},
      {"the far left writes the minimum", 200, 20, 0, VPoint(0, 10), 0, 0},
      {"leftward at the left edge: the maximum", 200, 20, 1, VPoint(3, 10), 0, 100},
      {"leftward at x = 100", 200, 20, 1, VPoint(100, 10), 94, 50},
      {"downward at y = 30", 20, 200, 2, VPoint(10, 30), 24, 13},
      {"upward at y = 30", 20, 200, 3, VPoint(10, 30), 24, 87},
      {"upward at the bottom: the minimum", 20, 200, 3, VPoint(10, 199), 188, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::SliderDesc d = sliderDesc(0, 0, k.w, k.h, k.orientation);
    setLw(300, 37);
    VCmpScrollBar* c = openSlider(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    tick();
    at(c, k.touch);
    press(c);
    EXPECT_EQ(VMsg::touchMoveStep.load(), VCmpScrollBar::kMoveStep);
    const bool across = k.orientation < 2;
    EXPECT_EQ(across ? c->thumb.left : c->thumb.top, k.draggedTo);
    EXPECT_EQ(c->buttonUpingCmp(), 1);
    passes(c);
    EXPECT_EQ(word(300), k.written);
    EXPECT_EQ(c->dragX, 0);
    EXPECT_EQ(c->dragY, 0);
  }
}

TEST_F(Sliders, TheThumbFollowsTheFingerAndTheRegisterOnlyAfterTheRelease) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  setLw(300, 75);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  ASSERT_EQ(c->thumb.left, 142);
  at(c, VPoint(100, 10));
  press(c);
  EXPECT_EQ(c->thumb.left, 94);
  // The register changes while the finger is down: not shown.
  setLw(300, 10);
  tick();
  EXPECT_EQ(c->thumb.left, 94);
  at(c, VPoint(56, 10));  // pos 50 of 188: 27 (26.6 rounded), snapped to 51 (27 x 1.88 = 50.76 rounded)
  c->dealTouchMov();
  EXPECT_EQ(c->thumb.left, 51);
  tick();
  EXPECT_EQ(c->thumb.left, 51) << "still dragging";
  EXPECT_EQ(compareKept(painted(c, 200, 20), sliderReference(200, 20, VRect(51, 0, 12, 20)), 200, 20,
                        "slider dragged to 27"),
            "");
  c->buttonUpingCmp();
  passes(c);
  EXPECT_EQ(word(300), 27);
  // The written value places the thumb: 27 % of 188 is 50.76, so 50, the left edge one further.
  tick();
  EXPECT_EQ(c->thumb.left, 51);
}

TEST_F(Sliders, TheThreeValueLayoutWritesTheValueAloneAndKeepsThePlcsLimits) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  d.reg = lwWords(300, 3);
  d.tagged = false;
  setLw(300, 40);
  setLw(301, 0);
  setLw(302, 200);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nRegs(), 3);
  tick();
  // 40 of 0-200: 37.6 of 188, the left edge at 38.
  EXPECT_EQ(c->thumb.left, 38);
  at(c, VPoint(100, 10));
  press(c);
  // The PLC program changes its limits while the operator drags.
  setLw(301, 10);
  setLw(302, 80);
  tick();
  c->buttonUpingCmp();
  passes(c);
  // 94 of 188 on the range read before the press: 100.
  EXPECT_EQ(word(300), 100);
  EXPECT_EQ(word(301), 10) << "the PLC's new minimum stays";
  EXPECT_EQ(word(302), 80) << "the PLC's new maximum stays";
  // Shown on the new range: 100 of 10-80 is beyond the end.
  tick();
  EXPECT_EQ(c->thumb.left, 188);
}

TEST_F(Sliders, TheExtensionBehindTheTagStandsWhereTheFormatPutsIt) {
  struct Case {
    const char* name;
    int32_t version;
    bool tagged;
    int regs;
  };
  const Case cases[] = {
      {"format 23: the tag at 44", 23, true, 1},
      {"format 24: at 60, behind the sound", 24, true, 1},
      {"format 26: at 76, behind the controls", 26, true, 1},
      {"no tag: the three-value layout", 26, false, 3},
      {"no tag in format 23", 23, false, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
    d.tagged = k.tagged;
    d.reg = lwWords(300, static_cast<int16_t>(k.regs));
    d.flags = 0x1 | (30u << 8);
    d.minimum = -50;
    d.maximum = 50;
    VCmpScrollBar* c = openSlider(d, k.version);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->formatVersion(), k.version);
    EXPECT_EQ(c->nRegs(), k.regs);
    EXPECT_EQ(c->sliderFlags, k.tagged ? d.flags : 0u);
    EXPECT_EQ(c->thumb.width(), k.tagged ? 30 : 12);
    EXPECT_EQ(c->minimum, k.tagged ? -50 : 0);
    EXPECT_EQ(c->maximum, k.tagged ? 50 : 0);
  }
}

TEST_F(Sliders, ALimitRegisterGivesTheRange) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  d.flags = 0x2;
  d.limit = lwWords(310, 2);
  setLw(310, 0);
  setLw(311, 200);
  setLw(300, 0);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->regs[VCmpScrollBar::kGroupLimit].part, nullptr);
  tick();
  EXPECT_EQ(c->minimum, 0);
  EXPECT_EQ(c->maximum, 200);
  drag(c, VPoint(100, 10));
  EXPECT_EQ(word(300), 100);
  // An equal pair: one above.
  setLw(311, 0);
  tick();
  EXPECT_EQ(c->maximum, 1);
}

TEST_F(Sliders, WithoutTrackOrThumbTheSliderIsNeverShownNorTouched) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  d.track.clear();
  d.thumb.clear();
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_EQ(c->flags & VKvWidget::kShown, 0u);
  VRect r;
  EXPECT_EQ(c->hotRects(&r, 1), 0);
  PaintTarget t(200, 120);
  EXPECT_EQ(c->paint(&t), 0);
}

TEST_F(Sliders, APressIsRefusedWhileTheLastWriteFailed) {
  struct Case {
    int32_t result;
    int answer;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {4, 1}, {2, 2}, {3, 2}, {-1, 2}};
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  setLw(300, 37);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.result);
    c->writeResult = k.result;
    at(c, VPoint(100, 10));
    EXPECT_EQ(c->dealButtonDown(), k.answer);
    if (k.answer == 2) {
      EXPECT_EQ(c->dragX, 0);
      EXPECT_EQ(c->thumb.left, 70) << "the thumb stays at 37";
    }
    // The release of a refused press writes nothing; of a taken one, 50.
    setLw(300, 37);
    c->buttonUpingCmp();
    passes(c);
    EXPECT_EQ(word(300), k.answer == 2 ? 37 : 50);
    c->thumb.moveCenter(VPoint(70 + 5, 10));
  }
}

TEST_F(Sliders, TheReleaseIsLoggedWithTheValue) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  d.control.extended.emplace();
  d.control.extended->flags = 0x2000;  // the operation log
  d.control.logText = u"Speed";
  setLw(300, 0);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  drag(c, VPoint(100, 10));
  EXPECT_EQ(word(300), 50);
  EXPECT_EQ(drainLog(), (std::vector<std::u16string>{u"\tSpeed(50)"}));
}

TEST_F(Sliders, AMainRegisterLargerThanTheCopyIsRefused) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 20);
  d.reg = lwWords(300, 8);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  EXPECT_EQ(c, nullptr) << "16 bytes do not fit the 12-byte copy";
}

TEST_F(Sliders, ADisabledSliderShowsTheSignOverTrackAndThumb) {
  pb::SliderDesc d = sliderDesc(0, 40, 200, 40);
  setLw(300, 50);
  VCmpScrollBar* c = openSlider(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  c->flags |= VKvWidget::kDisabled;
  // Thumb 12, travel 188: 50 at 94, the left edge at 95.
  VMemory want = sliderReference(200, 40, VRect(95, 0, 12, 40));
  VMemory sign = blank(200, 40);
  drawObj.curMem = &sign;
  drawForbidSign(drawObj, VCmpBase::forbidSignRect(200, 40));
  drawObj.curMem = nullptr;
  bitBlt(sign, want, VPoint(0, 0), VPoint(0, 0), 200, 40, RopTransparent, nullptr);
  EXPECT_EQ(compareKept(painted(c, 200, 40), want, 200, 40, "slider disabled"), "");
}

TEST_F(Sliders, TheSecondGroupOfARegisterOffsetMaskBecomesTheFirst) {
  struct Case {
    unsigned in, out;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {6, 5}, {0x100, 0x100}};
  VCmpScrollBar* c = openSlider(sliderDesc(0, 40, 200, 20));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  for (const Case& k : cases) EXPECT_EQ(c->tuneIdxRegMask(k.in), k.out) << k.in;
}

}  // namespace
}  // namespace bar_test
