/*
 * Holds the state that start-up fills in for the other threads, plus an atomic flag per port that
 * tells when its worker has ended.
 */
#include "datahub/state.h"

#include <atomic>

#include "datahub/workers.h"

namespace datahub {

int mode = 0;
int semid = -1;
ShareMemSem share_sem;
std::optional<ShareMemSeg> share_mem;
std::vector<ComPortRecord> com_info;

namespace {

std::atomic<bool> worker_ended[256];

}  // namespace

// Mirrors the choice start_ports makes, so the two must change together.
bool port_has_worker(int port) {
  if (port < 0 || static_cast<size_t>(port) >= com_info.size()) return false;
  const ComPortRecord& r = com_info[port];
  if (!r.hasDriver() || r.workingMode == ComPortRecord::kModeNoWorker) return false;
  return r.workingMode == ComPortRecord::kModeCan ? kCanWorkerBuilt : kPortWorkerBuilt;
}

// The acquire pairs with the release in mark_worker_ended; ports outside 0 to 255 read as not
// ended.
bool port_worker_ended(int port) {
  return port >= 0 && port < 256 && worker_ended[port].load(std::memory_order_acquire);
}

void mark_worker_ended(int port) {
  if (port >= 0 && port < 256) worker_ended[port].store(true, std::memory_order_release);
}

}  // namespace datahub
