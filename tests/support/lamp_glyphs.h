// The letters of the task bar's lamps as the rules give them, for the references the tests draw:
// 8 x 16 one-bit glyphs, a byte a row from the top, bit 0 the leftmost pixel.
#pragma once

#include <cstdint>

namespace test_support {

inline constexpr uint8_t kGlyphT[16] = {0,    0,    0,    0xFF, 0x18, 0x18, 0x18, 0x18,
                                        0x18, 0x18, 0x18, 0x18, 0x18, 0,    0,    0};
inline constexpr uint8_t kGlyphP[16] = {0,    0,    0,    0x7E, 0xC6, 0xC6, 0xC6, 0xC6,
                                        0x7E, 0x06, 0x06, 0x06, 0x06, 0,    0,    0};
inline constexpr uint8_t kGlyphA[16] = {0,    0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6,
                                        0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0,    0,    0};

// Calls set(x, y) for each set pixel of a glyph whose cell starts at (x0, y0).
template <class Set>
void forGlyphPixels(const uint8_t* glyph, int x0, int y0, Set set) {
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b)
      if (glyph[r] & (1u << b)) set(x0 + b, y0 + r);
}

}  // namespace test_support
