// The CAN worker: one thread per device port of working mode 0x10, reached through the board's CAN
// co-processor on "/dev/spi". It is the port worker with four differences: every plug-in call gets
// the one process-wide `spi_mutex`, so the plug-ins of several CAN ports never use the co-processor
// at the same time; all areas are read every cycle in batches of 36 entries; consecutive failed
// batch reads are counted and more than eight initialise the co-processor again; and links are
// single plug-in calls without the drivers' byte handling.
#pragma once

#include <pthread.h>

#include "datahub/port_worker.h"
#include "datahub/workers.h"

namespace datahub {

extern pthread_mutex_t spi_mutex;

inline constexpr int kCanBatch = 36;
inline constexpr int kCanMaxFailures = 8;

// Start steps from the start record: the normal device table only, "/dev/spi" in DrvPortInfo bytes
// 0-3, the record's own limits (no special values for any driver number), bit areas of at most 32.
void can_worker_setup(PortWorker& w, const CanStartRecord& start);
// Slave loop, loading, the entry points (zq_plc_init, zq_plc_read, zq_plc_write,
// zq_CANOPEN_plc_read) and the first initialisation. False when the plug-in or an entry point is
// missing: the worker then ends like a port worker.
bool can_worker_start(PortWorker& w, int mode);
// One cycle: up to three links, the area rebuild, the batch reads of all areas and the failure count.
void can_cycle(PortWorker& w);

}  // namespace datahub
