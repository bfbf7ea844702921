/*
 * Exercises the message layer of the gui: fixed-size rings, the message record with its key-repeat
 * clock, and the process-message queues with their table of rows. A row pairs an optional defer
 * check with an action. disposeProcMsg() works through procMsgList first, where a message whose
 * check says defer moves to lastMsgList, and then takes from lastMsgList as many messages as it
 * held when that second step began. Queues, rows and timer_info are globals shared by the tests,
 * so each case sets the state it depends on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gui/base/RingList.h"
#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One slot stays free, so a ring of 16 holds 15 records; that gap is what tells a full ring from
// an empty one.
TEST(RingList, FullAtNMinusOneAndWraps) {
  RingList<int32_t, 16> ring;
  for (int i = 0; i < 15; ++i) ASSERT_EQ(ring.post(100 + i), 1) << i;
  EXPECT_EQ(ring.count(), 15);
  EXPECT_TRUE(ring.full());
  EXPECT_EQ(ring.head(), 15);

  EXPECT_EQ(ring.post(999), 0);  // refused, nothing moved or overwritten
  EXPECT_EQ(ring.head(), 15);
  EXPECT_EQ(ring.tail(), 0);
  EXPECT_EQ(ring.slot(15), 0);

  int32_t v = 0;
  // One take makes room for exactly one post: 115 goes into slot 15, the head goes on to 0, and
  // the ring is full again with 101 to 115.
  ASSERT_EQ(ring.take(&v), 1);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(ring.post(115), 1);
  EXPECT_EQ(ring.head(), 0);  // wrapped
  EXPECT_EQ(ring.post(116), 0);

  for (int i = 1; i <= 15; ++i) {
    ASSERT_EQ(ring.take(&v), 1);
    EXPECT_EQ(v, 100 + i);
  }
  EXPECT_EQ(ring.take(&v), 0);
  EXPECT_TRUE(ring.empty());
}

TEST(RingList, OneProducerOneConsumerPassAMillionInOrder) {
  static RingList<uint32_t, 64> ring;
  constexpr uint32_t kRecords = 1000000;
  // Both loops stop at this deadline, so a lost record shows up as a failed count and not as a
  // hang.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::thread producer([&] {
    for (uint32_t i = 0; i < kRecords && Clock::now() < deadline;) {
      if (ring.post(i)) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t expected = 0;
  bool inOrder = true;
  while (expected < kRecords && Clock::now() < deadline) {
    // Left unset on purpose of the contract: it is read only after take() reported a record.
    uint32_t v;
    if (ring.take(&v)) {
      // Order is collected in a flag and checked after the join, because a fatal assertion here
      // would leave the function while the producer is still joinable, which ends the program.
      inOrder = inOrder && v == expected;
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, kRecords);
  EXPECT_TRUE(ring.empty());
}

// A consumer that sleeps on the ring takes every record in order without looking again in a loop:
// it is woken by each post, and by a stop without a record.
TEST(WakeRing, ASleepingConsumerIsWokenByPostsAndByAStop) {
  static WakeRing<int32_t, 8> ring;
  std::atomic<bool> stop{false};
  std::vector<int32_t> got;
  // This counter and the vector are not atomic; the main thread reads them only after join().
  int wakesWithoutRecord = 0;
  std::thread consumer([&] {
    for (;;) {
      if (!ring.waitForRecord([&] { return stop.load(); })) {
        ++wakesWithoutRecord;
        return;
      }
      // One wake can stand for several posts, so the consumer empties the ring before it sleeps
      // again.
      int32_t v = 0;
      while (ring.take(&v) == 1) got.push_back(v);
    }
  });
  // A ring of 8 holds 7 records, so the poster is refused whenever the consumer falls behind and
  // has to try again.
  for (int32_t i = 0; i < 1000; ++i) {
    while (ring.post(i) != 1) std::this_thread::yield();
  }
  // Ends only once the last record was taken.
  while (!ring.empty()) std::this_thread::yield();
  // The flag has to be set before the wake: a consumer woken earlier would find stop still false
  // and go back to sleep.
  stop.store(true);
  ring.wakeAll();
  consumer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
  EXPECT_EQ(wakesWithoutRecord, 1);
  // An empty ring and a time-out: false; a record already there: true at once.
  EXPECT_FALSE(ring.waitForRecord(std::chrono::milliseconds(1)));
  ASSERT_EQ(ring.post(5), 1);
  EXPECT_TRUE(ring.waitForRecord());
}

TEST(VMsg, RecordAndRingStartValues) {
  VMsg m;
  EXPECT_EQ(m.window, -1);
  // A window of -1 matches any window number; once it is 7, only 7 matches.
  EXPECT_EQ(m.isMatch2(7), 1);
  m.window = 7;
  EXPECT_EQ(m.isMatch2(7), 1);
  EXPECT_EQ(m.isMatch2(8), 0);
  // key1() yields the high byte of x, here 0x4A out of 0x4A10.
  m.x = static_cast<int16_t>(0x4A10);
  EXPECT_EQ(m.key1(), 0x4A);
  // As an int16_t, 0xC810 is -14320, and a plain signed shift by 8 would give -56 instead of 200.
  m.x = static_cast<int16_t>(0xC810);  // key codes above 0x7F stay positive
  EXPECT_EQ(m.key1(), 0xC8);

  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(touchMsgList.slot(i).window, -1);
    ASSERT_EQ(touchMsgList.slot(i).kind, 0);
  }
  EXPECT_EQ(keyMsgList.slot(63).window, -1);
  EXPECT_EQ(procMsgList.slot(0).target, nullptr);
  EXPECT_EQ(memWdInfList.kSlots, 64);
  EXPECT_EQ(macroList.kSlots, 64);
}

// Repeats of a held key over ticks 0-60.
std::vector<uint32_t> repeatTicks(int keyClass, uint32_t last) {
  VMsg::VKeyHold hold;
  // The clock is set before the hold starts, so the ticks collected below count from 0.
  timer_info.store(0);
  hold.validateKeyHold(keyClass);
  std::vector<uint32_t> ticks;
  for (uint32_t t = 0; t <= last; ++t) {
    timer_info.store(t);
    // Asked once per tick, as a main loop would do; a tick is recorded when a repeat is due on it.
    if (hold.isKeepDoing()) ticks.push_back(t);
  }
  return ticks;
}

TEST(VKeyHold, RepeatSchedules) {
  // Class 1 speeds up: first repeat at tick 5, then steps of 3 up to 20, steps of 2 up to 34, and
  // from there one on every tick.
  std::vector<uint32_t> class1 = {5, 8, 11, 14, 17, 20, 22, 24, 26, 28, 30, 32, 34};
  for (uint32_t t = 35; t <= 60; ++t) class1.push_back(t);
  EXPECT_EQ(repeatTicks(1, 60), class1);

  // Class 2 keeps an even pace of one repeat every 3 ticks, starting at tick 3; class 0 never
  // repeats.
  std::vector<uint32_t> class2;
  for (uint32_t t = 3; t <= 60; t += 3) class2.push_back(t);
  EXPECT_EQ(repeatTicks(2, 60), class2);

  EXPECT_TRUE(repeatTicks(0, 60).empty());
}

TEST(VKeyHold, SameClassKeepsScheduleAndInvalidateStops) {
  VMsg::VKeyHold hold;
  timer_info.store(100);
  hold.validateKeyHold(1);
  timer_info.store(104);
  hold.validateKeyHold(1);  // same class: the schedule is not restarted
  // Tick 105 is 5 after the first call at 100. A restart at 104 would have moved the first repeat
  // to 109.
  timer_info.store(105);
  EXPECT_EQ(hold.isKeepDoing(), 1);
  hold.invalidateKeyHold();
  timer_info.store(200);
  EXPECT_EQ(hold.isKeepDoing(), 0);
  // Across a wrap of the tick counter.
  timer_info.store(0xFFFFFFFEu);
  hold.validateKeyHold(2);
  // From 0xFFFFFFFE to 1 is 3 ticks in unsigned arithmetic, which is the first repeat of class 2.
  timer_info.store(1);
  EXPECT_EQ(hold.isKeepDoing(), 1);
}

// --- Process messages, with rows of test kinds ---

constexpr int kClose = 0x7103;
constexpr int kPlain = 0x7001;
constexpr int kChain = 0x7002;
constexpr int kLate = 0x7003;
constexpr int kCount = 0x7004;

// Stands in for a window: locked is the answer of the defer check, and the two counters tell how
// often the check and the action ran.
struct FakeWin {
  bool locked = false;
  int deferChecks = 0;
  int closed = 0;
};

// Order in which the actions ran. It has no lock, so only actions run by the test's own thread may
// write to it.
std::vector<int> g_log;

// Rows and queues outlive a single test, so leftovers are removed both before and after each one.
class ProcMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    g_log.clear();
    // The first member decides whether to defer and the second is the action; the rows below pass
    // a null check, so their messages run at once.
    ASSERT_EQ(setProcMsgRow(kClose, {[](const VProcMsg& m) {
                                       auto* w = static_cast<FakeWin*>(m.target);
                                       ++w->deferChecks;
                                       return w->locked;
                                     },
                                     [](const VProcMsg& m) {
                                       ++static_cast<FakeWin*>(m.target)->closed;
                                       g_log.push_back(m.kind);
                                     }}),
              1);
    ASSERT_EQ(setProcMsgRow(kPlain, {nullptr, [](const VProcMsg& m) { g_log.push_back(m.arg1); }}), 1);
    // Posts a follow-up to procMsgList until arg1 reaches 0.
    ASSERT_EQ(setProcMsgRow(kChain, {nullptr,
                                     [](const VProcMsg& m) {
                                       g_log.push_back(m.arg1);
                                       if (m.arg1 > 0) postProcMsg(nullptr, kChain, m.arg1 - 1, 0);
                                     }}),
              1);
    // Posts a follow-up to lastMsgList until arg1 reaches 0.
    ASSERT_EQ(setProcMsgRow(kLate, {nullptr,
                                    [](const VProcMsg& m) {
                                      g_log.push_back(m.arg1);
                                      if (m.arg1 > 0) postLastMsg(nullptr, kLate, m.arg1 - 1, 0);
                                    }}),
              1);
  }
  void TearDown() override {
    for (int k : {kClose, kPlain, kChain, kLate, kCount}) clearProcMsgRow(k);
    drain();
  }
  // Takes records without running their actions, so emptying the queues has no side effects.
  static void drain() {
    VProcMsg m;
    while (procMsgList.take(&m)) {
    }
    while (lastMsgList.take(&m)) {
    }
  }
};

TEST_F(ProcMsgTest, LockedWindowRetriedEveryTurnWithoutHoldingBackOthers) {
  FakeWin win;
  win.locked = true;
  ASSERT_EQ(postProcMsg(&win, kClose, 0, 0), 1);
  ASSERT_EQ(postProcMsg(nullptr, kPlain, 1, 0), 1);
  disposeProcMsg();
  // Deferred in the first step, retried once more in the second step of the same turn.
  EXPECT_EQ(g_log, std::vector<int>{1});
  EXPECT_EQ(win.closed, 0);
  // Taken as a base value, so the loop checks only what each later turn adds.
  const int checksAfterFirstTurn = win.deferChecks;
  EXPECT_EQ(lastMsgList.count(), 1);

  for (int turn = 0; turn < 3; ++turn) {
    ASSERT_EQ(postProcMsg(nullptr, kPlain, 10 + turn, 0), 1);
    disposeProcMsg();
    // The message now waits in lastMsgList, so a turn checks it once and not twice as in the first
    // turn.
    EXPECT_EQ(win.deferChecks, checksAfterFirstTurn + turn + 1);
  }
  EXPECT_EQ(g_log, (std::vector<int>{1, 10, 11, 12}));
  EXPECT_EQ(win.closed, 0);

  win.locked = false;
  disposeProcMsg();
  EXPECT_EQ(win.closed, 1);
  EXPECT_TRUE(lastMsgList.empty());
  // A further turn shows that the message was consumed when it ran and is not run again.
  disposeProcMsg();
  EXPECT_EQ(win.closed, 1);
}

TEST_F(ProcMsgTest, PostsDuringTheDrainAreProcessed) {
  // Each action posts its successor while the drain is running, so the queue never holds more than
  // one of them and all 41 run in one turn.
  ASSERT_EQ(postProcMsg(nullptr, kChain, 40, 0), 1);  // forty follow-ups, more than the ring holds
  disposeProcMsg();
  ASSERT_EQ(g_log.size(), 41u);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(g_log[i], 40 - i);
}

TEST_F(ProcMsgTest, LastQueueTakenOnlyUpToItsCountAtTheStart) {
  ASSERT_EQ(postLastMsg(nullptr, kLate, 2, 0), 1);
  ASSERT_EQ(postLastMsg(nullptr, kPlain, 7, 0), 1);
  // The first step finds nothing and the second starts with a count of 2, so it takes 2 and 7. The
  // follow-up 1, posted meanwhile, waits for the next turn, and 0 for the one after.
  disposeProcMsg();
  EXPECT_EQ(g_log, (std::vector<int>{2, 7}));
  disposeProcMsg();
  EXPECT_EQ(g_log, (std::vector<int>{2, 7, 1}));
  disposeProcMsg();
  EXPECT_EQ(g_log, (std::vector<int>{2, 7, 1, 0}));
  disposeProcMsg();
  EXPECT_EQ(g_log.size(), 4u);
}

TEST_F(ProcMsgTest, KindWithoutRowIsConsumedAndDoesNothing) {
  ASSERT_EQ(postProcMsg(nullptr, 0x7999, 1, 2), 1);
  ASSERT_EQ(postProcMsg(nullptr, kPlain, 3, 0), 1);
  disposeProcMsg();
  EXPECT_EQ(g_log, std::vector<int>{3});
  EXPECT_TRUE(procMsgList.empty());
  EXPECT_TRUE(lastMsgList.empty());
}

TEST_F(ProcMsgTest, DeferredMessageDroppedWhenLastQueueFull) {
  // Fills the queue to its limit of 31 with a kind that has no row, so that the survivors can be
  // told from the deferred message.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(postLastMsg(nullptr, 0x7998, i, 0), 1);
  EXPECT_EQ(postLastMsg(nullptr, 0x7998, 31, 0), 0);
  FakeWin win;
  win.locked = true;
  VProcMsg m{&win, kClose, 0, 0};
  processMsg(m);  // deferred into a full queue: dropped
  EXPECT_EQ(win.deferChecks, 1);
  EXPECT_EQ(lastMsgList.count(), 31);
  for (int i = 0; i < 31; ++i) {
    ASSERT_EQ(lastMsgList.take(&m), 1);
    EXPECT_EQ(m.kind, 0x7998);
  }
}

TEST_F(ProcMsgTest, TwoPostersWhileTheMainLoopDrainsLoseAndDuplicateNothing) {
  constexpr int kPerPoster = 20000;
  // The action captures nothing, so it can reach the counters only because they are static. seen
  // needs no atomics: only this thread calls disposeProcMsg().
  static std::vector<int> seen[2];
  static std::atomic<int> received{0};
  seen[0].assign(kPerPoster, 0);
  seen[1].assign(kPerPoster, 0);
  received = 0;
  ASSERT_EQ(setProcMsgRow(kCount, {nullptr,
                                   [](const VProcMsg& m) {
                                     // A damaged record must not write outside the vectors; it
                                     // still counts as received and leaves a gap in seen.
                                     if (m.arg1 >= 0 && m.arg1 < 2 && m.arg2 >= 0 && m.arg2 < kPerPoster)
                                       ++seen[m.arg1][m.arg2];
                                     ++received;
                                   }}),
            1);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  // Holds both posters back until both threads exist, so that their posts overlap.
  std::atomic<bool> go{false};
  auto poster = [&](int id) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPerPoster && Clock::now() < deadline;) {
      if (postProcMsg(nullptr, kCount, id, i)) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  };
  std::thread a(poster, 0), b(poster, 1);
  go = true;
  while (received < 2 * kPerPoster && Clock::now() < deadline) disposeProcMsg();
  a.join();
  b.join();
  // Takes what is still queued if the loop above ended before the posters did.
  disposeProcMsg();
  EXPECT_EQ(received.load(), 2 * kPerPoster);
  // Summed up so that a fault gives one number and not thousands of failure lines.
  int wrong = 0;
  for (auto& s : seen)
    for (int n : s) wrong += n != 1;
  EXPECT_EQ(wrong, 0);
}

TEST(ProcMsgRows, TableRefusesNullActionAndReplacesRows) {
  // An empty row has no action and is refused; a null defer check alone is allowed, as the next
  // rows show.
  EXPECT_EQ(setProcMsgRow(0x7200, {}), 0);
  static int which = 0;
  ASSERT_EQ(setProcMsgRow(0x7200, {nullptr, [](const VProcMsg&) { which = 1; }}), 1);
  ASSERT_EQ(setProcMsgRow(0x7200, {nullptr, [](const VProcMsg&) { which = 2; }}), 1);
  processMsg(VProcMsg{nullptr, 0x7200, 0, 0});
  EXPECT_EQ(which, 2);
  clearProcMsgRow(0x7200);
  which = 0;
  // With its row gone the kind is ignored, so which keeps the 0 set just before.
  processMsg(VProcMsg{nullptr, 0x7200, 0, 0});
  EXPECT_EQ(which, 0);
}

}  // namespace
