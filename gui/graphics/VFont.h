// Fonts: the font descriptor every text and component carries, the geometry table of the bitmap
// fonts in the project's font library, glyph lookup in the base fonts and in the two Unicode code
// tables, integer magnification of glyphs, and the size of one character.
//
// The tables are set once at project load on the main thread and only read afterwards; the glyph
// buffers are shared by all text drawing, which runs on the main thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"

// How charSize picks the western or the oriental width of a bitmap font.
enum VCharEncode : int {
  CharEncGlyph = 1,    // oriental when bit 15 of the code is set (the project's glyph coding)
  CharEncOrient = 2,   // always oriental
  CharEncWestern = 3,  // any value other than 1, 2 and 4 is western
  CharEncGb2312 = 4,   // oriental when the low byte is 0xA0 or more
};

// Geometry of one bitmap font size (12 bytes).
struct FontInfo {
  uint32_t offset = 0;        // file offset of the base font in the font library
  uint8_t width = 0;          // cell width after magnification
  uint8_t glyphBytes = 0;     // bytes of one base glyph
  uint8_t rowBytes = 0;       // bytes of one row of the magnified glyph
  uint8_t magnification = 0;  // integer scale of the base glyph; 0 draws as 1
  uint32_t extraGap = 0;      // advance a caller may add after an oriental character

  // Rows of the glyph as drawn: the magnified rows, or the base rows when not magnified.
  int glyphRows() const;
};
static_assert(sizeof(FontInfo) == 12);

struct VFont {
  static constexpr size_t kSize = 8;

  uint32_t colorWord = 0;  // bits 0-23 the colour, bits 24-31 the TrueType font number (0 bitmap)
  int16_t height = 0;
  uint8_t style = 0;  // bit 0 oblique, bit 1 bold (TrueType)
  uint8_t align = 0;  // 3 centre; 1 and 2 right (TrueType lines); else left

  constexpr VFont() = default;
  constexpr VFont(uint32_t colour, int ttf, int h, int styleBits = 0, int alignment = 0)
      : colorWord((colour & 0xFFFFFF) | (static_cast<uint32_t>(ttf & 0xFF) << 24)),
        height(static_cast<int16_t>(h)),
        style(static_cast<uint8_t>(styleBits)),
        align(static_cast<uint8_t>(alignment)) {}

  // The 8 record bytes, field by field.
  static VFont decode(const uint8_t* p);
  void encode(uint8_t* p) const;

  VColor colour() const { return VColor(colorWord & 0xFFFFFF); }
  int ttfNo() const { return static_cast<int>(colorWord >> 24); }

  // Width and height of one character. TrueType: the rendered advance and line height, (0, 0) when
  // the glyph cannot be had. Bitmap: the font height by the western or oriental cell width of the
  // height's pair, chosen by the encoding.
  VSize charSize(uint16_t code, VCharEncode enc) const;

  // Pair k (western, oriental) serves heights 8k .. 8k + 7.
  static constexpr int kPairs = 24;
  static FontInfo globFontInfTab[kPairs][2];
  // Fills every pair from the library offsets; runs at project load after str_lib_offset is read.
  static void initFontTab();
  // The pair of a font height (height / 8, truncating); heights outside the table get an all-zero
  // pair, which draws nothing and measures 0 wide.
  static const FontInfo* fontPair(int height);
};
static_assert(sizeof(VFont) == 8);

FontInfo getWestenFontInfo(int height);
FontInfo getOrientFontInfo(int height);

// The font library: 0 the 8x8 base font, 1 western 8x16, 2 western 16x24, 3 oriental 16x16,
// 4 oriental 24x24, 9 and 10 the Unicode code tables of the 16x16 and 24x24 glyph sets.
inline constexpr int kStrLibEntries = 16;
extern uint32_t str_lib_offset[kStrLibEntries];
// Reads the font library table at file offset `table` of the project file (a 32-bit count, then the
// offsets) into str_lib_offset; entries past the count become 0, a count above 16 takes 16. The
// number of entries taken, or -1 when the table cannot be read (the offsets are all 0 then).
int readStrLibOffset(uint32_t table);

// The base glyph of a text unit of the project's glyph coding: below 0x8000 the western glyph of
// that code, else oriental glyph (unit & 0x7FFF), read from pair's base font at offset + glyph x
// glyph bytes into dest (72 bytes at least), which is cleared first. 1 read; 0 when the font has
// no base font or the glyph lies past the file's end (dest stays clear: the unit draws blank).
int loadBaseGlyph(uint16_t unit, const FontInfo* pair, uint8_t* dest);
// The base glyphs loadBaseGlyph read are kept in memory for the open project file, up to the
// panel.conf setting glyph_cache_kb (kibibytes, 0 keeps none); emptied by every load of the font
// table and whenever the project file is another. What is drawn is the same either way.
inline constexpr const char* kGlyphCacheSetting = "glyph_cache_kb";
inline constexpr int64_t kDefaultGlyphCacheKb = 128;
inline constexpr int64_t kMaxGlyphCacheKb = 16384;
struct GlyphCacheCounts {
  uint64_t hits = 0;   // glyphs served from memory
  uint64_t reads = 0;  // glyphs read from the project file
};
GlyphCacheCounts glyphCacheCounts();
void clearGlyphCache();
// Magnifies the base glyph in src_text_arr into dst_text_arr by the entry's magnification.
void zoomFont(const FontInfo& entry);
// The base glyph of a Unicode code from code table 10 when the pair's oriental glyphs are 24x24
// (72 bytes), else table 9, into dest (72 bytes at least); 1 found, 0 not (dest then zero for the
// glyph's bytes).
int LoadUnicodeMatrix(uint16_t code, const FontInfo* pair, uint8_t* dest);
// File offset of the glyph of code in code table 9 + table (table 0 or 1); 0 when absent.
int32_t FindCodeOffset(uint16_t code, const FontInfo* pair, int table);

// The shared glyph buffers (72 bytes of one base glyph, 8,192 of one magnified glyph).
uint8_t* srcTextBuf();
uint8_t* dstTextBuf();
