// Test side of the simulated PLC driver: installs the driver into a board's working folder, presets
// and reads its memory files, writes its control file and reads its call log. Works on an explicit
// board folder, so a test may drive boards that its own process does not run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugins/sim_plc/sim_plc_common.h"

namespace sim_plc {

// One call of the log: the entry name, its key=value fields and words without '=' (flags), and for
// batch calls the fields of each entry.
struct LogCall {
  std::string entry;
  std::map<std::string, std::string> fields;
  std::vector<std::string> flags;
  std::vector<std::map<std::string, std::string>> entries;
  std::string text;  // the call's first line as written

  bool has(const std::string& key) const { return fields.count(key) != 0; }
  // The field as a number; `fallback` when it is missing or not a number.
  long long num(const std::string& key, long long fallback = -1) const;
};

class SimPlc {
 public:
  explicit SimPlc(std::string board_dir);

  const std::string& board() const { return board_; }
  std::string memory_path(int port, int station, int type) const;
  std::string control_path(int port) const;
  std::string all_ports_control_path() const;
  std::string log_path(int port) const;

  // Copies the driver file to <board>/work/sim_drv_p<port>.so, and to drv_p<port>.so as well when
  // `real_name` (mode 0). A copy per port: two names of one file would share one loaded handle.
  bool install(const std::string& driver_file, int port, bool real_name = false) const;

  // Memory, in the driver's layout: raw bytes at a byte position, elements of 1, 2 or 4 bytes
  // (little-endian) at an element address, bits at a bit address. Writes create the file; reads
  // of a missing file give zeros. false or nullopt when the range lies outside the memory.
  bool write_bytes(int port, int station, int type, size_t pos, const std::vector<uint8_t>& bytes) const;
  std::optional<std::vector<uint8_t>> read_bytes(int port, int station, int type, size_t pos, size_t n) const;
  bool write_words(int port, int station, int type, int address, const std::vector<uint16_t>& words) const;
  std::optional<std::vector<uint16_t>> read_words(int port, int station, int type, int address, int n) const;
  bool write_dwords(int port, int station, int type, int address, const std::vector<uint32_t>& values) const;
  std::optional<std::vector<uint32_t>> read_dwords(int port, int station, int type, int address, int n) const;
  bool write_bits(int port, int station, int type, int address, const std::vector<bool>& bits) const;
  std::optional<std::vector<bool>> read_bits(int port, int station, int type, int address, int n) const;
  // Removes every memory file and every port's control and log files; the settings of all ports
  // (all.ctl), which the board was made with, stay.
  void clear_all() const;

  // Writes the port's control file, every setting, under a temporary name and renames it into
  // place, so the driver never sees half a file; every call counts as a change (fail_next starts
  // again).
  bool set_control(int port, const Control& c) const;
  bool clear_control(int port) const;
  // The same for the settings of every port, which a port's own file overrides.
  bool set_all_ports_control(const Control& c) const;

  // The calls of the log, the part moved aside first.
  std::vector<LogCall> log(int port) const;
  // Only the calls of one entry point.
  std::vector<LogCall> calls(int port, const std::string& entry) const;
  // Empties the log and removes the part moved aside; the driver goes on appending.
  bool clear_log(int port) const;

 private:
  std::string plc_dir() const { return board_ + "/plc"; }
  bool write_control(const std::string& path, const Control& c) const;
  bool write_raw(int port, int station, int type, size_t pos, const uint8_t* p, size_t n) const;

  std::string board_;
};

// Parses log text (for tests that gather it themselves).
std::vector<LogCall> parse_log(const std::string& text);

}  // namespace sim_plc
