// Font fixtures for the project-file builder: the font library (base fonts and the two Unicode code
// tables) behind segment table entry 1, the UTF-16 string records of texts, and the files beside
// the project that the text drawing reads: "Gb2Uni.dat" and the GB2312 glyph files "hzk16" and
// "hzk24". Glyphs are given as rows of '#' (set) and '.' (clear) and encoded in each file's own bit
// order. A small hand-drawn demo font (ASCII and a few simple ideographs) serves the test card.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/projectbuilder/file_layout.h"
#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

// A glyph picture: `height` strings of `width` characters, '#' set. Shorter rows or fewer rows
// are clear; characters past the width are ignored.
using GlyphRows = std::vector<std::string>;

// Base-font form: rows top to bottom, ceil(width / 8) bytes a row, bit 0 the leftmost pixel.
std::vector<uint8_t> encodeBaseGlyph(const GlyphRows& rows, int width, int height);
// "hzk16" form: 16 rows of 2 bytes, the leftmost pixel in the most significant bit.
std::array<uint8_t, 32> encodeHzk16Glyph(const GlyphRows& rows);
// "hzk24" form: 24 columns of 3 bytes, the topmost pixel in the most significant bit.
std::array<uint8_t, 72> encodeHzk24Glyph(const GlyphRows& rows);

// A base font: glyph g at g x glyphBytes.
struct BaseFont {
  int width = 8;
  int height = 8;
  std::vector<uint8_t> bytes;

  int glyphBytes() const { return (width + 7) / 8 * height; }
  // Grows the font to hold glyph g and sets it.
  void setGlyph(int g, const GlyphRows& rows);
};

// One entry of a Unicode code table: `count` codes from `first`, their glyphs back to back.
struct CodeRun {
  uint16_t first = 0;
  uint16_t count = 0;
  std::vector<uint8_t> glyphs;  // count x glyph bytes (32 or 72)
};

// Library indexes: 0 8x8, 1 western 8x16, 2 western 16x24, 3 oriental 16x16, 4 oriental 24x24,
// 9 and 10 the code tables of the 16x16 and 24x24 sets.
struct FontLibrary {
  std::map<int, BaseFont> baseFonts;
  std::vector<CodeRun> table16;  // written sorted by first code
  std::vector<CodeRun> table24;
  // The count word; default 11 (entries 0-10). Entries past 16 are written as offsets of a
  // segment of 0xEE bytes, so that a reader taking them would be seen.
  std::optional<int32_t> count;
};

// Writes the library's segments; returns the table (count, then the offsets).
Ref writeFontLibrary(FileLayout& f, const FontLibrary& lib);
// Installs the library as the project's font library table.
void setFontLibrary(Project& p, const FontLibrary& lib);

// String records of texts: a 32-bit count and the units behind it (label form); a 32-bit count and
// the file offset of the units (library form).
Ref addLabelString(FileLayout& f, const std::u16string& units);
Ref addLibString(FileLayout& f, const std::u16string& units);
// The file offset a Ref lands at when f is built.
uint32_t fileOffset(const FileLayout& f, Ref r);
// Builds and writes f to path (temporary name, then renamed). The project stamp stays as laid out.
bool writeLayout(const FileLayout& f, const std::string& path, std::string* error = nullptr);

// "Gb2Uni.dat" (18,432 bytes): the Unicode value of each given GB2312 pair (first byte in the low
// half) at ((b - 0xA0) x 96 + (a - 0xA0)) x 2; other entries 0.
std::vector<uint8_t> gb2uniFile(const std::map<uint16_t, uint16_t>& pairs);
// "hzk16": 32-byte glyphs at ((b1 - 0xA1) x 94 + (b2 - 0xA1)) x 32, up to the last given glyph.
std::vector<uint8_t> hzk16File(const std::map<uint16_t, std::array<uint8_t, 32>>& glyphs);
// "hzk24": 72-byte glyphs at ((b1 - 0xB0) x 94 + (b2 - 0xA1)) x 72.
std::vector<uint8_t> hzk24File(const std::map<uint16_t, std::array<uint8_t, 72>>& glyphs);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The demo font: every printable ASCII character that the hand-drawn 5 x 7 set holds, in all three
// western base fonts and the 8x8 font, and eight simple ideographs; the code tables hold the ASCII
// run 0x21-0x7E first, then one entry per ideograph.
struct DemoIdeograph {
  uint16_t unicode;
  uint16_t gb2312;  // first byte in the low half
  int glyph;        // glyph number in the oriental base fonts (text unit 0x8000 + glyph)
};
const std::vector<DemoIdeograph>& demoIdeographs();
// The ASCII character's 5 x 7 picture; empty for one the set does not draw.
GlyphRows demoAsciiRows(char c);
// The ideograph's picture at size x size pixels (16 or 24).
GlyphRows demoIdeographRows(uint16_t unicode, int size);
FontLibrary demoFontLibrary();
// The demo's GB2312 files: the ideographs in "Gb2Uni.dat", "hzk16" and "hzk24" form.
std::vector<uint8_t> demoGb2uniFile();
std::vector<uint8_t> demoHzk16File();
std::vector<uint8_t> demoHzk24File();

}  // namespace project_builder
