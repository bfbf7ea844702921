/*
 * Turns 16-bit pixels into grey bytes and picks a black-and-white threshold for a grey image. The
 * threshold works on a histogram alone: level 0 takes no part, and the midpoint of the mean levels
 * below and above it is recomputed until it stands still.
 */
#include "gui/graphics/grey_threshold.h"

#include <cstddef>

void cvtColor16bitToGray(const uint8_t* src, uint8_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned p = static_cast<unsigned>(src[2 * i] | (src[2 * i + 1] << 8));
    // The low bits stay 0, so white 0xFFFF gives (248 + 252 + 248) / 3 = 249, not 255.
    dst[i] = static_cast<uint8_t>((((p >> 8) & 0xF8) + ((p >> 3) & 0xFC) + ((p << 3) & 0xF8)) / 3);
  }
}

int IterateThreshold(const uint8_t* grey, int w, int h) {
  if (grey == nullptr || w <= 0 || h <= 0) return 0;
  uint64_t hist[256] = {};
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < n; ++i) ++hist[grey[i]];

  unsigned lo = 0, hi = 0;
  for (unsigned i = 255; i > 0; --i) {
    if (hist[i] != 0) {
      hi = i;
      break;
    }
  }
  if (hi == 0) return 0;
  for (unsigned i = 1; i <= 255; ++i) {
    if (hist[i] != 0) {
      lo = i;
      break;
    }
  }
  if (lo == hi) return static_cast<int>(hi);

  // Both ranges hold a non-empty bin (lo and hi), and T stays within [lo, hi]: no division by 0.
  auto mean = [&](unsigned from, unsigned to) {
    uint64_t sum = 0, count = 0;
    for (unsigned i = from; i <= to; ++i) {
      sum += static_cast<uint64_t>(i) * hist[i];
      count += hist[i];
    }
    return static_cast<unsigned>(sum / count);
  };
  // Levels 10 and 200 alone start at 105, where the means 10 and 200 give 105 again.
  unsigned t = (lo + hi + 1) / 2;
  for (int iter = 0; iter < 99; ++iter) {
    const unsigned next = (mean(lo, t) + mean(t, hi) + 1) / 2;
    if (next == t) break;
    t = next;
  }
  return static_cast<int>(t);
}
