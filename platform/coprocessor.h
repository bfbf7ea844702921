// The board co-processor on the I2C bus (/dev/i2c, slave 0x10) as the launcher, the panel program and
// the simulated board speak to it: it holds the 256-byte board EEPROM, the beeper and, on some
// models, contrast and brightness. Frames in both directions are {length N, command or status,
// data..., 8-bit sum of bytes 0 to N-2}.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board::coprocessor {

inline constexpr const char* kDevice = "/dev/i2c";
inline constexpr unsigned long kSelectSlave = 0x0703;  // the bus request that selects a slave
inline constexpr int kSlave = 0x10;
inline constexpr int kEepromSize = 256;
inline constexpr size_t kFrameMax = 255;  // the length is one byte

// Commands.
inline constexpr uint8_t kStatus = 0x00;   // answers {4, 1, version, sum}
inline constexpr uint8_t kEeRead = 0x01;   // address, count: answers {count + 3, 1, data..., sum}
inline constexpr uint8_t kEeWrite = 0x02;  // address, 1, value: answers {3, 1, sum}
inline constexpr uint8_t kBeeper = 0x81;   // one value byte each, no answer
inline constexpr uint8_t kContrast = 0x82;
inline constexpr uint8_t kBrightness = 0x83;

inline uint8_t sum8(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Writes {count + 3, code, data..., sum} into out (room for count + 3 bytes); its length.
inline size_t makeFrame(uint8_t code, const uint8_t* data, size_t count, uint8_t* out) {
  out[0] = static_cast<uint8_t>(count + 3);
  out[1] = code;
  for (size_t i = 0; i < count; ++i) out[2 + i] = data[i];
  out[count + 2] = sum8(out, count + 2);
  return count + 3;
}

// Byte n-1 is the sum of bytes 0 to n-2.
inline bool sumRight(const uint8_t* f, int n) {
  return f != nullptr && n >= 1 && f[n - 1] == sum8(f, static_cast<size_t>(n - 1));
}
// A frame of n bytes that announces its own length and sums right.
inline bool wholeFrame(const uint8_t* f, int n) { return n >= 1 && f[0] == n && sumRight(f, n); }
// An answer that is whole, has room for a status and reports success (status not 0).
inline bool accepted(const uint8_t* f, int n) { return n >= 3 && wholeFrame(f, n) && f[1] != 0; }

// The line the co-processor holds high while it is busy, by panel model.
constexpr int busyLine(int model) {
  if ((model >= 90 && model <= 109) || model == 233 || model == 234) return 105;
  if (model == 112 || model == 113) return 32;
  if (model == 110 || model == 111 || (model >= 114 && model <= 229)) return 13;
  return 8;
}

}  // namespace board::coprocessor
