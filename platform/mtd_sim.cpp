/*
 * Serves flash requests on a plain file. mtd_ioctl passes geometry and erase requests to get_info
 * and erase, while mtd_write and mtd_read work at the descriptor's own offset. The file's length
 * stands for the partition's size throughout, and nothing here makes the file grow. No state is
 * kept between calls except the file and its offset; the settings are asked for again each time.
 */
#include "platform/mtd_sim.h"

#include <sys/ioctl.h>

// After sys/ioctl.h, whose request macros it uses.
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/board.h"

namespace board::sim {
namespace {

bool failing(std::string_view what) {
  const auto v = board::setting("mtd_fail");
  return v && *v == what;
}

// Zero, negative and over-32-bit values give the fallback, so the block size is never zero where
// erase divides by it.
uint32_t setting_u32(std::string_view key, uint32_t fallback) {
  const int64_t v = board::setting_int(key, fallback);
  return v > 0 && v <= int64_t(UINT32_MAX) ? uint32_t(v) : fallback;
}

bool file_size(int fd, uint64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
  *size = uint64_t(st.st_size);
  return true;
}

void record(std::string_view dev, unsigned long request, const char* what) {
  char head[48];
  std::snprintf(head, sizeof head, " 0x%lx ", request);
  board::log_line("ioctl.log", std::string(dev) + head + what);
}

int fail(int err) {
  errno = err;
  return -1;
}

int get_info(int fd, std::string_view dev, unsigned long request, void* arg) {
  uint64_t size = 0;
  if (arg == nullptr) return fail(EFAULT);
  if (!file_size(fd, &size) || size > UINT32_MAX) return fail(EINVAL);
  mtd_info_user info{};
  info.type = MTD_NANDFLASH;
  info.flags = MTD_CAP_NANDFLASH;
  info.size = uint32_t(size);
  info.erasesize = setting_u32("mtd_erase", kMtdEraseSize);
  info.writesize = setting_u32("mtd_page", kMtdPageSize);
  std::memcpy(arg, &info, sizeof info);
  char what[96];
  std::snprintf(what, sizeof what, "size=%u erase=%u page=%u", info.size, info.erasesize, info.writesize);
  record(dev, request, what);
  return 0;
}

int erase(int fd, std::string_view dev, unsigned long request, void* arg) {
  if (arg == nullptr) return fail(EFAULT);
  erase_info_user e{};
  std::memcpy(&e, arg, sizeof e);
  char what[96];
  std::snprintf(what, sizeof what, "start=%u length=%u", e.start, e.length);
  // Recorded before the checks, so a refused erase is in the log too.
  record(dev, request, what);
  uint64_t size = 0;
  const uint32_t block = setting_u32("mtd_erase", kMtdEraseSize);
  // With 65536-byte blocks, start 65536 and length 131072 need a file of at least 196608 bytes.
  // The sum is taken in 64 bits, or a start near the 32-bit limit could wrap to a small number and
  // pass. A zero length passes and erases nothing.
  if (!file_size(fd, &size) || e.start % block != 0 || e.length % block != 0 ||
      uint64_t(e.start) + e.length > size)
    return fail(EINVAL);
  if (failing("erase")) return fail(EIO);
  const std::vector<uint8_t> ones(block, 0xFF);
  for (uint64_t at = e.start; at < uint64_t(e.start) + e.length; at += block) {
    if (::pwrite(fd, ones.data(), ones.size(), off_t(at)) != ssize_t(ones.size())) return fail(EIO);
  }
  return 0;
}

}  // namespace

bool is_mtd_path(std::string_view p) {
  constexpr std::string_view kPrefix = "/dev/mtd";
  // The bare prefix is refused here; a name such as /dev/mtdblock2 fails below at its first
  // letter.
  if (!p.starts_with(kPrefix) || p.size() == kPrefix.size()) return false;
  for (char c : p.substr(kPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

int mtd_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, bool* handled) {
  *handled = true;
  if (request == MEMGETINFO) return get_info(fd, dev_name, request, arg);
  if (request == MEMERASE) return erase(fd, dev_name, request, arg);
  *handled = false;
  return 0;
}

ssize_t mtd_write(int fd, const void* buf, size_t n) {
  if (failing("write")) return fail(EIO);
  uint64_t size = 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || !file_size(fd, &size)) return -1;
  if (uint64_t(at) >= size) return n == 0 ? 0 : fail(ENOSPC);
  // A write that crosses the end is cut short: 100 bytes sent 50 bytes before the end store 50 and
  // return 50.
  const size_t k = size_t(std::min<uint64_t>(n, size - uint64_t(at)));
  // Programming flash only clears bits.
  std::vector<uint8_t> cells(k);
  if (::pread(fd, cells.data(), k, at) != ssize_t(k)) return fail(EIO);
  const auto* data = static_cast<const uint8_t*>(buf);
  // Writing 0xF0 over 0x3C leaves 0x30.
  for (size_t i = 0; i < k; ++i) cells[i] &= data[i];
  if (::pwrite(fd, cells.data(), k, at) != ssize_t(k)) return fail(EIO);
  // pread and pwrite leave the offset alone, so it is moved by hand; without this the next write
  // would land on the same bytes.
  if (::lseek(fd, at + off_t(k), SEEK_SET) < 0) return -1;
  return ssize_t(k);
}

ssize_t mtd_read(int fd, void* buf, size_t n) {
  const ssize_t r = ::read(fd, buf, n);
  // Only the caller's buffer is changed, not the file: a stored 0x12 is read as 0xED.
  if (r > 0 && failing("verify")) static_cast<uint8_t*>(buf)[0] ^= 0xFF;
  return r;
}

}  // namespace board::sim
