#include "platform/gpio_sim.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/board.h"
#include "platform/coprocessor.h"
#include "platform/path_check.h"

namespace board::sim {
namespace {

// Register file layout (little-endian words). The units sit on page boundaries so that a mapping of
// a unit's registers is one page of the file.
constexpr uint32_t kMagic = 0x4F495047u;  // "GPIO"
constexpr uint32_t kVersion = 1;
constexpr size_t kOffMagic = 0x0;
constexpr size_t kOffVersion = 0x4;
constexpr size_t kOffPwm = 0x10;  // per device: u32 level, u32 duty
constexpr size_t kOffHolds = 0x100;
constexpr int kHolds = 16;
constexpr size_t kHoldSize = 16;  // u8 active, unit, line, level_after; u32 pad; u64 until_ms
constexpr size_t kOffWords = 0x400;
constexpr int kWords = 256;
constexpr size_t kWordSize = 12;  // u32 used, u32 address, u32 value
constexpr size_t kOffUnit[2] = {0x1000, 0x2000};
constexpr uint32_t kUnitWindow = 0x1000;
// Per line of both units: u32 level changes, u32 drives recorded in log/gpio.log.
constexpr size_t kOffChanges = 0x3000;
constexpr size_t kOffLogged = kOffChanges + 2 * kGpioLinesPerUnit * 4;
constexpr size_t kFileSize = 0x4000;
static_assert(kOffHolds + kHolds * kHoldSize <= kOffWords);
static_assert(kOffWords + kWords * kWordSize <= kOffUnit[0]);
static_assert(kOffUnit[1] + kUnitWindow == kOffChanges);
static_assert(kOffLogged + 2 * kGpioLinesPerUnit * 4 <= kFileSize);

constexpr const auto& kLevelOff = board::gpio::kLevelOffset;
constexpr const auto& kDirOff = board::gpio::kDirectionOffset;
constexpr const auto& kSetOff = board::gpio::kSetOffset;
constexpr const auto& kClrOff = board::gpio::kClearOffset;

// The file's words (all aligned in the mapping) are loaded and stored whole: a request that reads
// without the file's lock never sees half of a word that another program stores.
uint32_t get32(const uint8_t* p) {
  if (reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) == 0) {
    uint32_t v = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(p)))
                     .load(std::memory_order_relaxed);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
  }
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
  if (reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) == 0) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(p)).store(v, std::memory_order_relaxed);
    return;
  }
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put64(uint8_t* p, uint64_t v) {
  put32(p, uint32_t(v));
  put32(p + 4, uint32_t(v >> 32));
}

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

bool valid_line(int unit, int line) { return unit >= 0 && unit < 2 && line >= 0 && line < kGpioLinesPerUnit; }

}  // namespace

void start_key_lines(int model, int* a, int* b) {
  if (model >= 90 && model <= 109) {
    *a = 93, *b = 94;
  } else if (model == 112 || model == 113) {
    *a = 54, *b = 55;
  } else if (model >= 110 && model <= 229) {
    *a = 15, *b = 16;
  } else if (model == 233 || model == 234) {
    *a = 98, *b = 99;
  } else {
    *a = 29, *b = 31;
  }
}

