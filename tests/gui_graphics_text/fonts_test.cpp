// The bitmap font table, the font library read from a built project, magnification, character
// sizes and the code-table lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VTtfInfo.h"
#include "tests/gui_graphics_text/text_fixture.h"

namespace text_test {
namespace {

using project_builder::encodeBaseGlyph;

// Follows a bitmap font from its height to its pixels. A height selects a pair of FontInfo
// entries, western at index 0 and oriental at index 1, whose offsets come from str_lib_offset as
// read from the open project. The loaders use such a pair to fetch a base glyph, and zoomFont
// spreads one from src_text_arr into dst_text_arr. The offsets, the table and both buffers are
// global, so tests open a project or fill the buffers before relying on them.
class TextFonts : public TextBoard {};

// The w fields describe the western entry and the o fields the oriental one; wLib and oLib are
// indexes into str_lib_offset, not offsets.
struct Row {
  int height;
  int wLib, wWidth, wGlyph, wRow, wMag;
  int oLib, oWidth, oGlyph, oRow, oMag, oGap;
};

TEST_F(TextFonts, EveryHeightOfTheTableAndNothingBetween) {
  // Height 72, for example: western glyphs come from library 2 as 48 bytes (16 x 24), magnified 3
  // times to 48 pixels or 6 bytes a row. Oriental ones come from library 4 as 72 bytes (24 x 24),
  // magnified 3 times to 72 pixels or 9 bytes a row, with a gap of 3 x 8 = 24.
  const std::vector<Row> rows = {
      {8, 0, 8, 8, 1, 1, 0, 8, 8, 1, 0, 0},           {16, 1, 8, 16, 1, 1, 3, 16, 32, 2, 1, 0},
      {24, 2, 16, 48, 2, 1, 4, 24, 72, 3, 1, 8},      {32, 1, 16, 16, 2, 2, 3, 32, 32, 4, 2, 0},
      {48, 2, 32, 48, 4, 2, 4, 48, 72, 6, 2, 16},     {64, 1, 32, 16, 4, 4, 3, 64, 32, 8, 4, 0},
      {72, 2, 48, 48, 6, 3, 4, 72, 72, 9, 3, 24},     {96, 2, 64, 48, 8, 4, 4, 96, 72, 12, 4, 32},
      {120, 2, 80, 48, 10, 5, 4, 120, 72, 15, 5, 40}, {144, 2, 96, 48, 12, 6, 4, 144, 72, 18, 6, 48},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    const FontInfo w = getWestenFontInfo(r.height);
    const FontInfo o = getOrientFontInfo(r.height);
    EXPECT_EQ(w.offset, str_lib_offset[r.wLib]);
    // The comparison above would also hold if both offsets were 0, so this shows that the western
    // library was really loaded.
    EXPECT_NE(w.offset, 0u);
    EXPECT_EQ(w.width, r.wWidth);
    EXPECT_EQ(w.glyphBytes, r.wGlyph);
    EXPECT_EQ(w.rowBytes, r.wRow);
    EXPECT_EQ(w.magnification, r.wMag);
    EXPECT_EQ(w.extraGap, 0u);
    EXPECT_EQ(o.offset, str_lib_offset[r.oLib]);
    EXPECT_EQ(o.width, r.oWidth);
    EXPECT_EQ(o.glyphBytes, r.oGlyph);
    EXPECT_EQ(o.rowBytes, r.oRow);
    EXPECT_EQ(o.magnification, r.oMag);
    EXPECT_EQ(o.extraGap, static_cast<uint32_t>(r.oGap));
    // The table built at load holds the same rows at height / 8.
    EXPECT_EQ(std::memcmp(&VFont::globFontInfTab[r.height / 8][0], &w, sizeof w), 0);
    EXPECT_EQ(std::memcmp(&VFont::globFontInfTab[r.height / 8][1], &o, sizeof o), 0);
  }
  // These lookups need an exact height: 12 gives an empty entry here, although charSize rounds
  // such in-between heights down to a row. One sum covers six fields that must be zero.
  for (int h : {0, 7, 12, 40, 56, 80, 184}) {
    SCOPED_TRACE(h);
    const FontInfo w = getWestenFontInfo(h), o = getOrientFontInfo(h);
    EXPECT_EQ(w.width + w.glyphBytes + w.offset + o.width + o.glyphBytes + o.offset, 0u);
  }
  static_assert(sizeof(VFont::globFontInfTab) == 576);
}

// charSize divides the height by 8 and drops the remainder: 23 / 8 = 2 is the row of height 16,
// and 31 / 8 = 3 that of 24. Heights without a usable row, negative ones included, measure 0 wide
// but keep their height in the result.
TEST_F(TextFonts, PairOfAHeightIsHeightOverEight) {
  struct Case {
    int height;
    int western, oriental;
  };
  const std::vector<Case> cases = {
      {20, 8, 16},  // between the rows: the 16-pixel geometry
      {23, 8, 16}, {31, 16, 24}, {7, 0, 0}, {-8, 0, 0}, {191, 0, 0}, {192, 0, 0}, {32767, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const VFont f(0xFFFF, 0, c.height);
    EXPECT_EQ(f.charSize('A', CharEncWestern), VSize(c.western, c.height));
    EXPECT_EQ(f.charSize('A', CharEncOrient), VSize(c.oriental, c.height));
  }
}

TEST_F(TextFonts, CharSizeByEncoding) {
  struct Case {
    uint16_t code;
    int enc;
    int width;
  };
  // With CharEncGlyph bit 15 makes a code wide, so 0x7FFF is still 8. With CharEncGb2312 the low
  // byte decides: 0x00A0 is wide, 0xA09F is not. Encoding values 0 and 5 measure like western
  // text.
  const std::vector<Case> cases = {
      {0x8005, CharEncGlyph, 16},
      {0x0041, CharEncGlyph, 8},
      {0x7FFF, CharEncGlyph, 8},
      {0x0041, CharEncOrient, 16},
      {0x00A0, CharEncGb2312, 16},
      {0xA09F, CharEncGb2312, 8},
      {0x8005, CharEncWestern, 8},
      {0x8005, 0, 8},
      {0x8005, 5, 8},
  };
  const VFont f(0x1234, 0, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.enc);
    EXPECT_EQ(f.charSize(c.code, static_cast<VCharEncode>(c.enc)), VSize(c.width, 16));
  }
  // A TrueType font before the fonts are set up measures nothing.
  const VFont ttf(0x1234, 3, 16);
  // VTtfInfo is a single shared instance, so a test that left it ready would change what the next
  // line measures.
  ASSERT_FALSE(VTtfInfo::Instance().ready());
  EXPECT_EQ(ttf.charSize('A', CharEncOrient), VSize(0, 0));
}

TEST_F(TextFonts, RecordFormOfTheFont) {
  // Numbers are stored low byte first: 1F F8 07 is colour 0x07F81F, then font number 5. E8 FF is
  // 0xFFE8, which must be read as signed to give -24; style and alignment follow.
  const uint8_t rec[8] = {0x1F, 0xF8, 0x07, 0x05, 0xE8, 0xFF, 0x03, 0x02};
  const VFont f = VFont::decode(rec);
  EXPECT_EQ(static_cast<uint32_t>(f.colour()), 0x07F81Fu);
  EXPECT_EQ(f.ttfNo(), 5);
  EXPECT_EQ(f.height, -24);
  EXPECT_EQ(f.style, 3);
  EXPECT_EQ(f.align, 2);
  uint8_t back[8] = {};
  f.encode(back);
  EXPECT_EQ(std::memcmp(rec, back, 8), 0);
}

TEST_F(TextFonts, ZoomSpreadsABasePixelOverItsMagnifiedCell) {
  std::memset(src_text_arr, 0, kSrcTextBytes);
  // The non-zero fill exposes destination bits that zoomFont fails to clear, and marks where it
  // stops.
  std::memset(dst_text_arr, 0xAA, kDstTextBytes);
  // Base pixel (3, 5) of the 24x24 glyph: row 5, 3 bytes a row.
  src_text_arr[3 * 5] = 1u << 3;
  const FontInfo e = getOrientFontInfo(72);
  // Magnification is 3, so base pixel (3, 5) covers columns 9 to 11 and rows 15 to 17, nine pixels
  // in all.
  zoomFont(e);
  int set = 0;
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 72; ++x) {
      const bool on = (dst_text_arr[y * 9 + x / 8] >> (x % 8)) & 1;
      const bool want = x >= 9 && x <= 11 && y >= 15 && y <= 17;
      EXPECT_EQ(on, want) << x << "," << y;
      set += on;
    }
  }
  EXPECT_EQ(set, 9);
  // Only the glyph's 72 x 9 bytes were cleared and written.
  EXPECT_EQ(dst_text_arr[72 * 9], 0xAA);

