// The scroll lamps built by the real factory from builder records in an opened window, their
// texts replaced by texts of fixed-width columns: the settings word and display block read from the
// record, the marquee's steps on a stepped tick and at every scan, the restart on a new state, a
// state without text, values that are not valid or match no state, and printing mid-scroll. What
// the window shows is compared pixel by pixel with the scrolling rules over the state's face.
#include <type_traits>

#include "gui/components/VCmpScrollLamp.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/gui_components/scroll_env.h"
#include "tools/projectbuilder/motion.h"

namespace bitmode_test {
namespace {

using scroll_test::shows;
using scroll_test::StubText;
using scroll_test::textPixel;

constexpr int kX = 10, kY = 10, kW = 60, kH = 20;  // the lamp in its window
constexpr int kWinX = 10, kWinY = 20;              // the window on the screen
constexpr uint32_t kFaces[] = {0x001F, 0xF800, 0x07E0};
constexpr uint32_t kTextA = 1, kTextB = 0x8001;  // the two texts' pixel bases
constexpr int kTw = 90, kTh = 12;                // both texts: wider than the lamp

VRegAddr lwWord(uint32_t a) { return regcomm_test::regAddr(255, 2, a, 1, kNativeId); }

pb::ShapeDesc filled(uint32_t c) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kW - 1, kH - 1, c);
  s.brushStyle = 1;
  s.brushFore = c;
  return s;
}

pb::BitScrollLampDesc bitLamp(const VRegAddr& r, pb::ScrollSettings s) {
  pb::BitScrollLampDesc d;
  d.face.left = kX;
  d.face.top = kY;
  d.face.right = kX + kW - 1;
  d.face.bottom = kY + kH - 1;
  d.face.reg = r;
  d.face.texts = {u"off", u"on"};
  d.face.vectmaps = {{filled(kFaces[0])}, {filled(kFaces[1])}};
  d.scroll = s;
  return d;
}

pb::WordScrollLampDesc wordLamp(pb::ScrollSettings s) {
  pb::WordScrollLampDesc d;
  d.face.left = kX;
  d.face.top = kY;
  d.face.right = kX + kW - 1;
  d.face.bottom = kY + kH - 1;
  d.face.reg = lwWord(300);
  d.face.states = 3;
  d.face.texts = {u"a", u"b", u"c"};
  for (uint32_t c : kFaces) d.face.vectmaps.push_back({filled(c)});
  d.values = {10, 20, 30};
  d.scroll = s;
  return d;
}

class ScrollLamp : public BitEnv {
 protected:
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  template <class C, class D>
  C* open(int32_t code, const D& d, int32_t version = 26) {
    openWindow({{code,
                 [d, version](uint32_t at, uint32_t* end) {
                   if constexpr (std::is_same_v<D, pb::BitScrollLampDesc>)
                     return pb::bitScrollLampRecords(at, d, version, end);
                   else
                     return pb::wordScrollLampRecords(at, d, version, end);
                 }}},
               version);
    return cmp<C>(0);
  }
  // The state texts as texts of fixed-width columns (none where `bases` has 0).
  template <class Texts>
  static void stubTexts(Texts& texts, std::initializer_list<uint32_t> bases) {
    int i = 0;
    for (uint32_t b : bases) {
      delete texts[i];
      texts[i++] = b != 0 ? new StubText(kTw, kTh, b) : nullptr;
    }
  }
  // The window's image after it repaints the lamp.
  const VMemory& repainted() {
    win_.invalidCount = 0;
    win_.appendInvalidRect(VRect(kX, kY, kW, kH));
    win_.update();
    return win_.image;
  }
  // The lamp's pixels in m at (x0, y0) against face `face` (0 for none) under the running text of
  // base `text` after k steps of `step` pixels to the left (none for text 0).
  static std::string wrong(const VMemory& m, int x0, int y0, uint32_t face, uint32_t text, int k, int step) {
    return scroll_test::firstWrong(m, x0, y0, kW, kH, [&](int c, int r) {
      const auto p = text != 0 ? shows(VScrollItem::kLeft, k, step, kW, kH, kTw, kTh, c, r) : std::nullopt;
      return p ? textPixel(p->first, p->second, text) : face;
    });
  }
  // The page after c printed itself on a fresh white page with print function `groups`.
  static VMemory printed(VCmpBase* c, int groups, int* result) {
    VMemory page(screen_test::kScreenW, screen_test::kScreenH, 16);
    for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, 0xFFFF, page.width);
    *result = c->collectPrintData(page, groups);
    return page;
  }
};

// ---- the bit scroll lamp ----

