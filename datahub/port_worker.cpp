#include "datahub/port_worker.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "datahub/addr_norm.h"
#include "datahub/batch.h"
#include "datahub/local.h"
#include "datahub/port_wake.h"
#include "datahub/realtime.h"
#include "datahub/rw_op.h"
#include "datahub/state.h"
#include "datahub/store.h"

namespace datahub {

std::string driver_file_name(int mode, int port) {
  char name[32];
  snprintf(name, sizeof name, mode == 0 ? kPlcDriverFileFormat : kSimPlcDriverFileFormat, port);
  return name;
}

void device_path_copy(int port, bool changed, char (&out)[kDevicePathSize]) {
  memset(out, 0, sizeof out);
  const char* const* table = changed ? ttyp_change : ttyp;
  const int n = changed ? static_cast<int>(std::size(ttyp_change)) : static_cast<int>(std::size(ttyp));
  if (port < 0 || port >= n) return;
  strncpy(out, table[port], sizeof out - 1);
}

int32_t elements_size(int elem, int32_t count) {
  return count < 0 || !isElementSize(elem) ? 0 : elementBytes(elem, count);
}

namespace {

// Drivers whose byte-addressed double words have their 16-bit halves exchanged, or start at the
// byte offset: their writes of byte-addressed words and double words stay out of the blocks.
bool is_byte_order_driver(int driver) { return is_exchange_driver(driver) || is_offset_driver(driver); }

bool rcw_skips_blocks(const PortWorker& w, const VRegAddr& a) {
  return !w.can && is_byte_order_driver(w.driver) && a.addrUnit == 1 && a.elemBytes == 4;
}

// A buffer of at least n bytes, its first n bytes (and never fewer than the minimum) cleared. A
// buffer that once grew for a large area is not cleared whole for every small one.
uint8_t* cleared(std::vector<uint8_t>& buf, int32_t n) {
  if (n > static_cast<int32_t>(buf.size())) buf.resize(static_cast<size_t>(n));
  const size_t clear = std::min(buf.size(), static_cast<size_t>(std::max(n, kMinIoBuf)));
  std::fill(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(clear), 0);
  return buf.data();
}

DrvRegRequest request_of(const VRegAddr& a) {
  DrvRegRequest r;
  r.station = a.station;
  r.elemSize = a.elemBytes;
  r.regType = a.regType;
  r.address = addr_of(a);
  r.byteOffset = a.byteOffset;
  return r;
}

int plc_read(PortWorker& w, const VRegAddr& a, uint8_t* buf, int32_t count) {
  DrvRegRequest req = request_of(a);
  DrvDataDesc d;
  d.count = count;
  d.data = buf;
  return w.drv.read(&req, &d, &w.info, w.spi_mutex);
}

int plc_write(PortWorker& w, const VRegAddr& a, uint8_t* buf, int32_t count) {
  DrvRegRequest req = request_of(a);
  DrvDataDesc d;
  d.count = count;
  d.data = buf;
  return w.drv.write(&req, &d, &w.info, w.spi_mutex);
}

// A write of up to three calls, until one succeeds; one call on CAN ports.
int plc_write3(PortWorker& w, const VRegAddr& a, uint8_t* buf, int32_t count) {
  int r = plc_write(w, a, buf, count);
  for (int i = 1; i < 3 && r != kDrvResultOk && !w.can; ++i) r = plc_write(w, a, buf, count);
  return r;
}

// What the worker copied of a link under `mutex`.
struct LinkCopy {
  int16_t kind = 0;
  VRegAddr addr;
  uint8_t op[kOpRecordSize] = {};
  int32_t size = 0;  // the address's data size
};

void finish_link(RealLink* l, int status, const uint8_t* data, int32_t n, const uint8_t* op) {
  std::lock_guard<std::mutex> lock(mutex);
  if (data != nullptr) memcpy(l->data, data, static_cast<size_t>(std::min(n, l->data_len)));
  if (op != nullptr) memcpy(l->op, op, kOpRecordSize);
  l->status = static_cast<int16_t>(status);
}

void serve_read(PortWorker& w, RealLink* l, const LinkCopy& c) {
  uint8_t* buf = cleared(w.read_buf, c.size);
  const int status = result_status(plc_read(w, c.addr, buf, c.addr.count));
  finish_link(l, status, status == 1 ? buf : nullptr, c.size, nullptr);
}

void serve_write(PortWorker& w, RealLink* l, const LinkCopy& c, int32_t len) {
  const int status = result_status(plc_write3(w, c.addr, w.write_buf.data(), c.addr.count));
  // Into the blocks before the link shows the result: a client that sees its write done and then
  // reads the block finds the value (the two locks are never held together).
  if (status == 1 && (w.can || !write_skips_blocks(w.driver, c.addr)))
    refresh_writeOK_ORG(c.addr, w.write_buf.data(), len);
  finish_link(l, status, nullptr, 0, nullptr);
}

void serve_read_change_write(PortWorker& w, RealLink* l, LinkCopy& c) {
  const int32_t size = c.size;
  uint8_t* rbuf = cleared(w.read_buf, size);
  int r = plc_read(w, c.addr, rbuf, c.addr.count);
  uint8_t* value = nullptr;
  if (r == kDrvResultOk) {
    value = cleared(w.link_buf, size);
    memcpy(value, rbuf, static_cast<size_t>(size));
    // Byte-addressed double words of the byte-order drivers: the operation works on the element at
    // the byte offset (exchanged first for the exchange drivers); a grown count describes one more
    // element than the value has.
    const int k = c.addr.byteOffset;
    const bool at_offset = rcw_skips_blocks(w, c.addr) && k >= 0 && k + 4 <= size;
    if (at_offset) {
      VRegAddr e = c.addr;
      if (k != 0) e.count = static_cast<int16_t>(e.count - 1);
      if (is_exchange_driver(w.driver)) simens_change(value + k, 1);
      process_rw_operation(e, value + k, size - k, c.op);
    } else {
      process_rw_operation(c.addr, value, size, c.op);
    }
    uint8_t* wbuf = cleared(w.write_buf, std::max(size, k + 32));
    memcpy(wbuf, value, static_cast<size_t>(size));
    // The plug-ins of those drivers take a byte-offset double word as a count of 8 from the offset.
    if (at_offset && k != 0)
      r = plc_write(w, c.addr, wbuf + k, 8);
    else
      r = plc_write(w, c.addr, wbuf, c.addr.count);
  }
  const int status = result_status(r);
  if (status == 1 && !rcw_skips_blocks(w, c.addr)) refresh_writeOK_ORG(c.addr, value, size);
  finish_link(l, status, value, size, c.op);
}

void serve_pulse(PortWorker& w, RealLink* l, const LinkCopy& c) {
  printf(w.can ? "rw function code 0x100" : "1:rw function code 0x100");
  const int32_t size = std::max<int32_t>(c.size, 1);
  const bool skip = rcw_skips_blocks(w, c.addr);
  uint8_t* value = cleared(w.link_buf, size);
  value[0] = 1;
  if (!skip) refresh_writeOK_ORG(c.addr, value, size);
  uint8_t* wbuf = cleared(w.write_buf, size);
  wbuf[0] = 1;
  int r = plc_write(w, c.addr, wbuf, c.addr.count);
  if (r == kDrvResultOk) {
    wbuf = cleared(w.write_buf, size);
    r = plc_write3(w, c.addr, wbuf, c.addr.count);
  }
  const int status = result_status(r);
  if (status == 1 && !skip) refresh_writeOK_ORG(c.addr, cleared(w.link_buf, size), size);
  finish_link(l, status, nullptr, 0, nullptr);
}

// The ports that have a worker: one worker per port number, since a worker's areas are the only
// ones of its port's entries.
std::atomic<bool> claimed_ports[256];

}  // namespace

bool claim_port(int port) { return port >= 0 && port < 256 && !claimed_ports[port].exchange(true); }

bool write_skips_blocks(int driver, const VRegAddr& a) {
  return is_byte_order_driver(driver) && a.addrUnit == 1 && (a.elemBytes == 2 || a.elemBytes == 4);
}

bool serve_link(PortWorker& w) {
  // A pending link stays in the list until its worker finishes it: handlers and ageing delete only
  // finished links, so it can be used after `mutex` is released.
  RealLink* l = check_realtime_link(w.port);
  if (l == nullptr) return false;
  LinkCopy c;
  int32_t len = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    c.kind = l->kind;
    c.addr = l->addr;
    memcpy(c.op, l->op, kOpRecordSize);
    c.size = std::max<int32_t>(cal_commbuf_size(c.addr), 0);
    if (c.kind == kLinkWrite) {
      len = std::max(c.size, l->data_len);
      uint8_t* wbuf = cleared(w.write_buf, len);
      memcpy(wbuf, l->data, static_cast<size_t>(l->data_len));
    }
  }
  switch (c.kind) {
    case kLinkRead:
      serve_read(w, l, c);
      break;
    case kLinkWrite:
      serve_write(w, l, c, len);
      break;
    default: {
      const int32_t code = RwOperation::decode(c.op).mode;
      if (w.can) printf("function code =%x\n", static_cast<unsigned>(code));
      if (code <= 255)
        serve_read_change_write(w, l, c);
      else if (code == 256)
        serve_pulse(w, l, c);
      else  // no such operation: ended at once, so it never holds up the links behind it
        finish_link(l, 3, nullptr, 0, nullptr);
      break;
    }
  }
  return true;
}

