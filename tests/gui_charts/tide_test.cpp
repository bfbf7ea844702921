// The history trend on a trend sampler of the project, in an opened window: the line of the store
// where the rules place it, the watch cursor (its pixels on the window, the watched sample in
// LW 9200-9205 and LW 9210 on), one cursor among two trends, the drag threshold, the zoom and
// shrink views and their way back by double taps, items larger than the old fixed buffers, and a
// sampler index beyond the trend samplers.
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "gui/graphics/bitblt.h"
#include "gui/history/VCmpTide.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_charts/chart_env.h"
#include "tools/projectbuilder/trend_views.h"

namespace chart_test {
namespace {

constexpr int kX = 20, kY = 10, kW = 100, kH = 60, kE = kW - 1;
constexpr uint16_t kDots = 11;
// A dark chart, so that the white cursor shows.
constexpr uint32_t kDark = 0x0010;

pb::GraphGridDesc darkGrid() {
  pb::GraphGridDesc g = plainGrid();
  g.background = kDark;
  return g;
}
VMemory darkGridReference() {
  VMemory m = blank(kW, kH);
  VGrid g;
  g.pen = VPen(1, 1, kGridInk);
  g.background = kDark;
  g.draw(m);
  return m;
}

pb::HistoryTrendDesc trend(int x, int y, uint8_t direction = 1, int16_t index = 0, int channels = 1) {
  pb::HistoryTrendDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + kW - 1);
  d.bottom = static_cast<int16_t>(y + kH - 1);
  d.index = index;
  d.chart.direction = direction;
  d.chart.grid = darkGrid();
  for (int c = 0; c < channels; ++c) d.chart.channels.push_back(channel(kSampInt16, 0, 100, kPen0));
  return d;
}

// A trend sampler of `words` elements of `elem` bytes from LW 3000, every tick, with times.
pb::SamplerDesc sampler(int16_t words, int channels, uint16_t dots = kDots, uint8_t elem = 2) {
  pb::SamplerDesc s;
  s.block = lwWords(kBlockLw, words, elem);
  s.cycle = 1;
  s.pages = 1;
  s.dots = dots;
  s.flags = static_cast<uint16_t>(pb::kSampCycleInTicks | pb::kSampTimes);
  for (int c = 0; c < channels; ++c) s.channels.push_back(channel(kSampInt16, 0, 100, kPen0));
  return s;
}

// Sample s's value.
int valueOf(int s) { return (37 * s + 10) % 100; }
// pos(k) for n = kDots, m = 1.
int pos(int k) { return timeAt(k, kE, 1, kDots); }
int rowOf(int v) { return valueAt(v, 0, 100, kH, true); }

class Tides : public ChartEnv {
 protected:
  void SetUp() override {
    ChartEnv::SetUp();
    if (HasFatalFailure()) return;
    afterLoad = [this] {
      if (trendsAt_ > 0) VDiagramObj::initBkGraphList(trendsAt_, 0);
    };
    VCmpTide::pCurWatchSamp = nullptr;
  }
  void TearDown() override {
    setBit(sysreg::kLbTrendWatch, false);
    ChartEnv::TearDown();
  }

