// The entry and the tick across processes and in real time: the command line waits for the
// launcher's semaphore, the tick thread takes the tick signal alone, the jitter probe, and a gui
// built from the entry on a simulated board under the launcher fixture.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/VGuiEntry.h"
#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "shared/system_registers.h"
#include "tests/gui_entry/entry_board.h"
#include "tests/support/child_report.h"
#include "tests/support/wait.h"

namespace entry_test {
namespace {

using namespace std::chrono_literals;

// Sleeps until now + d on the monotonic clock, whatever signals arrive meanwhile.
void sleepFor(std::chrono::milliseconds d) {
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long ns = static_cast<long long>(end.tv_nsec) + static_cast<long long>(d.count()) * 1000000LL;
  end.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  end.tv_nsec = static_cast<long>(ns % 1000000000LL);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) != 0) {
  }
}

using test_support::inChild;

class CrossProcess : public EntryBoard {};

TEST_F(CrossProcess, CommandLineWaitsWhileAnotherProgramHoldsTheSemaphore) {
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Plays servo or datahub: holds the semaphore for 300 ms.
    ShareMemSem sem(board_.semid());
    if (sem.P() != 0) ::_exit(10);
    if (::write(held[1], "h", 1) != 1) ::_exit(11);
    sleepFor(300ms);
    const int pidSeen = board_.seg().guiPid() == 0 ? 0 : 12;  // gui must not have written meanwhile
    sem.V();
    ::_exit(pidSeen);
  }
  ::close(held[1]);
  pollfd p{held[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ::close(held[0]);

  Argv args = launcherArgs(0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(lw().parseCmdInfo(args.argc(), args.argv()), VLwObj::kCmdDone);
  const auto waited = std::chrono::steady_clock::now() - t0;
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(waited, 250ms);
  EXPECT_EQ(board_.seg().guiPid(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(board_.sem().value(), 1);
}

void* idleThread(void*) {
  for (;;) ::usleep(100000);
  return nullptr;
}

struct TimerReport {
  int32_t started = 0;
  uint32_t ticks = 0;      // timer_info gained in one second
  uint32_t stray = 0;      // tick signals that reached another thread
  uint32_t heartbeat = 0;  // LW 9034-9035 at the end
  uint32_t tick = 0;       // timer_info right after
};

TEST_F(CrossProcess, TickThreadAloneTakesTheTickSignal) {
  const int shmid = board_.shmid();
  const int semid = board_.semid();
  const auto report = inChild<TimerReport>([&] {
    TimerReport r;
    blockTickSignal();
    Argv a({"gui", "0", std::to_string(shmid), std::to_string(semid)});
    if (VLwObj::Instance().parseCmdInfo(a.argc(), a.argv()) != VLwObj::kCmdDone) return r;
    // Threads started before and beside the tick thread inherit the block.
    createSlotThread(kSlotBlockCom, idleThread, nullptr, 0);
    std::thread other([] { sleepFor(1500ms); });
    if (createSlotThread(kSlotTimer, Timer, nullptr, 0) != 1) return r;
    r.started = 1;
    sleepFor(300ms);
    const uint32_t t0 = timer_info.load();
    sleepFor(1000ms);
    r.ticks = timer_info.load() - t0;
    r.heartbeat = static_cast<uint32_t>(VLwObj::Instance().read2LwDat(sysreg::kLwHeartbeat));
    r.tick = timer_info.load();
    r.stray = strayTickSignals();
    other.join();
    return r;
  });
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->started, 1);
  EXPECT_GE(report->ticks, 9u);
  EXPECT_LE(report->ticks, 12u);
  EXPECT_EQ(report->stray, 0u);
  EXPECT_LE(report->tick - report->heartbeat, 1u);
  EXPECT_GE(board_.seg().read2Lw(sysreg::kLwHeartbeat), report->heartbeat);
}

struct ProbeReport {
  uint32_t expiries = 0;
  uint32_t overruns = 0;
  int64_t elapsedUs = 0;
  int32_t crashSignalsBlocked = -1;  // how many of the five are blocked
  int32_t probeSignalBlocked = -1;
  int32_t tickSignalBlocked = -1;
  int32_t termBlocked = -1;
};

TEST_F(CrossProcess, JitterProbeArrivesAtItsPeriod) {
  struct Case {
    uint32_t tens;  // the period word of the settings block
    int64_t periodMs;
  };
  const std::vector<Case> cases = {{0, 10}, {1, 10}, {2, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tens);
    const auto probe = [&] {
      return inChild<ProbeReport>([&] {
        ProbeReport r;
        glob_append_info.clear();
        glob_append_info.setTag(AppendGlobInfo::kIoctTag, "ioct");
        glob_append_info.setU32(AppendGlobInfo::kIoctPeriod, c.tens);
        AppendGlobInfo::initIoCtl();
        sigset_t m;
        pthread_sigmask(SIG_SETMASK, nullptr, &m);
        r.crashSignalsBlocked = 0;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
          r.crashSignalsBlocked += sigismember(&m, sig);
        r.probeSignalBlocked = sigismember(&m, SIGRTMIN);
        r.tickSignalBlocked = sigismember(&m, SIGALRM);
        r.termBlocked = sigismember(&m, SIGTERM);
        const uint32_t e0 = rtExpiries.load(), o0 = rtOverruns.load();
        const auto t0 = std::chrono::steady_clock::now();
        sleepFor(1000ms);
        // Waking, the thread takes the signals that came meanwhile before it reads the counts.
        r.expiries = rtExpiries.load() - e0;
        r.overruns = rtOverruns.load() - o0;
        r.elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        return r;
      });
    };
    // How many expiries a loaded machine delays is no fault of the probe: what it measures the
    // deviations against is tested below, with the handler called at known times.
    const auto report = probe();
    ASSERT_TRUE(report.has_value());
    // Every expiry of the timer, also those a loaded machine folded into one signal, at the armed
    // period over the time the probe ran (one expiry either side for the edges of that time).
    EXPECT_GE(report->expiries, 1u);
    const int64_t due = report->elapsedUs / (c.periodMs * 1000);
    EXPECT_NEAR(static_cast<int64_t>(report->expiries + report->overruns), due, 2)
        << report->expiries << " expiries, " << report->overruns << " folded into them, over "
        << report->elapsedUs << " us";
    EXPECT_EQ(report->crashSignalsBlocked, 0);
    EXPECT_EQ(report->probeSignalBlocked, 0);
    EXPECT_EQ(report->tickSignalBlocked, 1);
    EXPECT_EQ(report->termBlocked, 1);
  }
}

struct DeviationReport {
  uint32_t recorded = 0;
  int32_t first = 0, second = 0;
  int64_t boundUs = 0;  // the time both calls took, from before the timer was armed
};

// A gap is measured against the armed period: with a minute armed and the handler called twice at
// once, both gaps are recorded as about minus a minute, each no further from it than the calls took.
TEST_F(CrossProcess, ProbeDeviationsAreTheGapLessTheArmedPeriod) {
  const auto report = inChild<DeviationReport>([] {
    DeviationReport r;
    const uint32_t n0 = difN.load();
    const auto t0 = std::chrono::steady_clock::now();
    if (initRtTime(60000) != 0) return r;  // its first expiry comes long after the child has ended
    RtOper(SIGRTMIN, nullptr, nullptr);
    RtOper(SIGRTMIN, nullptr, nullptr);
    r.boundUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    r.recorded = difN.load() - n0;
    r.first = difVal[n0 % kDifValCount].load();
    r.second = difVal[(n0 + 1) % kDifValCount].load();
    return r;
  });
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->recorded, 2u);
  constexpr int32_t kMinute = -60'000'000;
  for (int32_t d : {report->first, report->second}) {
    EXPECT_GE(d, kMinute);
    EXPECT_LE(int64_t{d}, kMinute + report->boundUs);
  }
}

// Polls cond every 20 ms until it holds or the limit passes.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  return test_support::waitFor(cond, limit);
}

class GuiFromEntry : public EntryBoard {};

TEST_F(GuiFromEntry, JoinsThePanelAndBeatsUnderTheSemaphore) {
  writeFile(rcsPath(), "#!/bin/sh\nmount -a\ncd /work\n./servo &\n");
  clearClockCopy();
  setMemFreeKb(5000);
  const pid_t pid = board_.startProgram(GUI_ENTRY_PROBE, 0);
  ASSERT_GT(pid, 0);
  ShareMemSeg& seg = board_.seg();
  auto heartbeat = [&] { return seg.read2Lw(sysreg::kLwHeartbeat); };

  ASSERT_TRUE(waitFor([&] { return seg.guiPid() == static_cast<uint32_t>(pid); }, 5s)) << board_.console(pid);
  EXPECT_TRUE(waitFor([&] { return board_.sem().value() == 1; }, 2s));
  EXPECT_TRUE(waitFor(
      [&] { return readFile(rcsPath()) == "#!/bin/sh\nmount -a\ncd /work\nmv servo.bak servo\n./servo &\n"; },
      2s));

  // The first tick writes the clock words; by the second its ten-tick work is done.
  ASSERT_TRUE(waitFor([&] { return heartbeat() >= 2; }, 3s)) << board_.console(pid);
  const uint32_t early = heartbeat();
  const std::vector<uint8_t> clock = clockCopy();
  EXPECT_LE(early, 10u);
  ASSERT_EQ(clock.size(), SramMap::kClockCopyWords * 2);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = byteio::get_i16le(clock.data() + 10);
  const int month = byteio::get_i16le(clock.data() + 8);
  EXPECT_GE(year, local.tm_year + 1900 - 1);
  EXPECT_LE(year, local.tm_year + 1900);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);

  // About ten ticks a second.
  const uint32_t h0 = heartbeat();
  std::this_thread::sleep_for(2s);
  const uint32_t h1 = heartbeat();
  EXPECT_GE(h1 - h0, 16u);
  EXPECT_LE(h1 - h0, 24u);
  // The main loop's gate ran: MemFree is published.
  EXPECT_TRUE(waitFor([&] { return seg.read2Lw(9134) == 5000u * 1024u; }, 1s));

  // While the launcher holds the semaphore the heartbeat stands still; it goes on afterwards.
  uint32_t held0 = 0;
  uint32_t held1 = 0;
  {
    ShareMemLock lock(board_.sem());
    ASSERT_TRUE(lock.held());
    held0 = heartbeat();
    std::this_thread::sleep_for(1s);
    held1 = heartbeat();
  }
  EXPECT_EQ(held1, held0);
  EXPECT_TRUE(waitFor([&] { return heartbeat() > held1 + 2; }, 2s));
  EXPECT_FALSE(board_.waitProgram(pid, 0ms).has_value()) << board_.console(pid);
  EXPECT_NE(board_.console(pid).find("started"), std::string::npos);

  const int status = board_.stopProgram(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace entry_test