void read_area(PortWorker& w, const OptArea& area) {
  const int32_t size = elements_size(area.elem, area.count);
  uint8_t* buf = cleared(w.read_buf, size);
  DrvRegRequest req;
  req.station = area.station;
  req.elemSize = area.elem;
  req.regType = area.type;
  req.address = area.start;
  req.byteOffset = area.byte_offset;
  DrvDataDesc d;
  d.count = area.count;
  d.data = buf;
  const int status = result_status(w.drv.read(&req, &d, &w.info, w.spi_mutex));
  if (w.driver == 1001)
    refresh_ORG_buff_omron(area, buf, size, status);
  else
    refresh_ORG_buff(area, buf, size, status);
}

void read_current_area(PortWorker& w) {
  // Only this worker changes its areas, so the area is read without the lock; its blocks are not.
  if (w.areas.is_area(w.areas.cursor)) read_area(w, *w.areas.cursor);
}

void port_cycle(PortWorker& w) {
  // Taken before the worker looks, so that news arriving while it looks ends a wait at once.
  const uint64_t news = port_wake().posts();
  int served = 0;
  while (served < 3 && serve_link(w)) ++served;
  // A pass over the areas ends when the cursor steps from the last area back to the first.
  if (w.areas.is_area(w.areas.cursor) && w.areas.cursor->next == w.areas.tail()) w.batch_pass_read = false;
  advance_cursor(w.areas);
  const bool rebuilt = rebuild_OPT_areas(w.areas, w.port, w.limits);
  if (rebuilt) {
    // Changed areas start a new pass, registered with the batch drivers' plug-ins first.
    w.areas_changed = true;
    w.batch_pass_read = false;
  }
  // Areas that appeared in an empty list are read in this cycle already, not one cycle later.
  if (w.areas.cursor == w.areas.head() && !w.areas.empty()) w.areas.cursor = w.areas.head()->next;
  const uint64_t seen = w.news_seen;
  w.news_seen = news;
  if (is_batch_driver(w.driver) && batch_cycle(w)) return;
  read_current_area(w);
  // Nothing to read: the worker waits for blocks or links. Not when news came since it last looked
  // (this cycle took it), when links may be left over or when areas are still to be built.
  if (w.areas.empty() && news == seen && served < 3 && !rebuilt) {
    ++w.idle_pauses;
    port_wake().wait_past(news);
  }
}

