/*
 * Checks the thread slots, the global mutexes and the semaphore wrapper under real threads. A slot
 * holds the id of its running thread and goes back to 0 when the thread ends; the creating calls
 * answer 0 for refused, 1 for started and, in the once variants, 2 for a slot already in use. The
 * slot tests share g_workers and g_release, so each sets what it uses before starting a worker.
 * The semaphore tests get a fresh set from their fixture and use its value, 1 for free and 0 for
 * held, as the outside view of what VSignal does.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gui/base/VMutex.h"
#include "shared/sharemem.h"
#include "tests/support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits (bounded) until pred holds.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
  return test_support::waitFor(pred, limit, 1ms);
}

TEST(CreateThread, NullStartStartsNothing) {
  ThreadSlot slot{0};
  EXPECT_EQ(createThread(&slot, nullptr, nullptr, 0), 0);
  EXPECT_EQ(slot.load(), 0u);
  EXPECT_EQ(createThreadOnce(&slot, nullptr, nullptr, 1), 0);
  EXPECT_EQ(slot.load(), 0u);
  EXPECT_EQ(createSlotThread(
                0, [](void*) -> void* { return nullptr; }, nullptr, 0),
            0);  // slot 0 unused
  // kThreadSlots is one past the last valid index, so valid slots run from 1 to kThreadSlots - 1.
  EXPECT_EQ(createSlotThread(
                kThreadSlots, [](void*) -> void* { return nullptr; }, nullptr, 0),
            0);
}

std::atomic<int> g_workers{0};
std::atomic<bool> g_release{false};

// Keeps its slot busy until g_release is set, and counts its start so that a second worker would
// be noticed.
void* heldWorker(void*) {
  ++g_workers;
  while (!g_release) std::this_thread::sleep_for(1ms);
  return nullptr;
}

TEST(CreateThread, EightStartersRaceForOneSlotAndStartOneWorker) {
  g_workers = 0;
  g_release = false;
  std::atomic<bool> go{false};
  std::atomic<int> started{0}, busy{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < 8; ++i) {
    starters.emplace_back([&] {
      while (!go) std::this_thread::yield();
      // All eight ask for the same slot at nearly the same time; exactly one may get 1, and the
      // other seven must get 2.
      const int r = createSlotThreadOnce(kSlotWriteRegs, heldWorker, nullptr, 0);
      if (r == 1) ++started;
      if (r == 2) ++busy;
    });
  }
  go = true;
  for (auto& t : starters) t.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(busy.load(), 7);
  // The creating call can return before the worker has run its first line, so the count is waited
  // for.
  ASSERT_TRUE(waitFor([] { return g_workers.load() == 1; }));
  EXPECT_EQ(isSlotBusy(kSlotWriteRegs), 1);
  // A later request while the worker runs starts no second writer.
  EXPECT_EQ(createSlotThreadOnce(kSlotWriteRegs, heldWorker, nullptr, 0), 2);
  g_release = true;
  // Releasing must be followed by this wait, or the next test could begin while the worker still
  // uses the slot.
  ASSERT_TRUE(waitFor([] { return isSlotBusy(kSlotWriteRegs) == 0; }));
  EXPECT_EQ(g_workers.load(), 1);
}

TEST(CreateThread, WorkerThatEndsAtOnceLeavesItsSlotFree) {
  static std::atomic<int> runs{0};
  runs = 0;
  for (int i = 0; i < 200; ++i) {
    // The previous worker may still be on its way out, and asking too early would give 2 instead
    // of 1.
    ASSERT_TRUE(waitFor([] { return isSlotBusy(kSlotSampCsv) == 0; }));
    ASSERT_EQ(createSlotThreadOnce(
                  kSlotSampCsv,
                  [](void*) -> void* {
                    ++runs;
                    return nullptr;
                  },
                  nullptr, 0),
              1);
  }
  // Both conditions are needed: the run counter goes up inside the worker, before the slot is
  // given back.
  ASSERT_TRUE(waitFor([] { return isSlotBusy(kSlotSampCsv) == 0 && runs.load() == 200; }));
  EXPECT_EQ(threadGroup[kSlotSampCsv].load(), 0u);
}

TEST(CreateThread, RecordsTheIdOfTheRunningThread) {
  static std::atomic<unsigned long> self{0};
  // The worker has to stay alive until the ids are compared, since the slot returns to 0 once it
  // ends.
  g_release = false;
  ASSERT_EQ(createSlotThread(
                kSlotPrint,
                [](void*) -> void* {
                  self = static_cast<unsigned long>(pthread_self());
                  while (!g_release) std::this_thread::sleep_for(1ms);
                  return nullptr;
                },
                nullptr, 0),
            1);
  ASSERT_TRUE(waitFor([] { return self.load() != 0; }));
  ASSERT_TRUE(waitFor([] { return threadGroup[kSlotPrint].load() == self.load(); }));
  g_release = true;
  ASSERT_TRUE(waitFor([] { return isSlotBusy(kSlotPrint) == 0; }));
}

TEST(VMutex, GlobalMutexesUsableAndDistinct) {
  EXPECT_EQ(mutex_memalloc.lock(), 0);
  EXPECT_EQ(mutex_sysheap.trylock(), 0);  // the order memalloc -> sysheap
  // A second try from the owning thread fails too, so these mutexes are not recursive.
  EXPECT_NE(mutex_memalloc.trylock(), 0);
  EXPECT_EQ(mutex_sysheap.unlock(), 0);
  EXPECT_EQ(mutex_memalloc.unlock(), 0);
  {
    VMutexLock a(mutex_plcinfo);
    VMutexLock b(mutex_serial);
    EXPECT_NE(mutex_plcinfo.trylock(), 0);
  }
  // Succeeds only because the guards released both mutexes at the end of the block above.
  EXPECT_EQ(mutex_plcinfo.trylock(), 0);
  EXPECT_EQ(mutex_plcinfo.unlock(), 0);
}

// A private semaphore of value 1, removed at the end.
class SemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    semid_ = ShareMemSem::create();
    ASSERT_GE(semid_, 0);
  }
  void TearDown() override {
    // A System V semaphore set outlives the process that made it, so it has to be removed
    // explicitly.
    if (semid_ >= 0) ShareMemSem::remove(semid_);
  }
  int value() const { return semctl(semid_, 0, GETVAL); }
  int semid_ = -1;
};

TEST_F(SemTest, WaitPassesOnceThenBlocksUntilRelease) {
  VSignal sig(semid_);
  EXPECT_FALSE(sig.heldByThisThread());
  ASSERT_EQ(sig.wait(), 0);
  EXPECT_EQ(value(), 0);
  EXPECT_TRUE(sig.heldByThisThread());

  std::atomic<bool> passed{false};
  // Starts as true so that the false expected below can only come from the second thread.
  std::atomic<bool> markInOther{true};
  std::thread second([&] {
    VSignal s(semid_);
    markInOther = s.heldByThisThread();
    if (s.wait() == 0) passed = true;
    s.release();
  });
  // Gives the second thread time to reach its wait; it must still be blocked there afterwards.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(passed.load());
  EXPECT_FALSE(markInOther.load());
  ASSERT_EQ(sig.release(), 0);
  EXPECT_FALSE(sig.heldByThisThread());
  ASSERT_TRUE(waitFor([&] { return passed.load(); }));
  // The second thread sets passed before it releases, so the value is back at 1 for certain only
  // after the join.
  second.join();
  EXPECT_EQ(value(), 1);
}

TEST_F(SemTest, CaughtSignalDoesNotEndTheWait) {
  // A handler without SA_RESTART: semop returns EINTR, wait() must go on waiting.
  struct sigaction sa = {}, old = {};
  sa.sa_handler = [](int) {};
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

  VSignal sig(semid_);
  ASSERT_EQ(sig.wait(), 0);
  std::atomic<bool> returned{false};
  // Starts at -2, which differs from both the 0 of success and the -1 of failure.
  std::atomic<int> result{-2};
  std::atomic<bool> heldAfter{false};
  std::atomic<pthread_t> waiter{};
  std::thread t([&] {
    waiter = pthread_self();
    VSignal s(semid_);
    result = s.wait();
    // Read before release(), which clears the mark again.
    heldAfter = s.heldByThisThread();
    returned = true;
    s.release();
  });
  // The signals below need a valid thread id, so the waiter must have published its own first.
  ASSERT_TRUE(waitFor([&] { return waiter.load() != pthread_t{}; }));
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(20ms);
    // Aimed at the waiting thread itself; a signal sent to the process could be handled by another
    // thread.
    pthread_kill(waiter.load(), SIGUSR1);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  ASSERT_EQ(sig.release(), 0);
  ASSERT_TRUE(waitFor([&] { return returned.load(); }));
  t.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(heldAfter.load());
  EXPECT_EQ(value(), 1);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(SemTest, InvalidSetReportsFailure) {
  VSignal sig(semid_);
  ShareMemSem::remove(semid_);
  // Keeps TearDown from removing the set a second time.
  semid_ = -1;
  EXPECT_EQ(sig.wait(), -1);
  // A failed wait must not leave the mark set, or this thread would count as holder of a semaphore
  // it never got.
  EXPECT_FALSE(sig.heldByThisThread());
}

}  // namespace
