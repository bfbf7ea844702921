/*
 * Erases, programs and checks an image on one of two MTD character devices, and reads one back.
 * Each operation that takes a device number gets its own descriptor and geometry from one opening
 * helper and must close that descriptor on every way out. A copy runs in a fixed order: size
 * check, block erase, rewind, write, read-back compare. The first step that fails ends it, so a
 * failure once erasing has begun leaves the old image damaged and the new one unconfirmed. The
 * word sum touches no device.
 */
#include "servo/flash.h"

#include <fcntl.h>
#include <sys/ioctl.h>

// After sys/ioctl.h, whose request macros it uses.
#include <mtd/mtd-user.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/board.h"
#include "shared/byteio.h"

namespace servo {
namespace {

constexpr size_t kVerifyChunk = 65536;

const char* device_path(int device) {
  if (device == kMtdLogo) return "/dev/mtd1";
  if (device == kMtdKernel) return "/dev/mtd2";
  return nullptr;
}

// The device open read-write with synchronous writes, and its geometry; -1 when either fails.
int open_mtd(int device, MtdGeometry* g) {
  const char* path = device_path(device);
  // An unknown device number has a null path; the open is skipped and the call fails as for an
  // absent device.
  const int fd = path != nullptr ? board::open_device(path, O_RDWR | O_SYNC) : -1;
  mtd_info_user info{};
  // An erase size of 0 is refused because flash_copy divides by it. A page size of 0 passes, so
  // users of the geometry test for it.
  if (fd < 0 || board::device_ioctl(fd, path, MEMGETINFO, &info) != 0 || info.erasesize == 0) {
    console("This doesn't seem to be a valid MTD flash device!\n");
    if (fd >= 0) board::close_device(fd);
    return -1;
  }
  g->size = info.size;
  g->erase_size = info.erasesize;
  g->page_size = info.writesize;
  return fd;
}

bool write_all(int fd, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = board::device_write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as failure; otherwise the loop would never end.
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

bool read_all(int fd, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = board::device_read(fd, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // End of device before n bytes is a failure too, so true means that out is completely filled.
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool verify(int fd, const uint8_t* data, size_t length) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  std::vector<uint8_t> back(std::min(length, kVerifyChunk));
  // With 150000 bytes the passes compare 65536, 65536 and 18928. A length of 0 makes an empty
  // buffer, skips the loop and succeeds.
  for (size_t at = 0; at < length; at += back.size()) {
    const size_t n = std::min(back.size(), length - at);
    if (!read_all(fd, back.data(), n) || std::memcmp(back.data(), data + at, n) != 0) return false;
  }
  return true;
}

// The models whose flash takes whole pages only.
bool in_pages(const ServoState& st) { return st.model >= 110 && st.model <= 229; }

}  // namespace

std::optional<MtdGeometry> mtd_geometry(int device) {
  MtdGeometry g;
  const int fd = open_mtd(device, &g);
  if (fd < 0) return std::nullopt;
  board::close_device(fd);
  return g;
}

int WriteMtd(const ServoState& st, int fd, const uint8_t* data, size_t length, uint32_t page_size) {
  if (!in_pages(st) || page_size == 0) return write_all(fd, data, length) ? 1 : 0;
  // With 5000 bytes and 2048-byte pages, whole is 4096; the other 904 bytes go out in a last page
  // with 1144 zeros behind them.
  const size_t whole = length / page_size * page_size;
  if (whole > 0 && !write_all(fd, data, whole)) return 0;
  if (whole == length) return 1;
  std::vector<uint8_t> page(page_size, 0);
  std::copy(data + whole, data + length, page.begin());
  return write_all(fd, page.data(), page.size()) ? 1 : 0;
}

int flash_copy(ServoState& st, const uint8_t* data, size_t length, int device) {
  MtdGeometry g;
  const int fd = open_mtd(device, &g);
  if (fd < 0) return 0;
  const char* path = device_path(device);
  // Whole pages may reach past the data; all of it must fit the partition.
  const uint64_t page = in_pages(st) && g.page_size > 0 ? g.page_size : 1;
  // The rounding is done in 64 bits so that a length near the 32-bit limit cannot wrap and pass.
  // This check must precede the erase, while the old contents are still intact.
  if ((uint64_t(length) + page - 1) / page * page > g.size) {
    console("%zu bytes do not fit %s\n", length, path);
    board::close_device(fd);
    return 0;
  }
  // Rounds up: 300000 bytes on 131072-byte blocks need 3. A length of 0 gives no blocks, which
  // also keeps the percentage below from dividing by 0.
  const uint32_t blocks = uint32_t((uint64_t(length) + g.erase_size - 1) / g.erase_size);
  for (uint32_t i = 0; i < blocks; ++i) {
    erase_info_user e{};
    e.start = i * g.erase_size;
    e.length = g.erase_size;
    console("Erasing blocks: %u/%u (%u%%)\n", i + 1, blocks, unsigned(uint64_t(i + 1) * 100 / blocks));
    if (board::device_ioctl(fd, path, MEMERASE, &e) != 0) {
      console("While erasing blocks 0x%.8x-0x%.8x on %s: %s\n", e.start, e.start + e.length, path,
              std::strerror(errno));
      board::close_device(fd);
      return 0;
    }
  }
  if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteMtd(st, fd, data, length, g.page_size)) {
    console("Write error on %s: %s\n", path, std::strerror(errno));
    board::close_device(fd);
    return 0;
  }
  // Compares just the caller's bytes; the zeros that fill up a last page are not checked.
  if (!verify(fd, data, length)) {
    console("Verify Error\n");
    board::close_device(fd);
    return 0;
  }
  board::close_device(fd);
  return 1;
}

int flash_read(uint8_t* buffer, size_t size, int device) {
  MtdGeometry g;
  const int fd = open_mtd(device, &g);
  if (fd < 0) return 0;
  // A request larger than the device is refused before any read. After a read that fails midway,
  // the buffer may already be partly overwritten.
  const bool ok = size <= g.size && ::lseek(fd, 0, SEEK_SET) == 0 && read_all(fd, buffer, size);
  board::close_device(fd);
  return ok ? 1 : 0;
}

// The sum wraps modulo 2^32. Bytes 01 00 00 00 02 give 1 + 2 = 3.
uint32_t kernel_word_sum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) sum += byteio::get_u32le(data + i);
  if (i < length) {
    uint8_t last[4] = {};
    std::copy(data + i, data + length, last);
    sum += byteio::get_u32le(last);
  }
  return sum;
}

}  // namespace servo
