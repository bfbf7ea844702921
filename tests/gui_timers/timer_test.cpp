// The timer base on a stepped tick, in a window built from builder records: for each mode, delay,
// repeat count, interval and trigger sequence the ticks at which the action comes; the trigger
// written back inverted for a counted run, a trigger without a valid value, the closing action,
// whether the timer is in its trigger condition, the 257th live timer and a timing record outside
// the file.
#include <memory>
#include <string>

#include "timer_env.h"

namespace timer_test {
namespace {

// A timer of the tests: the ticks (since the window opened) of its actions, and its closing action.
struct CountTimer : VCmpTimer {
  explicit CountTimer(int offset) : VCmpTimer(offset) {}
  ~CountTimer() override {
    if (isTriggerReg(true) == 1) ++closings;
  }
  void execute() override {
    if (isTriggerReg(false) == 1) ticks.push_back(static_cast<int>(timer_info.load() - opened));
  }
  std::vector<int> ticks;
  static inline uint32_t opened = 0;
  static inline int closings = 0;
};

void countFactory(VManageWindow* w, const GlobalTypeOffset& e) {
  (new CountTimer(e.offset))->insert(&w->cmpList);
}

constexpr int kTrigLb = 1510;

class TimerBase : public TimerEnv {
 protected:
  // A window whose one component is a test timer of that timing (the record of a macro timer).
  CountTimer* openTimer(const pb::TimerTimingDesc& t) {
    if (opened_) closeWindow();
    offsets_.clear();
    VManageWindow::cmpFactory = countFactory;
    pb::MacroTimerDesc d;
    d.timing = t;
    openWindow({{pb::kMacroTimerCode,
                 [d](uint32_t at, uint32_t* end) { return pb::macroTimerRecords(at, d, end); }}});
    CountTimer::opened = timer_info.load();
    return cmp<CountTimer>(0);
  }
};

TEST_F(TimerBase, EachModeActsAtItsTicks) {
  struct Case {
    const char* name;
    pb::TimerTimingDesc t;
    std::vector<int> trigger;  // the trigger bit before each tick (mode 3); empty: none
    int ticks;
    std::vector<int> actions;
  };
  const VRegAddr trig = lbBit(kTrigLb);
  const Case cases[] = {
      {"interval 0 is 1", timing(0, 0, 0), {}, 5, {1, 2, 3, 4, 5}},
      {"interval -4 is 1", timing(0, -4, 0), {}, 4, {1, 2, 3, 4}},
      {"mode 0, repeat 3: at once, then twice an interval apart", timing(0, 2, 3), {}, 12, {1, 3, 5}},
      {"mode 0, delay 1, repeat 1: one interval after opening", timing(0, 3, 1, 1), {}, 12, {4}},
      {"mode 0, repeat 0: every interval", timing(0, 2, 0), {}, 9, {1, 3, 5, 7, 9}},
      {"mode 1 as mode 0", timing(1, 1, 2), {}, 6, {1, 2}},
      {"mode 2: nothing on ticks", timing(2, 1, 0), {}, 5, {}},
      {"mode 7: nothing", timing(7, 1, 0), {}, 5, {}},
      {"mode 3, endless: while the bit is 1, the run ends at an interval end, a new run",
       timing(3, 2, 0, 0, 1, trig),
       {1, 1, 1, 1, 0, 0, 0, 0, 1, 1},
       10,
       {1, 3, 9}},
      {"mode 3, endless, level 0", timing(3, 1, 0, 0, 0, trig), {0, 0, 0, 1, 1}, 5, {1, 2, 3}},
      {"mode 3, delay 1: one interval after the trigger",
       timing(3, 2, 0, 1, 1, trig),
       {0, 1, 1, 1, 1},
       5,
       {4}},
      {"mode 3, repeat 1, trigger kept: a run again after each end",
       timing(3, 2, 1, 0, 3, trig),
       std::vector<int>(8, 1),
       8,
       {1, 4, 7}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLb(kTrigLb, false);
    CountTimer* c = openTimer(k.t);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->isInTimeQueue(), 1);
    EXPECT_EQ(c->flags & VKvWidget::kShown, 0u) << "never drawn";
    EXPECT_EQ(c->theReg(), nullptr) << "no main register";
    EXPECT_EQ(c->regs[VCmpTimer::kGroupTrigger].part != nullptr, k.t.mode == 3);
    for (int i = 0; i < k.ticks; ++i) {
      if (!k.trigger.empty()) setLb(kTrigLb, k.trigger[static_cast<size_t>(i)] != 0);
      tickTimers();
    }
    EXPECT_EQ(c->ticks, k.actions);
  }
}

TEST_F(TimerBase, ACountedTriggerRunWritesTheBitBackAndActsToItsEnd) {
  CountTimer* c = openTimer(timing(3, 2, 2, 0, 1, lbBit(kTrigLb)));
  ASSERT_NE(c, nullptr);
  tickTimers();
  EXPECT_TRUE(c->ticks.empty()) << "the bit is 0";
  setLb(kTrigLb, true);
  tickTimers();
  // Fired once: the bit is back to 0 (written at once into the panel's bits), and the run goes on.
  EXPECT_EQ(lb(kTrigLb), 0);
  for (int i = 0; i < 8; ++i) tickTimers();
  EXPECT_EQ(c->ticks, (std::vector<int>{2, 4}));
  EXPECT_EQ(c->runState, VCmpTimer::kIdle);
  // Set again: a new run of two.
  setLb(kTrigLb, true);
  for (int i = 0; i < 4; ++i) tickTimers();
  EXPECT_EQ(c->ticks, (std::vector<int>{2, 4, 11, 13}));
  EXPECT_EQ(lb(kTrigLb), 0);
}

TEST_F(TimerBase, ATriggerWithoutAValidValueStartsNothing) {
  // A PLC bit of a server that does not answer: its slot never holds a valid value.
  CountTimer* c = openTimer(timing(3, 1, 0, 0, 0, bitmode_test::plcBit(5, kRemoteId)));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->regs[VCmpTimer::kGroupTrigger].part, nullptr);
  for (int i = 0; i < 5; ++i) tickTimers();
  EXPECT_TRUE(c->ticks.empty());
  EXPECT_EQ(c->isInTriggerStatus(), 0);
  EXPECT_EQ(c->runState, VCmpTimer::kIdle);
}

TEST_F(TimerBase, OnlyModeTwoActsWhenTheWindowCloses) {
  for (uint8_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(int{mode});
    CountTimer::closings = 0;
    CountTimer* c = openTimer(timing(mode, 1, 0, 0, 1, lbBit(kTrigLb)));
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 3; ++i) tickTimers();
    closeWindow();
    EXPECT_EQ(CountTimer::closings, mode == 2 ? 1 : 0);
  }
}

