/*
 * Finds which removable media are present, mounts and unmounts them, and reports file-system
 * figures. test_mass applies the text rule to the head of /proc/partitions and, when simulated,
 * drops media that have no folder. mount and umount go either to the system calls or to a
 * simulation that keeps its state on disk: a mount point that is a symbolic link counts as
 * mounted, a plain folder as free. statfs builds on that link, since resolving it leads to the
 * medium whose figures file applies.
 */
#include "platform/storage.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/board.h"

namespace board {
namespace {

constexpr size_t kPartitionsRead = 1024;
constexpr int kSdPartitions = 8;
// How far before a partition name the size column may end.
constexpr size_t kSizeLookBack = 7;
constexpr size_t kSizeMinDigits = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the block count in front of the name at `at` has at least four digits.
bool sizable(std::string_view text, size_t at) {
  size_t i = at;
  size_t looked = 0;
  // Steps back over at most seven non-digits to the end of the size column, then counts its
  // digits. For "7761920 mmcblk0p1" one blank is skipped and seven digits are found, which passes;
  // "512 mmcblk0p2" has three and fails.
  while (i > 0 && looked < kSizeLookBack && !is_digit(text[i - 1])) {
    --i;
    ++looked;
  }
  if (i == 0 || !is_digit(text[i - 1])) return false;
  size_t digits = 0;
  while (i > 0 && is_digit(text[i - 1])) {
    --i;
    ++digits;
  }
  return digits >= kSizeMinDigits;
}

// "/dev/mmc/blk0/part5" gives "part5"; a name without a slash comes back whole.
std::string last_part(std::string_view device) {
  size_t slash = device.rfind('/');
  return std::string(slash == std::string_view::npos ? device : device.substr(slash + 1));
}

// The folder that stands for a medium on a simulated board.
std::string media_path(std::string_view device) { return path("/media/" + last_part(device)); }

// Uses lstat, so a link whose target is gone still counts as existing; an empty path does not.
bool exists(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::lstat(p.c_str(), &st) == 0;
}

void record(const std::string& line) { log_line("mount.log", line); }

int sim_mount(std::string_view device, std::string_view target, std::string_view fstype, unsigned long flags,
              std::string_view options) {
  char head[64];
  std::snprintf(head, sizeof head, " 0x%lx ", flags);
  const std::string what = "mount " + std::string(device) + " " + std::string(target) + " " +
                           std::string(fstype) + head + std::string(options);
  // Logs first and sets errno last, because writing the log may change it.
  auto refuse = [&](int err) {
    record(what + " refused");
    errno = err;
    return -1;
  };
  const std::string medium = media_path(device);
  const std::string point = path(target);
  struct stat st {};
  if (medium.empty() || ::stat(medium.c_str(), &st) != 0) return refuse(ENXIO);
  if (!S_ISDIR(st.st_mode)) return refuse(EINVAL);  // no file system on it
  if (!(flags & MS_RDONLY) && exists(medium + ".ro")) return refuse(EROFS);
  // lstat and not stat: the link left by an earlier mount has to be seen as a link, not followed
  // to the medium's folder.
  if (point.empty() || ::lstat(point.c_str(), &st) != 0) return refuse(ENOENT);
  if (S_ISLNK(st.st_mode)) return refuse(EBUSY);  // mounted already
  if (!S_ISDIR(st.st_mode)) return refuse(ENOTDIR);
  // rmdir removes only an empty folder, so files lying in the mount point survive and the mount is
  // refused.
  if (::rmdir(point.c_str()) != 0) return refuse(EBUSY);
  if (::symlink(medium.c_str(), point.c_str()) != 0) {
    // Saved before mkdir can overwrite it. The folder is put back so that a later attempt still
    // finds its mount point.
    int err = errno;
    ::mkdir(point.c_str(), 0700);
    return refuse(err);
  }
  record(what + " ok");
  return 0;
}

int sim_umount(std::string_view target) {
  const std::string point = path(target);
  struct stat st {};
  if (point.empty() || ::lstat(point.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    record("umount " + std::string(target) + " refused");
    errno = EINVAL;
    return -1;
  }
  // The medium the link stands for: a file still open on it keeps it mounted.
  char medium[PATH_MAX];
  // readlink does not terminate the text, hence the byte kept free for the zero.
  const ssize_t n = ::readlink(point.c_str(), medium, sizeof medium - 1);
  if (n > 0) {
    medium[n] = '\0';
    if (exists(std::string(medium) + ".busy")) {
      record("umount " + std::string(target) + " refused");
      errno = EBUSY;
      return -1;
    }
  }
  if (::unlink(point.c_str()) != 0) {
    int err = errno;
    record("umount " + std::string(target) + " refused");
    errno = err;
    return -1;
  }
  ::mkdir(point.c_str(), 0700);
  record("umount " + std::string(target) + " ok");
  return 0;
}

// The real path of p, or "" when it cannot be resolved.
std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  return (!p.empty() && ::realpath(p.c_str(), buf) != nullptr) ? std::string(buf) : std::string();
}

// media/<name>.statfs of the medium that holds the real path `real`, or "" when it lies on none.
std::string statfs_file(const std::string& real) {
  const std::string media = real_path(path("/media"));
  // The character after the prefix must be a slash, or a sibling such as "/r/media2" would pass as
  // lying below "/r/media".
  if (media.empty() || real.size() <= media.size() + 1 || real.compare(0, media.size(), media) != 0 ||
      real[media.size()] != '/')
    return {};
  // For "/r/media/sda1/jobs" the search starts at index 9, finds the slash at 13 and yields
  // "/r/media/sda1.statfs". When the path is the medium's folder itself, end is npos and the whole
  // path is kept.
  const size_t end = real.find('/', media.size() + 1);
  return real.substr(0, end) + ".statfs";
}

}  // namespace

MassStorage parse_partitions(std::string_view text) {
  MassStorage m;
  for (int n = 1; n <= kSdPartitions; ++n) {
    const std::string name = "mmcblk0p" + std::to_string(n);
    size_t at = text.find(name);
    if (at == std::string_view::npos || !sizable(text, at)) continue;
    // The loop does not stop at a match, so a higher partition overwrites a lower one: with 1 and
    // 5 both large enough, sd_device ends as part5.
    m.mask |= kMassSd;
    m.sd_device = "/dev/mmc/blk0/part" + std::to_string(n);
  }
  if (text.find("sda1") != std::string_view::npos) m.mask |= kMassUsb1;
  if (text.find("sdb1") != std::string_view::npos) m.mask |= kMassUsb2;
  return m;
}

std::string read_head(std::string_view abs_path, size_t max) {
  std::string text;
  int fd = ::open(path(abs_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  text.resize(max);
  size_t got = 0;
  // One read may deliver less than asked for, so reading goes on until max bytes, end of file or
  // an error; what arrived before an error is still returned.
  while (got < max) {
    ssize_t r = ::read(fd, text.data() + got, max - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

MassStorage test_mass() {
  MassStorage m = parse_partitions(read_head("/proc/partitions", kPartitionsRead));
  if (simulated()) {
    if ((m.mask & kMassSd) && !exists(media_path(m.sd_device))) {
      // The bit and the device name are cleared together, keeping the rule that sd_device is set
      // only while the SD bit is.
      m.mask &= ~kMassSd;
      m.sd_device.clear();
    }
    if ((m.mask & kMassUsb1) && !exists(media_path("/dev/sda1"))) m.mask &= ~kMassUsb1;
    if ((m.mask & kMassUsb2) && !exists(media_path("/dev/sdb1"))) m.mask &= ~kMassUsb2;
  }
  return m;
}

int mount(std::string_view device, std::string_view target, std::string_view fstype, unsigned long flags,
          std::string_view options) {
  if (simulated()) return sim_mount(device, target, fstype, flags, options);
  const std::string dev = path(device), point = path(target);
  if (dev.empty() || point.empty()) {
    errno = EINVAL;
    return -1;
  }
  const std::string type(fstype), opts(options);
  return ::mount(dev.c_str(), point.c_str(), type.c_str(), flags, opts.c_str());
}

int umount(std::string_view target) {
  if (simulated()) return sim_umount(target);
  const std::string point = path(target);
  if (point.empty()) {
    errno = EINVAL;
    return -1;
  }
  return ::umount(point.c_str());
}

int statfs(std::string_view abs_path, FsFigures* out) {
  std::string p = path(abs_path);
  if (p.empty() || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The user file system's partition stands for the working directory it holds.
  const bool user_fs = simulated() && (abs_path == "/dev/mtd3" || abs_path == "/dev/mtdblock3");
  if (user_fs) p = root() + "/work";
  // Resolving links first turns a path under a simulated mount point into one below media/, the
  // form that statfs_file recognises.
  const std::string real = real_path(p);
  if (real.empty()) return -1;  // errno from realpath
  if (simulated()) {
    const std::string figures = user_fs ? path("/dev/mtd3.statfs") : statfs_file(real);
    std::ifstream in(figures);
    // The name is empty when the path lies on no medium; that case and a missing figures file both
    // go on to statvfs.
    if (!figures.empty() && in) {
      unsigned long long blocks = 0, free = 0, bsize = 0;
      if (!(in >> blocks >> free >> bsize)) {
        errno = EINVAL;
        return -1;
      }
      *out = FsFigures{blocks, free, bsize};
      return 0;
    }
  }
  struct statvfs st {};
  if (::statvfs(real.c_str(), &st) != 0) return -1;
  *out = FsFigures{uint64_t(st.f_blocks), uint64_t(st.f_bfree), uint64_t(st.f_frsize)};
  return 0;
}

}  // namespace board
