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

// Polls done every 20 ms; true as soon as it holds, false when timeout passed first.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Whether no process has this pid (a pid of 0 or below names none).
inline bool gone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace test_support
