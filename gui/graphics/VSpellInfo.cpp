#include "gui/graphics/VSpellInfo.h"

#include <cstring>

#include "gui/base/VCommon.h"

VSpellInfo hzkSpellInfo;

namespace {

FILE* openFirst(const char* const (&names)[2]) {
  for (const char* n : names) {
    if (FILE* f = std::fopen(n, "rb")) return f;
  }
  return nullptr;
}

// Reads exactly n bytes at offset; false (buf undefined) when the file does not hold them.
bool readGlyph(FILE* f, long offset, uint8_t* buf, size_t n) {
  return offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// A byte of a GB2312 pair that the files have a glyph for.
bool gbByte(int b, int first) { return b >= first && b <= 0xFE; }

}  // namespace

FILE* openHzkFile() { return openFirst(kHzk16Names); }

void VSpellInfo::putHzkMatrix(unsigned gbCode, uint8_t* dest) {
  if (hzk16 == nullptr) return;
  const int b1 = static_cast<int>(gbCode & 0xFF);
  const int b2 = static_cast<int>((gbCode >> 8) & 0xFF);
  if (!gbByte(b1, 0xA1) || !gbByte(b2, 0xA1)) return;
  const long offset = static_cast<long>(((b1 - 0xA1) * 94 + (b2 - 0xA1)) * kHzk16GlyphBytes);
  uint8_t g[kHzk16GlyphBytes];
  if (!readGlyph(hzk16, offset, g, sizeof g)) return;
  for (int i = 0; i < kHzk16GlyphBytes; ++i) dest[i] = FlipByte(g[i]);
}

void VSpellInfo::putHzk24Matrix(unsigned gbCode, uint8_t* dest) {
  const int b1 = static_cast<int>(gbCode & 0xFF);
  const int b2 = static_cast<int>((gbCode >> 8) & 0xFF);
  if (!gbByte(b1, 0xB0) || !gbByte(b2, 0xA1)) return;
  FILE* f = openFirst(kHzk24Names);
  if (f == nullptr) return;
  const long offset = static_cast<long>(((b1 - 0xB0) * 94 + (b2 - 0xA1)) * kHzk24GlyphBytes);
  uint8_t g[kHzk24GlyphBytes];
  const bool ok = readGlyph(f, offset, g, sizeof g);
  std::fclose(f);
  if (!ok) return;
  // Column c is stored as 3 bytes, the topmost pixel in the most significant bit; with the bits of
  // each byte reversed, pixel (c, r) is bit r % 8 of byte 3c + r / 8.
  for (int i = 0; i < kHzk24GlyphBytes; ++i) g[i] = FlipByte(g[i]);
  std::memset(dest, 0, kHzk24GlyphBytes);
  for (int c = 0; c < 24; ++c) {
    for (int r = 0; r < 24; ++r) {
      if (g[3 * c + r / 8] & (1u << (r & 7))) dest[3 * r + c / 8] |= static_cast<uint8_t>(1u << (c & 7));
    }
  }
}
