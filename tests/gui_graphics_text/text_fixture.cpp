/*
 * Supplies the project file, font library and mapped local words the text tests run on, and turns
 * VMemory pixels into pictures, ink counts and column limits they can compare. SetUp maps the
 * local words, then openProject writes the project, reopens it and decodes the start area before
 * it reads the library offsets and fills the font table. The open file is held both in project_
 * and in the global pfile, and is closed through project_. TearDown resets these globals so that
 * the next test does not meet stale pointers.
 */
#include "tests/gui_graphics_text/text_fixture.h"

#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/registers/VLwObj.h"
#include "shared/byteio.h"

namespace text_test {

using project_builder::BaseFont;
using project_builder::CodeRun;
using project_builder::FontLibrary;
using project_builder::GlyphRows;

// The first string is row y. Colour is lost: a non-zero pixel of whatever value becomes '#'.
std::vector<std::string> shot(const VMemory& m, int x, int y, int w, int h) {
  std::vector<std::string> out;
  for (int r = y; r < y + h; ++r) {
    std::string row;
    for (int c = x; c < x + w; ++c) row += m.getMemPixel(c, r) != 0 ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

int inkCount(const VMemory& m, int x, int y, int w, int h) {
  int n = 0;
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) n += m.getMemPixel(c, r) != 0;
  return n;
}

// Each column is tested over the full height as a region one pixel wide. Blank memory gives -1,
// which cannot be mistaken for ink in column 0.
int firstInkColumn(const VMemory& m) {
  for (int c = 0; c < m.width; ++c)
    if (inkCount(m, c, 0, 1, m.height) > 0) return c;
  return -1;
}

int lastInkColumn(const VMemory& m) {
  for (int c = m.width - 1; c >= 0; --c)
    if (inkCount(m, c, 0, 1, m.height) > 0) return c;
  return -1;
}

GlyphRows probeRows(uint8_t code, int w, int h) {
  GlyphRows rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool set = false;
      switch (code) {
        case kFullBlock:
          set = true;
          break;
        case kDiagonal:
          // The modulus restarts the diagonal in glyphs taller than wide: at 8 x 16, row 9 sets
          // pixel 1.
          set = x == y % w;
          break;
        case kHighA:
          set = y == 0 || y == h - 1 || x == 0 || x == w - 1;
          break;
        case kHighB:
          set = x == 0;
          break;
        default:
          break;
      }
      if (set) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
  }
  return rows;
}

namespace {

// A code run of the code table: one column bar per code, at column (code - first) of the glyph.
CodeRun barRun(uint16_t first, uint16_t count, int size) {
  CodeRun r{first, count, {}};
  for (int k = 0; k < count; ++k) {
    GlyphRows rows(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
    // The code first + k gets its bar in column k, so count must not exceed size.
    for (auto& row : rows) row[static_cast<size_t>(k)] = '#';
    auto g = project_builder::encodeBaseGlyph(rows, size, size);
    r.glyphs.insert(r.glyphs.end(), g.begin(), g.end());
  }
  return r;
}

CodeRun letterRun(int size) {
  CodeRun r{'A', 26, {}};
  for (char c = 'A'; c <= 'Z'; ++c) {
    auto g = project_builder::encodeBaseGlyph(project_builder::demoAsciiRows(c), size, size);
    r.glyphs.insert(r.glyphs.end(), g.begin(), g.end());
  }
  return r;
}

}  // namespace

FontLibrary fixtureLibrary() {
  FontLibrary lib = project_builder::demoFontLibrary();
  // Probes are drawn at each font's own cell size, so blocks and frames reach the cell edges.
  for (int index : {0, 1, 2}) {
    BaseFont& f = lib.baseFonts[index];
    for (uint8_t c : {kFullBlock, kDiagonal, kHighA, kHighB}) f.setGlyph(c, probeRows(c, f.width, f.height));
  }
  // The fixture's own runs stand where the demo's ASCII run stood.
  std::erase_if(lib.table16, [](const CodeRun& r) { return r.first < 0x100; });
  std::erase_if(lib.table24, [](const CodeRun& r) { return r.first < 0x100; });
  // Appended behind the remaining higher runs, with 'a' before 'A', so the list is not in code
  // order.
  lib.table16.push_back(barRun('a', 2, 16));
  lib.table16.push_back(letterRun(16));
  lib.table24.push_back(barRun('a', 2, 24));
  lib.table24.push_back(letterRun(24));
  return lib;
}

void TextBoard::SetUp() {
  LauncherFixture::SetUp();
  // A fatal failure in the base only leaves its own SetUp; without this return board_ would be
  // used half made.
  if (HasFatalFailure()) return;
  VLwObj::Instance().setSignal(new VSignal(board_.semid()));
  ASSERT_EQ(VLwObj::Instance().mapShareMem(board_.seg().bytes().data()), 1);
  openProject(fixtureLibrary());
}

void TextBoard::TearDown() {
  if (project_ != nullptr) std::fclose(project_);
  project_ = nullptr;
  pfile = nullptr;
  if (hzkSpellInfo.hzk16 != nullptr) std::fclose(hzkSpellInfo.hzk16);
  hzkSpellInfo.hzk16 = nullptr;
  // The offsets are global and point into the file just closed, so they are zeroed before the font
  // table is filled again.
  std::memset(str_lib_offset, 0, sizeof str_lib_offset);
  VFont::initFontTab();
  // Unmapped before the base tears down the board whose segment was mapped.
  VLwObj::Instance().mapShareMem(nullptr);
  LauncherFixture::TearDown();
}

void TextBoard::openProject(const FontLibrary& lib, int formatVersion) {
  // Both pointers are cleared at once, so a failing ASSERT below leaves no closed file for
  // TearDown to close again.
  if (project_ != nullptr) std::fclose(project_);
  project_ = nullptr;
  pfile = nullptr;
  project_builder::Project p;
  p.formatVersion = formatVersion;
  project_builder::setFontLibrary(p, lib);
  std::string error;
  const std::string path = workPath("HMI0.hmi");
  ASSERT_TRUE(p.writeFile(path, &error)) << error;
  project_ = std::fopen(path.c_str(), "rb");
  ASSERT_NE(project_, nullptr);
  pfile = project_;
  uint8_t start[VStartArea::kSize];
  ASSERT_EQ(readProjectAt(0, start, sizeof start), sizeof start);
  glob_start_area.decode(start);
  uint8_t entry1[4];
  // The second 32-bit word of the segment table gives the position where the library offsets are
  // read.
  ASSERT_EQ(readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4), 4u);
  libCount_ = readStrLibOffset(byteio::get_u32le(entry1));
  VFont::initFontTab();
}

// Changes the decoded copy in memory, not the file; the next openProject decodes over it.
void TextBoard::setFormatVersion(int v) { glob_start_area.words[2] = static_cast<uint32_t>(v); }

void TextBoard::setLw(int addr, int16_t v) {
  uint8_t b[2];
  byteio::put_u16le(b, static_cast<uint16_t>(v));
  ASSERT_EQ(VLwObj::Instance().writeLwDat(addr, b), 1);
}

bool TextBoard::writeWorkFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  return project_builder::writeBytes(workPath(name), bytes);
}

}  // namespace text_test
