// The alarm bar through the real factory on a stepped tick: its marquee word, the text stream it
// scrolls (compared column by column with the alarms' text images laid one behind the other in
// the order the rules give), the band running empty, the group range, a language switch, and a
// text the temporary heap cannot hold.
#include <algorithm>

#include "tests/gui_alarm_views/views_env.h"

namespace views_test {
namespace {

constexpr int kBandH = 20;

pb::AlarmBarDesc barDesc(int w, uint8_t step, uint16_t interval, int32_t first = 0, int32_t last = 0) {
  pb::AlarmBarDesc d;
  d.rect = rectAt(0, 0, w, kBandH);
  d.step = step;
  d.interval = interval;
  d.firstGroup = first;
  d.lastGroup = last;
  return d;
}

class AlarmBar : public ViewsEnv {
 protected:
  VCmpAlarmBar* openBar(const pb::AlarmBarDesc& d, const std::vector<pb::AlarmDesc>& alarms,
                        int32_t version = 26) {
    return open<VCmpAlarmBar>(pb::kCmpAlarmBar, pb::alarmBarRecord(d, version), alarms, {}, version);
  }
  // The texts shown one behind the other in `order` (indexes of the alarms): pixel (c, y) of that
  // stream, 0 outside it.
  struct Stream {
    std::vector<VMemory> images;
    std::vector<int> order;
    VColor at(int64_t c, int y) const {
      if (c < 0) return 0;
      for (int i : order) {
        const VMemory& m = images[static_cast<size_t>(i)];
        if (c < m.width) return y < m.height ? m.getMemPixel(static_cast<int>(c), y) : VColor(0);
        c -= m.width;
      }
      return 0;
    }
  };
  static Stream stream(const std::vector<int>& order) {
    Stream s;
    for (uint32_t i = 0; i < VAlarmObj::alarm_amount; ++i) {
      VText* t = VAlarmObj::pAlarmLogList[i].text;
      s.images.push_back(textImage(t, t->rect.width(), t->rect.height()));
    }
    s.order = order;
    return s;
  }
  // The band after `fills` moves of s pixels: column x shows stream column fills x s - W + x.
  static VMemory expectedBand(const Stream& s, int fills, int w, int step) {
    VMemory m = blank(w, kBandH);
    const int moved = std::min(step, w);
    for (int y = 0; y < kBandH; ++y)
      for (int x = 0; x < w; ++x) m.setMemPixel(x, y, s.at(int64_t{fills} * moved - w + x, y));
    return m;
  }
};

// The marquee word's step and interval, 0 read as 1.
struct MarqueeCase {
  uint8_t step;
  uint16_t interval;
  int wantStep, wantInterval;
};

TEST_F(AlarmBar, TheMarqueeWordGivesStepAndIntervalWithZeroAsOne) {
  const MarqueeCase cases[] = {
      {0, 0, 1, 1}, {0, 5, 1, 5}, {7, 0, 7, 1}, {3, 2, 3, 2}, {255, 65535, 255, 65535}};
  for (const MarqueeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << int{c.step} << " interval " << c.interval);
    VCmpAlarmBar* bar = openBar(barDesc(60, c.step, c.interval), {alarmDesc(u"A")});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->step(), c.wantStep);
    EXPECT_EQ(bar->interval(), c.wantInterval);
    EXPECT_EQ(bar->theReg(), nullptr) << "the bar keeps no register";
  }
}

