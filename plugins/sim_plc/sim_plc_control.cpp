/*
 * Lets a test prepare and inspect the simulated PLC purely through files in the board folder.
 * Register values are turned into little-endian bytes or packed bits and pass through write_raw
 * and read_bytes, which check the range and open the memory file afresh on each call. Control
 * settings are written to a temporary file and renamed into place, while the driver's log is read
 * back as text and parsed into calls with fields and entries. The object itself keeps just the
 * board path, so the state shared with the driver is on disk.
 */
#include "plugins/sim_plc/sim_plc_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shared/byteio.h"

namespace fs = std::filesystem;

namespace sim_plc {
namespace {

// Compares by subtraction, because pos + n could wrap around for huge values and pass the test.
bool in_memory(size_t pos, size_t n) { return pos <= kMemoryBytes && n <= kMemoryBytes - pos; }

// Splits at blanks and then at the first '=', so a value may itself contain '='. A repeated key
// keeps its last value; a word without '=' goes to flags, or is dropped when flags is null.
std::map<std::string, std::string> parse_fields(const std::string& rest, std::vector<std::string>* flags) {
  std::map<std::string, std::string> out;
  std::istringstream in(rest);
  for (std::string word; in >> word;) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
      if (flags) flags->push_back(word);
    } else {
      out[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  return out;
}

}  // namespace

// Reads the field in base 0, so 0x32 gives 50. A missing field, trailing characters, or text on
// which stoll throws (no number, or out of range) gives the fallback.
long long LogCall::num(const std::string& key, long long fallback) const {
  auto it = fields.find(key);
  if (it == fields.end()) return fallback;
  try {
    size_t used = 0;
    long long v = std::stoll(it->second, &used, 0);
    return used == it->second.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// Builds one call per unindented line. An "  entry " line belongs to the call above it and is
// dropped if there is none, as when the text starts in the middle of a batch; other indented lines
// are skipped.
std::vector<LogCall> parse_log(const std::string& text) {
  std::vector<LogCall> calls;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  entry ")) {
      if (!calls.empty()) calls.back().entries.push_back(parse_fields(line.substr(8), nullptr));
      continue;
    }
    if (line.empty() || line[0] == ' ') continue;
    LogCall c;
    c.text = line;
    size_t sp = line.find(' ');
    c.entry = line.substr(0, sp);
    if (sp != std::string::npos) c.fields = parse_fields(line.substr(sp + 1), &c.flags);
    calls.push_back(std::move(c));
  }
  return calls;
}

SimPlc::SimPlc(std::string board_dir) : board_(std::move(board_dir)) {}

std::string SimPlc::memory_path(int port, int station, int type) const {
  return plc_dir() + "/" + memory_name(port, station, type);
}
std::string SimPlc::control_path(int port) const { return plc_dir() + "/" + control_name(port); }
std::string SimPlc::all_ports_control_path() const { return plc_dir() + "/" + kAllPortsControlName; }
std::string SimPlc::log_path(int port) const { return plc_dir() + "/" + log_name(port); }

// Copies the driver to sim_drv_p<port>.so and, with real_name, also to drv_p<port>.so. The copy
// goes to a .part file first and is renamed, so a process that has the old library mapped keeps
// its old file and nobody loads a half-written one. A folder that could not be created shows up as
// a failed copy.
bool SimPlc::install(const std::string& driver_file, int port, bool real_name) const {
  std::error_code ec;
  const fs::path work = fs::path(board_) / "work";
  fs::create_directories(work, ec);
  for (int i = 0; i < (real_name ? 2 : 1); ++i) {
    const fs::path dest = work / ((i == 0 ? "sim_drv_p" : "drv_p") + std::to_string(port) + ".so");
    const fs::path tmp = dest.string() + ".part";
    fs::copy_file(driver_file, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::rename(tmp, dest, ec);
    if (ec) return false;
  }
  return true;
}

bool SimPlc::write_raw(int port, int station, int type, size_t pos, const uint8_t* p, size_t n) const {
  if (!in_memory(pos, n)) return false;
  ::mkdir(plc_dir().c_str(), 0700);
  // In place: the driver keeps the file mapped, and a new file would not be the one it maps.
  int fd = ::open(memory_path(port, station, type).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // A short or new file is extended with zeros to kMemoryBytes before the write, so a mapping of
  // the full memory has file behind it; a longer file is not cut. A partial write counts as
  // failure.
  bool ok = ::fstat(fd, &st) == 0 &&
            (size_t(st.st_size) >= kMemoryBytes || ::ftruncate(fd, off_t(kMemoryBytes)) == 0) &&
            ::pwrite(fd, p, n, off_t(pos)) == ssize_t(n);
  ::close(fd);
  return ok;
}

bool SimPlc::write_bytes(int port, int station, int type, size_t pos,
                         const std::vector<uint8_t>& bytes) const {
  return write_raw(port, station, type, pos, bytes.data(), bytes.size());
}

// Memory that was never written has no file and reads as zeros; nullopt is for a range outside the
// memory or a failed read.
std::optional<std::vector<uint8_t>> SimPlc::read_bytes(int port, int station, int type, size_t pos,
                                                       size_t n) const {
  if (!in_memory(pos, n)) return std::nullopt;
  std::vector<uint8_t> out(n, 0);
  int fd = ::open(memory_path(port, station, type).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  ssize_t got = ::pread(fd, out.data(), n, off_t(pos));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return out;  // bytes past the end of a short file stay 0
}

// Word address a starts at byte 2a, low byte first: 0x1234 at address 100 puts 0x34 in byte 200
// and 0x12 in byte 201.
bool SimPlc::write_words(int port, int station, int type, int address,
                         const std::vector<uint16_t>& words) const {
  if (address < 0) return false;
  std::vector<uint8_t> raw(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) byteio::put_u16le(raw.data() + 2 * i, words[i]);
  return write_raw(port, station, type, size_t(address) * 2, raw.data(), raw.size());
}

std::optional<std::vector<uint16_t>> SimPlc::read_words(int port, int station, int type, int address,
                                                        int n) const {
  if (address < 0 || n < 0) return std::nullopt;
  auto raw = read_bytes(port, station, type, size_t(address) * 2, size_t(n) * 2);
  if (!raw) return std::nullopt;
  std::vector<uint16_t> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[size_t(i)] = byteio::get_u16le(raw->data() + 2 * i);
  return out;
}

// Same scheme as write_words with four bytes a value, so address 10 covers bytes 40 to 43.
bool SimPlc::write_dwords(int port, int station, int type, int address,
                          const std::vector<uint32_t>& values) const {
  if (address < 0) return false;
  std::vector<uint8_t> raw(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) byteio::put_u32le(raw.data() + 4 * i, values[i]);
  return write_raw(port, station, type, size_t(address) * 4, raw.data(), raw.size());
}

std::optional<std::vector<uint32_t>> SimPlc::read_dwords(int port, int station, int type, int address,
                                                         int n) const {
  if (address < 0 || n < 0) return std::nullopt;
  auto raw = read_bytes(port, station, type, size_t(address) * 4, size_t(n) * 4);
  if (!raw) return std::nullopt;
  std::vector<uint32_t> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[size_t(i)] = byteio::get_u32le(raw->data() + 4 * i);
  return out;
}

// Reads the bytes that hold the range, changes the wanted bits and writes the bytes back, so
// neighbouring bits keep the values read. Four bits at address 6 touch bytes 0 and 1: bits 6 and 7
// of the first, bits 0 and 1 of the second.
bool SimPlc::write_bits(int port, int station, int type, int address, const std::vector<bool>& bits) const {
  if (address < 0 || int64_t(address) + int64_t(bits.size()) > kAddressCount) return false;
  // Must come before the line below, where size() - 1 would wrap for an empty list at address 0.
  if (bits.empty()) return true;
  const size_t first = size_t(address) / 8, last = (size_t(address) + bits.size() - 1) / 8;
  auto raw = read_bytes(port, station, type, first, last - first + 1);
  if (!raw) return false;
  for (size_t i = 0; i < bits.size(); ++i) {
    // The bit's position within raw, which starts at byte first: for address 21, first is 2 and b
    // is 21 - 16 = 5.
    const size_t b = size_t(address) + i - first * 8;
    const uint8_t mask = uint8_t(1u << (b % 8));
    (*raw)[b / 8] = bits[i] ? uint8_t((*raw)[b / 8] | mask) : uint8_t((*raw)[b / 8] & ~mask);
  }
  return write_raw(port, station, type, first, raw->data(), raw->size());
}

std::optional<std::vector<bool>> SimPlc::read_bits(int port, int station, int type, int address,
                                                   int n) const {
  if (address < 0 || n < 0 || int64_t(address) + n > kAddressCount) return std::nullopt;
  // As in write_bits, a count of 0 would spoil the computation of last.
  if (n == 0) return std::vector<bool>();
  const size_t first = size_t(address) / 8, last = (size_t(address) + size_t(n) - 1) / 8;
  auto raw = read_bytes(port, station, type, first, last - first + 1);
  if (!raw) return std::nullopt;
  std::vector<bool> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t b = size_t(address) + size_t(i) - first * 8;
    out[size_t(i)] = ((*raw)[b / 8] >> (b % 8)) & 1;
  }
  return out;
}

// Removes memory files, logs and the control files of single ports, but keeps the settings common
// to the ports. A missing folder is no error.
void SimPlc::clear_all() const {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(plc_dir(), ec))
    if (e.path().filename() != kAllPortsControlName) fs::remove_all(e.path(), ec);
}

bool SimPlc::write_control(const std::string& path, const Control& c) const {
  static std::atomic<unsigned> seq{0};
  ::mkdir(plc_dir().c_str(), 0700);
  // The temporary file lies in the same folder, as rename needs one file system to replace the
  // target in a single step; a reader sees the old settings or the new ones, not a mixture.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    // The sequence line makes every setting a change, also when the values repeat.
    out << "# " << ::getpid() << " " << seq.fetch_add(1) << "\n" << format_control(c);
    // Flushed here so that a full disk is noticed before the rename, while the old control file is
    // still in place.
    if (!out.flush()) return false;
  }
  return ::rename(tmp.c_str(), path.c_str()) == 0;
}

bool SimPlc::set_control(int port, const Control& c) const { return write_control(control_path(port), c); }

bool SimPlc::set_all_ports_control(const Control& c) const {
  return write_control(all_ports_control_path(), c);
}

// A file that is already absent counts as cleared.
bool SimPlc::clear_control(int port) const {
  return ::unlink(control_path(port).c_str()) == 0 || errno == ENOENT;
}

std::vector<LogCall> SimPlc::log(int port) const {
  std::string text;
  // The moved file holds the older calls, so it is read first to keep them in time order; a
  // missing file adds nothing.
  for (const std::string& path : {log_path(port) + ".1", log_path(port)}) {
    std::ifstream in(path, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return parse_log(text);
}

std::vector<LogCall> SimPlc::calls(int port, const std::string& entry) const {
  std::vector<LogCall> out;
  for (auto& c : log(port))
    if (c.entry == entry) out.push_back(std::move(c));
  return out;
}

// The current log is cut to length 0 rather than removed, so a process that has it open goes on
// writing to the file that log() reads.
bool SimPlc::clear_log(int port) const {
  if (::unlink((log_path(port) + ".1").c_str()) != 0 && errno != ENOENT) return false;
  return ::truncate(log_path(port).c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace sim_plc
