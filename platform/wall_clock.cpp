/*
 * Reads the system time and adds one process-wide offset held in an atomic, which is settable only
 * on a simulated board.
 */
#include "platform/wall_clock.h"

#include <atomic>

#include "platform/board.h"

namespace board {
namespace {

std::atomic<int64_t> g_step_us{0};

}  // namespace

timeval wall_now() {
  timeval t{};
  ::gettimeofday(&t, nullptr);
  const int64_t step = g_step_us.load(std::memory_order_relaxed);
  if (step == 0) return t;
  const int64_t us = int64_t(t.tv_sec) * 1000000 + t.tv_usec + step;
  t.tv_sec = static_cast<time_t>(us / 1000000);
  t.tv_usec = static_cast<suseconds_t>(us % 1000000);
  // Division truncates toward zero, so a negative sum leaves a negative remainder: -1500000 gives
  // -1 s and -500000 us, turned here into -2 s and 500000 us.
  if (t.tv_usec < 0) {
    t.tv_usec += 1000000;
    t.tv_sec -= 1;
  }
  return t;
}

std::time_t wall_seconds() { return wall_now().tv_sec; }

namespace sim {

bool step_wall_clock(int64_t us) {
  if (!simulated()) return false;
  g_step_us.store(us, std::memory_order_relaxed);
  return true;
}

}  // namespace sim
}  // namespace board