TEST_F(TimerBase, TheTriggerConditionOfEachMode) {
  struct Case {
    const char* name;
    pb::TimerTimingDesc t;
    bool bit;
    int ticks;
    int want;
  };
  const VRegAddr trig = lbBit(kTrigLb);
  const Case cases[] = {
      {"mode 0", timing(0, 1, 1), false, 5, 1},
      {"mode 1 while it runs", timing(1, 5, 2), false, 1, 1},
      {"mode 1 once finished", timing(1, 1, 1), false, 4, 0},
      {"mode 2", timing(2, 1, 0), false, 2, 0},
      {"mode 3 at the level", timing(3, 1, 0, 0, 3, trig), true, 0, 1},
      {"mode 3 off the level", timing(3, 1, 0, 0, 3, trig), false, 0, 0},
      {"mode 3 in a counted run, the bit reset", timing(3, 5, 3, 0, 1, trig), true, 1, 1},
      {"mode 5", timing(5, 1, 0), false, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLb(kTrigLb, k.bit);
    CountTimer* c = openTimer(k.t);
    ASSERT_NE(c, nullptr);
    tick();  // the rows read
    for (int i = 0; i < k.ticks; ++i) tickTimers();
    EXPECT_EQ(c->isInTriggerStatus(), k.want);
  }
}

TEST_F(TimerBase, The257thLiveTimerNeverActs) {
  CountTimer* first = openTimer(timing(0, 1, 0));
  ASSERT_NE(first, nullptr);
  const int offset = first->recordOffset;
  std::vector<std::unique_ptr<CountTimer>> more;
  for (int i = 1; i < VTimerSlot::kQueueSlots; ++i) more.push_back(std::make_unique<CountTimer>(offset));
  for (VTimerSlot* slot : VTimerSlot::timerQueueBuf) ASSERT_NE(slot, nullptr);
  auto extra = std::make_unique<CountTimer>(offset);
  EXPECT_EQ(extra->isInTimeQueue(), 0);
  tickTimers();
  // A slot freed later does not take it in.
  more.pop_back();
  tickTimers();
  EXPECT_EQ(first->ticks, (std::vector<int>{1, 2}));
  EXPECT_EQ(more.front()->ticks, (std::vector<int>{1, 2}));
  EXPECT_TRUE(extra->ticks.empty());
  EXPECT_EQ(extra->isInTimeQueue(), 0);
}

TEST_F(TimerBase, ATimingRecordOutsideTheFileGivesATimerThatNeverActs) {
  for (uint32_t t : {0u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(t);
    if (opened_) closeWindow();
    offsets_.clear();
    VManageWindow::cmpFactory = countFactory;
    openWindow({{pb::kMacroTimerCode, [t](uint32_t at, uint32_t* end) {
                   std::vector<uint8_t> b(8);
                   byteio::put_u32le(b.data() + 4, t);
                   *end = at + 8;
                   return std::vector<pb::RawRecord>{{at, b}};
                 }}});
    CountTimer* c = cmp<CountTimer>(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->isInTimeQueue(), 0);
    EXPECT_FALSE(c->usable());
    for (int i = 0; i < 3; ++i) tickTimers();
    EXPECT_TRUE(c->ticks.empty());
  }
}

}  // namespace
}  // namespace timer_test
