// The external-file record (44 bytes in the project file): it stands where the embedded data of a
// picture or sound record would begin and names a file on the SD card or a USB disk instead.
//   0-3   belongs to the record that holds it
//   4-7   tag "exfl"
//   8-11  unsigned 32-bit; its low 3 bits are the disk number (1 SD card, 2 USB disk 1, 3 USB disk 2)
//   12-43 file name relative to the disk root, NUL-terminated
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class VExFileInf {
 public:
  static constexpr size_t kSize = 44;
  static constexpr size_t kTagAt = 4;
  static constexpr size_t kDiskAt = 8;
  static constexpr size_t kNameAt = 12;
  static constexpr size_t kNameSize = 32;
  static_assert(kNameAt + kNameSize == kSize);

  VExFileInf() = default;
  // The caller provides kSize bytes.
  explicit VExFileInf(const uint8_t* record);

  const std::array<uint8_t, kSize>& bytes() const { return bytes_; }
  // Low 3 bits of bytes 8-11.
  int diskNo() const;

  // 1 when bytes 4-7 are "exfl", else 0.
  int isValid() const;
  // Writes the disk root, "/" and the name into dst (dstSize bytes, NUL included) and returns 1.
  // 0, and dst untouched, for a disk number other than 1-3, a name that is empty, has no NUL in its
  // 32 bytes, starts with "/" or has a ".." part (the file must lie on its disk), or a full path
  // that does not fit.
  int loadFileName(char* dst, size_t dstSize) const;

 private:
  std::array<uint8_t, kSize> bytes_{};
};

// loadFileName over a raw record of kSize bytes, in the form the picture reader takes as its namer.
int VExFileInfName(const uint8_t* record, char* dst, size_t dstSize);
