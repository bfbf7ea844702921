// The oscillograph in an opened window on a stepped tick: its own sampler takes one sample per tick
// of its cycle, the trend is drawn in four directions where the rules place it, the control
// register's clear bit empties the chart and skips the rest of that scan, its hold bit stops
// sampling while browsing still works, element sizes give the channel types, and a window opened
// again starts empty.
#include <string>
#include <vector>

#include "gui/regcomm/VComBase.h"
#include "shared/regpack.h"
#include "tests/gui_charts/chart_env.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace chart_test {
namespace {

constexpr int kX = 20, kY = 10, kW = 100, kH = 60;

class Oscillographs : public ChartEnv {
 protected:
  // Ticks 1 .. count: before each, ch0 = step x t, ch1 = 100 - step x t.
  void ramp(int from, int count, int step) {
    for (int t = from; t < from + count; ++t) {
      setWord(kBlockLw, step * t);
      setWord(kBlockLw + 1, 100 - step * t);
      tick();
    }
  }
  // The chart the rules draw for samples values[i] (index 0 the newest) of two channels.
  static VMemory reference(uint8_t direction, int n, const std::vector<std::pair<int, int>>& values,
                           int base = 0) {
    VMemory m = gridReference(kW, kH);
    const bool horizontal = direction < 2;
    const int e = horizontal ? kW - 1 : kH - 1;
    const int items = static_cast<int>(values.size());
    const int offset = direction == 0 || direction == 3 ? std::max(n - items - base, 0) : 0;
    std::vector<VPoint> prev[2];
    for (int i = 0; i < n && base + i < items; ++i) {
      const int k = timeAt(offset + i, e, 1, n);
      const int t = horizontal ? e - k : k;
      const int v[2] = {values[static_cast<size_t>(base + i)].first,
                        values[static_cast<size_t>(base + i)].second};
      for (int c = 0; c < 2; ++c) {
        const int y = horizontal ? valueAt(v[c], 0, 100, kH, true) : valueAt(v[c], 0, 100, kW, false);
        const VPoint here = horizontal ? VPoint(t, y) : VPoint(y, t);
        if (!prev[c].empty())
          drawLinkSegment(drawObj, m, prev[c].back(), here, 0, VPen(1, 1, c == 0 ? kPen0 : kPen1));
        prev[c].push_back(here);
      }
    }
    return m;
  }
  // The ramp's samples from tick `last` back: index 0 the newest.
  static std::vector<std::pair<int, int>> rampValues(int first, int last, int step) {
    std::vector<std::pair<int, int>> v;
    for (int t = last; t >= first; --t) v.push_back({step * t, 100 - step * t});
    return v;
  }
};

TEST_F(Oscillographs, ARampIsDrawnWhereTheRulesPlaceItInEachDirection) {
  struct Case {
    uint8_t direction;
    int ticks;
  };
  const Case cases[] = {{1, 4}, {1, 13}, {0, 4}, {0, 13}, {2, 4}, {2, 13}, {3, 4}, {3, 13}};
  for (const Case& k : cases) {
    const std::string name = "oscillograph direction " + std::to_string(k.direction) + " after " +
                             std::to_string(k.ticks) + " ticks";
    SCOPED_TRACE(name);
    VCmpOscillograph* c = openOscillograph(oscillograph(kX, kY, kW, kH, 2, 10, k.direction));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    ramp(1, k.ticks, 7);
    ASSERT_EQ(c->itemsStored(), std::min(k.ticks, 10)) << "one sample per tick, as many as the page holds";
    const VMemory want = reference(k.direction, 10, rampValues(std::max(1, k.ticks - 9), k.ticks, 7));
    EXPECT_EQ(compareKept(c->image, want, kW, kH, name), "");
  }
}

TEST_F(Oscillographs, AnEmptyStoreDrawsOnlyTheGrid) {
  pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 2, 10);
  d.chart.grid = plainGrid(4, 5);
  // Held from the start: no sample is ever taken.
  d.flags |= pb::kSampControlReg;
  d.control = lbBits(kControlLb, 2);
  setBit(kControlLb, true);
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ramp(1, 3, 7);
  EXPECT_EQ(c->itemsStored(), 0);
  EXPECT_EQ(compareKept(c->image, gridReference(kW, kH, 4, 5), kW, kH, "oscillograph empty with grid"), "");
  setBit(kControlLb, false);
}