namespace {

// The mapping of a register file, kept by this process for the next operation: mapping and
// unmapping it for every register access made each loop turn of the launcher cost more than the
// turn itself. A file replaced under its name (looked for as board/path_check.h says), or a child
// after fork, maps afresh.
struct Mapping {
  pid_t pid = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  uint8_t* map = nullptr;
  board::PathCheck check;
};
GpioFileCosts g_costs;  // under mappings_mutex()
std::mutex& mappings_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, Mapping>& mappings() {
  static std::map<std::string, Mapping> m;
  return m;
}

// This process's id without a system call per register access; a child after fork asks anew.
pid_t own_pid() {
  static pid_t pid = 0;
  static const bool reset_in_child = ::pthread_atfork(nullptr, nullptr, [] { pid = 0; }) == 0;
  if (pid == 0 || !reset_in_child) pid = ::getpid();
  return pid;
}

// The file's mapping, made when there is none that still stands for it; null when it cannot be.
Mapping* mapping_of(const std::string& p, bool create) {
  Mapping& m = mappings()[p];
  const pid_t self = own_pid();
  const bool look = m.check.due();
  if (m.map != nullptr && m.pid == self && !look) return &m;
  struct stat st {};
  ++g_costs.looks;
  const bool there = ::stat(p.c_str(), &st) == 0;
  if (m.map != nullptr && there && m.pid == self && m.dev == st.st_dev && m.ino == st.st_ino &&
      size_t(st.st_size) >= kFileSize)
    return &m;
  if (m.map != nullptr && m.pid == self) ::munmap(m.map, kFileSize);
  if (m.fd >= 0 && m.pid == self) ::close(m.fd);
  const board::PathCheck check = m.check;
  m = Mapping{};
  m.check = check;
  if (!there && !create) return nullptr;
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || (size_t(st.st_size) < kFileSize && ::ftruncate(fd, kFileSize) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  m = Mapping{self, st.st_dev, st.st_ino, fd, static_cast<uint8_t*>(map), check};
  return &m;
}

// How an operation uses the register file: a change, or a read of words that stand alone.
enum class Use { change, read };

// One locked view of the register file for the length of one operation: the process's threads
// take turns by a mutex, the programs by a lock on the file. A read of single words takes no lock
// on the file while nothing is due to happen there first (a hold to end, the defaults to write).
class RegisterFile {
 public:
  // create: make the file when it is missing (the board tool's path); otherwise a missing file is a
  // missing driver.
  explicit RegisterFile(bool create = false, const std::string& p = gpio_file_path(), Use use = Use::change)
      : lock_(mappings_mutex()) {
    if (p.empty()) return;
    Mapping* m = mapping_of(p, create);
    if (m == nullptr) return;
    if (use == Use::read && settled(m->map)) {
      map_ = m->map;
      return;
    }
    ++g_costs.locks;
    while (::flock(m->fd, LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    fd_ = m->fd;
    map_ = m->map;
    if (get32(map_ + kOffMagic) != kMagic) apply_defaults(int(board::setting_int("model", 100)));
    expire_holds();
  }
  ~RegisterFile() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;

  bool ok() const { return map_ != nullptr; }

  // The file holds its defaults and no hold is pending.
  static bool settled(uint8_t* map) {
    if (get32(map + kOffMagic) != kMagic) return false;
    for (int i = 0; i < kHolds; ++i)
      if (std::atomic_ref<uint8_t>(map[kOffHolds + i * kHoldSize]).load(std::memory_order_acquire) != 0)
        return false;
    return true;
  }

  void apply_defaults(int model) {
    std::memset(map_, 0, kFileSize);
    put32(map_ + kOffMagic, kMagic);
    put32(map_ + kOffVersion, kVersion);
    for (int u = 0; u < 2; ++u)
      for (int b = 0; b < 4; ++b) put32(unit_reg(u, kDirOff[b]), 0xFFFFFFFFu);
    for (int d = 0; d < 2; ++d) put32(map_ + kOffPwm + 8 * d, 16);
    int u = gpio_unit_for_model(model);
    int ka = 0, kb = 0;
    start_key_lines(model, &ka, &kb);
    int released = (model == 233 || model == 234) ? 0 : 1;
    set_input(u, 3, 1);
    set_input(u, coprocessor_busy_line(model), 0);
    set_input(u, ka, released);
    set_input(u, kb, released);
  }

  uint8_t* unit_reg(int unit, uint32_t offset) { return map_ + kOffUnit[unit] + offset; }

  int level(int unit, int line) {
    return int(get32(unit_reg(unit, kLevelOff[line / 32])) >> (line % 32) & 1u);
  }
  int direction(int unit, int line) {
    return int(get32(unit_reg(unit, kDirOff[line / 32])) >> (line % 32) & 1u);
  }
  void set_level(int unit, int line, int lv) {
    uint8_t* r = unit_reg(unit, kLevelOff[line / 32]);
    uint32_t bit = 1u << (line % 32);
    put32(r, lv ? (get32(r) | bit) : (get32(r) & ~bit));
  }
  void set_input(int unit, int line, int lv) {
    uint8_t* d = unit_reg(unit, kDirOff[line / 32]);
    put32(d, get32(d) & ~(1u << (line % 32)));
    set_level(unit, line, lv);
  }

  void hold(int unit, int line, int lv, int ms) {
    uint8_t* slot = nullptr;
    int after = level(unit, line);
    for (int i = 0; i < kHolds; ++i) {
      uint8_t* h = map_ + kOffHolds + i * kHoldSize;
      if (h[0] && h[1] == unit && h[2] == line) {
        slot = h;
        after = h[3];  // a renewed hold still ends on the level before the first
        break;
      }
      if (!h[0] && slot == nullptr) slot = h;
    }
    if (slot == nullptr) slot = map_ + kOffHolds;  // full: the oldest slot gives way
    std::atomic_ref<uint8_t>(slot[0]).store(1, std::memory_order_relaxed);
    slot[1] = uint8_t(unit);
    slot[2] = uint8_t(line);
    slot[3] = uint8_t(after);
    put64(slot + 8, now_ms() + uint64_t(ms < 0 ? 0 : ms));
    set_level(unit, line, lv);
  }

  void expire_holds() {
    uint64_t now = now_ms();
    for (int i = 0; i < kHolds; ++i) {
      uint8_t* h = map_ + kOffHolds + i * kHoldSize;
      if (!h[0] || now < get64(h + 8)) continue;
      // The level first: a read that finds no hold pending finds the level it left.
      if (valid_line(h[1], h[2])) set_level(h[1], h[2], h[3]);
      std::atomic_ref<uint8_t>(h[0]).store(0, std::memory_order_release);
    }
  }

  // The plain-word table entry of an address; with create, a free one is taken for it.
  uint8_t* word_entry(uint32_t address, bool create) {
    uint8_t* free_slot = nullptr;
    for (int i = 0; i < kWords; ++i) {
      uint8_t* e = map_ + kOffWords + i * kWordSize;
      if (get32(e) && get32(e + 4) == address) return e;
      if (!get32(e) && free_slot == nullptr) free_slot = e;
    }
    if (!create || free_slot == nullptr) return nullptr;
    put32(free_slot, 1);
    put32(free_slot + 4, address);
    put32(free_slot + 8, 0);
    return free_slot;
  }

  uint8_t* pwm(int dev) { return map_ + kOffPwm + 8 * dev; }
  uint8_t* changes(int unit, int line) { return map_ + kOffChanges + 4 * (unit * kGpioLinesPerUnit + line); }
  uint8_t* logged(int unit, int line) { return map_ + kOffLogged + 4 * (unit * kGpioLinesPerUnit + line); }

  // A program drives an output line: the change is counted, and the drive recorded while the line
  // has not filled its share of the log (a line toggled every loop turn would fill the disk).
  void drive(int unit, int line, int lv) {
    if (level(unit, line) != lv) put32(changes(unit, line), get32(changes(unit, line)) + 1);
    set_level(unit, line, lv);
    const uint32_t n = get32(logged(unit, line));
    if (n >= kGpioLoggedDrivesPerLine) return;
    put32(logged(unit, line), n + 1);
    char buf[48];
    std::snprintf(buf, sizeof buf, "gpio %d.%d %d", unit, line, lv);
    board::log_line("gpio.log", buf);
  }

 private:
  std::lock_guard<std::mutex> lock_;
  int fd_ = -1;
  uint8_t* map_ = nullptr;
};

// Which unit and register role an address has. role: 0 level, 1 direction, 2 set, 3 clear,
// 4 other word of a unit; -1 outside both units.
int classify(uint32_t address, int* unit, int* bank, uint32_t* offset) {
  for (int u = 0; u < 2; ++u) {
    if (address < kGpioUnitBase[u] || address - kGpioUnitBase[u] >= kUnitWindow) continue;
    uint32_t off = address - kGpioUnitBase[u];
    if (off % 4 != 0) return -1;
    *unit = u;
    *offset = off;
    for (int b = 0; b < 4; ++b) {
      *bank = b;
      if (off == kLevelOff[b]) return 0;
      if (off == kDirOff[b]) return 1;
      if (off == kSetOff[b]) return 2;
      if (off == kClrOff[b]) return 3;
    }
    return 4;
  }
  return -1;
}

void log_word(uint32_t address, uint32_t value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "word 0x%08x 0x%08x", unsigned(address), unsigned(value));
  board::log_line("gpio.log", buf);
}

}  // namespace

uint32_t gpio_level_offset(int bank) { return kLevelOff[bank & 3]; }
uint32_t gpio_direction_offset(int bank) { return kDirOff[bank & 3]; }
uint32_t gpio_set_offset(int bank) { return kSetOff[bank & 3]; }
uint32_t gpio_clear_offset(int bank) { return kClrOff[bank & 3]; }

int gpio_unit_for_model(int model) { return board::gpio::unitForModel(model); }

int coprocessor_busy_line(int model) { return board::coprocessor::busyLine(model); }

const std::string& gpio_file_path() {
  // The board's root is fixed for the process: the path is made once, not for every request.
  static const std::string& p = *new std::string(board::path("/dev/gpio"));
  return p;
}

GpioFileCosts gpio_file_costs() {
  std::lock_guard<std::mutex> lock(mappings_mutex());
  return g_costs;
}

bool init_gpio_file(int model, const std::string& board_dir) {
  if (model < 0) model = int(board::setting_int("model", 100));
  RegisterFile f(true, board_dir.empty() ? gpio_file_path() : board_dir + "/dev/gpio");
  if (!f.ok()) return false;
  f.apply_defaults(model);
  return true;
}

bool gpio_drive_line(int unit, int line, int level, const std::string& board_dir) {
  if (!valid_line(unit, line)) return false;
  RegisterFile f(false, board_dir.empty() ? gpio_file_path() : board_dir + "/dev/gpio");
  if (!f.ok()) return false;
  f.set_level(unit, line, level ? 1 : 0);
  return true;
}

bool gpio_hold_line(int unit, int line, int level, int ms, const std::string& board_dir) {
  if (!valid_line(unit, line)) return false;
  RegisterFile f(false, board_dir.empty() ? gpio_file_path() : board_dir + "/dev/gpio");
  if (!f.ok()) return false;
  f.hold(unit, line, level ? 1 : 0, ms);
  return true;
}

std::optional<int> gpio_line_level(int unit, int line) {
  if (!valid_line(unit, line)) return std::nullopt;
  RegisterFile f(false, gpio_file_path(), Use::read);
  if (!f.ok()) return std::nullopt;
  return f.level(unit, line);
}

std::optional<uint32_t> gpio_line_changes(int unit, int line) {
  if (!valid_line(unit, line)) return std::nullopt;
  RegisterFile f(false, gpio_file_path(), Use::read);
  if (!f.ok()) return std::nullopt;
  return get32(f.changes(unit, line));
}

std::optional<int> gpio_line_direction(int unit, int line) {
  if (!valid_line(unit, line)) return std::nullopt;
  RegisterFile f(false, gpio_file_path(), Use::read);
  if (!f.ok()) return std::nullopt;
  return f.direction(unit, line);
}

bool gpio_read_register(uint32_t address, uint32_t* value) {
  int unit = 0, bank = 0;
  uint32_t off = 0;
  const int role = classify(address, &unit, &bank, &off);
  // The plain-word table is searched under the lock: an entry is made in several stores.
  RegisterFile f(false, gpio_file_path(), role < 0 ? Use::change : Use::read);
  if (!f.ok()) return false;
  switch (role) {
    case 2:
    case 3:
      *value = 0;  // set and clear registers are write-only
      break;
    case 0:
    case 1:
    case 4:
      *value = get32(f.unit_reg(unit, off));
      break;
    default: {
      uint8_t* e = f.word_entry(address, false);
      *value = e ? get32(e + 8) : 0;
    }
  }
  return true;
}

bool gpio_write_register(uint32_t address, uint32_t value) {
  RegisterFile f;
  if (!f.ok()) return false;
  int unit = 0, bank = 0;
  uint32_t off = 0;
  int role = classify(address, &unit, &bank, &off);
  switch (role) {
    case 0:
      return true;  // the level register is read-only
    case 1:
      put32(f.unit_reg(unit, off), value);
      return true;
    case 2:
    case 3: {
      int lv = role == 2 ? 1 : 0;
      for (int bit = 0; bit < 32; ++bit) {
        if (!(value >> bit & 1u)) continue;
        int line = bank * 32 + bit;
        if (!f.direction(unit, line)) continue;  // an input is driven by the board, not by the program
        f.drive(unit, line, lv);
      }
      return true;
    }
    case 4:
      put32(f.unit_reg(unit, off), value);
      log_word(address, value);
      return true;
    default: {
      uint8_t* e = f.word_entry(address, true);
      if (e == nullptr) {
        errno = ENOSPC;
        return false;
      }
      put32(e + 8, value);
      log_word(address, value);
      return true;
    }
  }
}

std::optional<int> pwm_level(int dev) {
  if (dev < 0 || dev > 1) return std::nullopt;
  RegisterFile f(false, gpio_file_path(), Use::read);
  if (!f.ok()) return std::nullopt;
  return int(get32(f.pwm(dev)));
}

std::optional<uint32_t> pwm_duty(int dev) {
  if (dev < 0 || dev > 1) return std::nullopt;
  RegisterFile f(false, gpio_file_path(), Use::read);
  if (!f.ok()) return std::nullopt;
  return get32(f.pwm(dev) + 4);
}

bool pwm_set_level(int dev, int level) {
  if (dev < 0 || dev > 1 || level < 0 || level > 0xFFFF) return false;
  RegisterFile f;
  if (!f.ok()) return false;
  put32(f.pwm(dev), uint32_t(level));
  return true;
}

int gpio_device_ioctl(unsigned long request, void* arg, bool* handled) {
  *handled = false;
  if (request != 1 && request != 2) return 0;
  *handled = true;
  if (arg == nullptr) {
    errno = EFAULT;
    return -1;
  }
  uint8_t* pair = static_cast<uint8_t*>(arg);
  uint32_t address = get32(pair);
  if (request == 1) {
    uint32_t v = 0;
    if (!gpio_read_register(address, &v)) {
      errno = EIO;
      return -1;
    }
    put32(pair + 4, v);
    return 0;
  }
  if (!gpio_write_register(address, get32(pair + 4))) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

int pwm_device_ioctl(int dev, unsigned long request, void* arg, bool* handled) {
  *handled = true;
  int step = 0;
  bool read = false;
  switch (request) {
    case 0:
    case 0xEF00:
      step = -1;
      break;
    case 1:
    case 0xEF01:
      step = 1;
      break;
    case 2:
    case 0x8002EF02:
      read = true;
      break;
    case 3:
      break;
    default:
      *handled = false;
      return 0;
  }
  if (read && arg == nullptr) {
    errno = EFAULT;
    return -1;
  }
  RegisterFile f(false, gpio_file_path(), read ? Use::read : Use::change);
  if (!f.ok()) {
    errno = EIO;
    return -1;
  }
  uint8_t* p = f.pwm(dev);
  char buf[48];
  if (read) {
    uint16_t lv = uint16_t(get32(p));
    std::memcpy(arg, &lv, sizeof lv);
  } else if (request == 3) {
    uint32_t duty = uint32_t(reinterpret_cast<uintptr_t>(arg));
    put32(p + 4, duty);
    std::snprintf(buf, sizeof buf, "pwm%d duty %u", dev, unsigned(duty));
    board::log_line("gpio.log", buf);
  } else {
    int lv = int(get32(p)) + step;
    if (lv < 0) lv = 0;
    if (lv > 0xFFFF) lv = 0xFFFF;
    put32(p, uint32_t(lv));
    std::snprintf(buf, sizeof buf, "pwm%d level %d", dev, lv);
    board::log_line("gpio.log", buf);
  }
  return 0;
}

}  // namespace board::sim
