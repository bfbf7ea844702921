// The X/Y charts on diagram samplers of the project, in an opened window: a record of X/Y point
// sets drawn where the rules place them (points outside the limits on the margin), the track over
// several records, values against their index, browsing to older records, the PLC's browse value
// and the item count and time span written back, and the bounds on the sampler index and on the
// points read from a record.
#include <string>
#include <vector>

#include "tests/gui_charts/chart_env.h"

namespace chart_test {
namespace {

constexpr int kX = 20, kY = 10, kW = 100, kH = 60;
constexpr uint32_t kPens[3] = {kPen0, kPen1, kPen2};
constexpr uint16_t kBrowseByMainReg = 1u << 1;

pb::XYChartDesc chart(int channels, int16_t index = 0) {
  pb::XYChartDesc d;
  d.left = kX;
  d.top = kY;
  d.right = kX + kW - 1;
  d.bottom = kY + kH - 1;
  d.index = index;
  d.chart.direction = 1;
  d.chart.grid = plainGrid();
  for (int c = 0; c < channels; ++c) d.chart.channels.push_back(channel(kSampInt16, 0, 100, kPens[c]));
  return d;
}

// A diagram sampler of `words` words from LW 3000 with `channels` channels.
pb::SamplerDesc diagram(int16_t words, int channels, uint16_t pages, uint16_t dots, uint16_t flags = 0) {
  pb::SamplerDesc s;
  s.block = lwWords(kBlockLw, words);
  s.cycle = 1;
  s.pages = pages;
  s.dots = dots;
  s.flags = static_cast<uint16_t>(pb::kSampCycleInTicks | flags);
  for (int c = 0; c < channels; ++c) s.channels.push_back(channel(kSampInt16, 0, 100, kPens[c]));
  return s;
}

// The point of (x, y) values as the rules place it: X rightward over the width, Y upward.
VPoint at(int x, int y) { return VPoint(valueAt(x, 0, 100, kW, false), valueAt(y, 0, 100, kH, true)); }

class XYCharts : public ChartEnv {
 protected:
  // Point k of channel c of record r.
  static int xOf(int c, int k, int r) { return 10 * k + 3 * c + r; }
  static int yOf(int c, int k, int r) { return (k * k + 7 * c + 5 * r) % 100; }
  // One record of 3 channels of 10 X/Y points, channel-major; channel 2's last point far outside.
  static void writeRecord(int r) {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 10; ++k) {
        const bool outside = c == 2 && k == 9;
        setWord(kBlockLw + 20 * c + 2 * k, outside ? 150 : xOf(c, k, r));
        setWord(kBlockLw + 20 * c + 2 * k + 1, outside ? -20 : yOf(c, k, r));
      }
  }
  static VMemory pointSets(int r) {
    VMemory m = gridReference(kW, kH);
    for (int c = 0; c < 3; ++c) {
      std::vector<VPoint> pts;
      for (int k = 0; k < 10; ++k)
        pts.push_back(c == 2 && k == 9 ? at(150, -20) : at(xOf(c, k, r), yOf(c, k, r)));
      polyline(m, pts, kPens[c]);
    }
    return m;
  }
};

TEST_F(XYCharts, ARecordOfPointSetsIsDrawnAtThePredictedPixels) {
  auto* c = openXY<VCmpXY>(pb::kCmpXY, chart(3), {diagram(60, 3, 5, 10)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->sampler, nullptr);
  EXPECT_EQ(c->channels[0].dimensions, 2);
  tick();
  EXPECT_EQ(compareKept(c->image, gridReference(kW, kH), kW, kH, "xy before a record"), "");
  writeRecord(0);
  sampleDiagram();
  tick();
  EXPECT_EQ(compareKept(c->image, pointSets(0), kW, kH, "xy record"), "");
  // The point outside both limits sits in the bottom right corner, on the margin.
  EXPECT_EQ(at(150, -20), VPoint(kW - 1, kH - 1));
  // Display dots beyond the values a record holds read no further than the record.
  c->dispDots = 50;
  c->setRefreshState(VCmpBase::kRefreshChanged);
  tick();
  EXPECT_EQ(compareKept(c->image, pointSets(0), kW, kH, "xy record at 50 dots"), "");
}

TEST_F(XYCharts, OneBrowseStepShowsTheNextOlderRecord) {
  auto* c = openXY<VCmpXY>(pb::kCmpXY, chart(3), {diagram(60, 3, 12, 10)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  for (int r = 0; r < 12; ++r) {
    writeRecord(r);
    sampleDiagram();
  }
  tick();
  ASSERT_EQ(c->itemsStored(), 12);
  EXPECT_EQ(compareKept(c->image, pointSets(11), kW, kH, "xy newest"), "");
  EXPECT_EQ(c->wheel(-1), 1);
  EXPECT_EQ(c->browsePos, 1);
  tick();
  EXPECT_EQ(compareKept(c->image, pointSets(10), kW, kH, "xy one back"), "");
}

TEST_F(XYCharts, AChartWithoutItsSamplerDrawsItsGridOnly) {
  for (int16_t index : {int16_t{1}, int16_t{-1}, int16_t{300}}) {
    SCOPED_TRACE(index);
    auto* c = openXY<VCmpXY>(pb::kCmpXY, chart(3, index), {diagram(60, 3, 5, 10)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sampler, nullptr);
    writeRecord(0);
    sampleDiagram();
    tick();
    EXPECT_EQ(compareKept(c->image, gridReference(kW, kH), kW, kH, "xy without sampler"), "");
    EXPECT_EQ(c->wheel(-1), 0);
  }
}

class TrackCharts : public ChartEnv {
 protected:
  // Record r: channel c at (xOf, yOf).
  static int xOf(int c, int r) { return 8 * r + 10 * c; }
  static int yOf(int c, int r) { return (13 * r + 30 * c) % 100; }
  static void writeRecord(int r) {
    for (int c = 0; c < 3; ++c) {
      setWord(kBlockLw + 2 * c, xOf(c, r));
      setWord(kBlockLw + 2 * c + 1, yOf(c, r));
    }
  }
  // The tracks of records newest - base back over n records (those that exist).
  static VMemory tracks(int newest, int base, int n) {
    VMemory m = gridReference(kW, kH);
    std::vector<VPoint> prev(3);
    for (int k = 0; k < n && newest - base - k >= 0; ++k) {
      const int r = newest - base - k;
      for (int c = 0; c < 3; ++c) {
        const VPoint p = at(xOf(c, r), yOf(c, r));
        if (k > 0) drawLinkSegment(drawObj, m, prev[static_cast<size_t>(c)], p, 0, VPen(1, 1, kPens[c]));
        prev[static_cast<size_t>(c)] = p;
      }
    }
    return m;
  }
};

TEST_F(TrackCharts, TheTrackOverTheRecordsThatExistAndOneBrowseStep) {
  auto* c = openXY<VCmpTrackXY>(pb::kCmpTrackXY, chart(3), {diagram(6, 3, 5, 10, pb::kSampDiagramFullPages)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->nDispDot(), 10);
  for (int r = 0; r < 4; ++r) {
    writeRecord(r);
    sampleDiagram();
  }
  tick();
  EXPECT_EQ(compareKept(c->image, tracks(3, 0, 10), kW, kH, "track of 4 records"), "");
  for (int r = 4; r < 14; ++r) {
    writeRecord(r);
    sampleDiagram();
  }
  tick();
  EXPECT_EQ(compareKept(c->image, tracks(13, 0, 10), kW, kH, "track of the newest 10"), "");
  EXPECT_EQ(c->wheel(-1), 1);
  tick();
  EXPECT_EQ(compareKept(c->image, tracks(13, 1, 10), kW, kH, "track one back"), "");
}

class TrendCharts : public ChartEnv {
 protected:
  static int valueOf(int c, int k) { return (11 * k + 25 * c) % 100; }
  static void writeRecord() {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 10; ++k) setWord(kBlockLw + 10 * c + k, valueOf(c, k));
  }
};

TEST_F(TrendCharts, ValuesAgainstTheirIndexInEachDirection) {
  for (uint8_t direction : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    const std::string name = "trend xy direction " + std::to_string(direction);
    SCOPED_TRACE(name);
    pb::XYChartDesc d = chart(3);
    d.chart.direction = direction;
    auto* c = openXY<VCmpTrendXY>(pb::kCmpTrendXY, d, {diagram(30, 3, 5, 10)});
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->channels[0].dimensions, 1);
    writeRecord();
    sampleDiagram();
    tick();
    VMemory want = gridReference(kW, kH);
    const bool horizontal = direction < 2;
    for (int ch = 0; ch < 3; ++ch) {
      std::vector<VPoint> pts;
      for (int k = 0; k < 10; ++k) {
        const int t = timeAt(k, horizontal ? kW - 1 : kH - 1, 1, 10);
        const int v = horizontal ? valueAt(valueOf(ch, k), 0, 100, kH, true)
                                 : valueAt(valueOf(ch, k), 0, 100, kW, false);
        pts.push_back(horizontal ? VPoint(t, v) : VPoint(v, t));
      }
      polyline(want, pts, kPens[ch]);
    }
    EXPECT_EQ(compareKept(c->image, want, kW, kH, name), "");
  }
}

TEST_F(TrendCharts, ThePlcBrowsesAndReadsBackTheItemCountAndTheTimeSpan) {
  pb::XYChartDesc d = chart(3);
  d.reg = lwWords(kMainLw, 3);
  d.time = lwWords(kTimeLw, VCmpDiagram::kTimeWords);
  for (int i = 0; i < 3; ++i) setWord(kMainLw + i, 0);
  for (int i = 0; i < VCmpDiagram::kTimeWords; ++i) setWord(kTimeLw + i, 0);
  auto* c =
      openXY<VCmpTrendXY>(pb::kCmpTrendXY, d, {diagram(30, 3, 5, 1, kBrowseByMainReg | pb::kSampTimes)});
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->theReg(), nullptr) << "the browse-control register is kept with the sampler's flag";
  for (int r = 1; r <= 3; ++r) {
    writeRecord();
    sampleDiagram();
    tick();
    EXPECT_EQ(word(kMainLw + 2), r) << "value 2: the items stored";
  }
  // The time span of the page shown: with one dot per page, the newest record twice.
  VDiagramObj& s = *c->sampler;
  timeval two[2];
  ASSERT_EQ(s.takeSampTimer(0, two), 1);
  uint16_t words[VCmpDiagram::kTimeWords];
  VCmpDiagram::timeSpanWords(two, words);
  for (int i = 0; i < VCmpDiagram::kTimeWords; ++i) EXPECT_EQ(word(kTimeLw + i), words[i]) << i;
  // The PLC's position, limited to the store's capacity.
  struct Case {
    int asked, pos;
  };
  for (const Case& k : {Case{2, 2}, Case{100, 4}, Case{-3, 0}}) {
    setWord(kMainLw, k.asked);
    tick();
    EXPECT_EQ(c->browsePos, k.pos) << k.asked;
  }
  // Without a new sample the item count is not written again.
  setWord(kMainLw + 2, 77);
  tick();
  EXPECT_EQ(word(kMainLw + 2), 77);
  sampleDiagram();
  tick();
  EXPECT_EQ(word(kMainLw + 2), 4);
}

}  // namespace
}  // namespace chart_test
