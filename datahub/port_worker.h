// The port worker: one thread per device port with a PLC driver (the CAN worker, can_worker.h, is the
// same worker with its own cycle). It loads the port's driver plug-in,
// initialises it with the port's line settings and then cycles for ever: up to three queued
// real-time requests of its port, the read areas brought up to date with the registered blocks, and
// one area read from the PLC and stored into the blocks it covers. The plug-in is always called with
// no lock held, so a slow PLC delays only its own port.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datahub/drv_abi.h"
#include "datahub/opt.h"
#include "shared/com_port_record.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

// The buffers start at this size and grow to the largest area or link served.
inline constexpr int32_t kMinIoBuf = 1024;

struct PortWorker {
  uint8_t record[ComPortRecord::kSize] = {};  // copy of the port's record (zq_plc_init2 gets it)
  ComPortRecord rec;
  int port = 0;    // device port number: record byte 0, as in register addresses
  int driver = 0;  // record bytes 10-11
  bool slave = false;
  char device[kDevicePathSize] = {};  // the 16-byte copy of the device table entry
  DrvLineCfg line;
  DrvPortInfo info;
  PortLimits limits;
  DriverEntries drv;

  OptList areas;
  // Areas rebuilt since the batch registration last saw them (the batch reads clear it).
  bool areas_changed = false;
  // Batch drivers: the areas of the current pass were read as a batch.
  bool batch_pass_read = false;
  std::vector<DrvBatchEntry> batch;  // the entries of the batch being read, sized for it

  // CAN ports: every plug-in call gets the process-wide co-processor mutex; links are single calls
  // without the drivers' byte handling.
  bool can = false;
  pthread_mutex_t* spi_mutex = nullptr;
  int can_failures = 0;      // consecutive failed batch reads
  uint64_t idle_pauses = 0;  // cycles that found no area to read and waited for news
  // The posts of port_wake() when the last cycle began (none yet: its first cycle never waits).
  uint64_t news_seen = UINT64_MAX;

  std::vector<uint8_t> read_buf = std::vector<uint8_t>(kMinIoBuf);
  std::vector<uint8_t> write_buf = std::vector<uint8_t>(kMinIoBuf);
  std::vector<uint8_t> link_buf = std::vector<uint8_t>(kMinIoBuf);  // the value of the link being served
};

// The read limits of a port's worker: the record's, bit areas of batch drivers at most 32 bits.
PortLimits worker_limits(const ComPortRecord& rec);

// Start steps 1 to 3: the record, the device path (from `ttyp_change` when `uart_changed`), the
// records for the plug-in, the port limits and the slave flag.
void worker_setup(PortWorker& w, const uint8_t* record, bool uart_changed);
// Start steps 4 to 6: a slave port first runs the plug-in's slave loop; then the plug-in is loaded,
// its entry points looked up and it is initialised. False, with the messages printed, when the file
// or one of zq_plc_init, zq_plc_read and zq_plc_write is missing: the worker then ends, its blocks
// stay at status 0 and its links pending.
bool worker_start(PortWorker& w, int mode);

// One cycle: up to three links, the cursor, the rebuild, the batch read, the area read, the wait.
void port_cycle(PortWorker& w);
// A cycle's first part: carries out the oldest pending link of the port; false when there was none.
bool serve_link(PortWorker& w);
// A cycle's area read: reads the area under the cursor, if any, and stores the result.
void read_current_area(PortWorker& w);
// One area read with zq_plc_read and its store (driver 1001: the batch drivers' store).
void read_area(PortWorker& w, const OptArea& area);

// Data size of `count` elements of size `elem` (as for a register address).
int32_t elements_size(int elem, int32_t count);

// Writes that change the bytes of byte-addressed words or double words of these drivers are not
// copied into the blocks; their next read brings the values.
bool write_skips_blocks(int driver, const VRegAddr& a);

// Plug-in loading for the workers: the handle (printing "so not find" when there is none), an entry
// point (printing "didn't find <name>" when it is missing).
void* load_plugin(const std::string& file);
void* find_entry(void* handle, const char* name);
// The plug-in of the worker's port, for its cycles: with slave_loop the plug-in's slave loop runs
// first (initialised with `lock`, the lines' lock handed to the plug-in); then the plug-in is loaded
// and zq_plc_init, zq_plc_read and zq_plc_write looked up into w.drv. Null when the file is missing.
void* load_driver(PortWorker& w, int run_mode, bool slave_loop, pthread_mutex_t* lock);
// The shared local-register areas handed to a slave loop; null without the segment.
void local_areas(uint32_t** bits, uint8_t** words);
// One worker per port number: true for the first claim of a port.
bool claim_port(int port);
// The rest of a worker thread after its setup: claims the port, starts the plug-in and cycles for
// ever; frees the worker when it cannot start. A worker that ends leaves its port's blocks and links
// as ports without a worker leave them, and the port claimed: its entries are nobody's to rebuild.
void run_worker(PortWorker* w, bool (*start)(PortWorker&, int), void (*cycle)(PortWorker&));

// The thread: takes a heap copy of the 32-byte record (new[]), which it frees.
void* process_thread(void* record);

}  // namespace datahub
