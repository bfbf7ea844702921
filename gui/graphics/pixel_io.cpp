#include "gui/graphics/pixel_io.h"

// Runs of one colour fill every background, bar and box, so they go at store speed: a plain store
// loop that the vectoriser widens, built twice on x86-64 (baseline and AVX2, picked once at load
// time) and once elsewhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PIX_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PIX_WIDE_CLONES
#endif

namespace pix {

PIX_WIDE_CLONES void fill16(uint8_t* p, uint32_t v, int n) {
  if (n <= 0) return;
  const uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
  if (lo == hi) {
    std::memset(p, lo, static_cast<size_t>(n) * 2);
    return;
  }
  for (int i = 0; i < n; ++i) store16(p + 2 * i, v);
}

}  // namespace pix
