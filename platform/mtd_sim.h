// The raw flash partitions of a simulated board: /dev/mtd<N> are plain files of the board (dev/mtd1 the
// boot logo, dev/mtd2 the kernel, filled with 0xFF by the board tool). The device requests a file
// cannot answer are served here and recorded in log/ioctl.log:
//   MEMGETINFO  the geometry: the file's size, the erase block of board.conf's mtd_erase (65536) and
//               the page of mtd_page (2048)    "<dev> 0x<request> size=<n> erase=<n> page=<n>"
//   MEMERASE    fills whole erase blocks with 0xFF   "<dev> 0x<request> start=<n> length=<n>"
// Writes behave as flash does: they only clear bits (a byte already written keeps its zero bits
// until the block is erased again). board.conf's mtd_fail makes every erase, write or verifying read
// fail while it stands: "erase" (the request fails with EIO), "write" (the write fails with EIO) or
// "verify" (reads give the first byte inverted).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace board::sim {

// The geometry when board.conf does not give it.
inline constexpr uint32_t kMtdEraseSize = 65536;
inline constexpr uint32_t kMtdPageSize = 2048;

// "/dev/mtd" followed by digits.
bool is_mtd_path(std::string_view abs_path);

int mtd_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, bool* handled);
ssize_t mtd_write(int fd, const void* buf, size_t n);
ssize_t mtd_read(int fd, void* buf, size_t n);

}  // namespace board::sim