TEST_F(ScrollLamp, BitLampReadsItsSettingsAndDisplayBlock) {
  pb::BitScrollLampDesc d = bitLamp(lbBit(100), {3, 0x11, 0x0203});
  pb::GradeCtrlDesc vis;
  vis.flags = 0x01 | 0x04;  // shown while its bit is on
  vis.reg = lbBit(101);
  d.control.visibility = vis;
  for (int32_t version : {26, 24}) {
    SCOPED_TRACE(version);
    if (opened_) closeWindow();
    auto* c = open<VCmpBitScrollLamp>(0x20a, d, version);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->scrollItem.direction, 3);
    EXPECT_EQ(c->scrollItem.step, 0x11);
    EXPECT_EQ(c->scrollItem.period, 0x0203);
    EXPECT_EQ(c->showCtrl != nullptr, version > 24);
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    EXPECT_EQ(c->hotRects(nullptr, 0), 0);
  }
}

TEST_F(ScrollLamp, BitLampWithPeriodZeroStepsEveryScanOverItsFace) {
  lw().clrLBDat(100, 1);
  auto* c = open<VCmpBitScrollLamp>(0x20a, bitLamp(lbBit(100), {1, 4, 0}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB});
  tick();  // the first value: the text enters from the right edge
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, 0, 4), "");
  for (int k = 1; k <= 30; ++k) {
    turn();  // no new tick
    ASSERT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, k, 4), "") << "step " << k;
  }
}

TEST_F(ScrollLamp, BitLampStepsOncePerPeriodAndRestartsTheNewStateText) {
  lw().clrLBDat(100, 1);
  auto* c = open<VCmpBitScrollLamp>(0x20a, bitLamp(lbBit(100), {1, 5, 2}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB});
  tick();
  int k = 0;
  for (int t = 0; t < 20; ++t) {
    tick();
    if (t % 2 == 0) ++k;  // every second tick
    turn();               // a second scan within the tick changes nothing
  }
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, k, 5), "");
  // The bit goes on: the new face at once, the old text gone, the new one from the entry edge.
  lw().setLBDat(100, 1);
  turn();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[1], kTextB, 0, 5), "");
  for (int n = 1; n <= 3; ++n) {
    tick();
    tick();
    EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[1], kTextB, n, 5), "") << n;
  }
}

TEST_F(ScrollLamp, BitLampStateWithoutTextShowsItsFaceAndStillRepaintsEachStep) {
  lw().setLBDat(100, 1);
  auto* c = open<VCmpBitScrollLamp>(0x20a, bitLamp(lbBit(100), {1, 5, 1}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, 0});
  tick();
  for (int t = 0; t < 5; ++t) {
    win_.invalidCount = 0;
    tick();
    EXPECT_EQ(win_.invalidCount, 1) << "the lamp's rectangle, each step";
    EXPECT_EQ(win_.invalidRects[0], VRect(kX, kY, kW, kH));
    EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[1], 0, 0, 5), "");
  }
}

TEST_F(ScrollLamp, BitLampStopsWhileItsValueIsNotValid) {
  auto* c = open<VCmpBitScrollLamp>(0x20a, bitLamp(plcBit(0), {1, 5, 1}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB});
  const VCommParts* p = c->theReg();
  ASSERT_NE(p->row, nullptr);
  // The block read is left out: the test sets the buffer.
  p->row->filled = 0;
  setBuffer(p, 1, 0);
  tick();
  for (int t = 0; t < 4; ++t) tick();
  const VRect window = c->scrollItem.window();
  const VPoint source = c->scrollItem.source();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, 4, 5), "");
  setBuffer(p, 0, 1);
  for (int t = 0; t < 6; ++t) {
    win_.invalidCount = 0;
    tick();
    EXPECT_EQ(win_.invalidCount, 0);
  }
  EXPECT_EQ(c->scrollItem.window(), window);
  EXPECT_EQ(c->scrollItem.source(), source);
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, 4, 5), "") << "the last picture and text stay";
  // Valid again: on from where it stood.
  setBuffer(p, 1, 0);
  tick();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, 5, 5), "");
  // Back in the initial look (its PLC not answering, LB 9144): no face and no running text.
  c->go2Init();
  EXPECT_EQ(wrong(repainted(), kX, kY, 0, 0, 0, 5), "");
}

