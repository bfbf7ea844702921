// The seam to the port workers. `main` starts one worker per device port with a driver: the PLC port
// worker, or the CAN worker for ports of the CAN co-processor. While a kind of worker is not built
// its flag is false and no such worker starts; its ports behave as ports without a worker (blocks
// stay at status 0, links stay pending).
#pragma once

#include <cstdint>

#include "shared/com_port_record.h"

namespace datahub {

inline constexpr bool kPortWorkerBuilt = true;
inline constexpr bool kCanWorkerBuilt = true;

// Start record of a CAN port, kept for the whole run: the port's 32-byte record and the descriptor of
// "/dev/spi", which all CAN ports share.
struct CanStartRecord {
  uint8_t port_record[ComPortRecord::kSize] = {};
  int32_t spi_fd = -1;
};

// Thread entries. process_thread takes a heap copy of the 32-byte record (uint8_t[32], new[]) that
// it owns and frees; can_process_thread a CanStartRecord that lives for the whole run.
void* process_thread(void* record);
void* can_process_thread(void* start_record);

}  // namespace datahub