TEST_F(Oscillographs, TheClearBitEmptiesTheChartAndSkipsTheRestOfThatScan) {
  pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 2, 10);
  d.flags |= pb::kSampControlReg;
  d.control = lbBits(kControlLb, 2);
  setBit(kControlLb, false);
  setBit(kControlLb + 1, false);
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ramp(1, 5, 7);
  ASSERT_EQ(c->itemsStored(), 5);
  setBit(kControlLb + 1, true);
  ramp(6, 1, 7);
  EXPECT_EQ(c->itemsStored(), 0) << "no sample in the scan that cleared";
  EXPECT_EQ(lb(kControlLb + 1), 0) << "the clear bit written back";
  EXPECT_EQ(compareKept(c->image, gridReference(kW, kH), kW, kH, "oscillograph cleared"), "");
  ramp(7, 2, 7);
  EXPECT_EQ(c->itemsStored(), 2);
  EXPECT_EQ(
      compareKept(c->image, reference(1, 10, rampValues(7, 8, 7)), kW, kH, "oscillograph after the clear"),
      "");
}

TEST_F(Oscillographs, TheHoldBitStopsSamplingWhileBrowsingStillWorks) {
  pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 2, 5);
  d.pages = 2;  // 10 items, 5 on a page: p = 100 / 4 = 25
  d.flags |= pb::kSampControlReg;
  d.control = lbBits(kControlLb, 2);
  setBit(kControlLb, false);
  setBit(kControlLb + 1, false);
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ramp(1, 8, 10);
  setBit(kControlLb, true);
  ramp(9, 4, 10);
  EXPECT_EQ(c->itemsStored(), 8);
  ASSERT_EQ(c->nMovPix(), 25);
  // One wheel step back: one item older.
  EXPECT_EQ(c->wheel(-1), 1);
  EXPECT_EQ(c->browsePos, 1);
  tick();
  EXPECT_EQ(c->itemsStored(), 8);
  EXPECT_EQ(
      compareKept(c->image, reference(1, 5, rampValues(1, 8, 10), 1), kW, kH, "oscillograph held, browsed"),
      "");
  setBit(kControlLb, false);
}

TEST_F(Oscillographs, BrowsingIsLimitedToTheStoredItems) {
  pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 1, 5);
  d.pages = 4;  // 20 items, p = 25
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ramp(1, 8, 10);
  ASSERT_EQ(c->itemsStored(), 8);
  struct Step {
    const char* name;
    int kind;  // 0 browseTo(x), 1 browseBy(dx), 2 wheel(d)
    int arg;
    int changed, pos;
  };
  // items x p - W = 100 is the farthest x: position 4.
  const Step steps[] = {
      {"to 50", 0, 50, 1, 2},      {"to 60 stays on item 2", 0, 60, 0, 2}, {"to far beyond", 0, 100000, 1, 4},
      {"to below 0", 0, -5, 1, 0}, {"by -50: two older", 1, -50, 1, 2},    {"by 25: one newer", 1, 25, 1, 1},
      {"wheel -2", 2, -2, 1, 3},   {"wheel 5 back to 0", 2, 5, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int r = s.kind == 0 ? c->browseTo(s.arg, 0) : s.kind == 1 ? c->browseBy(s.arg, 0) : c->wheel(s.arg);
    EXPECT_EQ(r, s.changed);
    EXPECT_EQ(c->browsePos, s.pos);
    const VKvWidget::BrowseInfo b = c->getBrowseInfo();
    EXPECT_EQ(b.hPos, 25 * (8 - s.pos));
    EXPECT_EQ(b.hExtent, 200);
    EXPECT_EQ(b.vExtent, 1);
  }
  EXPECT_EQ(c->stepBrowsH(0), 25);
}

