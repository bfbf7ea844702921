/*
 * Converts text between byte and 16-bit forms and looks up glyph codes. Only the GB2312 conversion
 * reads a file, while CvtHzkCode depends on the code maps having been filled beforehand. Codes
 * that cannot be converted are passed on as they are.
 */
#include "gui/graphics/VCharset.h"

#include <cstdio>
#include <cstring>

#include "shared/byteio.h"

VCodeMapEntry* pCodeMap[kCodeMaps];
int CodeMapLen[kCodeMaps];

int CvtAscs2Unicodes(const uint8_t* src, uint16_t* dest, int n) {
  int out = 0;
  for (int i = 0; i < n;) {
    // dest needs room for n units, as each byte may yield one. A zero does not end the text.
    const uint8_t b = src[i];
    if (b == 0 || b == 0x20) {
      dest[out++] = 0x20;
      ++i;
    } else if (b > 159 && i + 1 < n && src[i + 1] > 159) {
      dest[out++] = CvtGbcode2Unicode(static_cast<uint16_t>(b | (src[i + 1] << 8)));
      i += 2;
    } else {
      dest[out++] = b;
      ++i;
    }
  }
  return out;
}

uint16_t CvtGbcode2Unicode(uint16_t gbCode) {
  const unsigned a = gbCode & 0xFF;
  const unsigned b = gbCode >> 8;
  if (a < 0xA0 || b < 0xA0) return gbCode;
  // Read per character and never cached: the table is only needed for texts typed at run time.
  FILE* f = std::fopen(kGb2UniFile, "rb");
  if (f == nullptr) return gbCode;
  // The second byte selects the row of 96: the pair 0xB0, 0xA1 lies at (1 * 96 + 16) * 2 = 224.
  const long offset = static_cast<long>(((b - 0xA0) * 96 + (a - 0xA0)) * 2);
  uint8_t v[2];
  const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(v, 1, 2, f) == 2;
  std::fclose(f);
  return ok ? byteio::get_u16le(v) : gbCode;
}

int CvtCsvUnic2Asc(const uint16_t* src, uint8_t* dest, int n) {
  for (int i = 0; i < n; ++i) {
    // The high byte is dropped, so only codes below 256 survive.
    const uint8_t c = static_cast<uint8_t>(src[i] & 0xFF);
    dest[i] = c == 9 ? ',' : c;
  }
  return n;
}

int CvtCsvAsc2Unic(const uint8_t* src, uint16_t* dest, int n) {
  for (int i = 0; i < n; ++i) dest[i] = src[i] == ',' ? 9 : src[i];
  return n;
}

int CvtHzkCode(unsigned int code, void* dest, int map) {
  uint16_t out = static_cast<uint16_t>(code);
  int found = 0;
  if (map >= 0 && map < kCodeMaps && pCodeMap[map] != nullptr) {
    // The first matching entry wins.
    for (int i = 0; i < CodeMapLen[map]; ++i) {
      if (pCodeMap[map][i].from == code) {
        out = pCodeMap[map][i].to;
        found = 1;
        break;
      }
    }
  }
  // Copied bytewise, so dest need not be aligned.
  std::memcpy(dest, &out, sizeof out);
  return found;
}