  // The trends given in one window on the trend samplers given.
  void openTides(const std::vector<pb::HistoryTrendDesc>& trends,
                 const std::vector<pb::SamplerDesc>& samplers) {
    reset();
    trendsAt_ = 0;
    std::vector<std::pair<int32_t, Writer>> cmps;
    for (size_t k = 0; k < trends.size(); ++k) {
      const pb::HistoryTrendDesc d = trends[k];
      const bool first = k == 0;
      cmps.push_back({pb::kCmpHistoryTrend, [this, d, first, samplers](uint32_t at, uint32_t* end) {
                        std::vector<pb::RawRecord> out = pb::historyTrendRecords(at, d, 27, end);
                        if (!first) return out;
                        pb::RecordPlacer p{*end, {}};
                        std::vector<int32_t> offsets;
                        for (const pb::SamplerDesc& s : samplers)
                          offsets.push_back(pb::placeSampler(p, s, 27));
                        std::vector<uint8_t> list(4 + 4 * offsets.size());
                        byteio::put_u32le(list.data(), static_cast<uint32_t>(offsets.size()));
                        for (size_t i = 0; i < offsets.size(); ++i)
                          byteio::put_u32le(list.data() + 4 + 4 * i, static_cast<uint32_t>(offsets[i]));
                        trendsAt_ = offsets.empty() ? 0 : p.place(list);
                        for (pb::RawRecord& r : p.out) out.push_back(std::move(r));
                        *end = p.next;
                        return out;
                      }});
    }
    openWindow(cmps, 27);
  }
  VCmpTide* openTide(const pb::HistoryTrendDesc& d, const std::vector<pb::SamplerDesc>& samplers) {
    openTides({d}, samplers);
    return cmp<VCmpTide>(0);
  }

  // Samples 0 .. count - 1 of one word each into trend sampler 0.
  void feed(int from, int count) {
    for (int s = from; s < from + count; ++s) {
      setWord(kBlockLw, valueOf(s));
      VDiagramObj& o = *VDiagramObj::BkGraphObjList[0];
      o.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(o.countdown));
    }
  }

  // curMsg at p of the trend's own coordinates.
  static void at(const VCmpBase* c, VPoint p) {
    const VRect r = c->screenRect();
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(r.left + p.x);
    curMsg.y = static_cast<int16_t>(r.top + p.y);
  }
  // A press at x (halfway down), moves through `through`, the release: what the release answered.
  int drag(VCmpTide* c, int x, const std::vector<int>& through) {
    at(c, VPoint(x, kH / 2));
    press(c);
    for (int q : through) {
      at(c, VPoint(q, kH / 2));
      c->touchMovingCmp();
    }
    return c->buttonUpingCmp();
  }
  int doubleTap(VCmpTide* c, int x) {
    at(c, VPoint(x, kH / 2));
    int beep = 0;
    return c->dblClickingCmp(beep) != 0 ? beep : 0;
  }