TEST_F(Oscillographs, ElementSizesGiveTheChannelTypes) {
  struct Case {
    uint8_t elem;
    uint8_t type;
    int32_t hi;
    int value;
  };
  for (const Case& k : {Case{2, kSampInt16, 100, 40}, Case{4, kSampInt32, 100000, 0}}) {
    SCOPED_TRACE(int(k.elem));
    pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 2, 10, 1, k.elem);
    for (auto& ch : d.chart.channels) ch.highLimit1 = k.hi;
    VCmpOscillograph* c = openOscillograph(d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    const VDiagramObj& s = *c->ownSampler();
    ASSERT_EQ(s.channelCount, 2u);
    EXPECT_EQ(s.channels[0].dataType, k.type);
    EXPECT_EQ(c->channels[1].dataType, k.type);
    EXPECT_EQ(s.dotLen(), 2 * k.elem);
    // The panel's own words hold 16-bit elements only: the drawing of wider values is the mapping's
    // (its table above).
    if (k.elem != 2) continue;
    setWord(kBlockLw + 1, k.value);
    tick();
    tick();
    // The newest point of channel 1 at the right edge, linked to the one before.
    EXPECT_EQ(c->image.getMemPixel(kW - 1, valueAt(k.value, 0, k.hi, kH, true)), kPen1);
  }
}

TEST_F(Oscillographs, AWindowOpenedAgainStartsEmpty) {
  const pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 2, 10);
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ramp(1, 6, 7);
  ASSERT_EQ(c->itemsStored(), 6);
  closeWindow();
  ASSERT_EQ(win_.open(1), 1);
  opened_ = true;
  c = cmp<VCmpOscillograph>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->itemsStored(), 0);
  // Not among the background samplers.
  EXPECT_EQ(VDiagramObj::BkGraphItems, 0);
  ramp(7, 1, 7);
  EXPECT_EQ(c->itemsStored(), 1);
}

// An oscillograph whose channel block lies in a PLC behind a scripted server.
class PendingOscillograph : public ChartEnv {
 protected:
  void SetUp() override {
    ChartEnv::SetUp();
    if (HasFatalFailure()) return;
    VComBase::FreeAllItems();
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(client_test::kRemoteId, server_.port())});
  }
  void TearDown() override {
    ChartEnv::TearDown();
    VComBase::FreeAllItems();
    server_.stop();
  }
  std::vector<int> codes() const {
    std::vector<int> v;
    for (const auto& r : server_.responder.requests()) v.push_back(r[regpack::kCodePos]);
    return v;
  }
  client_test::FakeServer server_;
};

TEST_F(PendingOscillograph, APendingReadKeepsTheStampAndIsContinuedOnEveryScan) {
  // One word: one pack, one request per ask.
  pb::OscillographDesc d = oscillograph(kX, kY, kW, kH, 1, 10);
  d.block = client_test::plcWord(client_test::kRemoteId, 1000, 1);
  server_.responder.setWord(1000, 40);
  using client_test::act::normal;
  using client_test::act::status;
  // The read starts and stays in progress for three answers.
  for (int i = 0; i < 3; ++i) server_.responder.push(status(1));
  VCmpOscillograph* c = openOscillograph(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  const uint32_t stamped = c->stamp;
  EXPECT_NE(stamped, timer_info.load()) << "no stamp while the read is open";
  EXPECT_EQ(c->ownSampler()->isComNAK(), 1);
  // Every scan asks again, within the tick and on the next one alike.
  turn();
  tick();
  EXPECT_EQ(c->stamp, stamped);
  EXPECT_EQ(c->itemsStored(), 0);
  const std::vector<int> open = {regpack::REALTIME_READ, regpack::REALTIME_READ_CHECK,
                                 regpack::REALTIME_READ_CHECK};
  EXPECT_EQ(codes(), open);
  // The answer: the sample is in and the stamp moves on.
  server_.responder.push(normal());
  turn();
  EXPECT_EQ(c->ownSampler()->isComNAK(), 0);
  EXPECT_EQ(c->itemsStored(), 1);
  EXPECT_EQ(c->stamp, timer_info.load());
  std::vector<int> done = open;
  done.push_back(regpack::REALTIME_READ_CHECK);
  EXPECT_EQ(codes(), done);
  // The next tick starts the next read, answered at once.
  tick();
  done.push_back(regpack::REALTIME_READ);
  EXPECT_EQ(codes(), done);
  EXPECT_EQ(c->itemsStored(), 2);
  EXPECT_EQ(c->stamp, timer_info.load());
}

}  // namespace
}  // namespace chart_test
