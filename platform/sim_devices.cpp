/*
 * Routes opens, requests, reads, writes, closes and mappings of a simulated board's devices to the
 * code that plays each one. Opening turns a panel path into a kind; i2c, sound and camera
 * descriptors stay in their own modules' tables, while the others are opened as board files and
 * entered in one mutex-guarded table here. Later calls ask the owning modules first and then that
 * table. A false result leaves the call to the caller.
 */
#include "platform/sim_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/board.h"
#include "platform/dsp_sim.h"
#include "platform/fb_sim.h"
#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "platform/mtd_sim.h"
#include "platform/path_check.h"
#include "platform/sim_requests.h"
#include "platform/video_sim.h"

namespace board::sim {
namespace {

struct Opened {
  Device kind = Device::none;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // the panel path it was opened by
  PathCheck check;
};

// A function-local static is built on first use, so a device call made during static
// initialisation still finds the mutex ready; the table below works the same way.
std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}
std::map<int, Opened>& table() {
  static std::map<int, Opened> t;
  return t;
}

// The kind of a descriptor opened here; a stale entry (descriptor closed with close(2) and the
// number reused for another file) is dropped, found as platform/path_check.h says.
Device kind_of(int fd) {
  std::lock_guard lock(table_mutex());
  auto it = table().find(fd);
  if (it == table().end()) return Device::none;
  // When no check is due, the remembered kind is answered without a system call.
  if (!it->second.check.due()) return it->second.kind;
  struct stat st {};
  // Inode numbers are unique only within one file system, so the device number must match too. A
  // failing fstat also counts as stale.
  if (::fstat(fd, &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
    table().erase(it);
    return Device::none;
  }
  return it->second.kind;
}

void remember(int fd, Device kind, std::string_view name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  std::lock_guard lock(table_mutex());
  // Assigning replaces an entry that an earlier file left under the same number.
  table()[fd] = Opened{kind, st.st_dev, st.st_ino, std::string(name), {}};
}

// Returns a copy, because another thread may erase the entry once the lock is released.
std::string input_name(int fd) {
  std::lock_guard lock(table_mutex());
  auto it = table().find(fd);
  return it == table().end() ? std::string() : it->second.name;
}

}  // namespace

Device device_for_path(std::string_view p) {
  if (p == "/dev/gpio-mmap") return Device::gpio;
  if (p == "/dev/pwm0") return Device::pwm0;
  if (p == "/dev/pwm1") return Device::pwm1;
  if (p == "/dev/i2c") return Device::i2c;
  if (p == "/dev/fb0") return Device::fb;
  if (is_video_path(p)) return Device::video;
  if (is_dsp_path(p)) return Device::dsp;
  if (is_mtd_path(p)) return Device::mtd;
  if (p == "/dev/ads7846" || p == "/dev/gpio_keyboard" || p == "/dev/mouse" || p == "/dev/tty1")
    return Device::input;
  return Device::none;
}

// The i2c, sound and camera cases return directly and never reach remember(), so their descriptors
// do not enter this table.
int open_sim_device(Device d, std::string_view abs_path, int flags, int mode) {
  int fd = -1;
  switch (d) {
    case Device::none:
      errno = ENODEV;
      return -1;
    case Device::i2c:
      return i2c_open();  // i2c_sim keeps its own table
    case Device::dsp:
      return dsp_open(abs_path, flags);  // and so does dsp_sim
    case Device::video:
      return video_open(abs_path);  // and video_sim
    case Device::gpio:
    case Device::pwm0:
    case Device::pwm1: {
      // The drivers are the register file; without it the driver is missing.
      std::string p = gpio_file_path();
      // The caller's flags are not used here: the register file is opened read-write in every
      // case.
      fd = p.empty() ? -1 : ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      break;
    }
    case Device::fb: {
      std::string p = fb_file_path();
      fd = p.empty() ? -1 : ::open(p.c_str(), flags | O_CLOEXEC, mode);
      break;
    }
    case Device::input: {
      // Read-write so that open never blocks on a FIFO without a writer; a missing device stays missing.
      std::string p = path(abs_path);
      // For example, O_WRONLY | O_CREAT | O_NONBLOCK becomes O_RDWR | O_NONBLOCK | O_CLOEXEC.
      fd = p.empty() ? -1 : ::open(p.c_str(), (flags & ~(O_ACCMODE | O_CREAT)) | O_RDWR | O_CLOEXEC);
      break;
    }
    case Device::mtd: {
      // A partition the board does not have stays missing.
      std::string p = path(abs_path);
      // Unlike the input devices, a partition keeps the access mode the caller asked for.
      fd = p.empty() ? -1 : ::open(p.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
      break;
    }
  }
  if (fd >= 0) remember(fd, d, abs_path);
  return fd;
}

// The result in *rc counts only when this returns true, since it is also assigned when a module
// leaves the request unhandled.
bool sim_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, int* rc) {
  bool handled = false;
  if (named_device_request(dev_name, request, arg, rc)) return true;
  if (i2c_owns(fd)) {
    *rc = i2c_ioctl(fd, request, arg, &handled);
    return handled;
  }
  if (dsp_owns(fd)) {
    *rc = dsp_ioctl(fd, dev_name, request, arg, &handled);
    return handled;
  }
  if (video_owns(fd)) {
    *rc = video_ioctl(fd, request, arg, &handled);
    return handled;
  }
  Device kind = kind_of(fd);
  // A descriptor missing from the table is still served as the framebuffer if its name says so:
  // "/dev/fb0" reaches the fb case, while "/dev/pwm0" stays none and gives false.
  if (kind == Device::none) kind = device_for_path(dev_name) == Device::fb ? Device::fb : Device::none;
  switch (kind) {
    case Device::gpio:
      *rc = gpio_device_ioctl(request, arg, &handled);
      break;
    case Device::pwm0:
    case Device::pwm1:
      *rc = pwm_device_ioctl(kind == Device::pwm0 ? 0 : 1, request, arg, &handled);
      break;
    case Device::fb:
      *rc = fb_device_ioctl(fd, request, arg, &handled);
      break;
    case Device::mtd:
      *rc = mtd_ioctl(fd, dev_name, request, arg, &handled);
      break;
    default:
      break;
  }
  return handled;
}

bool sim_read(int fd, void* buf, size_t n, ssize_t* rc) {
  if (i2c_owns(fd)) {
    *rc = i2c_read(fd, buf, n);
    return true;
  }
  Device kind = kind_of(fd);
  if (kind == Device::gpio || kind == Device::pwm0 || kind == Device::pwm1) {
    errno = EINVAL;  // these drivers answer requests only
    *rc = -1;
    return true;
  }
  if (kind == Device::mtd) {
    *rc = mtd_read(fd, buf, n);
    return true;
  }
  // Input devices end here too, so their bytes come from an ordinary read of the FIFO.
  return false;
}

bool sim_write(int fd, const void* buf, size_t n, ssize_t* rc) {
  if (i2c_owns(fd)) {
    *rc = i2c_write(fd, buf, n);
    return true;
  }
  if (dsp_owns(fd)) {
    *rc = dsp_write(fd, buf, n);
    return true;
  }
  Device kind = kind_of(fd);
  if (kind == Device::gpio || kind == Device::pwm0 || kind == Device::pwm1) {
    errno = EINVAL;
    *rc = -1;
    return true;
  }
  if (kind == Device::mtd) {
    *rc = mtd_write(fd, buf, n);
    return true;
  }
  if (kind == Device::input) {
    // What a program sends to an input device (a mouse's set-up bytes) is recorded; written into
    // the FIFO it would come back as input.
    std::string rec = input_name(fd) + " write ";
    const auto* p = static_cast<const unsigned char*>(buf);
    // Bytes f3 c8 sent to /dev/mouse are recorded as "/dev/mouse write f3c8", and the full length
    // is reported as written.
    for (size_t i = 0; p != nullptr && i < n; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", p[i]);
      rec += hex;
    }
    log_line("ioctl.log", rec);
    *rc = static_cast<ssize_t>(n);
    return true;
  }
  return false;
}

bool sim_close(int fd, int* rc) {
  if (i2c_owns(fd)) {
    *rc = i2c_close(fd);
    return true;
  }
  if (dsp_owns(fd)) {
    *rc = dsp_close(fd);
    return true;
  }
  if (video_owns(fd)) {
    *rc = video_close(fd);
    return true;
  }
  {
    // The entry goes before the caller closes the descriptor; erased afterwards, it could be that
    // of a new file another thread had just opened under the same number.
    std::lock_guard lock(table_mutex());
    table().erase(fd);
  }
  return false;
}

bool sim_map(int fd, size_t length, int prot, int flags, off_t offset, void** out) {
  // Register and framebuffer files give false, with *out untouched.
  if (!video_owns(fd)) return false;
  *out = video_map(fd, length, prot, flags, offset);
  return true;
}

bool sim_unmap(void* addr, size_t length, int* rc) { return video_unmap(addr, length, rc); }

}  // namespace board::sim
