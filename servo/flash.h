// Raw writes and reads of the panel's flash partitions: "/dev/mtd1" holds the boot logo and
// "/dev/mtd2" the kernel. Each call opens the device for itself and closes it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "servo/servo_state.h"

namespace servo {

inline constexpr int kMtdLogo = 1;
inline constexpr int kMtdKernel = 2;

// The geometry a device reports (memory information request).
struct MtdGeometry {
  uint32_t size = 0;
  uint32_t erase_size = 0;
  uint32_t page_size = 0;
};
// The geometry of device 1 or 2; nullopt when it does not open or does not answer.
std::optional<MtdGeometry> mtd_geometry(int device);

// Erases the blocks that the length covers, writes the data from offset 0 (WriteMtd) and reads it
// back to compare: 1 written and verified, 0 failed (with the console line of the step that failed).
int flash_copy(ServoState& st, const uint8_t* data, size_t length, int device);
// Writes from offset 0: on models 110-229 in whole pages (the full pages at once, then the rest
// padded with zeros to a page), on the others the exact length. 1, or 0 when a write fell short.
int WriteMtd(const ServoState& st, int fd, const uint8_t* data, size_t length, uint32_t page_size);
// Reads size bytes from offset 0 of device 1 or 2: 1, or 0.
int flash_read(uint8_t* buffer, size_t size, int device);

// The sum of the image's 32-bit little-endian words; a last partial word counts as if padded with
// zeros.
uint32_t kernel_word_sum(const uint8_t* data, size_t length);

}  // namespace servo