PortLimits worker_limits(const ComPortRecord& rec) {
  PortLimits l = port_limits(rec);
  if (is_batch_driver(rec.driverNo)) l.bits = std::min(l.bits, kBatchMaxBits);
  return l;
}

void worker_setup(PortWorker& w, const uint8_t* record, bool uart_changed) {
  memcpy(w.record, record, sizeof w.record);
  w.rec = *ComPortRecord::decode(std::span<const uint8_t>(w.record, sizeof w.record));
  w.port = w.rec.deviceNo;
  w.driver = w.rec.driverNo;
  device_path_copy(w.port, uart_changed, w.device);
  w.info = drv_port_info(w.rec);
  w.line = drv_line_cfg(w.rec, w.device);
  w.limits = worker_limits(w.rec);
  w.slave = w.rec.slaveFlag != 0;
}

void* find_entry(void* handle, const char* name) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) printf("didn't find %s", name);
  return sym;
}

void* load_plugin(const std::string& file) {
  void* h = dlopen(file.c_str(), RTLD_NOW);
  if (h == nullptr) printf("so not find");
  return h;
}

void local_areas(uint32_t** bits, uint8_t** words) {
  *bits = nullptr;
  *words = nullptr;
  if (!share_mem) return;
  const ShareMemHeader h = share_mem->header();
  uint8_t* base = share_mem->bytes().data();
  *words = base + h.words[ShareMemHeader::kLwOffset];
  *bits = reinterpret_cast<uint32_t*>(base + h.words[ShareMemHeader::kLbOffset]);
}

