// Fixed-capacity ring queue of N records with a head and a tail index. One producer thread moves
// head, one consumer thread moves tail, so no lock is taken: the producer writes the record before
// it publishes head (release) and the consumer reads it before it gives the slot back by moving
// tail (release). The queue is full when the next head would meet tail, so it holds N - 1.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

template <class T, int32_t N>
class RingList {
  static_assert(N >= 2, "a ring needs at least one usable slot");

 public:
  static constexpr int32_t kSlots = N;

  constexpr RingList() = default;
  // Every slot starts as a copy of `fill`.
  constexpr explicit RingList(const T& fill) {
    for (auto& r : recs_) r = fill;
  }
  RingList(const RingList&) = delete;
  RingList& operator=(const RingList&) = delete;

  // Producer: 1 posted, 0 full (the record is dropped, the queue unchanged).
  int post(const T& rec) {
    const int32_t h = head_.load(std::memory_order_relaxed);
    const int32_t next = h + 1 == N ? 0 : h + 1;
    if (next == tail_.load(std::memory_order_acquire)) return 0;
    recs_[h] = rec;
    head_.store(next, std::memory_order_release);
    return 1;
  }

  // Consumer: 1 and the oldest record copied out, 0 when empty.
  int take(T* out) {
    const int32_t t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return 0;
    if (out) *out = recs_[t];
    tail_.store(t + 1 == N ? 0 : t + 1, std::memory_order_release);
    return 1;
  }

  // Consumer: gives every waiting record back at once by moving tail to head (the producer's index
  // is never written); the number dropped.
  int32_t drain() {
    const int32_t h = head_.load(std::memory_order_acquire);
    const int32_t t = tail_.load(std::memory_order_relaxed);
    tail_.store(h, std::memory_order_release);
    return (h - t + N) % N;
  }

  // Consumer: copies the oldest record without taking it; 0 when empty.
  int peek(T* out) const {
    const int32_t t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return 0;
    if (out) *out = recs_[t];
    return 1;
  }

  // Records waiting: (head - tail + N) mod N. Exact on the producer's or the consumer's thread,
  // a snapshot elsewhere.
  int32_t count() const {
    const int32_t h = head_.load(std::memory_order_acquire);
    const int32_t t = tail_.load(std::memory_order_acquire);
    return (h - t + N) % N;
  }
  bool empty() const { return count() == 0; }
  bool full() const { return count() == N - 1; }

  int32_t head() const { return head_.load(std::memory_order_acquire); }
  int32_t tail() const { return tail_.load(std::memory_order_acquire); }

  // Direct access to a slot (0 <= i < N) for code that inspects queued records on the consumer's
  // thread; an index outside wraps.
  T& slot(int32_t i) { return recs_[((i % N) + N) % N]; }
  const T& slot(int32_t i) const { return recs_[((i % N) + N) % N]; }

 private:
  T recs_[N]{};
  std::atomic<int32_t> head_{0};
  std::atomic<int32_t> tail_{0};
};

// A ring whose consumer thread sleeps until a record is posted, instead of looking again and again.
// The producer publishes the record first and then takes the wake mutex to notify, so a consumer
// that found the ring empty under that mutex cannot miss the record. The mutex and condition are
// never destroyed: a consumer may still wait on them while the process exits.
template <class T, int32_t N>
class WakeRing : public RingList<T, N> {
  struct Wake {
    std::mutex m;
    std::condition_variable cv;
  };

 public:
  int post(const T& rec) {
    const int r = RingList<T, N>::post(rec);
    if (r == 1) wakeAll();
    return r;
  }

  // Wakes the consumer without a record (it looks at its stop flag).
  void wakeAll() {
    Wake& w = wake();
    std::lock_guard<std::mutex> lock(w.m);
    w.cv.notify_all();
  }

  // Consumer: returns once a record waits or `stop()` holds, or after `timeout` when one is given
  // (a negative timeout waits without end); true when a record waits.
  template <class Stop>
  bool waitForRecord(Stop stop, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    Wake& w = wake();
    std::unique_lock<std::mutex> lock(w.m);
    const auto ready = [&] { return !this->empty() || stop(); };
    if (timeout.count() < 0)
      w.cv.wait(lock, ready);
    else
      w.cv.wait_for(lock, timeout, ready);
    return !this->empty();
  }
  bool waitForRecord(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    return waitForRecord([] { return false; }, timeout);
  }

 private:
  // Made on first use, so that a ring stays constant-initialised.
  Wake& wake() {
    Wake* w = wake_.load(std::memory_order_acquire);
    if (w != nullptr) return *w;
    Wake* made = new Wake;
    if (wake_.compare_exchange_strong(w, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *w;
  }
  std::atomic<Wake*> wake_{nullptr};
};
