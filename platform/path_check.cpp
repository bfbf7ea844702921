#include "platform/path_check.h"

#include <pthread.h>

#include <atomic>

namespace board {
namespace {

// Turns are never numbered twice, so that a device looked at in a turn before path_check_every_use
// looks again in the first turn after it.
std::atomic<bool> g_counting{false};
std::atomic<uint32_t> g_turn{0};

}  // namespace

void path_check_turn() {
  // A child after fork counts no turns of its own: every use there looks, until it counts some.
  static const bool childLooksAlways = ::pthread_atfork(nullptr, nullptr, path_check_every_use) == 0;
  (void)childLooksAlways;
  g_turn.fetch_add(1, std::memory_order_acq_rel);
  g_counting.store(true, std::memory_order_release);
}

void path_check_every_use() { g_counting.store(false, std::memory_order_release); }

bool PathCheck::due() {
  if (!g_counting.load(std::memory_order_acquire)) return true;
  const uint32_t turn = g_turn.load(std::memory_order_acquire);
  if (turn == seen_) return false;
  seen_ = turn;
  return true;
}

}  // namespace board