namespace {

template <typename Fn>
Fn lookup(void* handle, const char* name) {
  return reinterpret_cast<Fn>(find_entry(handle, name));
}

}  // namespace

void* load_driver(PortWorker& w, int run_mode, bool slave_loop, pthread_mutex_t* lock) {
  const std::string file = driver_file_name(run_mode, w.port);
  if (slave_loop) {
    if (void* h = load_plugin(file)) {
      auto init = lookup<zq_plc_init_fn>(h, kZqPlcInit);
      auto slave_main = lookup<zq_plc_slave_main_fn>(h, kZqPlcSlaveMain);
      if (init != nullptr && slave_main != nullptr) {
        init(&w.line, &w.info, lock);
        uint32_t* bits;
        uint8_t* words;
        local_areas(&bits, &words);
        slave_main(w.rec.station, bits, words, semid, &w.info, nullptr);
      }
    }
  }
  void* h = load_plugin(file);
  if (h == nullptr) return nullptr;
  dlerror();
  w.drv.init = lookup<zq_plc_init_fn>(h, kZqPlcInit);
  w.drv.read = lookup<zq_plc_read_fn>(h, kZqPlcRead);
  w.drv.write = lookup<zq_plc_write_fn>(h, kZqPlcWrite);
  return h;
}

bool worker_start(PortWorker& w, int run_mode) {
  void* h = load_driver(w, run_mode, w.slave || w.driver == 406, nullptr);
  if (h == nullptr) return false;
  w.drv.init2 = lookup<zq_plc_init2_fn>(h, kZqPlcInit2);
  printf("plc_driver_no=%d\r\n", w.driver);
  if (is_batch_driver(w.driver)) {
    w.drv.omron_read = lookup<zq_OMRON_plc_read_fn>(h, kZqOmronPlcRead);
    w.drv.omron_register = lookup<zq_OMRON_plc_register_fn>(h, kZqOmronPlcRegister);
  }
  if (w.drv.init == nullptr || w.drv.read == nullptr || w.drv.write == nullptr) return false;
  w.drv.init(&w.line, &w.info, nullptr);
  if (w.drv.init2 != nullptr) w.drv.init2(&w.line, &w.info, w.record);
  return true;
}

void* process_thread(void* record) {
  auto* bytes = static_cast<uint8_t*>(record);
  auto* w = new PortWorker;
  const bool changed = read_sram_change_uart() == 1;
  worker_setup(*w, bytes, changed);
  delete[] bytes;
  printf("process thread\r");
  printf("deviceport=%d\r\n", w->port);
  run_worker(w, worker_start, port_cycle);
  return nullptr;
}

void run_worker(PortWorker* w, bool (*start)(PortWorker&, int), void (*cycle)(PortWorker&)) {
  if (!claim_port(w->port)) {
    printf("datahub: port %d has a worker already\r\n", w->port);
    delete w;
    return;
  }
  if (!start(*w, mode)) {
    mark_worker_ended(w->port);
    delete w;
    return;
  }
  for (;;) cycle(*w);
}

}  // namespace datahub
