// Bit-string copying between byte buffers, bit k of byte i standing for bit 8i + k, used by the
// recipe and offline spaces to place bit registers at any bit of their bytes.
#pragma once

#include <cstdint>

// Copies n bits from src (starting at bit srcBit) to dst (starting at bit dstBit); the other bits
// of dst are kept.
inline void copyRegBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const int64_t s = srcBit + i;
    const int64_t d = dstBit + i;
    const uint8_t m = static_cast<uint8_t>(1u << (d & 7));
    if ((src[s >> 3] >> (s & 7)) & 1)
      dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] | m);
    else
      dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] & ~m);
  }
}
