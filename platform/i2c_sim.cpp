/*
 * Simulates the slaves of an I2C bus inside the process, using a descriptor of the EEPROM file as
 * the bus. i2c_open locks that file and enters the descriptor in a map, i2c_ioctl selects a slave,
 * i2c_write carries out a command at once and leaves its answer in the map entry, and i2c_read
 * copies from there. Writes and reads for a decoder slave go to its register file instead. A mutex
 * guards the map between threads, while the file lock keeps every other opening waiting until
 * i2c_close.
 */
#include "platform/i2c_sim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/board.h"
#include "platform/coprocessor.h"
#include "platform/gpio_sim.h"
#include "shared/panel_models.h"

namespace board::sim {
namespace {

namespace cop = board::coprocessor;

constexpr unsigned long kI2cSlave = cop::kSelectSlave;
constexpr unsigned long kI2cSlaveForce = 0x0706;

// What one open bus descriptor remembers between calls. dev and ino identify the file it was
// opened on, because the system may give the same number to another file later.
struct BusState {
  dev_t dev = 0;
  ino_t ino = 0;
  // Stays -1 until a slave is selected; until then reads and writes fail with EREMOTEIO.
  int slave = -1;
  std::vector<uint8_t> answer;  // the current answer; empty: nothing to read
  // The answer is kept whole; i2c_read holds back its last byte while this is set.
  bool short_answer = false;
  std::vector<uint8_t> pointer;  // a decoder's page and register, set by 1-byte writes
};

std::mutex& bus_mutex() {
  static std::mutex m;
  return m;
}
// Keyed by descriptor. Hold bus_mutex() for the lookup and for as long as the entry is used.
std::map<int, BusState>& buses() {
  static std::map<int, BusState> b;
  return b;
}

// Atomic because the public getters read them without taking the bus mutex.
std::atomic<int> g_contrast{-1}, g_brightness{-1}, g_beeper{-1};

using cop::sum8;

// The three extra bytes are length, status and sum: one data byte gives a frame of 4.
std::vector<uint8_t> frame(uint8_t status, const uint8_t* data, size_t n) {
  std::vector<uint8_t> f(n + 3);
  cop::makeFrame(status, data, n, f.data());
  return f;
}

// A refusal is itself an answer, status 0 without data, so the reader gets 3 bytes and not the
// zeros of an empty answer.
std::vector<uint8_t> refused() { return frame(0, nullptr, 0); }

// A negative b means there is no second number; the values logged here are bytes, so none is lost
// by that.
void record(const char* what, int a, int b = -1) {
  char buf[48];
  if (b < 0)
    std::snprintf(buf, sizeof buf, "%s %d", what, a);
  else
    std::snprintf(buf, sizeof buf, "%s %d %d", what, a, b);
  board::log_line("i2c.log", buf);
}

// Serves one command frame of the co-processor; returns the answer (empty: none is sent).
std::vector<uint8_t> serve(int fd, const uint8_t* f, size_t n, const CoprocessorFaults& faults) {
  // The size test comes first: the shortest frame is length, command and sum, and f[1] is read
  // below.
  if (n < 3 || !cop::wholeFrame(f, static_cast<int>(n))) return refused();
  switch (f[1]) {
    case cop::kStatus: {
      uint8_t v = kCoprocessorVersion;
      return frame(1, &v, 1);
    }
    case cop::kBeeper:
    case cop::kContrast:
    case cop::kBrightness: {
      if (n != 4) return refused();
      int v = f[2];
      if (f[1] == cop::kBeeper) {
        g_beeper = v;
        record("beeper", v);
      } else if (f[1] == cop::kContrast) {
        g_contrast = v;
        record("contrast", v);
      } else {
        g_brightness = v;
        record("brightness", v);
      }
      return {};
    }
    case cop::kEeRead: {
      if (n != 5) return refused();
      unsigned addr = f[2], count = f[3];
      // Address 250 with count 6 ends exactly at 256 and passes, count 7 is refused. The second
      // test keeps the answer's length, count + 3, within its single byte.
      if (addr + count > unsigned(kEepromSize) || count + 3 > 255) return refused();
      uint8_t data[kEepromSize];
      // The bus descriptor is the EEPROM file itself. A count of 0 skips the read and is answered
      // well with no data.
      if (count > 0 && ::pread(fd, data, count, addr) != ssize_t(count)) return refused();
      return frame(1, data, count);
    }
    case cop::kEeWrite: {
      // Length, command, address, a count that must be 1, the value and the sum make 6 bytes.
      if (n != 6 || f[3] != 1) return refused();
      if (faults.store) {
        if (::pwrite(fd, &f[4], 1, f[2]) != 1) return refused();
        record("eeprom", f[2], f[4]);
      }
      return frame(1, nullptr, 0);
    }
    default:
      return refused();
  }
}

// The decoder slaves answer only on the models that carry their chip.
bool is_decoder(int slave) { return slave == kQuadDecoderSlave || slave == kTwoInputDecoderSlave; }
// The model is looked up on each call. The quad decoder takes precedence, so a model never has
// both chips.
bool decoder_fitted(int slave) {
  const int model = int(board::setting_int("model", 100));
  const bool quad = panel::quadVideoDecoder(model);
  return slave == kQuadDecoderSlave ? quad : !quad && panel::analogVideoChannels(model) > 0;
}
size_t decoder_regs(int slave) {
  return slave == kQuadDecoderSlave ? kQuadDecoderRegs : kTwoInputDecoderRegs;
}

// Dumps at most 64 bytes; a longer transfer is cut in the log without a mark.
void record_transfer(int slave, const char* what, const uint8_t* p, size_t n) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", unsigned(slave));
  std::string line = std::string("slave 0x") + hex + " " + what;
  for (size_t i = 0; i < n && i < 64; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", unsigned(p[i]));
    line += hex;
  }
  board::log_line("i2c.log", line);
}

bool decoder_store(int slave, size_t at, const uint8_t* v, size_t n) {
  const size_t regs = decoder_regs(slave);
  // For the two-input decoder, 3 bytes from register 254 would end at 257, so the write is refused
  // whole and no register changes.
  if (at + n > regs) return false;
  const std::string p = decoder_file_path(uint8_t(slave));
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // A new or short file is first extended to the full register count; the added bytes read as 0.
  bool ok = ::fstat(fd, &st) == 0 && (size_t(st.st_size) >= regs || ::ftruncate(fd, off_t(regs)) == 0);
  ok = ok && ::pwrite(fd, v, n, off_t(at)) == ssize_t(n);
  ::close(fd);
  return ok;
}

// Registers of a missing or short file read 0, as after power-on.
uint8_t decoder_load(int slave, size_t at) {
  if (slave == kQuadDecoderSlave && at == 256 + 0x04) {
    // "V" holds the request at V; "V N" holds it for N more reads, then it reads 0.
    const std::string p = decoder_strobe_path();
    std::string value, count;
    {
      // The inner scope closes the file before it is rewritten below.
      std::ifstream in(p);
      in >> value >> count;
    }
    // Base 0 lets the file give the number in decimal or as 0x hex.
    const uint8_t v = uint8_t(std::strtol(value.c_str(), nullptr, 0));
    if (count.empty()) return v;
    const long left = std::strtol(count.c_str(), nullptr, 10);
    if (left <= 0) return 0;
    // With "V 2" the first read gives V and leaves "V 1", the second gives V and leaves "V 0", and
    // the third gives 0.
    std::ofstream(p, std::ios::trunc) << value << " " << (left - 1) << "\n";
    return v;
  }
  uint8_t v = 0;
  const std::string p = decoder_file_path(uint8_t(slave));
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  if (::pread(fd, &v, 1, off_t(at)) != 1) v = 0;
  ::close(fd);
  return v;
}

ssize_t decoder_write(BusState& s, const uint8_t* f, size_t n) {
  if (!decoder_fitted(s.slave)) {
    errno = EREMOTEIO;
    return -1;
  }
  // Logged before the form is checked, so a write that fails below with EIO still appears; one to
  // a decoder that is not fitted does not.
  record_transfer(s.slave, "write", f, n);
  if (n == 1) {
    // The quad decoder's read address: page, then register.
    if (s.pointer.size() >= 2) s.pointer.clear();
    // A third single byte starts a new address: after 1 and 4 the pointer is {1, 4}, and a
    // following 0 makes it {0}.
    s.pointer.push_back(f[0]);
    return 1;
  }
  s.pointer.clear();
  size_t at = 0;
  const uint8_t* value = nullptr;
  if (s.slave == kQuadDecoderSlave && n == 3 && f[0] <= 1) {
    // {1, 4, v} stores v at 1 * 256 + 4 = 260, the offset decoder_load uses for the same register.
    at = size_t(f[0]) * 256 + f[1];
    value = f + 2;
  } else if (s.slave == kTwoInputDecoderSlave && n >= 2) {
    // Bytes after the first value go to the following registers: {0x10, 5, 6} sets 0x10 and 0x11.
    at = f[0];
    value = f + 1;
  }
  if (value == nullptr || !decoder_store(s.slave, at, value, n - size_t(value - f))) {
    errno = EIO;
    return -1;
  }
  return ssize_t(n);
}

ssize_t decoder_read(BusState& s, uint8_t* out, size_t n) {
  if (!decoder_fitted(s.slave)) {
    errno = EREMOTEIO;
    return -1;
  }
  if (s.slave == kQuadDecoderSlave) {
    // Both address bytes must have been written. A read leaves the pointer as it is, so a register
    // can be polled without addressing it again.
    if (s.pointer.size() != 2 || s.pointer[0] > 1) {
      errno = EIO;
      return -1;
    }
    const size_t base = size_t(s.pointer[0]) * 256;
    // The register number wraps inside its page: two bytes from 0xFF give registers 0xFF and 0x00
    // of the same page.
    for (size_t i = 0; i < n; ++i) out[i] = decoder_load(s.slave, base + ((s.pointer[1] + i) & 0xFF));
  } else {
    std::memset(out, 0, n);
  }
  record_transfer(s.slave, "read", out, n);
  return ssize_t(n);
}

bool same_file(int fd, const BusState& s) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino;
}

