#include "gui/base/VTimer.h"

#include <pthread.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTimerSlot.h"
#include "shared/system_registers.h"

constinit std::atomic<uint32_t> timer_info{0};

namespace {

// Ticks until the next ten-tick work; only the tick body touches it. 0 at start, so the first
// tick already does the work.
int secCounts = 0;
// The tick of BfTimer's last work; only the main loop's thread touches it.
uint32_t bfCount = 0;

// The waiters of waitForTick. A step of the tick notifies under the lock, so a waiter that has
// just found its tick unreached cannot miss it; kicks counts wakeTickWaiters.
std::mutex tickWaitLock;
std::condition_variable tickWaitCond;
uint64_t tickKicks = 0;
int tickWaiters = 0;

bool tickReached(uint32_t tick) {
  return static_cast<int32_t>(timer_info.load(std::memory_order_acquire) - tick) >= 0;
}

std::atomic<uint32_t> strayTicks{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "noted from a signal handler");

// Installed only so that a tick signal reaching a thread without the block does no harm (the
// default action would end gui); it notes the signal and nothing else.
void noteTickSignal(int) { strayTicks.fetch_add(1, std::memory_order_relaxed); }

sigset_t tickSignalSet() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGALRM);
  return s;
}

VTimeCounter::Stamp monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec / 1000)};
}

// The probe's state. The handler runs with every signal masked, so it never nests with itself.
VTimeCounter rtCounter;
std::atomic<int32_t> rtPeriodMs{10};
timer_t rtTimer{};
bool rtTimerMade = false;

}  // namespace

int blockTickSignal() {
  const sigset_t s = tickSignalSet();
  return pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void* Timer(void*) {
  const sigset_t s = tickSignalSet();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
  struct sigaction sa {};
  sa.sa_handler = noteTickSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &sa, nullptr);

  itimerval it{};
  it.it_interval.tv_usec = kTickPeriodUs;
  it.it_value.tv_usec = kTickPeriodUs;
  setitimer(ITIMER_REAL, &it, nullptr);

  for (;;) {
    siginfo_t info;
    // Other signals handled on this thread end the wait with EINTR; wait again.
    if (sigwaitinfo(&s, &info) == SIGALRM) timeSignalFunc(SIGALRM);
  }
  return nullptr;
}

uint32_t waitForTick(uint32_t tick, int timeoutMs) {
  std::unique_lock<std::mutex> hold(tickWaitLock);
  const uint64_t kicks = tickKicks;
  const auto done = [&] { return tickKicks != kicks || tickReached(tick); };
  ++tickWaiters;
  if (timeoutMs < 0)
    tickWaitCond.wait(hold, done);
  else
    tickWaitCond.wait_for(hold, std::chrono::milliseconds(timeoutMs), done);
  --tickWaiters;
  return timer_info.load(std::memory_order_acquire);
}

void wakeTickWaiters() {
  std::lock_guard<std::mutex> hold(tickWaitLock);
  ++tickKicks;
  tickWaitCond.notify_all();
}

void advanceTicks(uint32_t n) {
  std::lock_guard<std::mutex> hold(tickWaitLock);
  timer_info.fetch_add(n, std::memory_order_acq_rel);
  if (tickWaiters != 0) tickWaitCond.notify_all();
}

void timeSignalFunc(int) {
  advanceTicks(1);
  const uint32_t tick = timer_info.load(std::memory_order_acquire);
  VSysWord::write2(sysreg::kLwHeartbeat, tick);

  if (--secCounts > 0) return;
  VSysWord::setClockCopy();
  if (tickSteps.devices != nullptr) tickSteps.devices();
  secCounts = kTenTickWork;
}

uint32_t strayTickSignals() { return strayTicks.load(std::memory_order_relaxed); }

void BfTimer() {
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  if (now == bfCount) return;
  bfCount = now;
  // The steps in their order: cursor blink (ticks divisible by 8), heap check, screen saver and
  // window return, timer components, automatic log-out.
  if (cursorBlinkHook != nullptr) cursorBlinkHook(now);
  VSysHeapRecord::CheckMem();
  if (tickSteps.screenSaver != nullptr) tickSteps.screenSaver();
  if (tickSteps.winReturn != nullptr) tickSteps.winReturn();
  VTimerSlot::triggerTimerCmp();
  if (tickSteps.logout != nullptr) tickSteps.logout();
}

void resetTickState() {
  timer_info.store(0, std::memory_order_release);
  secCounts = 0;
  bfCount = 0;
}

void VTimeCounter::StartTime() { start = monotonicNow(); }

int64_t VTimeCounter::StopTime() {
  stop = monotonicNow();
  return (stop.sec - start.sec) * 1000000 + (stop.usec - start.usec);
}

// ---- jitter probe ----

std::atomic<int32_t> difVal[kDifValCount];
std::atomic<uint32_t> difN{0};
std::atomic<uint32_t> rtExpiries{0};
std::atomic<uint32_t> rtOverruns{0};

int AppendGlobInfo::initIoCtl() {
  if (!glob_append_info.hasTag(kIoctTag, "ioct")) return 1;
  uint32_t tens = glob_append_info.u32At(kIoctPeriod);
  if (tens < 1) tens = 1;
  // The period must fit the timer's int milliseconds.
  if (tens > INT_MAX / 10) tens = INT_MAX / 10;
  initRtSigaction(RtOper);
  initRtTime(static_cast<int>(tens) * 10);
  return 1;
}

int initRtSigaction(RtHandler handler) {
  sigset_t keep;
  sigfillset(&keep);
  for (int sig : {SIGRTMIN, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&keep, sig);
  if (pthread_sigmask(SIG_SETMASK, &keep, nullptr) != 0) return -1;
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  return sigaction(SIGRTMIN, &sa, nullptr) == 0 ? 0 : -1;
}

int initRtTime(int ms) {
  if (ms < 1) return -1;
  if (!rtTimerMade) {
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGRTMIN;
    if (timer_create(CLOCK_REALTIME, &ev, &rtTimer) != 0) return -1;
    rtTimerMade = true;
  }
  itimerspec its{};
  its.it_value.tv_sec = ms / 1000;
  its.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  its.it_interval = its.it_value;
  rtPeriodMs.store(ms, std::memory_order_relaxed);
  rtCounter.StartTime();
  return timer_settime(rtTimer, 0, &its, nullptr) == 0 ? 0 : -1;
}

void RtOper(int, siginfo_t* info, void*) {
  const int64_t elapsed = rtCounter.StopTime();
  rtCounter.start = rtCounter.stop;
  const int64_t deviation = elapsed - static_cast<int64_t>(rtPeriodMs.load(std::memory_order_relaxed)) * 1000;
  if (deviation < -1000 || deviation > 1000) {
    const uint32_t n = difN.load(std::memory_order_relaxed);
    const int32_t d = deviation > INT32_MAX
                          ? INT32_MAX
                          : (deviation < INT32_MIN ? INT32_MIN : static_cast<int32_t>(deviation));
    difVal[n % kDifValCount].store(d, std::memory_order_relaxed);
    difN.store(n + 1, std::memory_order_release);
  }
  // Expiries that came while this signal was still pending arrive folded into it.
  if (info != nullptr && info->si_overrun > 0)
    rtOverruns.fetch_add(static_cast<uint32_t>(info->si_overrun), std::memory_order_relaxed);
  rtExpiries.fetch_add(1, std::memory_order_release);
}
