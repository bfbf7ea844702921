// The tick body and the main loop's per-tick gate, stepped by hand; the stopwatch; the probe left
// off.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VTimer.h"
#include "shared/system_registers.h"
#include "tests/gui_entry/entry_board.h"

namespace entry_test {
namespace {

// Both helpers read a two-word register from the board segment, so the tests judge what was
// published there and not the program's own counters.
class TickBody : public EntryBoard {
 protected:
  uint32_t heartbeat() { return board_.seg().read2Lw(sysreg::kLwHeartbeat); }
  uint32_t memFreeWord() { return board_.seg().read2Lw(VSysHeapRecord::kLwFree); }
};

TEST_F(TickBody, TenTickWorkOnTicksOneElevenAndTwentyOne) {
  clearClockCopy();
  std::vector<int> worked;
  for (int tick = 1; tick <= 25; ++tick) {
    timeSignalFunc(SIGALRM);
    EXPECT_EQ(timer_info.load(), static_cast<uint32_t>(tick));
    EXPECT_EQ(heartbeat(), static_cast<uint32_t>(tick));
    // A non-zero copy is the sign that the ten-tick work ran. Clearing it at once lets the next
    // run show, and the ticks found are those whose count before the tick was 0, 10 and 20.
    if (!allZero(clockCopy())) {
      worked.push_back(tick);
      clearClockCopy();
    }
  }
  EXPECT_EQ(worked, (std::vector<int>{1, 11, 21}));
  EXPECT_EQ(board_.sem().value(), 1);
}

TEST_F(TickBody, HeartbeatIsOneThirtyTwoBitValue) {
  // One more tick makes 0x10000, so the carry has to reach the second word: the low word, stored
  // first, reads 0 and the high one 1.
  timer_info = 0xFFFF;
  timeSignalFunc(SIGALRM);
  EXPECT_EQ(board_.seg().lw(sysreg::kLwHeartbeat), 0);
  EXPECT_EQ(board_.seg().lw(sysreg::kLwHeartbeat + 1), 1);
  timer_info = 0xFFFFFFFFu;  // wraps after about thirteen years
  timeSignalFunc(SIGALRM);
  EXPECT_EQ(timer_info.load(), 0u);
  EXPECT_EQ(heartbeat(), 0u);
}

TEST_F(TickBody, GateWorksOncePerTick) {
  VSysHeapRecord::setMarks({UINT32_MAX, UINT32_MAX / 2});  // no shortage: the check only publishes
  // The register holds bytes: 1000 KB is expected as 1024000.
  auto expectFree = [&](uint64_t kb) { return static_cast<uint32_t>(kb * 1024); };

  setMemFreeKb(1000);
  BfTimer();  // tick 0: nothing yet
  EXPECT_EQ(memFreeWord(), 0u);
  timeSignalFunc(SIGALRM);
  BfTimer();
  EXPECT_EQ(memFreeWord(), expectFree(1000));
  // The figure changes before each turn, so an old value in the register proves that the gate
  // stayed shut.
  setMemFreeKb(2000);
  BfTimer();  // a second turn in the same tick
  EXPECT_EQ(memFreeWord(), expectFree(1000));
  timeSignalFunc(SIGALRM);
  BfTimer();
  EXPECT_EQ(memFreeWord(), expectFree(2000));

  setMemFreeKb(3000);
  for (int i = 0; i < 3; ++i) timeSignalFunc(SIGALRM);
  BfTimer();  // three ticks passed: one run
  EXPECT_EQ(memFreeWord(), expectFree(3000));
  setMemFreeKb(4000);
  // The three ticks were used up by one run, so this turn has no backlog to work off and 4000
  // stays unseen.
  BfTimer();
  EXPECT_EQ(memFreeWord(), expectFree(3000));
}

TEST(TimeCounter, MeasuresMicroseconds) {
  VTimeCounter c;
  c.StartTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t us = c.StopTime();
  // sleep_for blocks for at least the time asked, which makes the lower bound firm. The upper one
  // is wide to leave room for a busy machine.
  EXPECT_GE(us, 30000);
  EXPECT_LT(us, 2000000);
  // The microsecond part may be negative when a second boundary was crossed: from 1 s 990000 to 2
  // s 20000 is 1000000 - 970000 = 30000.
  EXPECT_EQ(us, (c.stop.sec - c.start.sec) * 1000000 + (c.stop.usec - c.start.usec));
  EXPECT_GE(c.stop.usec, 0);
  EXPECT_LT(c.stop.usec, 1000000);
}

TEST(JitterProbe, StaysOffWithoutItsTag) {
  struct Case {
    const char* tag;
    size_t at;
  };
  // No tag, one cut short, one in the wrong case, and the right letters four bytes too early.
  const std::vector<Case> cases = {{"", 0}, {"ioc", 500}, {"IOCT", 500}, {"ioct", 496}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    glob_append_info.clear();
    glob_append_info.setTag(c.at, c.tag);
    glob_append_info.setU32(AppendGlobInfo::kIoctPeriod, 1);
    sigset_t before;
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    struct sigaction rtBefore {};
    sigaction(SIGRTMIN, nullptr, &rtBefore);
    EXPECT_EQ(AppendGlobInfo::initIoCtl(), 1);
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int sig = 1; sig < SIGRTMAX; ++sig)
      EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << sig;
    struct sigaction rtAfter {};
    sigaction(SIGRTMIN, nullptr, &rtAfter);
    EXPECT_EQ(rtAfter.sa_handler, rtBefore.sa_handler);
  }
  // A timer armed by mistake gets time to expire before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(rtExpiries.load(), 0u);
  // The block is global, so it is emptied for the tests that follow.
  glob_append_info.clear();
}

}  // namespace
}  // namespace entry_test
