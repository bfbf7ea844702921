#include "datahub/can_worker.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "datahub/batch.h"
#include "datahub/state.h"

namespace datahub {

pthread_mutex_t spi_mutex = PTHREAD_MUTEX_INITIALIZER;

void can_worker_setup(PortWorker& w, const CanStartRecord& start) {
  worker_setup(w, start.port_record, false);
  w.can = true;
  w.spi_mutex = &spi_mutex;
  w.info.spiFd = start.spi_fd;
  PortLimits l;
  // A zero limit in the record becomes 1, so that an area can hold at least one element. Bits are
  // also capped at 32, since a batch entry's value has only 4 bytes.
  l.words = w.rec.maxWords != 0 ? w.rec.maxWords : 1;
  l.bits = std::min<uint16_t>(w.rec.maxBits != 0 ? w.rec.maxBits : 1, kBatchMaxBits);
  l.word_gap = w.rec.wordGap;
  l.bit_gap = w.rec.bitGap;
  w.limits = l;
}

bool can_worker_start(PortWorker& w, int run_mode) {
  void* h = load_driver(w, run_mode, w.slave, w.spi_mutex);
  if (h == nullptr) return false;
  w.drv.canopen_read = reinterpret_cast<zq_CANOPEN_plc_read_fn>(find_entry(h, kZqCanopenPlcRead));
  printf("plc_driver_no=%d\r\n", w.driver);
  if (w.drv.init == nullptr || w.drv.read == nullptr || w.drv.write == nullptr ||
      w.drv.canopen_read == nullptr)
    return false;
  w.drv.init(&w.line, &w.info, w.spi_mutex);
  return true;
}

namespace {

// Reads the areas from `first` in batches of at most 36 entries (whole areas; an area of more
// entries goes alone) and stores each batch with its own status at once.
void read_batches(PortWorker& w, OptArea* first) {
  for (OptArea* a = first; a != w.areas.tail();) {
    OptArea* from = a;
    int areas = 0, entries = 0;
    // The areas == 0 test lets an oversized area through, otherwise the outer loop would never
    // advance. Areas of 20, 10 and 10 entries give a batch of 30 and then one of 10.
    while (a != w.areas.tail() && (areas == 0 || entries + entries_of(*a) <= kCanBatch)) {
      entries += entries_of(*a);
      ++areas;
      a = a->next;
    }
    // Sized from the port's areas every time: as many entries as these areas have.
    w.batch.clear();
    // Entries are appended, hence the clear before; their order must match the areas, because
    // refresh_bat_ORG walks both in step.
    build_OMRON_buff(from, areas, w.batch);
    const int r = w.drv.canopen_read(w.batch.data(), static_cast<int>(w.batch.size()), &w.info, w.spi_mutex);
    if (r == kDrvResultOk)
      w.can_failures = 0;
    else
      ++w.can_failures;
    // Failed batches are stored too, so their areas take on the error status.
    refresh_bat_ORG(from, w.batch.data(), areas, result_status(r));
  }
}

}  // namespace

void can_cycle(PortWorker& w) {
  // At most three links are served per cycle, so a long queue cannot hold up the reads.
  for (int i = 0; i < 3; ++i)
    if (!serve_link(w)) break;
  advance_cursor(w.areas);
  rebuild_OPT_areas(w.areas, w.port, w.limits);
  if (w.areas.empty()) {
    usleep(1);
    return;
  }
  read_batches(w, w.areas.head()->next);
  printf("1++++can_plc_no_response=%d\r\n", w.can_failures);
  // The count is of failures in a row, as one good batch sets it back to 0; it is tested only
  // after all batches of the cycle.
  if (w.can_failures > kCanMaxFailures) {
    printf("reinit LPC2119********************\r");
    w.drv.init(&w.line, &w.info, w.spi_mutex);
    w.can_failures = 0;
  }
  // The whole list has been read, so the cursor is left on its last area.
  w.areas.cursor = w.areas.tail()->prev;
  usleep(2);
}

void* can_process_thread(void* start_record) {
  const auto* start = static_cast<const CanStartRecord*>(start_record);
  auto* w = new PortWorker;
  can_worker_setup(*w, *start);
  printf("can process thread\r");
  printf("deviceport=%d\r\n", w->port);
  run_worker(w, can_worker_start, can_cycle);
  return nullptr;
}

}  // namespace datahub
