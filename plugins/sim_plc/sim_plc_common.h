// What the simulated PLC driver and the tests that drive it agree on: the files in the board folder's
// plc/ folder and the control settings.
//
//   plc/p<port>_s<station>_t<type>.bin  memory of one register type of one station: element address a
//                                       of size e is bytes a*e .. a*e+e-1, bit a is bit a%8 of byte a/8;
//                                       addresses 0-65,535 of elements of up to 4 bytes
//   plc/all.ctl                         control settings of every port, key=value lines
//   plc/p<port>.ctl                     control settings of one port, over those of all.ctl; both
//                                       files are read again when they change
//   plc/p<port>.log                     one line per call, when log=1 (moved to p<port>.log.1 past
//                                       log_max bytes, so at most about twice that is kept)
//
// Where neither file sets a key, the driver paces itself like a fast serial line: every data call
// answers after kLineDelayMs, and no call is logged.
//
// Log lines are the entry name and space-separated key=value fields, t_us (CLOCK_MONOTONIC in
// microseconds, as std::chrono::steady_clock) last:
// - zq_plc_init: port [device] baud parity data stop mode port_mode driver w12 w16 w20 [spi] mutex
//   (device only in the normal form, spi only for CAN ports)
// - zq_plc_init2: the same, record (the 32-byte port record in hex), [file_port]
// - zq_plc_read, zq_plc_write: station size type addr count offset [data (writes, hex)] result mutex
// - zq_OMRON_plc_read, zq_OMRON_plc_register, zq_CANOPEN_plc_read: entries result mutex, followed by
//   one line "  entry station= size= type= addr= count= offset=" per entry
// - zq_plc_slave_main: station semid mutex [lw value] [lb] [sem=failed]; then "zq_plc_slave_main returned"
// - zq_plc_driver_info: info
// - zq_fup_getversion: version
// - zq_fup_mainprocess: result files (the firmware files of the working directory, comma-separated)
// Faults (result, fail_next) and the delay apply to the data calls: reads, writes, batch reads and
// registrations; a failed call leaves the caller's buffer and the memory as they were.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim_plc {

inline constexpr int kAddressCount = 65536;
inline constexpr int kMaxElemSize = 4;
inline constexpr size_t kMemoryBytes = size_t(kAddressCount) * kMaxElemSize;
// What zq_plc_driver_info reports: low half 0x5301, high half 2.
inline constexpr uint32_t kDriverInfo = 0x00025301u;
// Result of an access outside the memory or of a malformed request.
inline constexpr int kResultBadAccess = 3;
// The log is moved to p<port>.log.1 when it grows past this (log_max= changes it).
inline constexpr long kDefaultLogMax = 32L * 1024 * 1024;
// What a data call takes where no control file sets delay_ms: a read of a few dozen words over a
// serial line at 115,200 baud, request, answer and the gap between them.
inline constexpr int kLineDelayMs = 5;

inline std::string memory_name(int port, int station, int type) {
  return "p" + std::to_string(port) + "_s" + std::to_string(station) + "_t" + std::to_string(type) + ".bin";
}
inline std::string control_name(int port) { return "p" + std::to_string(port) + ".ctl"; }
inline constexpr const char* kAllPortsControlName = "all.ctl";
inline std::string log_name(int port) { return "p" + std::to_string(port) + ".log"; }

// Control settings. These defaults are what a test starts from: a PLC that answers at once and logs
// every call. The driver's own, where no file sets a key, are line_control().
struct Control {
  int result = 0;       // result=R: what a failing call returns (0: calls do not fail)
  int failNext = -1;    // fail_next=N: only the next N calls fail; -1: every call while result is set
  int delayMs = 0;      // delay_ms=D: every data call answers after D ms
  int slaveLw = -1;     // slave_lw=N: zq_plc_slave_main sets LW N ...
  int slaveValue = -1;  // slave_value=V: ... to V (-1: to the station)
  int slaveLb = -1;     // slave_lb=N: zq_plc_slave_main sets LB N
  int slaveMs = 0;      // slave_ms=D: the slave loop runs D ms before it returns
  bool log = true;      // log=1: the call log
  long logMax = kDefaultLogMax;  // log_max=B
  uint32_t fupVersion = 0;       // fup_version=V: what zq_fup_getversion reports
  int fupResult = 0;             // fup_result=R: what zq_fup_mainprocess returns
  bool fupCrash = false;         // fup_crash=1: both firmware calls crash
  int fupHangMs = 0;             // fup_hang_ms=D: both firmware calls take D ms

  bool operator==(const Control&) const = default;
};

inline constexpr int kMaxDelayMs = 60000;

// The settings where no control file sets a key: paced like a serial line, no call log.
inline Control line_control() {
  Control c;
  c.delayMs = kLineDelayMs;
  c.log = false;
  return c;
}

namespace detail {
inline bool parse_long(std::string_view s, long& out) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}
inline int clamp_int(long v, long lo, long hi) { return int(v < lo ? lo : v > hi ? hi : v); }
}  // namespace detail

// The settings of `text` over `base`; a key given twice takes its last value. Unknown keys and values
// that are not numbers are passed over.
inline Control parse_control(std::string_view text, const Control& base = line_control()) {
  Control c = base;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.starts_with('#')) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    long v = 0;
    if (!detail::parse_long(line.substr(eq + 1), v)) continue;
    if (key == "result")
      c.result = detail::clamp_int(v, -2147483647L, 2147483647L);
    else if (key == "fail_next")
      c.failNext = detail::clamp_int(v, -1, 2147483647L);
    else if (key == "delay_ms")
      c.delayMs = detail::clamp_int(v, 0, kMaxDelayMs);
    else if (key == "slave_lw")
      c.slaveLw = detail::clamp_int(v, -1, 2147483647L);
    else if (key == "slave_value")
      c.slaveValue = detail::clamp_int(v, -1, 65535);
    else if (key == "slave_lb")
      c.slaveLb = detail::clamp_int(v, -1, 2147483647L);
    else if (key == "slave_ms")
      c.slaveMs = detail::clamp_int(v, 0, kMaxDelayMs);
    else if (key == "log")
      c.log = v != 0;
    else if (key == "log_max")
      c.logMax = v < 4096 ? 4096 : v;
    else if (key == "fup_version")
      c.fupVersion = uint32_t(detail::clamp_int(v, 0, 2147483647L));
    else if (key == "fup_result")
      c.fupResult = detail::clamp_int(v, -2147483647L, 2147483647L);
    else if (key == "fup_crash")
      c.fupCrash = v != 0;
    else if (key == "fup_hang_ms")
      c.fupHangMs = detail::clamp_int(v, 0, 2147483647L);
  }
  return c;
}

// Every setting, so that the file means the same over any other.
inline std::string format_control(const Control& c) {
  std::string s;
  auto put = [&s](const char* key, long v) { s += std::string(key) + "=" + std::to_string(v) + "\n"; };
  put("result", c.result);
  put("fail_next", c.failNext);
  put("delay_ms", c.delayMs);
  put("slave_lw", c.slaveLw);
  put("slave_value", c.slaveValue);
  put("slave_lb", c.slaveLb);
  put("slave_ms", c.slaveMs);
  put("log", c.log ? 1 : 0);
  put("log_max", c.logMax);
  put("fup_version", long(c.fupVersion));
  put("fup_result", c.fupResult);
  put("fup_crash", c.fupCrash ? 1 : 0);
  put("fup_hang_ms", c.fupHangMs);
  return s;
}

}  // namespace sim_plc
