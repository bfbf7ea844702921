// Little-endian 16-bit pixel access over byte buffers (a 16-bit pixel is stored low byte first,
// whatever the host), without alignment or aliasing assumptions. Internal to the graphics layer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The pixel loops are written for the vectoriser; on x86-64 each is built for the baseline, AVX2 and
// AVX-512 (picked once at load time), elsewhere once. PANEL_NO_CLONES builds them once too: the
// load-time pickers run before a sanitizer's runtime is up, which ThreadSanitizer does not survive.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(PANEL_NO_CLONES)
#define PIX_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define PIX_WIDE_CLONES
#endif

namespace pix {

inline uint32_t load16(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
  }
}

inline void store16(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}

// n 16-bit pixels of value v from p.
void fill16(uint8_t* p, uint32_t v, int n);
// n bytes of value v from p.
void fill8(uint8_t* p, uint8_t v, int n);

inline int bytesPerPixel(int bpp) { return (bpp + 7) >> 3; }

}  // namespace pix
