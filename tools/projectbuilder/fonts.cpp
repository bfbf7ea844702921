/*
 * Encodes glyph pictures into several bitmap layouts and writes them as a project's font library
 * or as separate GB2312 files. Pictures are rows of text in which '#' is a set pixel; the encoders
 * read them through pixel(), so short or empty pictures come out blank. The library writer adds
 * fonts and code tables as segments and then links them from one table. The demo functions draw a
 * small ASCII and ideograph set and feed it through the same encoders, so the library and the
 * separate files show the same ideographs.
 */
#include "tools/projectbuilder/fonts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "shared/byteio.h"

namespace project_builder {
namespace {

// Slots that can hold a real font; writeFontLibrary points entries beyond them at filler bytes.
constexpr int kLibEntries = 16;
// Eleven entries cover slots 0 to 10, just enough to include the code tables at 9 and 10.
constexpr int32_t kDefaultCount = 11;
// Must match what codeTable writes for a run: two 16-bit values, a 32-bit offset and eight zero
// bytes.
constexpr uint32_t kCodeEntryBytes = 16;

// Anything outside the picture counts as unset, also past the end of a short row. The encoders
// rely on this to accept pictures smaller than the glyph.
bool pixel(const GlyphRows& rows, int x, int y) {
  if (y < 0 || static_cast<size_t>(y) >= rows.size()) return false;
  const std::string& r = rows[static_cast<size_t>(y)];
  return x >= 0 && static_cast<size_t>(x) < r.size() && r[static_cast<size_t>(x)] == '#';
}

Ref codeTable(FileLayout& f, std::vector<CodeRun> runs) {
  // runs is a copy, so sorting leaves the caller's library as it was. Callers may add runs in any
  // order, as demoFontLibrary does.
  std::sort(runs.begin(), runs.end(), [](const CodeRun& a, const CodeRun& b) { return a.first < b.first; });
  Segment s;
  s.i32(static_cast<int32_t>(runs.size()));
  // Run offsets count from the start of this segment, not of the file, so they need no links. With
  // two runs the first glyphs lie at 4 + 2 * 16 = 36; if they take 3008 bytes, the second run's
  // lie at 3044.
  uint32_t run = 4 + kCodeEntryBytes * static_cast<uint32_t>(runs.size());
  for (const CodeRun& r : runs) {
    s.u16(r.first);
    s.u16(r.count);
    s.u32(run);
    s.zeros(8);
    run += static_cast<uint32_t>(r.glyphs.size());
  }
  // The glyph bytes must follow in the same order as the entries above, since the offsets were
  // summed in that order.
  for (const CodeRun& r : runs) s.raw(r.glyphs);
  return f.add(std::move(s));
}

Segment bytesOf(const std::vector<uint8_t>& b) {
  Segment s;
  s.raw(b);
  return s;
}

// Demo ASCII set, 5 x 7.
const std::map<char, GlyphRows>& asciiSet() {
  static const std::map<char, GlyphRows> set = {
      {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
      {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
      {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
      {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
      {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
      {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
      {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
      {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
      {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
      {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
      {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
      {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
      {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
      {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
      {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
      {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
      {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
      {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
      {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
      {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
      {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
      {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
      {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
      {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
      {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
      {'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
      {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
      {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
      {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
      {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
      {'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
      {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
      {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
      {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."}},
      {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
      {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
      {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
      {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
      {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
      {'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
      {'q', {".....", ".....", ".##.#", "#..##", ".####", "....#", "....#"}},
      {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
      {'s', {".....", ".....", ".###.", "#....", ".###.", "....#", "####."}},
      {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
      {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
      {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
      {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
      {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
      {'y', {".....", ".....", "#...#", "#...#", ".####", "....#", ".###."}},
      {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
      {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
      {'"', {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."}},
      {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
      {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
      {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
      {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
      {'\'', {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."}},
      {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
      {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
      {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
      {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
      {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
      {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
      {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
      {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
      {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
      {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
      {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
      {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
      {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
      {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
      {'@', {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."}},
      {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}},
      {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}},
      {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
      {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
  };
  return set;
}

// The 5 x 7 picture scaled by (sx, sy) and placed at (x0, y0) of a w x h glyph.
GlyphRows placeScaled(const GlyphRows& src, int w, int h, int x0, int y0, int sx, int sy) {
  GlyphRows out(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int px = x - x0, py = y - y0;
      // Negative distances are skipped before the division, which rounds towards zero: -1 / 2 is 0
      // and would repeat the first column to the left of the picture.
      if (px < 0 || py < 0) continue;
      if (pixel(src, px / sx, py / sy)) out[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
  }
  return out;
}

// Strokes of the demo ideographs on a 0-100 grid: 'h' x0 x1 y, 'v' x y0 y1, 'b' box x0 y0 x1 y1.
struct Stroke {
  char kind;
  int a, b, c, d;
};

// Keyed by Unicode value. A character added to demoIdeographs() needs strokes here too, or its
// glyph comes out blank.
const std::map<uint16_t, std::vector<Stroke>>& ideographStrokes() {
  static const std::map<uint16_t, std::vector<Stroke>> strokes = {
      {0x4E00, {{'h', 8, 92, 50, 0}}},
      {0x4E8C, {{'h', 22, 78, 28, 0}, {'h', 6, 94, 76, 0}}},
      {0x4E09, {{'h', 18, 82, 16, 0}, {'h', 26, 74, 48, 0}, {'h', 6, 94, 82, 0}}},
      {0x5341, {{'h', 6, 94, 44, 0}, {'v', 50, 6, 94, 0}}},
      {0x53E3, {{'b', 18, 22, 82, 82}}},
      {0x7530, {{'b', 12, 12, 88, 88}, {'h', 12, 88, 50, 0}, {'v', 50, 12, 88, 0}}},
      {0x4E2D, {{'b', 12, 28, 88, 66}, {'v', 50, 4, 96, 0}}},
      {0x738B, {{'h', 14, 86, 14, 0}, {'h', 22, 78, 50, 0}, {'h', 6, 94, 86, 0}, {'v', 50, 14, 86, 0}}},
  };
  return strokes;
}

// A GB2312 glyph file: the glyph of (b1, b2) at ((b1 - firstRow) x 94 + (b2 - 0xA1)) x N.
template <size_t N>
std::vector<uint8_t> glyphFile(const std::map<uint16_t, std::array<uint8_t, N>>& glyphs, int firstRow) {
  std::vector<uint8_t> out;
  for (const auto& [gb, g] : glyphs) {
    // The key holds the first GB2312 byte in its low half: 0xBBD2 means the bytes D2 BB.
    const int b1 = gb & 0xFF, b2 = gb >> 8;
    // Codes before the first stored row are left out, as they would give a negative position.
    if (b1 < firstRow || b2 < 0xA1) continue;
    // For D2 BB with firstRow 0xA1 the index is 49 * 94 + 26 = 4632, so a 32-byte glyph starts at
    // 148224.
    const size_t at = static_cast<size_t>((b1 - firstRow) * 94 + (b2 - 0xA1)) * N;
    // The map is ordered by the second byte first, so positions do not arrive in ascending order
    // and the file grows only when needed. It ends with the highest glyph, and gaps read as blank.
    if (out.size() < at + N) out.resize(at + N, 0);
    std::copy(g.begin(), g.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

}  // namespace

// Rows run from top to bottom, padded to whole bytes, with the leftmost pixel in the lowest bit.
// Pixel x 10 of a 16-pixel row sets 0x04 in the row's second byte. A 24 x 24 glyph takes 3 * 24 =
// 72 bytes.
std::vector<uint8_t> encodeBaseGlyph(const GlyphRows& rows, int width, int height) {
  const int rb = (width + 7) / 8;
  std::vector<uint8_t> out(static_cast<size_t>(rb * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixel(rows, x, y)) out[static_cast<size_t>(y * rb + x / 8)] |= static_cast<uint8_t>(1u << (x % 8));
  return out;
}

// Row by row like encodeBaseGlyph, but the leftmost pixel is the highest bit, so the two cannot
// share bytes. Pixel (10, 3) sets 0x20 in byte 7.
std::array<uint8_t, 32> encodeHzk16Glyph(const GlyphRows& rows) {
  std::array<uint8_t, 32> out{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (pixel(rows, x, y))
        out[static_cast<size_t>(2 * y + x / 8)] |= static_cast<uint8_t>(0x80u >> (x % 8));
  return out;
}

// Stored by columns: three bytes for each x, with the top pixel in the highest bit. Pixel (5, 10)
// sets 0x20 in byte 3 * 5 + 1 = 16.
std::array<uint8_t, 72> encodeHzk24Glyph(const GlyphRows& rows) {
  std::array<uint8_t, 72> out{};
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 24; ++y)
      if (pixel(rows, x, y))
        out[static_cast<size_t>(3 * x + y / 8)] |= static_cast<uint8_t>(0x80u >> (y % 8));
  return out;
}

// Replaces glyph g and grows the font if it ends before it; glyphs skipped over are zero and so
// blank. glyphBytes() has to equal the size encodeBaseGlyph returns for the same width and height,
// because the position comes from one and the copied length from the other.
void BaseFont::setGlyph(int g, const GlyphRows& rows) {
  const size_t gb = static_cast<size_t>(glyphBytes());
  const size_t at = static_cast<size_t>(g) * gb;
  if (bytes.size() < at + gb) bytes.resize(at + gb, 0);
  const std::vector<uint8_t> enc = encodeBaseGlyph(rows, width, height);
  std::copy(enc.begin(), enc.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

Ref writeFontLibrary(FileLayout& f, const FontLibrary& lib) {
  // Slots start as empty refs, which a link turns into offset 0.
  std::vector<Ref> targets(kLibEntries);
  for (const auto& [index, font] : lib.baseFonts)
    if (index >= 0 && index < kLibEntries) targets[static_cast<size_t>(index)] = f.add(bytesOf(font.bytes));
  // A code table that is not empty takes slot 9 or 10 even if a base font was given for it; an
  // empty one leaves the slot as it is.
  if (!lib.table16.empty()) targets[9] = codeTable(f, lib.table16);
  if (!lib.table24.empty()) targets[10] = codeTable(f, lib.table24);
  // The count can be set apart from the fonts present. A count of 5 writes slots 0 to 4 and leaves
  // out the code tables; a negative count is written as given, with no entries behind it.
  const int32_t count = lib.count.value_or(kDefaultCount);
  Segment head;
  head.i32(count);
  const Ref table = f.add(std::move(head));
  Ref junk;
  for (int32_t i = 0; i < std::max(count, int32_t{0}); ++i) {
    Ref t = i < kLibEntries ? targets[static_cast<size_t>(i)] : Ref{};
    // Entries from 16 on share one 64-byte filler segment, added when the first of them is met.
    // With a count of 18, entries 16 and 17 point to the same bytes.
    if (i >= kLibEntries) {
      if (junk.none()) {
        Segment s;
        s.raw(std::vector<uint8_t>(64, 0xEE));
        junk = f.add(std::move(s));
      }
      t = junk;
    }
    // Adding the filler may move the stored segments, but table is an index and stays valid. The
    // words are appended to one segment, so the entries lie directly behind the count.
    f.appendLink(table, t);
  }
  return table;
}

void setFontLibrary(Project& p, const FontLibrary& lib) {
  // The lambda keeps its own copy of lib, so it does not depend on the caller's object.
  p.setTable(Table::FontLibrary, [lib](FileLayout& f) { return writeFontLibrary(f, lib); });
}

// Count and units lie in one segment: two units give 4 + 4 = 8 bytes.
Ref addLabelString(FileLayout& f, const std::u16string& units) {
  Segment s;
  s.u32(static_cast<uint32_t>(units.size()));
  for (char16_t u : units) s.u16(static_cast<uint16_t>(u));
  return f.add(std::move(s));
}

// Unlike addLabelString, the units get a segment of their own, and the returned head holds the
// count and a link to it. For an empty string the link points at an empty segment, which build()
// accepts.
Ref addLibString(FileLayout& f, const std::u16string& units) {
  Segment body;
  for (char16_t u : units) body.u16(static_cast<uint16_t>(u));
  const Ref at = f.add(std::move(body));
  Segment head;
  head.u32(static_cast<uint32_t>(units.size()));
  const Ref r = f.add(std::move(head));
  f.appendLink(r, at);
  return r;
}

// Valid only while the segments before r keep their sizes: growing one of them can shift the
// start. Ask after those are filled. The whole placement is computed on each call, and a segment
// index that does not exist throws.
uint32_t fileOffset(const FileLayout& f, Ref r) {
  if (r.none()) return 0;
  return f.placement().at(static_cast<size_t>(r.segment)) + r.offset;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The bytes go to a temporary name first, so a failed write leaves an existing file at path
  // untouched.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream is tested only afterwards; an error in the last
    // bytes would otherwise go unnoticed.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool writeLayout(const FileLayout& f, const std::string& path, std::string* error) {
  // Built completely before anything is written, so a bad link touches no file. error may be null
  // and is left alone on success.
  auto file = f.build();
  if (!file) {
    if (error) *error = "project description does not lay out";
    return false;
  }
  if (!writeBytes(path, *file)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::vector<uint8_t> gb2uniFile(const std::map<uint16_t, uint16_t>& pairs) {
  std::vector<uint8_t> out(96 * 96 * 2, 0);
  for (const auto& [gb, uni] : pairs) {
    const int a = gb & 0xFF, b = gb >> 8;
    if (a < 0xA0 || b < 0xA0) continue;
    // Here the second byte picks the row, the reverse of glyphFile. D2 BB gives (27 * 96 + 50) * 2
    // = 5284. Both bytes count from 0xA0, so even FF FF stays inside the 96 x 96 table, and pairs
    // not given read 0.
    byteio::put_u16le(out.data() + ((b - 0xA0) * 96 + (a - 0xA0)) * 2, uni);
  }
  return out;
}

std::vector<uint8_t> hzk16File(const std::map<uint16_t, std::array<uint8_t, 32>>& glyphs) {
  return glyphFile(glyphs, 0xA1);
}

// Starts at row 0xB0, where the ideographs of GB2312 begin, so symbols in lower rows are dropped
// although hzk16File keeps them.
std::vector<uint8_t> hzk24File(const std::map<uint16_t, std::array<uint8_t, 72>>& glyphs) {
  return glyphFile(glyphs, 0xB0);
}

// Unicode value, GB2312 code with its first byte low, and the glyph number in the ideograph base
// fonts. Numbers start at 1, so glyph 0 of those fonts stays blank.
const std::vector<DemoIdeograph>& demoIdeographs() {
  static const std::vector<DemoIdeograph> list = {
      {0x4E00, 0xBBD2, 1}, {0x4E8C, 0xFEB6, 2}, {0x4E09, 0xFDC8, 3}, {0x5341, 0xAECA, 4},
      {0x53E3, 0xDABF, 5}, {0x7530, 0xEFCC, 6}, {0x4E2D, 0xD0D6, 7}, {0x738B, 0xF5CD, 8},
  };
  return list;
}

// Characters the set lacks, such as space, backslash and '{', give empty rows, which callers can
// test for or draw as blank.
GlyphRows demoAsciiRows(char c) {
  const auto& set = asciiSet();
  auto it = set.find(c);
  return it == set.end() ? GlyphRows{} : it->second;
}

GlyphRows demoIdeographRows(uint16_t unicode, int size) {
  GlyphRows out(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
  const auto& all = ideographStrokes();
  auto it = all.find(unicode);
  // An unknown character yields a blank picture of the full size, not an empty one.
  if (it == all.end()) return out;
  const int thick = size >= 24 ? 2 : 1;
  // Maps the 0-100 grid onto pixels 0 to size - 1, rounding down. 50 becomes 7 at size 16 and 11
  // at size 24.
  auto at = [size](int v) { return v * (size - 1) / 100; };
  // Clips to the picture, since the second line of a thick stroke can pass the last row or column.
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < size && y < size) out[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  };
  auto hline = [&](int x0, int x1, int y) {
    for (int t = 0; t < thick; ++t)
      for (int x = at(x0); x <= at(x1); ++x) set(x, at(y) + t);
  };
  auto vline = [&](int x, int y0, int y1) {
    for (int t = 0; t < thick; ++t)
      for (int y = at(y0); y <= at(y1); ++y) set(at(x) + t, y);
  };
  // The meaning of the four numbers depends on the kind. The 'h' stroke 8 92 50 at size 16 fills
  // columns 1 to 13 of row 7; at size 24 it fills columns 1 to 21 of rows 11 and 12.
  for (const Stroke& s : it->second) {
    if (s.kind == 'h') hline(s.a, s.b, s.c);
    if (s.kind == 'v') vline(s.a, s.b, s.c);
    if (s.kind == 'b') {
      hline(s.a, s.c, s.b);
      hline(s.a, s.c, s.d);
      vline(s.a, s.b, s.d);
      vline(s.c, s.b, s.d);
    }
  }
  return out;
}

FontLibrary demoFontLibrary() {
  FontLibrary lib;
  BaseFont f8{8, 8, {}}, f16{8, 16, {}}, f24{16, 24, {}};
  for (int c = 0x20; c < 0x7F; ++c) {
    const GlyphRows rows = demoAsciiRows(static_cast<char>(c));
    // Skipping is harmless here: a base font is addressed by character code, so the gap stays
    // zero.
    if (rows.empty()) continue;
    f8.setGlyph(c, placeScaled(rows, 8, 8, 1, 0, 1, 1));
    f16.setGlyph(c, placeScaled(rows, 8, 16, 1, 1, 1, 2));
    f24.setGlyph(c, placeScaled(rows, 16, 24, 3, 1, 2, 3));
  }
  // Full fonts, so that every western code reads a glyph (blank where the set draws none).
  f8.setGlyph(255, {});
  f16.setGlyph(255, {});
  f24.setGlyph(255, {});
  // The code tables start with the printable ASCII run, drawn at 16 and 24 pixels, so that UTF-16
  // text reads too.
  CodeRun a16{0x21, 0x7E - 0x21 + 1, {}}, a24 = a16;
  for (int c = 0x21; c <= 0x7E; ++c) {
    // No character may be skipped in this loop. A run stores its glyphs back to back, so a missing
    // one would shift all that follow; empty rows are encoded as a blank glyph instead.
    const GlyphRows rows = demoAsciiRows(static_cast<char>(c));
    const auto g16 = encodeBaseGlyph(placeScaled(rows, 16, 16, 3, 1, 2, 2), 16, 16);
    const auto g24 = encodeBaseGlyph(placeScaled(rows, 24, 24, 4, 1, 3, 3), 24, 24);
    a16.glyphs.insert(a16.glyphs.end(), g16.begin(), g16.end());
    a24.glyphs.insert(a24.glyphs.end(), g24.begin(), g24.end());
  }
  lib.table16.push_back(a16);
  lib.table24.push_back(a24);
  BaseFont o16{16, 16, {}}, o24{24, 24, {}};
  for (const DemoIdeograph& d : demoIdeographs()) {
    // The base font is addressed by glyph number, whereas the runs below are found by Unicode
    // value; both get the same picture.
    o16.setGlyph(d.glyph, demoIdeographRows(d.unicode, 16));
    o24.setGlyph(d.glyph, demoIdeographRows(d.unicode, 24));
    CodeRun r16{d.unicode, 1, encodeBaseGlyph(demoIdeographRows(d.unicode, 16), 16, 16)};
    CodeRun r24{d.unicode, 1, encodeBaseGlyph(demoIdeographRows(d.unicode, 24), 24, 24)};
    lib.table16.push_back(r16);
    lib.table24.push_back(r24);
  }
  lib.baseFonts[0] = f8;
  lib.baseFonts[1] = f16;
  lib.baseFonts[2] = f24;
  lib.baseFonts[3] = o16;
  lib.baseFonts[4] = o24;
  return lib;
}

std::vector<uint8_t> demoGb2uniFile() {
  std::map<uint16_t, uint16_t> m;
  // The GB2312 codes must be distinct, or a later ideograph would replace an earlier one in the
  // map.
  for (const DemoIdeograph& d : demoIdeographs()) m[d.gb2312] = d.unicode;
  return gb2uniFile(m);
}

// The highest code, D6 D0, has index 53 * 94 + 47 = 5029, so the file is 5030 * 32 = 160960 bytes
// long, nearly all of it blank.
std::vector<uint8_t> demoHzk16File() {
  std::map<uint16_t, std::array<uint8_t, 32>> m;
  for (const DemoIdeograph& d : demoIdeographs())
    m[d.gb2312] = encodeHzk16Glyph(demoIdeographRows(d.unicode, 16));
  return hzk16File(m);
}

// With rows counted from 0xB0, D6 D0 has index 38 * 94 + 47 = 3619, which gives 3620 * 72 = 260640
// bytes.
std::vector<uint8_t> demoHzk24File() {
  std::map<uint16_t, std::array<uint8_t, 72>> m;
  for (const DemoIdeograph& d : demoIdeographs())
    m[d.gb2312] = encodeHzk24Glyph(demoIdeographRows(d.unicode, 24));
  return hzk24File(m);
}

}  // namespace project_builder
