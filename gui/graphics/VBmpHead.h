// The two header records of a Windows bitmap file, as codecs: the picture reader decodes them from
// BMP files on a disk, the snapshot writers encode them in front of a screen's pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// The 14-byte file header, little-endian.
struct VBmpFileHead {
  static constexpr size_t kSize = 14;
  static constexpr uint16_t kTypeBM = 0x4D42;  // "BM"

  uint16_t type = kTypeBM;  // 0
  uint32_t fileSize = 0;    // 2
  uint32_t reserved = 0;    // 6
  uint32_t offBits = 54;    // 10: pixel data from the start of the file

  VBmpFileHead() = default;
  void encode(uint8_t* out) const;  // kSize bytes
  static VBmpFileHead decode(const uint8_t* p);
};

// The 40-byte information header, little-endian.
struct VBmpInfoHead {
  static constexpr size_t kSize = 40;
  static constexpr uint32_t kRgb = 0;        // no compression
  static constexpr uint32_t kBitFields = 3;  // 16 bits with three colour masks

  uint32_t size = kSize;      // 0
  int32_t width = 0;          // 4
  int32_t height = 0;         // 8: positive = rows stored bottom-up
  uint16_t planes = 1;        // 12
  uint16_t bitCount = 0;      // 14
  uint32_t compression = 0;   // 16
  uint32_t sizeImage = 0;     // 20
  int32_t xPelsPerMeter = 0;  // 24
  int32_t yPelsPerMeter = 0;  // 28
  uint32_t clrUsed = 0;       // 32
  uint32_t clrImportant = 0;  // 36

  VBmpInfoHead() = default;
  void encode(uint8_t* out) const;  // kSize bytes
  static VBmpInfoHead decode(const uint8_t* p);
};
