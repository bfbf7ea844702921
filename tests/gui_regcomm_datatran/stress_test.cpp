// The main loop against the workers, 10,000 turns: it refills and queues one timer buffer while the
// transfer worker drains it, and opens a mode-set timer, fires it and closes its window while the
// mode-set worker reports a loop direction into it. The destinations are this panel's own words.
#include <memory>

#include "datatran_env.h"

namespace datatran_test {
namespace {

constexpr int kTurns = 10000;

class Stress : public TransferBoard {
 protected:
  // Spins until the mode-set worker has taken the queued request.
  static bool takenWithin(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!modesetList.empty()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

TEST_F(Stress, MainLoopAgainstTheWorkers) {
  // A pair of words whose second is always the complement of the first: a torn copy shows.
  const std::vector<int> at = openRecords({ownLwAddr(800, 2)});
  VDataTranReg reg;
  ASSERT_EQ(initAt(reg, at[0]), 1);
  setLw(800, 0);
  setLw(801, 0xFFFF);
  setLw(810, 0);
  int queued = 0, torn = 0;
  for (int i = 0; i < kTurns; ++i) {
    const auto v = static_cast<uint16_t>(i);
    reg.buf->fill([&](uint8_t* b, unsigned) {
      b[0] = static_cast<uint8_t>(v);
      b[1] = static_cast<uint8_t>(v >> 8);
      b[2] = static_cast<uint8_t>(~v);
      b[3] = static_cast<uint8_t>(~v >> 8);
      return 1;
    });
    // At most one transfer of the buffer waits, so the ring never fills.
    const bool waiting = reg.buf->pending.load();
    ASSERT_EQ(reg.sendTranDataRequest(), 1);
    if (!waiting) ++queued;

    // A window opens with a loop timer and the timer fires; once the worker has taken the request
    // the window closes, at once or a moment later, while the worker may be writing the direction.
    auto t = std::make_unique<TestTimer>(VModeSetReg::kModeLoop, 1, 3, 0, i % 2);
    ASSERT_EQ(t->fire(ownLwAddr(810, 1)), 1);
    ASSERT_TRUE(takenWithin(5s));
    if (i % 2 == 0) std::this_thread::yield();
    t.reset();

    uint8_t pair[4];
    if (lw().readShareMem(ownLwAddr(800, 2), pair) == 1) {
      const uint16_t lo = static_cast<uint16_t>(pair[0] | pair[1] << 8);
      const uint16_t hi = static_cast<uint16_t>(pair[2] | pair[3] << 8);
      if (hi != static_cast<uint16_t>(~lo)) ++torn;
    }
  }
  ASSERT_TRUE(eventually([] { return transfersIdle() && modeSetIdle(); }, 30s));
  RecordProperty("queued", queued);
  EXPECT_EQ(torn, 0);
  // Most turns queue a transfer: the worker drains the ring while the mode-set worker is awaited.
  EXPECT_GT(queued, kTurns / 10);
  EXPECT_EQ(reg.buf->refCount.load(), 2);
  EXPECT_FALSE(reg.buf->pending.load());
  // The last refill is written by the next transfer.
  ASSERT_EQ(reg.sendTranDataRequest(), 1);
  ASSERT_TRUE(eventually([] { return transfersIdle(); }));
  EXPECT_EQ(static_cast<uint16_t>(lwAt(800)), static_cast<uint16_t>(kTurns - 1));
  EXPECT_EQ(static_cast<uint16_t>(lwAt(801)), static_cast<uint16_t>(~(kTurns - 1)));
  // The loop stayed between its limits.
  EXPECT_GE(lwAt(810), 0);
  EXPECT_LE(lwAt(810), 3);
  for (VTimerSlot* slot : VTimerSlot::timerQueueBuf) EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace datatran_test
