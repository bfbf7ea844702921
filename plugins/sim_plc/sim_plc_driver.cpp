// The simulated PLC driver plug-in: the entry points of shared/plc_driver.h over memory files in the
// board folder (see sim_plc_common.h). It is loaded as ./sim_drv_p<port>.so (or ./drv_p<port>.so)
// and takes its port from that name, so every port needs its own copy of the file.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "plugins/sim_plc/sim_plc_port.h"
#include "shared/byteio.h"
#include "shared/plc_driver.h"
#include "shared/sharemem.h"

// C linkage keeps each entry name unmangled and default visibility exports it, so a loader can
// look it up by its plain name with dlsym, even if the module is built with hidden symbols.
#define SIM_PLC_ENTRY extern "C" __attribute__((visibility("default")))

using namespace sim_plc;

namespace {

// Cap on the bytes of written data shown in one log line; the copy into memory is not limited by
// it.
constexpr size_t kLoggedDataBytes = 32;
constexpr int kLoggedEntries = 512;

// Monotonic time in microseconds, so setting the wall clock does not disturb differences between
// log lines. For example 2 s and 5000 ns give 2000005.
int64_t now_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second or
  // nanosleep refuses it.
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the time left in its second argument, so
  // the loop sleeps only the remainder.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

std::string pointer_text(const void* p) {
  // Null is written as a plain 0 because the text that %p gives for it depends on the C library.
  if (p == nullptr) return "0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The device path of the normal line settings: at most the 16 bytes of its copy, printable only.
std::string device_text(const char* dev) {
  std::string s;
  if (dev == nullptr) return s;
  // The length test comes first, so a device text that fills all 16 bytes without a terminator is
  // not read past its end.
  for (size_t i = 0; i < 16 && dev[i] != '\0'; ++i) {
    uint8_t c = static_cast<uint8_t>(dev[i]);
    // A space also becomes '?', because spaces separate the fields of a log line. The unsigned
    // copy makes bytes from 0x80 up fail the upper test instead of counting as negative.
    s += (c > ' ' && c < 0x7F) ? char(c) : '?';
  }
  return s;
}

// Builds the settings part of an init line. A null line or info is logged as "line=0" or "info=0"
// instead of being read, so a test can see which arguments the caller passed.
std::string describe_init(const Port& p, const DrvLineCfg* line, const DrvPortInfo* info, const void* mutex) {
  std::string s = " port=" + std::to_string(p.number());
  if (line != nullptr) {
    // The mode-85 form leaves the device pointer unset: never read it.
    if (!drv_line_is_fixed(*line)) s += " device=" + device_text(line->device);
    s += " baud=" + std::to_string(line->baud) + " parity=" + std::to_string(drv_line_parity(*line)) +
         " data=" + std::to_string(drv_line_data_bits(*line)) + " stop=" + std::to_string(line->stopBits) +
         " mode=" + std::to_string(line->workingMode);
  } else {
    s += " line=0";
  }
  if (info != nullptr) {
    s += " port_mode=" + std::to_string(info->workingMode) + " driver=" + std::to_string(info->driverNo) +
         " w12=" + std::to_string(info->setting12) + " w16=" + std::to_string(info->setting16) +
         " w20=" + std::to_string(info->setting20);
    if (info->workingMode == ComPortRecord::kModeCan) s += " spi=" + std::to_string(info->spiFd);
  } else {
    s += " info=0";
  }
  return s + " mutex=" + pointer_text(mutex);
}

// Size 0 stands for single bits; the other sizes are the element width in bytes.
bool valid_elem_size(int e) { return e == 0 || e == 1 || e == 2 || e == 4; }

// The 64-bit parameters keep address + count from wrapping when the caller passes 32-bit values.
// The end is exclusive: the last address with count 1 passes, with count 2 it fails. A count of 0
// passes.
bool range_ok(int elem, int64_t address, int64_t count) {
  return valid_elem_size(elem) && address >= 0 && count >= 0 && address + count <= kAddressCount;
}

// Size of the caller's buffer. Bits are packed and rounded up to whole bytes, so 10 bits take 2
// bytes, while 3 elements of size 2 take 6. The count must already have passed range_ok, as a
// negative one would turn into a huge size.
size_t data_bytes(int elem, int32_t count) {
  return elem == 0 ? (size_t(count) + 7) / 8 : size_t(count) * elem;
}

// Copies from the memory file to the caller without checking, so range_ok must have passed first.
// Bits are repacked to start at bit 0 of the output: address 10 with count 3 takes bits 2 to 4 of
// mem[1] and puts them in bits 0 to 2 of out[0].
void copy_out(const uint8_t* mem, int elem, int32_t address, int32_t count, uint8_t* out) {
  if (elem != 0) {
    std::memcpy(out, mem + size_t(address) * elem, size_t(count) * elem);
    return;
  }
  // The loop below only sets bits, so the output must start at zero; this also clears the unused
  // high bits of the last byte.
  std::memset(out, 0, data_bytes(0, count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t b = address + i;
    if ((mem[b / 8] >> (b % 8)) & 1) out[i / 8] |= uint8_t(1u << (i % 8));
  }
}

// The reverse of copy_out, with the same need for a checked range. In bit form it sets or clears
// just the addressed bits, so neighbours in the same memory byte keep their values.
void copy_in(uint8_t* mem, int elem, int32_t address, int32_t count, const uint8_t* in) {
  if (elem != 0) {
    std::memcpy(mem + size_t(address) * elem, in, size_t(count) * elem);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t b = address + i;
    const uint8_t mask = uint8_t(1u << (b % 8));
    if ((in[i / 8] >> (i % 8)) & 1)
      mem[b / 8] |= mask;
    else
      mem[b / 8] &= uint8_t(~mask);
  }
}

// Takes the caller's co-processor mutex (CAN ports) for the length of the access.
class SpiHold {
 public:
  // A null mutex is allowed and means there is nothing to lock; the calls without a co-processor
  // pass null.
  explicit SpiHold(pthread_mutex_t* m) : m_(m) {
    if (m_ != nullptr) ::pthread_mutex_lock(m_);
  }
  ~SpiHold() {
    if (m_ != nullptr) ::pthread_mutex_unlock(m_);
  }
  // A copy would unlock the same mutex a second time in its destructor.
  SpiHold(const SpiHold&) = delete;
  SpiHold& operator=(const SpiHold&) = delete;

 private:
  pthread_mutex_t* m_;
};

// Shared body of the single read and write. It takes the port's settings, then holds the caller's
// mutex through the delay and the copy, and writes the log line after releasing it, so log file
// work does not keep other users of the mutex waiting.
int single_call(const char* entry, bool write, DrvRegRequest* req, DrvDataDesc* desc, DrvPortInfo* info,
                pthread_mutex_t* spi_mutex) {
  Port& port = Driver::get().port(info);
  // Done before the mutex is taken: the port's own lock is released again by then, and a
  // configured failure is counted in the order the calls arrive.
  const CallSetup cs = port.begin_call();
  // This result stands unless a later step replaces it, so a null request and a bad range both end
  // with it.
  int rc = kResultBadAccess;
  // The line is made only when it is logged: a paced panel calls without end.
  const bool logged = cs.control.log;
  std::string line = entry;
  {
    SpiHold hold(spi_mutex);
    // The delay runs with the mutex held, so a slow call also holds up others that share the
    // mutex.
    sleep_ms(cs.control.delayMs);
    if (req == nullptr || desc == nullptr) {
      line += " request=0";
    } else {
      if (logged)
        line += " station=" + std::to_string(req->station) + " size=" + std::to_string(req->elemSize) +
                " type=" + std::to_string(req->regType) + " addr=" + std::to_string(req->address) +
                " count=" + std::to_string(desc->count) + " offset=" + std::to_string(req->byteOffset);
      const bool ok =
          range_ok(req->elemSize, req->address, desc->count) && (desc->count == 0 || desc->data != nullptr);
      // A configured fault goes before the range check and skips the copy: a write leaves the
      // memory as it was and a read leaves the caller's buffer untouched.
      if (cs.fault != 0) {
        rc = cs.fault;
      } else if (ok) {
        // The shared pointer keeps the mapping alive during the copy, even if another call drops
        // it from the port's table meanwhile.
        auto mem = port.memory(req->station, req->regType);
        if (mem && desc->count > 0) {
          if (write)
            copy_in(mem->bytes(), req->elemSize, req->address, desc->count, desc->data);
          else
            copy_out(mem->bytes(), req->elemSize, req->address, desc->count, desc->data);
        }
        // A count of 0 still maps the file and succeeds if that works, though nothing is copied.
        rc = mem ? kDrvResultOk : kResultBadAccess;
      }
      // The check of ok is needed here because it proves that data is not null and the count is in
      // range. Data of a call that a configured fault stopped is logged too.
      if (logged && write && ok && desc->count > 0) {
        const size_t n = data_bytes(req->elemSize, desc->count);
        // With 40 bytes of data the line shows the first 32 as 64 hex digits, followed by "...".
        line += " data=" + hex(desc->data, n < kLoggedDataBytes ? n : kLoggedDataBytes) +
                (n > kLoggedDataBytes ? "..." : "");
      }
    }
  }
  if (logged)
    port.log(line + " result=" + std::to_string(rc) + " mutex=" + pointer_text(spi_mutex) +
             " t_us=" + std::to_string(now_us()));
  return rc;
}

bool entry_ok(const DrvBatchEntry& e) {
  // range_ok comes first and excludes negative counts, which the conversion to size_t below would
  // turn into huge ones. Unlike a single call, a batch entry must have a count above 0.
  if (!range_ok(e.elemSize, e.address, e.count) || e.count == 0) return false;
  // The value holds 4 bytes: 32 bits, or elements of up to 4 bytes in all.
  return e.elemSize == 0 ? e.count <= 32 : size_t(e.count) * e.elemSize <= 4;
}

std::string describe_entry(const DrvBatchEntry& e) {
  return "  entry station=" + std::to_string(e.station) + " size=" + std::to_string(e.elemSize) +
         " type=" + std::to_string(e.regType) + " addr=" + std::to_string(e.address) +
         " count=" + std::to_string(e.count) + " offset=" + std::to_string(e.byteOffset);
}

// Shared body of the batch calls. With read false it only checks and logs the entries, touching
// neither memory nor values. A batch of 0 entries succeeds, even with a null pointer.
int batch_call(const char* entry, bool read, DrvBatchEntry* entries, int count, DrvPortInfo* info,
               pthread_mutex_t* spi_mutex) {
  Port& port = Driver::get().port(info);
  const CallSetup cs = port.begin_call();
  const bool args_ok = count >= 0 && (count == 0 || entries != nullptr);
  int rc = kResultBadAccess;
  {
    SpiHold hold(spi_mutex);
    sleep_ms(cs.control.delayMs);
    if (cs.fault != 0) {
      rc = cs.fault;
    } else if (args_ok) {
      rc = kDrvResultOk;
      // All entries are checked before the first is read, so one malformed entry fails the batch
      // with no value changed. A memory file that cannot be mapped is found only in the next loop,
      // after earlier entries were filled.
      for (int i = 0; i < count && rc == kDrvResultOk; ++i)
        if (!entry_ok(entries[i])) rc = kResultBadAccess;
      for (int i = 0; i < count && rc == kDrvResultOk && read; ++i) {
        DrvBatchEntry& e = entries[i];
        auto mem = port.memory(e.station, e.regType);
        if (!mem) {
          rc = kResultBadAccess;
          break;
        }
        // Clears all of the value, so bytes beyond the entry's data read as zero and not as left
        // over from an earlier call.
        std::memset(e.value, 0, sizeof e.value);
        copy_out(mem->bytes(), e.elemSize, e.address, e.count, e.value);
      }
    }
  }
  if (!cs.control.log) return rc;
  std::string text = std::string(entry) + " entries=" + std::to_string(count) +
                     " result=" + std::to_string(rc) + " mutex=" + pointer_text(spi_mutex) +
                     " t_us=" + std::to_string(now_us());
  // The entries are described only when pointer and count passed the check, since the loop
  // dereferences them.
  if (args_ok) {
    for (int i = 0; i < count && i < kLoggedEntries; ++i) text += "\n" + describe_entry(entries[i]);
    // A batch of 600 lists the first 512 entries and then "more 88".
    if (count > kLoggedEntries) text += "\n  more " + std::to_string(count - kLoggedEntries);
  }
  // The whole batch goes out as one string, so its entry lines stay directly below their call
  // line.
  port.log(text);
  return rc;
}

}  // namespace

SIM_PLC_ENTRY int zq_plc_init(DrvLineCfg* line, DrvPortInfo* info, pthread_mutex_t* spi_mutex) {
  Port& port = Driver::get().port(info);
  // Port::log obeys the settings last taken, so they are refreshed here first; otherwise a change
  // to the log setting would not yet apply to this line.
  port.control();
  port.log(std::string(kZqPlcInit) + describe_init(port, line, info, spi_mutex) +
           " t_us=" + std::to_string(now_us()));
  return 0;
}

SIM_PLC_ENTRY int zq_plc_init2(DrvLineCfg* line, DrvPortInfo* info, uint8_t* record) {
  // The record names the port: it keeps the ports apart should one handle serve several of them.
  Driver& d = Driver::get();
  std::string rec_text = " record=0";
  if (record != nullptr) {
    // The binding must come before the port lookup below, which then finds the number from the
    // record's first byte instead of the one in the file name. Later calls with the same info
    // pointer reach the same port.
    d.bind(info, record[0]);
    rec_text = " record=" + hex(record, ComPortRecord::kSize);
  }
  Port& port = d.port(info);
  port.control();
  std::string line_text = std::string(kZqPlcInit2) + describe_init(port, line, info, nullptr) + rec_text;
  if (port.number() != d.file_port()) line_text += " file_port=" + std::to_string(d.file_port());
  port.log(line_text + " t_us=" + std::to_string(now_us()));
  return 0;
}

SIM_PLC_ENTRY int zq_plc_read(DrvRegRequest* req, DrvDataDesc* data, DrvPortInfo* info,
                              pthread_mutex_t* spi_mutex) {
  return single_call(kZqPlcRead, false, req, data, info, spi_mutex);
}

SIM_PLC_ENTRY int zq_plc_write(DrvRegRequest* req, DrvDataDesc* data, DrvPortInfo* info,
                               pthread_mutex_t* spi_mutex) {
  return single_call(kZqPlcWrite, true, req, data, info, spi_mutex);
}

// Acts as a slave that makes at most one word write and one bit set in the shared areas, logs
// them, stays in the call for the configured time and returns 0.
SIM_PLC_ENTRY int zq_plc_slave_main(int16_t station, uint32_t* local_bit, uint8_t* local_short, int semid,
                                    DrvPortInfo* info, pthread_mutex_t* spi_mutex) {
  Port& port = Driver::get().port(info);
  const Control c = port.control();
  std::string line = std::string(kZqPlcSlaveMain) + " station=" + std::to_string(station) +
                     " semid=" + std::to_string(semid) + " mutex=" + pointer_text(spi_mutex);
  // A negative setting means no write was asked for; one past the end, or a null area, is logged
  // as refused below.
  const bool lw_ok = c.slaveLw >= 0 && c.slaveLw < ShareMemSeg::kLwCount && local_short != nullptr;
  const bool lb_ok = c.slaveLb >= 0 && c.slaveLb < ShareMemSeg::kLbCount && local_bit != nullptr;
  if (c.slaveLw >= 0 && !lw_ok) line += " lw=refused";
  if (c.slaveLb >= 0 && !lb_ok) line += " lb=refused";
  if (lw_ok || lb_ok) {
    // Both writes are made under one hold of the semaphore; if it cannot be taken, neither is made
    // and the line says so.
    ShareMemSem sem(semid);
    if (sem.P() != 0) {
      line += " sem=failed";
    } else {
      if (lw_ok) {
        // Without a configured value the station number is written, so the word shows which
        // station's call wrote it.
        const uint16_t v = c.slaveValue >= 0 ? uint16_t(c.slaveValue) : uint16_t(station);
        byteio::put_u16le(local_short + 2 * c.slaveLw, v);
        line += " lw=" + std::to_string(c.slaveLw) + " value=" + std::to_string(v);
      }
      if (lb_ok) {
        // Bit 37 is bit 5 of word 1. The atomic OR keeps changes made to the word's other bits at
        // the same moment.
        __atomic_fetch_or(&local_bit[c.slaveLb / 32], uint32_t(1) << (c.slaveLb % 32), __ATOMIC_ACQ_REL);
        line += " lb=" + std::to_string(c.slaveLb);
      }
      sem.V();
    }
  }
  // Logged before the sleep, so a test can see that the call has begun while it is still running;
  // the "returned" line marks its end.
  port.log(line + " t_us=" + std::to_string(now_us()));
  sleep_ms(c.slaveMs);
  port.log(std::string(kZqPlcSlaveMain) + " returned t_us=" + std::to_string(now_us()));
  return 0;
}

SIM_PLC_ENTRY int zq_OMRON_plc_read(DrvBatchEntry* entries, int count, DrvPortInfo* info) {
  // This interface passes no mutex, so the access runs without one and the log shows mutex=0.
  return batch_call(kZqOmronPlcRead, true, entries, count, info, nullptr);
}

SIM_PLC_ENTRY int zq_OMRON_plc_register(DrvBatchEntry* entries, int count, DrvPortInfo* info) {
  return batch_call(kZqOmronPlcRegister, false, entries, count, info, nullptr);
}

SIM_PLC_ENTRY int zq_CANOPEN_plc_read(DrvBatchEntry* entries, int count, DrvPortInfo* info,
                                      pthread_mutex_t* spi_mutex) {
  return batch_call(kZqCanopenPlcRead, true, entries, count, info, spi_mutex);
}

SIM_PLC_ENTRY void zq_plc_driver_info(uint32_t* info) {
  if (info != nullptr) *info = kDriverInfo;
  Driver& d = Driver::get();
  // The call brings no DrvPortInfo, so the port can only come from the file name, which gives 0
  // when it holds no number.
  Port& port = d.port_number(d.file_port());
  port.control();
  port.log(std::string(kZqPlcDriverInfo) + " info=" + std::to_string(kDriverInfo));
}

namespace {

// The crash and hang settings of the firmware calls.
void firmware_call_faults(const Control& c) {
  // The trap normally ends the process at once, so a crashing call leaves no log line; a hanging
  // one logs only after its sleep.
  if (c.fupCrash) __builtin_trap();
  sleep_ms(c.fupHangMs);
}

// The firmware files that lie in the working directory.
std::string firmware_files() {
  std::string s;
  // The names are relative, so the result depends on the working directory at the time of the
  // call.
  for (const char* f : {"mpi.bin", "canopen.bin", "kelm.bin"}) {
    if (::access(f, F_OK) != 0) continue;
    if (!s.empty()) s += ',';
    s += f;
  }
  // The dash keeps the log field from being empty when none of the files is there.
  return s.empty() ? "-" : s;
}

}  // namespace

SIM_PLC_ENTRY void zq_fup_getversion(uint32_t* version) {
  Driver& d = Driver::get();
  Port& port = d.port_number(d.file_port());
  const Control c = port.control();
  // Runs before the version is stored, so a caller that gives up during a hang has not been given
  // a value.
  firmware_call_faults(c);
  if (version != nullptr) *version = c.fupVersion;
  port.log(std::string(kZqFupGetVersion) + " version=" + std::to_string(c.fupVersion) +
           " t_us=" + std::to_string(now_us()));
}

SIM_PLC_ENTRY int zq_fup_mainprocess() {
  Driver& d = Driver::get();
  Port& port = d.port_number(d.file_port());
  const Control c = port.control();
  firmware_call_faults(c);
  port.log(std::string(kZqFupMainProcess) + " result=" + std::to_string(c.fupResult) +
           " files=" + firmware_files() + " t_us=" + std::to_string(now_us()));
  return c.fupResult;
}

// The definitions must keep the interface's types.
static_assert(std::is_same_v<decltype(&zq_plc_init), zq_plc_init_fn>);
// C linkage carries no types in the symbol name, so a changed signature would still load and be
// called with the wrong arguments; these checks stop the build instead.
static_assert(std::is_same_v<decltype(&zq_plc_init2), zq_plc_init2_fn>);
static_assert(std::is_same_v<decltype(&zq_plc_read), zq_plc_read_fn>);
static_assert(std::is_same_v<decltype(&zq_plc_write), zq_plc_write_fn>);
static_assert(std::is_same_v<decltype(&zq_plc_slave_main), zq_plc_slave_main_fn>);
static_assert(std::is_same_v<decltype(&zq_OMRON_plc_read), zq_OMRON_plc_read_fn>);
static_assert(std::is_same_v<decltype(&zq_OMRON_plc_register), zq_OMRON_plc_register_fn>);
static_assert(std::is_same_v<decltype(&zq_CANOPEN_plc_read), zq_CANOPEN_plc_read_fn>);
static_assert(std::is_same_v<decltype(&zq_plc_driver_info), zq_plc_driver_info_fn>);
static_assert(std::is_same_v<decltype(&zq_fup_getversion), zq_fup_getversion_fn>);
static_assert(std::is_same_v<decltype(&zq_fup_mainprocess), zq_fup_mainprocess_fn>);
