// Character sets: 8-bit ASCII/GB2312 text to UTF-16 through the table file "Gb2Uni.dat" of the
// working folder, the CSV forms of texts (TAB inside a text, ',' between fields), and the two code
// maps of the project that turn the glyph numbers of its font library into GB2312 or UTF-16 codes.
#pragma once

#include <cstdint>

// One entry of a code map.
struct VCodeMapEntry {
  uint16_t from = 0;
  uint16_t to = 0;
};
static_assert(sizeof(VCodeMapEntry) == 4);

// The two code maps (map 0: glyph number to GB2312, map 1: to UTF-16), filled at project load; a
// map has CodeMapLen[n] entries at pCodeMap[n] (none when the pointer is null).
inline constexpr int kCodeMaps = 2;
extern VCodeMapEntry* pCodeMap[kCodeMaps];
extern int CodeMapLen[kCodeMaps];

// The table file: 96 x 96 little-endian Unicode values of the byte pairs 0xA0-0xFF.
inline constexpr const char* kGb2UniFile = "Gb2Uni.dat";
inline constexpr uint32_t kGb2UniBytes = 96 * 96 * 2;

// n source bytes to UTF-16: 0 and blank give a blank, two bytes above 159 (both within n) one
// GB2312 character, any other byte the unit of its value. The units written.
int CvtAscs2Unicodes(const uint8_t* src, uint16_t* dest, int n);
// One GB2312 pair (first byte in the low half) to Unicode; the pair itself when the table file
// cannot be read or a byte is below 0xA0.
uint16_t CvtGbcode2Unicode(uint16_t gbCode);
// Each unit's low byte, TAB becoming ','; returns n.
int CvtCsvUnic2Asc(const uint16_t* src, uint8_t* dest, int n);
// Each byte as a unit, ',' becoming TAB; returns n.
int CvtCsvAsc2Unic(const uint8_t* src, uint16_t* dest, int n);
// The to-code of map `map` for code into dest (2 bytes) and 1; code itself and 0 when unmapped.
int CvtHzkCode(unsigned int code, void* dest, int map);