// The bus state of fd, or null; an entry left by a descriptor closed behind our back is dropped.
BusState* find_bus(int fd) {
  auto& b = buses();
  auto it = b.find(fd);
  if (it == b.end()) return nullptr;
  // Only the entry goes; the descriptor now belongs to someone else and must not be closed here.
  if (!same_file(fd, it->second)) {
    b.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

std::string eeprom_file_path() { return board::path("/dev/eeprom"); }
std::string coprocessor_fault_path() { return board::path("/i2c.conf"); }
// Any slave but the quad decoder gets the two-input file, so callers check is_decoder first.
std::string decoder_file_path(uint8_t slave) {
  return board::path(slave == kQuadDecoderSlave ? "/dev/i2c-42" : "/dev/i2c-5c");
}
std::string decoder_strobe_path() { return board::path("/dev/i2c-42.strobe"); }

// Waits for the file lock, so a thread that has the bus open must close it before calling this.
bool init_eeprom_file(const uint8_t* image, size_t n) {
  std::string p = eeprom_file_path();
  if (p.empty()) return false;
  uint8_t buf[kEepromSize] = {};
  // A longer image is cut at 256 bytes; a shorter one is followed by the zeros already in buf.
  if (image != nullptr) std::memcpy(buf, image, n < sizeof buf ? n : sizeof buf);
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);
  bool ok = ::ftruncate(fd, kEepromSize) == 0 && ::pwrite(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf);
  ::close(fd);
  return ok;
}

// A missing file gives the defaults, and unknown keys or answer names are passed over.
CoprocessorFaults coprocessor_faults() {
  CoprocessorFaults f;
  std::string p = coprocessor_fault_path();
  if (p.empty()) return f;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), val = line.substr(eq + 1);
    while (!val.empty() && (val.back() == ' ' || val.back() == '\r')) val.pop_back();
    if (key == "busy_ms") {
      f.busy_ms = std::atoi(val.c_str());
    } else if (key == "store") {
      // Anything except exactly "0" keeps storing on.
      f.store = val != "0";
    } else if (key == "answer") {
      if (val == "bad_sum") f.answer = AnswerFault::bad_sum;
      if (val == "status0") f.answer = AnswerFault::status0;
      if (val == "short") f.answer = AnswerFault::short_answer;
      if (val == "none") f.answer = AnswerFault::none;
    }
  }
  return f;
}