// A case of the text stream: the alarms (group, text width), those raised at the start (oldest
// first), changes at given moves, and the order of texts the band must show.
struct StreamCase {
  const char* name;
  int width;
  uint8_t step;
  uint16_t interval;
  int32_t first, last;
  std::vector<std::pair<int32_t, int>> alarms;  // group, text width
  std::vector<int> raised;
  struct Change {
    int atFill;
    int alarm;
    bool raise;
  };
  std::vector<Change> changes;
  std::vector<int> order;
  int fills;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class AlarmBarStream : public AlarmBar, public testing::WithParamInterface<StreamCase> {};

TEST_P(AlarmBarStream, TheBandShowsTheTextsOneBehindTheOther) {
  const StreamCase& c = GetParam();
  std::vector<pb::AlarmDesc> alarms;
  const char16_t* names[] = {u"Motor", u"Door", u"Fan", u"Oil", u"Heat"};
  for (size_t i = 0; i < c.alarms.size(); ++i)
    alarms.push_back(alarmDesc(names[i % 5], c.alarms[i].first, c.alarms[i].second));
  VCmpAlarmBar* bar = openBar(barDesc(c.width, c.step, c.interval, c.first, c.last), alarms);
  ASSERT_NE(bar, nullptr);
  for (int i : c.raised) raise(i);
  const Stream s = stream(c.order);
  // The first due scan takes the newest alarm; each later one moves the band.
  step();
  for (int f = 1; f <= c.fills; ++f) {
    for (const StreamCase::Change& ch : c.changes)
      if (ch.atFill == f) ch.raise ? raise(ch.alarm) : clear(ch.alarm);
    for (int t = 0; t < bar->interval(); ++t) step();
    const std::string name = std::string(c.name) + " fill " + std::to_string(f);
    const std::string wrong =
        bar_test::firstWrong(bar->image, expectedBand(s, f, c.width, bar->step()), c.width, kBandH);
    if (!wrong.empty()) {
      compareKept(bar->image, expectedBand(s, f, c.width, bar->step()), c.width, kBandH, name);
      FAIL() << name << ": " << wrong;
    }
  }
  compareKept(bar->image, expectedBand(s, c.fills, c.width, bar->step()), c.width, kBandH,
              std::string(c.name) + " last");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmBarStream,
    testing::Values(
        StreamCase{"OneAlarmRepeatsWithoutGaps", 60, 4, 1, 0, 0, {{0, 30}}, {0}, {}, {0, 0, 0, 0, 0, 0}, 40},
        StreamCase{
            "StepAndIntervalZeroMoveOnePixelEveryTick", 40, 0, 0, 0, 0, {{0, 25}}, {0}, {}, {0, 0, 0}, 60},
        StreamCase{
            "AnIntervalOfThreeMovesEveryThirdTick", 40, 5, 3, 0, 0, {{0, 25}}, {0}, {}, {0, 0, 0, 0}, 16},
        StreamCase{"NewestToOldestAndRoundAgain",
                   60,
                   6,
                   1,
                   0,
                   0,
                   {{0, 30}, {0, 40}, {0, 35}},
                   {0, 1, 2},
                   {},
                   {2, 1, 0, 2, 1, 0, 2},
                   40},
        StreamCase{"AStepOfTheWholeBandShowsConsecutiveSlices",
                   40,
                   40,
                   1,
                   0,
                   0,
                   {{0, 50}, {0, 70}},
                   {0, 1},
                   {},
                   {1, 0, 1, 0, 1, 0, 1, 0, 1},
                   12},
        StreamCase{"AStepBeyondTheBandShowsConsecutiveSlices",
                   30,
                   90,
                   1,
                   0,
                   0,
                   {{0, 45}},
                   {0},
                   {},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   14},
        StreamCase{"AlarmsOfOtherGroupsNeverAppear",
                   60,
                   5,
                   1,
                   2,
                   3,
                   {{2, 30}, {1, 40}, {3, 35}, {4, 20}},
                   {0, 1, 2, 3},
                   {},
                   {2, 0, 2, 0, 2, 0, 2},
                   40},
        StreamCase{"TheShownAlarmClearingGoesOnWithTheNewest",
                   60,
                   6,
                   1,
                   0,
                   0,
                   {{0, 30}, {0, 40}, {0, 50}},
                   {0, 1, 2},
                   {{2, 2, false}},
                   {2, 1, 0, 1, 0, 1, 0},
                   40},
        StreamCase{"AnAlarmRaisedMeanwhileFollowsNext",
                   60,
                   6,
                   1,
                   0,
                   0,
                   {{0, 30}, {0, 40}, {0, 50}},
                   {0, 1},
                   {{2, 2, true}},
                   {1, 2, 1, 0, 2, 1, 0},
                   40},
        StreamCase{"AReportedAlarmOfAnotherGroupIsPassedOver",
                   60,
                   6,
                   1,
                   1,
                   1,
                   {{1, 30}, {1, 40}, {2, 50}},
                   {0, 1},
                   {{2, 2, true}},
                   {1, 0, 1, 0, 1, 0, 1, 0},
                   40},
        StreamCase{"WithNoneLeftTheBandRunsEmpty", 60, 4, 1, 0, 0, {{0, 30}}, {0}, {{3, 0, false}}, {0}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmBar, WithNoAlarmLeftTheBandEmptiesInItsStepsAndIsNoLongerPainted) {
  struct Case {
    int width;
    uint8_t step;
  };
  for (const Case c : {Case{60, 4}, Case{60, 7}, Case{41, 1}, Case{30, 30}, Case{30, 50}}) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " step " << int{c.step});
    VCmpAlarmBar* bar = openBar(barDesc(c.width, c.step, 1), {alarmDesc(u"Motor", 0, 45)});
    ASSERT_NE(bar, nullptr);
    raise(0);
    for (int i = 0; i < 5; ++i) step();
    clear(0);
    // The text being shown runs to its end; then no alarm enters.
    for (int i = 0; i < 200 && bar->currentAlarm() != nullptr; ++i) step();
    ASSERT_EQ(bar->currentAlarm(), nullptr);
    const int want = (c.width - 1 + c.step) / c.step;
    ASSERT_EQ(bar->stepsLeft(), want);
    for (int i = 1; i < want; ++i) {
      step();
      EXPECT_EQ(bar->stepsLeft(), want - i);
    }
    PaintTarget before(c.width, kBandH);
    EXPECT_EQ(bar->paint(&before), 1) << "painted while a step is left";
    step();
    EXPECT_EQ(bar->stepsLeft(), 0);
    EXPECT_TRUE(allClear(bar->image, c.width, kBandH)) << "the band ran empty";
    PaintTarget target(c.width, kBandH);
    EXPECT_EQ(bar->paint(&target), 0);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(bar->stepsLeft(), 0);
    EXPECT_EQ(bar->currentAlarm(), nullptr);
  }
}

TEST_F(AlarmBar, ALanguageSwitchRestartsWithTheNextAlarm) {
  VCmpAlarmBar* bar = openBar(barDesc(60, 5, 1), {alarmDesc(u"Door", 0, 40), alarmDesc(u"Motor", 0, 50)});
  ASSERT_NE(bar, nullptr);
  raise(0);
  raise(1);
  for (int i = 0; i < 4; ++i) step();
  ASSERT_EQ(bar->currentAlarm(), &VAlarmObj::pAlarmLogList[1]);
  ASSERT_GT(bar->textOffset(), 0);
  EXPECT_EQ(bar->swLibText(), 1);
  EXPECT_EQ(bar->currentAlarm(), nullptr);
  EXPECT_EQ(bar->textOffset(), 0);
  EXPECT_TRUE(allClear(bar->image, 60, kBandH));
  // The band still has steps left: the scan that takes the next alarm moves it at once, and the
  // next text enters from its first column.
  step();
  EXPECT_EQ(bar->currentAlarm(), &VAlarmObj::pAlarmLogList[0]) << "the next alarm after the one shown";
  const Stream s = stream({0, 1, 0});
  step();
  EXPECT_EQ(compareKept(bar->image, expectedBand(s, 2, 60, 5), 60, kBandH, "bar after a language switch"),
            "");
}

TEST_F(AlarmBar, ATextTheTemporaryHeapCannotHoldDrawsNothingAndTheBandGoesOn) {
  // Far more pixels than the temporary heap holds.
  VCmpAlarmBar* bar =
      openBar(barDesc(60, 6, 1), {alarmDesc(u"Door", 0, 40), alarmDesc(u"Huge", 0, 30000, 30000)});
  ASSERT_NE(bar, nullptr);
  raise(1);
  for (int i = 0; i < 10; ++i) step();
  EXPECT_TRUE(allClear(bar->image, 60, kBandH)) << "the huge text alone draws nothing";
  raise(0);
  bool drawn = false;
  for (int i = 0; i < 40 && !drawn; ++i) {
    step();
    drawn = !allClear(bar->image, 60, kBandH);
  }
  EXPECT_TRUE(drawn) << "the next alarm's text enters";
  // Whatever the band shows is the small text's ink.
  for (int y = 0; y < kBandH; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint32_t p = bar->image.getMemPixel(x, y);
      EXPECT_TRUE(p == 0 || p == kInk) << x << "," << y;
    }
}

}  // namespace
}  // namespace views_test
