// Waiting in tests that watch other programs: a condition polled until it holds or time runs out,
// and whether a process is gone.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Polls done every `every` (20 ms by default); true as soon as it holds, false when timeout passed
// first. The timeout is where a test gives up, not a bound it checks: make it far longer than a
// loaded machine needs.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Whether no process has this pid (a pid of 0 or below names none).
inline bool gone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace test_support