bool set_coprocessor_faults(const CoprocessorFaults& f) {
  std::string p = coprocessor_fault_path();
  if (p.empty()) return false;
  // Indexed by AnswerFault, so the order must follow the enum and the spelling must match what
  // coprocessor_faults parses.
  static const char* names[] = {"ok", "bad_sum", "status0", "short", "none"};
  std::ofstream out(p, std::ios::trunc);
  out << "busy_ms=" << f.busy_ms << "\nanswer=" << names[int(f.answer)] << "\nstore=" << (f.store ? 1 : 0)
      << "\n";
  return bool(out);
}

int coprocessor_contrast() { return g_contrast; }
int coprocessor_brightness() { return g_brightness; }
int coprocessor_beeper() { return g_beeper; }

int i2c_open() {
  std::string p = eeprom_file_path();
  if (p.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // Held from opening the bus to closing it: one transaction at a time across all programs.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      // close may change errno, so the reason flock failed is kept across it.
      int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  // Extends a short file with zeros so that each address in range can be read; a longer file is
  // left alone.
  if (st.st_size < kEepromSize && ::ftruncate(fd, kEepromSize) != 0) {
    ::close(fd);
    return -1;
  }
  // Taken only after the file lock is held. A thread waiting for that lock with the mutex in hand
  // would stop the bus's holder from finishing its transaction.
  std::lock_guard lock(bus_mutex());
  BusState s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  buses()[fd] = s;
  return fd;
}

bool i2c_owns(int fd) {
  std::lock_guard lock(bus_mutex());
  return find_bus(fd) != nullptr;
}

int i2c_ioctl(int fd, unsigned long request, void* arg, bool* handled) {
  std::lock_guard lock(bus_mutex());
  BusState* s = find_bus(fd);
  *handled = s != nullptr && (request == kI2cSlave || request == kI2cSlaveForce);
  if (!*handled) return 0;
  // The argument is the slave number itself, not a pointer to it; bus addresses have 7 bits.
  uintptr_t addr = reinterpret_cast<uintptr_t>(arg);
  if (addr > 0x7F) {
    errno = EINVAL;
    return -1;
  }
  // Any address is accepted, present or not; a decoder that is not fitted shows only on the
  // transfer. Selecting again drops a waiting answer and a half-written pointer.
  s->slave = int(addr);
  s->answer.clear();
  s->pointer.clear();
  return 0;
}

ssize_t i2c_write(int fd, const void* buf, size_t n) {
  CoprocessorFaults faults = coprocessor_faults();
  std::lock_guard lock(bus_mutex());
  BusState* s = find_bus(fd);
  if (s == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (s->slave < 0) {
    errno = EREMOTEIO;  // no slave selected: nothing acknowledges
    return -1;
  }
  const uint8_t* f = static_cast<const uint8_t*>(buf);
  s->answer.clear();
  s->short_answer = false;
  if (is_decoder(s->slave)) return decoder_write(*s, f, n);
  if (s->slave != kCoprocessorSlave) {
    record_transfer(s->slave, "write", f, n);
    return ssize_t(n);
  }
  // The command takes effect before the answer faults are applied, so a spoiled or withheld answer
  // does not undo it.
  std::vector<uint8_t> answer = serve(fd, f, n, faults);
  if (!answer.empty()) {
    switch (faults.answer) {
      case AnswerFault::ok:
        break;
      case AnswerFault::bad_sum:
        answer.back() = uint8_t(answer.back() + 1);
        break;
      case AnswerFault::status0:
        answer[1] = 0;
        // The sum is made anew so that the frame stays whole and only its status reports failure.
        answer.back() = sum8(answer.data(), answer.size() - 1);
        break;
      case AnswerFault::short_answer:
        s->short_answer = true;
        break;
      case AnswerFault::none:
        answer.clear();
        break;
    }
  }
  s->answer = std::move(answer);
  // Applies after refused and unanswered commands too; level 1 on the line means busy.
  if (faults.busy_ms > 0) {
    int model = int(board::setting_int("model", 100));
    gpio_hold_line(gpio_unit_for_model(model), coprocessor_busy_line(model), 1, faults.busy_ms);
  }
  // A refused frame also counts as fully written; the refusal shows only in the answer.
  return ssize_t(n);
}

ssize_t i2c_read(int fd, void* buf, size_t n) {
  std::lock_guard lock(bus_mutex());
  BusState* s = find_bus(fd);
  if (s == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (s->slave < 0) {
    errno = EREMOTEIO;
    return -1;
  }
  uint8_t* out = static_cast<uint8_t*>(buf);
  if (is_decoder(s->slave)) return decoder_read(*s, out, n);
  if (s->answer.empty()) {
    // Nothing to send: the co-processor clocks out zeros.
    std::memset(out, 0, n);
    return ssize_t(n);
  }
  // With the short fault a 4-byte status answer yields at most 3 bytes, though its length byte
  // still says 4.
  size_t avail = s->answer.size() - (s->short_answer ? 1 : 0);
  size_t k = n < avail ? n : avail;
  std::memcpy(out, s->answer.data(), k);
  return ssize_t(k);
}

int i2c_close(int fd) {
  {
    std::lock_guard lock(bus_mutex());
    // Erased before the close: once closed, the number may be reused by another thread's i2c_open,
    // whose new entry would then be lost.
    buses().erase(fd);
  }
  return ::close(fd);  // releases the flock
}

}  // namespace board::sim