  // The widest glyph, 144 pixels from the 24x24 base: the last base pixel lands in the last cell.
  std::memset(src_text_arr, 0, kSrcTextBytes);
  src_text_arr[71] = 0x80;  // pixel (23, 23)
  zoomFont(getOrientFontInfo(144));
  // Magnification is 6 and a row has 18 bytes. Byte 17 holds columns 136 to 143, lowest bit
  // leftmost, so columns 138 to 143 are bits 2 to 7, or 0xFC. Row 137 lies just above the
  // magnified pixel and stays blank.
  EXPECT_EQ(dst_text_arr[143 * 18 + 17], 0xFC);  // x 138-143 of the last row
  EXPECT_EQ(dst_text_arr[137 * 18 + 17], 0x00);
}

TEST_F(TextFonts, CodeTableLookups) {
  const FontInfo* p16 = VFont::fontPair(16);
  const FontInfo* p24 = VFont::fontPair(24);
  uint8_t g[72];
  struct Case {
    uint16_t code;
    const FontInfo* pair;
    bool found;
    std::vector<uint8_t> glyph;
  };
  auto bar = [](int col, int size) {
    project_builder::GlyphRows rows(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
    for (auto& r : rows) r[static_cast<size_t>(col)] = '#';
    return encodeBaseGlyph(rows, size, size);
  };
  const std::vector<Case> cases = {
      {kFirstCode, p16, true, encodeBaseGlyph(project_builder::demoAsciiRows('A'), 16, 16)},
      {kLastCode, p16, true, encodeBaseGlyph(project_builder::demoIdeographRows(kLastCode, 16), 16, 16)},
      {'b', p16, true, bar(1, 16)},
      {'b', p24, true, bar(1, 24)},  // 24x24 pairs take table 10
      {0x4E2D, p24, true, encodeBaseGlyph(project_builder::demoIdeographRows(0x4E2D, 24), 24, 24)},
      {kFirstCode - 1, p16, false, {}},
      {'c', p16, false, {}},  // between two runs
      {kLastCode + 1, p16, false, {}},
      {0xFFFF, p24, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The fill shows that a failed lookup clears the glyph instead of leaving the old bytes.
    std::memset(g, 0x5A, sizeof g);
    const int bytes = c.pair[1].glyphBytes;
    EXPECT_EQ(LoadUnicodeMatrix(c.code, c.pair, g), c.found ? 1 : 0);
    // The last argument selects the code table by glyph size: 0 for the 32-byte 16 x 16 glyphs, 1
    // for the 72-byte 24 x 24 ones. Any other value, such as 2 below, finds nothing.
    EXPECT_EQ(FindCodeOffset(c.code, c.pair, bytes == 72 ? 1 : 0) > 0, c.found);
    const std::vector<uint8_t> got(g, g + bytes);
    EXPECT_EQ(got, c.found ? c.glyph : std::vector<uint8_t>(static_cast<size_t>(bytes), 0));
  }
  EXPECT_EQ(FindCodeOffset('A', p16, 2), 0);
}

TEST_F(TextFonts, BaseGlyphsByUnit) {
  struct Case {
    uint16_t unit;
    int height;
    int result;
    std::vector<uint8_t> glyph;
  };
  // A unit with bit 15 set is an index into the oriental base font, so 0x8100 asks for glyph 256.
  // Units below 0x8000 take the western entry of the pair.
  const std::vector<Case> cases = {
      {0x8000 + kOrientProbe, 16, 1,
       encodeBaseGlyph(project_builder::demoIdeographRows(0x53E3, 16), 16, 16)},  // glyph 5 of 16x16
      {0x8000 + kOrientProbe, 24, 1, encodeBaseGlyph(project_builder::demoIdeographRows(0x53E3, 24), 24, 24)},
      {kHighA, 24, 1, encodeBaseGlyph(probeRows(kHighA, 16, 24), 16, 24)},
      {kDiagonal, 8, 1, encodeBaseGlyph(probeRows(kDiagonal, 8, 8), 8, 8)},
      {0x8100, 16, 0, {}},  // past the end of the oriental base font
      {'A', 40, 0, {}},     // no such height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    uint8_t g[72];
    std::memset(g, 0x5A, sizeof g);
    EXPECT_EQ(loadBaseGlyph(c.unit, VFont::fontPair(c.height), g), c.result);
    std::vector<uint8_t> want = c.glyph;
    // All 72 bytes are compared, so a shorter glyph must be followed by zeros: the 8-byte diagonal
    // by 64 of them, a failed load by nothing else.
    want.resize(72, 0);
    EXPECT_EQ(std::vector<uint8_t>(g, g + 72), want);
  }
}

TEST_F(TextFonts, LibraryCountIsLimitedToTheTable) {
  auto lib = fixtureLibrary();
  lib.count = 20;
  openProject(lib);
  EXPECT_EQ(libCount_, 16);
  // Entries 16-19 of the file are never taken (they would land past the table).
  for (int i : {0, 1, 2, 3, 4, 9, 10}) EXPECT_NE(str_lib_offset[i], 0u) << i;
  for (int i : {5, 6, 7, 8, 11, 15}) EXPECT_EQ(str_lib_offset[i], 0u) << i;

  // The project opened before filled entry 3, so its 0 here shows that offsets from an earlier
  // project don't survive a new one.
  lib.count = 3;
  openProject(lib);
  EXPECT_EQ(libCount_, 3);
  EXPECT_NE(str_lib_offset[2], 0u);
  EXPECT_EQ(str_lib_offset[3], 0u);
  // Without the 16x16 base font the 16-pixel oriental entry has no glyphs to draw from.
  EXPECT_EQ(getOrientFontInfo(16).offset, 0u);

  // A negative count is taken as an empty library.
  lib.count = -4;
  openProject(lib);
  EXPECT_EQ(libCount_, 0);
  EXPECT_EQ(str_lib_offset[0], 0u);
  // No table at all.
  EXPECT_EQ(readStrLibOffset(0x7FFFFFF0u), -1);
}

}  // namespace
}  // namespace text_test
