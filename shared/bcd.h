// Packed BCD as every program keeps it: two digits a byte, the least significant digit in the low
// nibble of the first byte. gui converts register values through it, datahub's read-change-write
// works on values through it.
#pragma once

#include <cstdint>

namespace bcd {

// 10^0 ... 10^9: the digit weights.
inline constexpr uint32_t power10[10] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};

// The value of n bytes of packed BCD (at most the ten digits a 32-bit value holds). Digits above 9
// are taken as they stand.
inline uint32_t cvtBcdToBin(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < 2 * n && i < 10; ++i) v += ((p[i / 2] >> (4 * (i % 2))) & 0xFu) * power10[i];
  return v;
}

// Writes the 2n least significant decimal digits of v as n bytes of packed BCD; returns what is left
// of v above them (0 when the value fits).
inline uint32_t cvtBinToBcd(uint32_t v, uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = 0;
  for (int i = 0; i < 2 * n; ++i) {
    p[i / 2] = static_cast<uint8_t>(p[i / 2] | ((v % 10) << (4 * (i % 2))));
    v /= 10;
  }
  return v;
}

}  // namespace bcd