TEST_F(ScrollLamp, BitLampPrintsTheRunningTextWhereItStandsOnlyWithBitZero) {
  lw().clrLBDat(100, 1);
  auto* c = open<VCmpBitScrollLamp>(0x20a, bitLamp(lbBit(100), {1, 5, 1}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB});
  tick();
  for (int t = 0; t < 7; ++t) tick();
  const VRect frame = c->frame, local = c->localRect;
  int r = 0;
  const VMemory withText = printed(c, 1, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(wrong(withText, kWinX + kX, kWinY + kY, kFaces[0], kTextA, 7, 5), "");
  EXPECT_EQ(c->frame, frame);
  EXPECT_EQ(c->localRect, local);
  // Without bit 0: the face alone, no text of its own either.
  const VMemory face = printed(c, 0, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(wrong(face, kWinX + kX, kWinY + kY, kFaces[0], 0, 0, 5), "");
  EXPECT_EQ(face.getMemPixel(kWinX + kX - 1, kWinY + kY), 0xFFFFu);
}

// ---- the word scroll lamp ----

TEST_F(ScrollLamp, WordLampReadsItsSettingsBehindTheValueTable) {
  pb::WordScrollLampDesc d = wordLamp({2, 9, 0x0105});
  pb::GradeCtrlDesc vis;
  vis.flags = 0x01 | 0x04;
  vis.reg = lbBit(101);
  d.control.visibility = vis;
  auto* c = open<VCmpWordScrollLamp>(0x209, d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->stateCount, 3);
  EXPECT_EQ(c->values[2], 30u);
  EXPECT_EQ(c->scrollItem.direction, 2);
  EXPECT_EQ(c->scrollItem.step, 9);
  EXPECT_EQ(c->scrollItem.period, 0x0105);
  EXPECT_NE(c->showCtrl, nullptr);
}

TEST_F(ScrollLamp, WordLampStepsEveryTenTicks) {
  setLw(300, 20);
  auto* c = open<VCmpWordScrollLamp>(0x209, wordLamp({1, 3, 10}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB, kTextA});
  tick();
  EXPECT_EQ(c->getDispState(), 1);
  // The ticks on which the window grew.
  std::vector<int> steps;
  int width = c->scrollItem.window().width();
  for (int t = 1; t <= 45; ++t) {
    tick();
    if (c->scrollItem.window().width() != width) steps.push_back(t);
    width = c->scrollItem.window().width();
  }
  ASSERT_GE(steps.size(), 4u);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 10) << i;
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[1], kTextB, static_cast<int>(steps.size()), 3), "");
  // Period 0: a step at every scan.
  c->scrollItem.period = 0;
  const int before = c->scrollItem.window().width();
  turn();
  turn();
  EXPECT_EQ(c->scrollItem.window().width(), before + 6);
}

TEST_F(ScrollLamp, WordLampChangesToAStateWithoutTextAndToNoState) {
  setLw(300, 10);
  auto* c = open<VCmpWordScrollLamp>(0x209, wordLamp({1, 4, 1}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB, 0});
  tick();
  for (int t = 0; t < 6; ++t) tick();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[0], kTextA, 6, 4), "");
  // State 2 has no text: its face, and the text of state 0 no longer drawn.
  setLw(300, 30);
  tick();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[2], 0, 0, 4), "");
  tick();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[2], 0, 0, 4), "");
  // Back to state 1: its text from the entry edge.
  setLw(300, 20);
  tick();
  tick();
  EXPECT_EQ(wrong(repainted(), kX, kY, kFaces[1], kTextB, 1, 4), "");
  // 25 matches no state: nothing painted, and the marquee stands still.
  const VRect window = c->scrollItem.window();
  setLw(300, 25);
  tick();
  EXPECT_EQ(c->flags & VKvWidget::kShown, 0u);
  EXPECT_EQ(c->paint(&win_), 0);
  for (int t = 0; t < 5; ++t) tick();
  EXPECT_EQ(c->scrollItem.window(), window);
  EXPECT_EQ(wrong(repainted(), kX, kY, 0, 0, 0, 4), "") << "the window's own ground";
  int r = 0;
  EXPECT_EQ(printed(c, 0, &r).getMemPixel(kWinX + kX + 5, kWinY + kY + 5), 0xFFFFu);
  EXPECT_EQ(r, 0);
  printed(c, 1, &r);
  EXPECT_EQ(r, 1);
}

TEST_F(ScrollLamp, WordLampPrintsMidScroll) {
  setLw(300, 20);
  auto* c = open<VCmpWordScrollLamp>(0x209, wordLamp({1, 5, 1}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  stubTexts(c->texts, {kTextA, kTextB, kTextA});
  tick();
  for (int t = 0; t < 9; ++t) tick();  // the text half through the lamp
  int r = 0;
  const VMemory page = printed(c, 1, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(wrong(page, kWinX + kX, kWinY + kY, kFaces[1], kTextB, 9, 5), "");
  const VMemory face = printed(c, 0, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(wrong(face, kWinX + kX, kWinY + kY, kFaces[1], 0, 0, 5), "");
}

}  // namespace
}  // namespace bitmode_test
