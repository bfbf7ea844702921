// The touch reader's share of a tap: a driver record written into the touch FIFO until the press it
// completes is taken from touchMsgList by the main loop's side, through the reader's own pass
// (blocking read, averaging, matrix, state machine, ring), side by side with a bare write and read
// of 8 bytes through a FIFO handed to another thread. Each iteration is timed alone; the counters
// give the median and the 99th percentile in microseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/screen/VTouch.h"

namespace {

using Clock = std::chrono::steady_clock;

// A FIFO in a private folder, opened read-write so that neither side blocks in open.
class Fifo {
 public:
  Fifo() {
    char tmpl[] = "/tmp/touchbench.XXXXXX";
    if (const char* d = ::mkdtemp(tmpl)) dir_ = d;
    path_ = dir_ + "/ads7846";
    ::mkfifo(path_.c_str(), 0600);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~Fifo() {
    ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  int fd() const { return fd_; }
  void put(uint16_t pen, int16_t x, int16_t y, uint16_t stamp) const {
    uint8_t r[VTsEvent::kSize];
    VTsEvent{pen, x, y, stamp}.encode(r);
    if (::write(fd_, r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::abort();
  }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

template <class Ready>
double waitUntil(Clock::time_point t0, Ready ready) {
  while (!ready()) {
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void BM_touchRecordToPress(benchmark::State& state) {
  Fifo fifo;
  VTouch::resetStates();
  VTouch::matrix = VMatrix{1, 0, 0, 0, 1, 0, 1};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> passes{0};
  // The reader thread's loop, counting its passes.
  std::thread reader([&] {
    VMsg records[kTouchOutRecords];
    int n = 1;
    while (!stop.load(std::memory_order_relaxed)) {
      VTsEvent e;
      if (readDataFromTouchDriver(fifo.fd(), &e, n)) touchStep(-1, e, records, &n);
      passes.fetch_add(1, std::memory_order_release);
    }
  });
  std::vector<double> us;
  uint16_t stamp = 0;
  VMsg m;
  for (auto _ : state) {
    // The first sample puts the machine in its pressed-down state; the second completes the press.
    const uint32_t before = passes.load(std::memory_order_acquire);
    fifo.put(1, 200, 100, stamp++);
    while (passes.load(std::memory_order_acquire) == before) std::this_thread::yield();
    const auto t0 = Clock::now();
    fifo.put(1, 200, 100, stamp++);
    const double t = waitUntil(t0, [&] { return touchMsgList.take(&m) == 1; });
    state.SetIterationTime(t / 1e6);
    us.push_back(t);
    fifo.put(0, 0, 0, stamp);
    while (touchMsgList.take(&m) == 0) std::this_thread::yield();
    // Far apart in time, so that no tap pairs with the last into a double click.
    stamp = static_cast<uint16_t>(stamp + 100);
  }
  stop = true;
  fifo.put(0, 0, 0, stamp);
  reader.join();
  report(state, us);
}
BENCHMARK(BM_touchRecordToPress)->UseManualTime()->Iterations(5000);

void BM_fifoWriteRead8(benchmark::State& state) {
  Fifo fifo;
  std::atomic<uint32_t> got{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    uint8_t r[VTsEvent::kSize];
    while (!stop.load(std::memory_order_relaxed))
      if (::read(fifo.fd(), r, sizeof r) == static_cast<ssize_t>(sizeof r))
        got.fetch_add(1, std::memory_order_release);
  });
  std::vector<double> us;
  uint32_t seen = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fifo.put(1, 200, 100, 0);
    ++seen;
    const double t = waitUntil(t0, [&] { return got.load(std::memory_order_acquire) == seen; });
    state.SetIterationTime(t / 1e6);
    us.push_back(t);
  }
  stop = true;
  fifo.put(0, 0, 0, 0);
  reader.join();
  report(state, us);
}
BENCHMARK(BM_fifoWriteRead8)->UseManualTime()->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
