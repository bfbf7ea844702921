// The tick counter of gui: +1 every 95 ms from the tick timer, 0 until the timer runs. Time-outs,
// blinking, key repeat and sampling count in these ticks. Read without a lock.
//
// The tick thread alone takes the tick signal: the entry blocks SIGALRM before any thread exists,
// so every thread inherits the block, and the tick thread takes each expiry with sigwaitinfo and
// runs the tick body itself. No tick work runs in a signal handler.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> timer_info;

// Ticks per second and per minute, for callers that turn times into ticks.
constexpr uint32_t kTickMs = 95;
constexpr uint32_t kTicksPerMinute = 600;
// The interval timer's first expiry and period.
constexpr long kTickPeriodUs = 95000;
// Ticks between two runs of the ten-tick work (the clock words and the device checks).
constexpr int kTenTickWork = 10;

// Blocks the tick signal in the calling thread (threads started from it afterwards inherit the
// block). The entry calls it first; so does a test before it starts Timer. 0, or the error number.
int blockTickSignal();

// Thread slot 13: arms the interval timer (first expiry and period 95 ms) and takes every expiry
// with sigwaitinfo, running timeSignalFunc for it on this thread. Expiries that pass while the
// body is busy are not made up. Never returns.
void* Timer(void*);

// The tick body, one call per expiry taken: timer_info + 1, the heartbeat LW 9034-9035 (waiting
// for the shared-memory semaphore like every write), and on ticks 1, 11, 21, ... the ten-tick
// work: the clock words LW 10000-10006, then the removable-device checks (tickSteps). The words go
// through VSysWord.
void timeSignalFunc(int);

// Blocks the calling thread until timer_info reaches `tick` (counted round the wrap: a tick at most
// 2^31 behind counts as reached), wakeTickWaiters() is called, or timeoutMs milliseconds pass (a
// negative time-out waits without limit). Gives timer_info. Threads that work on the tick wait here
// instead of looking at the counter in a loop.
uint32_t waitForTick(uint32_t tick, int timeoutMs);
// Every waiter of waitForTick returns.
void wakeTickWaiters();
// Moves timer_info by n and lets the waiters look at it: the tick body's step, and the form for
// tests that step the tick by hand.
void advanceTicks(uint32_t n);

// Signals of the tick that reached a thread other than the tick thread (one that had not blocked
// it) and were only noted there; 0 while every thread keeps the block.
uint32_t strayTickSignals();

// The main loop's per-tick gate, called once per turn: does its work at most once per tick, and
// once for ticks missed between two turns.
void BfTimer();
// The cursor blink, BfTimer's first step with the tick; the start-up points it at the entry caret.
inline void (*cursorBlinkHook)(uint32_t tick) = nullptr;

// The steps of the ten-tick work and of BfTimer that higher floors own, each installed by its
// owner's file at static start-up when that file is part of the program; a null step is left out.
struct TickSteps {
  void (*devices)() = nullptr;      // the removable devices: block stores, mouse, USB printer
  void (*screenSaver)() = nullptr;  // the screen saver's countdown
  void (*winReturn)() = nullptr;    // the window return's countdown
  void (*logout)() = nullptr;       // the automatic log-out
};
inline constinit TickSteps tickSteps;

// Puts the tick counter, the ten-tick countdown and BfTimer's last tick back to 0 (tests step the
// tick by hand; the program never does this).
void resetTickState();

// Microsecond stopwatch on the monotonic clock (the panel sets its wall clock from the clock
// words, which would make a wall-clock stopwatch jump). Safe to use in a signal handler.
struct VTimeCounter {
  struct Stamp {
    int64_t sec = 0;
    int32_t usec = 0;
  };
  Stamp start;
  Stamp stop;

  void StartTime();
  // Records the stop; stop - start in microseconds.
  int64_t StopTime();
};

// The jitter probe of the main loop's thread (on when the settings block holds "ioct").
using RtHandler = void (*)(int, siginfo_t*, void*);
// Blocks every signal in the calling thread except the first real-time signal and the crash
// signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, which the crash screen needs), then installs
// handler for the first real-time signal with every signal masked during it. 0 or -1.
int initRtSigaction(RtHandler handler);
// Arms (or re-arms) the probe's POSIX timer on the real-time clock: first expiry and period ms
// milliseconds, raising the first real-time signal. 0 or -1.
int initRtTime(int ms);
// The probe's handler: measures the time since the last expiry and records deviations of more than
// 1 ms from the armed period in difVal (cyclically) and difN. Uses only async-signal-safe calls.
void RtOper(int, siginfo_t*, void*);

constexpr int kDifValCount = 256;
extern std::atomic<int32_t> difVal[kDifValCount];
extern std::atomic<uint32_t> difN;
// Expiries the probe's handler has seen, and those the system folded into them while a signal was
// pending (its overrun count): together every expiry of the timer.
extern std::atomic<uint32_t> rtExpiries;
extern std::atomic<uint32_t> rtOverruns;
