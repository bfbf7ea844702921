// What wakes a port worker that has no area to read: blocks registered or taken back, and links
// queued. Such a worker waits here instead of looking again after a pause; every post wakes all
// waiting workers, and each looks whether the news is its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace datahub {

class PortWake {
 public:
  // The number of posts so far. A worker takes it before it looks for work, so that a post made
  // while it looks ends its wait at once.
  uint64_t posts();
  void post();
  // Blocks until a post after `seen`.
  void wait_past(uint64_t seen);

  // The waits begun so far, and a wait until there were at least n (what a test watches).
  uint64_t waits();
  void await_waits(uint64_t n);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t posts_ = 0;
  uint64_t waits_ = 0;
};

// The one of the process: never destroyed, a worker may be waiting at exit.
PortWake& port_wake();

}  // namespace datahub
