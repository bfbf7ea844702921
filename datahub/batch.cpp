#include "datahub/batch.h"

#include <unistd.h>

#include <cstring>

#include "datahub/port_worker.h"
#include "datahub/store.h"

namespace datahub {

bool is_batch_driver(int driver) {
  return driver == 404 || driver == 422 || (driver >= 1001 && driver <= 1006);
}

bool is_pass_batch_driver(int driver) { return driver == 404 || driver == 1001; }

int entries_of(const OptArea& area) { return area.elem == 0 ? 1 : (area.count > 0 ? area.count : 0); }

int build_OMRON_buff(const OptArea* first, int k, std::vector<DrvBatchEntry>& out) {
  int n = 0;
  const OptArea* a = first;
  for (int i = 0; i < k; ++i, a = a->next) {
    DrvBatchEntry e;
    e.station = a->station;
    e.elemSize = a->elem;
    e.regType = a->type;
    e.byteOffset = a->byte_offset;
    if (a->elem == 0) {
      e.address = a->start;
      e.count = static_cast<uint16_t>(a->count);
      out.push_back(e);
      ++n;
      continue;
    }
    e.count = 1;
    // Positions in 64 bits; registration keeps every element within the signed 32-bit range.
    for (int32_t j = 0; j < a->count; ++j) {
      e.address = static_cast<int32_t>(int64_t{a->start} + j);
      out.push_back(e);
      ++n;
    }
  }
  return n;
}

int foud_opto_num(const OptList& list) {
  int k = 0;
  for (const OptArea* a = list.head()->next; a != list.tail() && k < kPassBatchMaxAreas; a = a->next) ++k;
  return k;
}

namespace {

int cost_of(const OptArea& a) {
  if (a.elem != 0) return a.count;
  // A bit area that crosses a 16-bit word boundary costs two words.
  return (a.start % 16) + a.count > 15 ? 2 : 1;
}

}  // namespace

int foud_bat_read_opt(const OptList& list) {
  int k = 0;
  int64_t cost = 0;
  for (const OptArea* a = list.head()->next; a != list.tail(); a = a->next) {
    if (a->type == 128 || a->type == 129) break;
    if (cost + cost_of(*a) > kPassBatchMaxCost) break;
    cost += cost_of(*a);
    ++k;
  }
  return k;
}

int foud_MQSC_bat_read_opt(const OptList& list, bool* stopped) {
  int k = 0;
  *stopped = false;
  for (const OptArea* a = list.head()->next; a != list.tail(); a = a->next) {
    if (a->type >= 128 && a->type <= 133) {
      *stopped = true;
      break;
    }
    ++k;
  }
  return k;
}

void refresh_bat_ORG(const OptArea* first, const DrvBatchEntry* entries, int k, int status) {
  const OptArea* a = first;
  std::vector<uint8_t> data;
  for (int i = 0; i < k; ++i, a = a->next) {
    if (a->elem == 0) {
      refresh_ORG_buff(*a, entries->value, sizeof entries->value, status);
      ++entries;
      continue;
    }
    // One element of the area per entry, at element x element size.
    const int elem = a->elem == 1 || a->elem == 2 || a->elem == 4 ? a->elem : 0;
    data.assign(static_cast<size_t>(entries_of(*a)) * elem, 0);
    for (int j = 0; j < entries_of(*a); ++j, ++entries)
      if (elem != 0) memcpy(data.data() + static_cast<size_t>(j) * elem, entries->value, elem);
    refresh_ORG_buff_omron(*a, data.data(), static_cast<int32_t>(data.size()), status);
  }
}

namespace {

// The k areas from the first with their entries; the entries are rebuilt for every call, the plug-in
// may keep nothing but what it was told at registration.
struct Batch {
  const OptArea* first = nullptr;
  int areas = 0;
  std::vector<DrvBatchEntry>* entries = nullptr;
};

enum class BatchEnd { kRead, kReadFailed, kRegisterFailed };

// Registers the batch (when the areas changed or a call failed), reads it and stores its areas.
BatchEnd register_and_read(PortWorker& w, const Batch& b) {
  std::vector<DrvBatchEntry>& e = *b.entries;
  const int n = static_cast<int>(e.size());
  if (w.areas_changed) {
    const int r = w.drv.omron_register(e.data(), n, &w.info);
    if (r != kDrvResultOk) {
      // Status 2 for a silent PLC as the design has it, 3 for any other refusal: the blocks must not
      // go on showing the values of before as good.
      refresh_bat_ORG(b.first, e.data(), b.areas, result_status(r));
      return BatchEnd::kRegisterFailed;
    }
  }
  const int r = w.drv.omron_read(e.data(), n, &w.info);
  refresh_bat_ORG(b.first, e.data(), b.areas, result_status(r));
  return r == kDrvResultOk ? BatchEnd::kRead : BatchEnd::kReadFailed;
}

Batch make_batch(PortWorker& w, const OptArea* first, int k) {
  w.batch.clear();
  build_OMRON_buff(first, k, w.batch);
  return Batch{first, k, &w.batch};
}

bool pass_batch(PortWorker& w) {
  if (w.batch_pass_read || w.areas.empty()) return false;
  const int k = w.driver == 404 ? foud_opto_num(w.areas) : foud_bat_read_opt(w.areas);
  if (k == 0) {
    w.batch_pass_read = true;
    return false;
  }
  const Batch b = make_batch(w, w.areas.head()->next, k);
  const BatchEnd end = register_and_read(w, b);
  // A failed registration is tried again next cycle; a failed read makes the next pass register.
  if (end == BatchEnd::kRegisterFailed) return true;
  w.areas_changed = end == BatchEnd::kReadFailed;
  w.batch_pass_read = true;
  // Driver 1001 reads only the areas after the batch singly: the next cycle's cursor step lands on
  // the first of them. Driver 404 reads every area singly, from the first.
  if (w.driver == 1001) {
    OptArea* last = w.areas.head()->next;
    for (int i = 1; i < k; ++i) last = last->next;
    w.areas.cursor = last;
  } else {
    w.areas.cursor = w.areas.head();
  }
  usleep(1);
  return true;
}

bool cycle_batch(PortWorker& w) {
  if (!w.areas.is_area(w.areas.cursor)) return false;
  bool stopped = false;
  const int k = foud_MQSC_bat_read_opt(w.areas, &stopped);
  OptArea* a = w.areas.head()->next;
  const bool do_register = w.areas_changed;
  for (int done = 0; done < k;) {
    // Whole areas, at most 70 entries (an area of more entries goes alone).
    OptArea* first = a;
    int areas = 0, entries = 0;
    while (done + areas < k && (areas == 0 || entries + entries_of(*a) <= kCycleBatchChunk)) {
      entries += entries_of(*a);
      ++areas;
      a = a->next;
    }
    w.areas_changed = do_register;
    if (register_and_read(w, make_batch(w, first, areas)) != BatchEnd::kRead) {
      w.areas_changed = true;
      return true;
    }
    done += areas;
  }
  w.areas_changed = false;
  if (!stopped) return true;
  // The areas from the first one of type 128-133 on are read one by one.
  for (; a != w.areas.tail(); a = a->next) read_area(w, *a);
  w.areas.cursor = w.areas.tail()->prev;
  usleep(1);
  return true;
}

}  // namespace

bool batch_cycle(PortWorker& w) {
  if (w.drv.omron_read == nullptr || w.drv.omron_register == nullptr) return false;
  return is_pass_batch_driver(w.driver) ? pass_batch(w) : cycle_batch(w);
}

}  // namespace datahub
