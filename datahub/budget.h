// The memory that peers make the server hold: registered blocks with the read areas their port
// worker builds for them, FAT entries and queued real-time links. One budget for all of it, so that
// no peer can make the process allocate until it can no longer start a thread. A request that would
// pass the budget is refused; what ages out, is removed or is fetched gives its bytes back.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace datahub {

// panel.conf setting and its default, in KiB.
inline constexpr const char* kMemoryBudgetSetting = "datahub_memory_kb";
inline constexpr int64_t kDefaultMemoryBudgetKb = 16384;

class MemoryBudget {
 public:
  explicit MemoryBudget(int64_t limit_bytes) : limit_(limit_bytes) {}
  // Takes n bytes; false, taking nothing, when they would pass the limit.
  bool take(int64_t n);
  void give(int64_t n) { used_.fetch_sub(n, std::memory_order_relaxed); }
  int64_t used() const { return used_.load(std::memory_order_relaxed); }
  int64_t limit() const { return limit_.load(std::memory_order_relaxed); }
  void set_limit(int64_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> used_{0};
  std::atomic<int64_t> limit_;
};

extern MemoryBudget memory_budget;

// Reads the setting of panel.conf into the budget (the start-up does this once).
void load_memory_budget();

// What a block of this (normalised) address holds: its node, its data and, on a port with a worker,
// the read areas the worker builds for it (one per longest area of the port, at most).
int64_t block_charge(const VRegAddr& a);
int64_t entry_charge();
// A real-time link with a data buffer of `size` bytes.
int64_t link_charge(int32_t size);

}  // namespace datahub
