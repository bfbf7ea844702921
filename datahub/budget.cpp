/*
 * Keeps one lock-free count of the bytes held for peers and works out what a block, an entry or a
 * link costs. The charges depend only on their arguments and the port's limits, so give must get
 * the same amount that take was given, or the count drifts.
 */
#include "datahub/budget.h"

#include <algorithm>
#include <cstdio>

#include "datahub/addr_norm.h"
#include "datahub/opt.h"
#include "datahub/port_worker.h"
#include "datahub/realtime.h"
#include "datahub/state.h"
#include "datahub/tables.h"
#include "shared/panel_conf.h"

namespace datahub {

MemoryBudget memory_budget{kDefaultMemoryBudgetKb * 1024};

// Comparing with the room left avoids overflow in cur + n. A failed exchange reloads cur, so the
// limit is checked again.
bool MemoryBudget::take(int64_t n) {
  int64_t cur = used_.load(std::memory_order_relaxed);
  do {
    if (n > limit() - cur) return false;
  } while (!used_.compare_exchange_weak(cur, cur + n, std::memory_order_relaxed));
  return true;
}

void load_memory_budget() {
  // At most 1 GiB: a 32-bit process could not hold more anyway.
  const int64_t kb = panel_conf_number(kMemoryBudgetSetting, kDefaultMemoryBudgetKb, 1, int64_t{1} << 20);
  memory_budget.set_limit(kb * 1024);
  printf("datahub: memory for peers %lld KiB\r\n", static_cast<long long>(kb));
}

int64_t block_charge(const VRegAddr& a) {
  int64_t bytes = static_cast<int64_t>(sizeof(OrgBlock)) + std::max<int32_t>(cal_commbuf_size(a), 1);
  const int port = a.devicePort;
  if (port_has_worker(port)) {
    const int64_t longest = area_limits(a.elemBytes, worker_limits(com_info[port])).max_len;
    const int64_t count = std::max<int64_t>(a.count, 1);
    // Rounded up: 100 elements with a longest area of 30 are charged as 4 areas.
    bytes += (count + longest - 1) / longest * static_cast<int64_t>(sizeof(OptArea));
  }
  return bytes;
}

int64_t entry_charge() { return static_cast<int64_t>(sizeof(FatEntry)); }

int64_t link_charge(int32_t size) {
  return static_cast<int64_t>(sizeof(RealLink)) + std::max<int32_t>(size, 1);
}

}  // namespace datahub