  // The trend as the window shows it.
  static VMemory painted(VCmpTide* c) {
    bar_test::PaintTarget t(200, 120);
    c->paint(&t);
    VMemory shown = blank(kW, kH);
    bitBlt(t.image, shown, c->frame.topLeft(), VPoint(0, 0), kW, kH, RopCopy, nullptr);
    return shown;
  }
  // The normal view of samples 0 .. count - 1 in direction 0 or 1: the newest item at
  // E - pos(offset), back to the oldest on the page.
  static VMemory normalView(int count, uint8_t direction) {
    VMemory m = darkGridReference();
    const int offset = direction == 0 && kDots > count ? kDots - count : 0;
    std::vector<VPoint> pts;
    for (int i = 0; i < kDots && i < count; ++i)
      pts.push_back(VPoint(kE - pos(offset + i), rowOf(valueOf(count - 1 - i))));
    polyline(m, pts, kPen0);
    return m;
  }
  // A snapshot view: samples `from` .. `from + n - 1`, oldest at the left edge, no grid.
  static VMemory snapshotView(const std::vector<int>& samples) {
    VMemory m = blank(kW, kH);
    const int n = static_cast<int>(samples.size());
    std::vector<VPoint> pts;
    for (int t = 0; t < n; ++t)
      pts.push_back(VPoint((kE * t + (n - 1) / 2) / (n - 1), rowOf(valueOf(samples[t]))));
    polyline(m, pts, kPen0);
    return m;
  }
  // The cursor as the rules draw it over a view.
  static void cursor(VMemory& m, int x) {
    drawObj.curMem = &m;
    drawObj.pen = VPen(VCmpTide::kCursorStyle, 1, VCmpTide::kCursorColour);
    drawObj.drawLine(x, 0, x, kH - 2);
    drawObj.curMem = nullptr;
  }
  // LW 9200-9205 as the sample's time gives them.
  static std::vector<int> timeWords(const timeval& tv) {
    const time_t s = tv.tv_sec;
    std::tm t{};
    localtime_r(&s, &t);
    return {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
  }
  static std::vector<int> watchedTime() {
    std::vector<int> w;
    for (int i = 0; i < 6; ++i) w.push_back(word(sysreg::kLwTrendSample + i));
    return w;
  }
  static timeval storedTime(int i) {
    timeval tv{};
    VDiagramObj::BkGraphObjList[0]->theObjStore()->loadTime(&tv, static_cast<unsigned>(i));
    return tv;
  }

  int32_t trendsAt_ = 0;
};

TEST_F(Tides, TheStoreIsDrawnWhereTheRulesPlaceItInBothHorizontalDirections) {
  for (uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(direction);
    auto* c = openTide(trend(kX, kY, direction), {sampler(1, 1)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->sampler, nullptr);
    for (int count : {4, 15}) {
      feed(c->itemsStored(), count - c->itemsStored());
      tick();
      const std::string name = "tide direction " + std::to_string(direction) + " of " + std::to_string(count);
      EXPECT_EQ(compareKept(c->image, normalView(count, direction), kW, kH, name), "");
    }
  }
}

TEST_F(Tides, ThePressPlacesTheCursorOnTheWindowAndWritesTheWatchedSample) {
  struct Case {
    const char* name;
    uint8_t direction;
    int x;
    int item;   // from the newest
    int watch;  // where the cursor stands
  };
  // 3 of 11 items. Direction 0: the oldest at the left edge, the newest at E - pos(8) = pos(2).
  // Direction 1: the newest at the right edge, the oldest at E - pos(2) = pos(8).
  for (const Case& k : {
           // Right of the newest sample of a chart not yet full: the newest, the cursor on it.
           Case{"direction 0 right of the newest", 0, 80, 0, pos(2)},
           Case{"direction 0 on the oldest", 0, 0, 2, 0},
           Case{"direction 1 on the newest", 1, kE, 0, kE},
           Case{"direction 1 left of the oldest", 1, 0, 2, pos(8)},
       }) {
    SCOPED_TRACE(k.name);
    setBit(sysreg::kLbTrendWatch, false);
    auto* c = openTide(trend(kX, kY, k.direction), {sampler(1, 1)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    feed(0, 3);
    tick();
    for (int a = sysreg::kLwTrendSample; a < sysreg::kLwTrendValues + 2; ++a) setWord(a, 0x5555);
    // LB 9110 clear: the press is not taken, nothing is written.
    at(c, VPoint(k.x, 20));
    EXPECT_EQ(c->dealButtonDown(), VCmpTide::kNotTaken);
    EXPECT_EQ(c->watch, -1);
    EXPECT_EQ(word(sysreg::kLwTrendSample), 0x5555);
    setBit(sysreg::kLbTrendWatch, true);
    EXPECT_EQ(press(c), 1);
    EXPECT_EQ(c->watch, k.watch);
    EXPECT_EQ(VCmpTide::pCurWatchSamp, c);
    EXPECT_EQ(watchedTime(), timeWords(storedTime(k.item)));
    EXPECT_EQ(word(sysreg::kLwTrendValues), valueOf(2 - k.item));
    EXPECT_EQ(c->buttonUpingCmp(), 0);
    // The cursor is on the window, not in the image.
    const VMemory view = normalView(3, k.direction);
    EXPECT_EQ(compareKept(c->image, view, kW, kH, std::string("tide image ") + k.name), "");
    VMemory want = normalView(3, k.direction);
    cursor(want, k.watch);
    EXPECT_EQ(compareKept(painted(c), want, kW, kH, std::string("tide cursor ") + k.name), "");
  }
}

TEST_F(Tides, APressOnASecondTrendTakesTheCursorAndTheFirstIsRepaintedWithout) {
  openTides({trend(kX, 0), trend(kX, kH)}, {sampler(1, 1)});
  if (HasFatalFailure()) return;
  auto* first = cmp<VCmpTide>(0);
  auto* second = cmp<VCmpTide>(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  feed(0, kDots);
  tick();
  setBit(sysreg::kLbTrendWatch, true);
  at(first, VPoint(pos(4), 10));
  press(first);
  first->buttonUpingCmp();
  ASSERT_EQ(first->watch, pos(4));
  VMemory withCursor = normalView(kDots, 1);
  cursor(withCursor, pos(4));
  EXPECT_EQ(compareKept(painted(first), withCursor, kW, kH, "tide first with cursor"), "");
  at(second, VPoint(pos(7), 10));
  press(second);
  second->buttonUpingCmp();
  EXPECT_EQ(VCmpTide::pCurWatchSamp, second);
  EXPECT_EQ(first->watch, -1);
  EXPECT_EQ(first->refreshState(), VKvWidget::kRefreshMask) << "repainted, not redrawn";
  // The next scan gives the first trend to the window again, without the cursor.
  EXPECT_EQ(first->scaning(), 1);
  EXPECT_EQ(compareKept(painted(first), normalView(kDots, 1), kW, kH, "tide first without cursor"), "");
  VMemory secondWant = normalView(kDots, 1);
  cursor(secondWant, pos(7));
  EXPECT_EQ(compareKept(painted(second), secondWant, kW, kH, "tide second with cursor"), "");
  // Its item: the newest is at the right edge, pos(7) is 3 items back.
  EXPECT_EQ(word(sysreg::kLwTrendValues), valueOf(kDots - 1 - 3));
}

TEST_F(Tides, ShortDragsAndPlainPressesChangeNothing) {
  auto* c = openTide(trend(kX, kY), {sampler(1, 1)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  feed(0, kDots);
  tick();
  setBit(sysreg::kLbTrendWatch, true);
  struct Case {
    const char* name;
    int x;
    std::vector<int> through;
    int dragEnd;  // after the moves
    int release;  // the release's answer
  };
  for (const Case& k : {
           Case{"no move", 30, {}, -1, 0},
           // The drag end starts at -1: an end below 8 is not yet a move.
           Case{"first end below 8", 30, {5}, -1, 0},
           Case{"ends under 9 pixels apart", 30, {5, 7}, -1, 0},
       }) {
    SCOPED_TRACE(k.name);
    at(c, VPoint(k.x, kH / 2));
    press(c);
    EXPECT_EQ(VMsg::touchMoveStep.load(), VCmpTide::kTouchStep);
    for (int q : k.through) {
      at(c, VPoint(q, kH / 2));
      EXPECT_EQ(c->touchMovingCmp(), 0);
    }
    EXPECT_EQ(c->dragEnd, k.dragEnd);
    EXPECT_EQ(c->buttonUpingCmp(), k.release);
    EXPECT_EQ(c->state, VTrendNorm::Instance());
    EXPECT_EQ(c->zoomData, nullptr);
    EXPECT_EQ(c->dragStart, -1);
  }
  // An accepted end, and one under 9 pixels from it that does not move it.
  at(c, VPoint(30, kH / 2));
  press(c);
  for (const auto& [x, moved, end] : {std::tuple{8, 1, 8}, std::tuple{16, 0, 8}, std::tuple{17, 1, 17}}) {
    at(c, VPoint(x, kH / 2));
    EXPECT_EQ(c->touchMovingCmp(), moved) << x;
    EXPECT_EQ(c->dragEnd, end) << x;
  }
}

TEST_F(Tides, ADragZoomsAndDoubleTapsReturnTheWayTheZoomCame) {
  auto* c = openTide(trend(kX, kY), {sampler(1, 1)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  feed(0, kDots);
  tick();
  // Without LB 9110 a double tap changes nothing.
  EXPECT_EQ(doubleTap(c, 50), VCmpTide::kNotTaken);
  EXPECT_EQ(c->state, VTrendNorm::Instance());
  setBit(sysreg::kLbTrendWatch, true);

  // Normal -> zoom: the items under both drag ends (newest at the right) and those between.
  const int from = pos(2), to = pos(6);
  EXPECT_EQ(drag(c, from, {to}), 1);
  ASSERT_EQ(c->state, VTrendZoom::Instance());
  ASSERT_EQ(c->zoomCount, 5);
  EXPECT_EQ(c->watch, -1);
  tick();
  // Items 8 .. 4 back from the newest (sample 10): samples 2 .. 6, oldest first.
  EXPECT_EQ(compareKept(c->image, snapshotView({2, 3, 4, 5, 6}), kW, kH, "tide zoom from normal"), "");
  // A press in the zoom view watches a snapshot item and starts no drag.
  at(c, VPoint(kE, kH / 2));
  press(c);
  EXPECT_EQ(c->dragStart, -1);
  EXPECT_EQ(word(sysreg::kLwTrendValues), valueOf(6));
  EXPECT_EQ(watchedTime(), timeWords(storedTime(kDots - 1 - 6)));
  c->buttonUpingCmp();
  // Zoom taken from the normal view: back to it.
  EXPECT_EQ(doubleTap(c, 10), 1);
  EXPECT_EQ(c->state, VTrendNorm::Instance());
  EXPECT_EQ(c->zoomData, nullptr);
  tick();
  EXPECT_EQ(compareKept(c->image, normalView(kDots, 1), kW, kH, "tide normal again"), "");

  // Normal -> shrink -> zoom -> shrink -> normal.
  EXPECT_EQ(doubleTap(c, 10), 1);
  ASSERT_EQ(c->state, VTrendShrink::Instance());
  // Fewer items than the trend is wide: every one of them.
  ASSERT_EQ(c->shrinkCount, kDots);
  tick();
  std::vector<int> all;
  for (int s = 0; s < kDots; ++s) all.push_back(s);
  EXPECT_EQ(compareKept(c->image, snapshotView(all), kW, kH, "tide shrink"), "");
  // Shrink index under x: ((N - 1) x + E / 2) / E.
  auto shrinkIdx = [](int x) { return ((kDots - 1) * x + kE / 2) / kE; };
  EXPECT_EQ(drag(c, 30, {70}), 1);
  ASSERT_EQ(c->state, VTrendZoom::Instance());
  std::vector<int> part;
  for (int s = shrinkIdx(30); s <= shrinkIdx(70); ++s) part.push_back(s);
  ASSERT_EQ(c->zoomCount, static_cast<int>(part.size()));
  tick();
  EXPECT_EQ(compareKept(c->image, snapshotView(part), kW, kH, "tide zoom from shrink"), "");
  EXPECT_NE(c->shrinkData, nullptr) << "the shrink snapshot stays";
  EXPECT_EQ(doubleTap(c, 10), 1);
  EXPECT_EQ(c->state, VTrendShrink::Instance());
  EXPECT_EQ(c->zoomData, nullptr);
  EXPECT_EQ(doubleTap(c, 10), 1);
  EXPECT_EQ(c->state, VTrendNorm::Instance());
  EXPECT_EQ(c->shrinkData, nullptr);

  // A drag over one item does not zoom.
  EXPECT_EQ(drag(c, 26, {34}), 1);
  EXPECT_EQ(c->state, VTrendNorm::Instance());
}

TEST_F(Tides, AnEmptyStoreDoesNotShrink) {
  auto* c = openTide(trend(kX, kY), {sampler(1, 1)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  setBit(sysreg::kLbTrendWatch, true);
  tick();
  EXPECT_EQ(doubleTap(c, 10), VCmpTide::kNotTaken);
  EXPECT_EQ(c->state, VTrendNorm::Instance());
  at(c, VPoint(10, 10));
  press(c);
  EXPECT_EQ(c->watch, -1) << "no item to watch";
}

TEST_F(Tides, TheValuesBlockHoldsEachChannelsFirstValueAtItsOffset) {
  // An int32 and an int16 channel in an item of four words: the last word is no channel's.
  pb::SamplerDesc s = sampler(4, 2);
  s.channels[0].dataType = kSampInt32;
  pb::HistoryTrendDesc d = trend(kX, kY, 1, 0, 2);
  d.chart.channels[0].dataType = kSampInt32;
  auto* c = openTide(d, {s});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->itemBytes(), 8);
  const int words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  for (int i = 0; i < 4; ++i) setWord(kBlockLw + i, words[i]);
  VDiagramObj& o = *VDiagramObj::BkGraphObjList[0];
  o.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(o.countdown));
  tick();
  ASSERT_EQ(c->itemsStored(), 1);
  for (int i = 0; i < 6; ++i) setWord(sysreg::kLwTrendValues + i, 0x7777);
  setBit(sysreg::kLbTrendWatch, true);
  at(c, VPoint(kE, 10));
  press(c);
  const int want[6] = {0x1111, 0x2222, 0x3333, 0, 0x7777, 0x7777};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(word(sysreg::kLwTrendValues + i), want[i]) << "LW " << 9210 + i;
}

TEST_F(Tides, ItemsOf300BytesPassTheCursorTheZoomAndTheShrink) {
  // 150 words, one channel: the values block takes the first 128 bytes and no more.
  auto* c = openTide(trend(kX, kY), {sampler(150, 1)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->itemBytes(), 300);
  for (int s = 0; s < kDots; ++s) {
    for (int i = 0; i < 150; ++i) setWord(kBlockLw + i, i == 0 ? valueOf(s) : 1000 + i);
    VDiagramObj& o = *VDiagramObj::BkGraphObjList[0];
    o.updateDatBuf(1, VComObj::kChanSampling, static_cast<int>(o.countdown));
  }
  tick();
  const int last = sysreg::kLwTrendValues + VCmpTide::kValuesBytes / 2;
  for (int a = sysreg::kLwTrendValues; a <= last; ++a) setWord(a, 0x7777);
  setBit(sysreg::kLbTrendWatch, true);
  EXPECT_EQ(drag(c, pos(1), {pos(8)}), 1);
  ASSERT_EQ(c->state, VTrendZoom::Instance());
  ASSERT_EQ(c->zoomBytes, 8 * 300);
  tick();
  EXPECT_EQ(
      compareKept(c->image, snapshotView({1, 2, 3, 4, 5, 6, 7, 8}), kW, kH, "tide zoom of 300-byte items"),
      "");
  at(c, VPoint(0, 10));
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(word(sysreg::kLwTrendValues), valueOf(1));
  for (int a = sysreg::kLwTrendValues + 1; a < last; ++a) EXPECT_EQ(word(a), 0) << "LW " << a;
  EXPECT_EQ(word(last), 0x7777) << "the words behind the block are not written";
  EXPECT_EQ(doubleTap(c, 10), 1);
  EXPECT_EQ(doubleTap(c, 10), 1);
  ASSERT_EQ(c->state, VTrendShrink::Instance());
  EXPECT_EQ(c->shrinkBytes, kDots * 300);
}

TEST_F(Tides, ATrendWithoutItsSamplerDrawsItsGridAndTakesNoTouch) {
  for (int16_t index : {int16_t{1}, int16_t{-1}, int16_t{300}}) {
    SCOPED_TRACE(index);
    auto* c = openTide(trend(kX, kY, 1, index), {sampler(1, 1)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sampler, nullptr);
    feed(0, 3);
    setBit(sysreg::kLbTrendWatch, true);
    tick();
    EXPECT_EQ(compareKept(c->image, darkGridReference(), kW, kH, "tide without sampler"), "");
    at(c, VPoint(50, 10));
    EXPECT_EQ(c->dealButtonDown(), 0);
    EXPECT_EQ(c->watch, -1);
    EXPECT_EQ(doubleTap(c, 10), 0);
    EXPECT_EQ(c->state, VTrendNorm::Instance());
  }
}

}  // namespace
}  // namespace chart_test
