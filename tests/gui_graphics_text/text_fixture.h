// A simulated board whose working folder holds a project file with a font library made by the
// project builder (the demo ASCII font with a few probe glyphs, and both code tables), opened as
// the text reader's project file with the library read and the font table filled; the local words
// are mapped as gui's start-up maps them. Glyph files beside the project are written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/fonts.h"

namespace text_test {

// Western probe glyphs of the fixture's base fonts.
inline constexpr uint8_t kFullBlock = 0x7F;  // every pixel set
inline constexpr uint8_t kDiagonal = 0x01;   // row y has pixel y (mod the width) set
inline constexpr uint8_t kHighA = 0xA1;      // a frame: first and last row, first and last column
inline constexpr uint8_t kHighB = 0xB0;      // left column only
inline constexpr uint16_t kOrientProbe = 5;  // oriental glyph 5 (unit 0x8005): the demo's "kou"

// Code table runs of the fixture: 'a'-'b' (probes), 'A'-'Z' (demo letters), the demo ideographs.
inline constexpr uint16_t kFirstCode = 0x0041;
inline constexpr uint16_t kLastCode = 0x738B;

// Pictures of set pixels ('#') of a memory region, for comparisons.
std::vector<std::string> shot(const VMemory& m, int x, int y, int w, int h);
// Number of non-zero pixels of the region.
int inkCount(const VMemory& m, int x, int y, int w, int h);
// Leftmost / rightmost column with ink in the rows, or -1.
int firstInkColumn(const VMemory& m);
int lastInkColumn(const VMemory& m);

// The probe glyph pictures (width x height) as the fixture writes them.
project_builder::GlyphRows probeRows(uint8_t code, int width, int height);

project_builder::FontLibrary fixtureLibrary();

class TextBoard : public test_support::LauncherFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Rebuilds and reopens the project from lib (the font table is filled again).
  void openProject(const project_builder::FontLibrary& lib, int formatVersion = 26);
  void setFormatVersion(int v);
  void setLw(int addr, int16_t v);
  bool writeWorkFile(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string workPath(const std::string& name) const { return board_.workDir() + "/" + name; }

  FILE* project_ = nullptr;
  int libCount_ = -1;  // what readStrLibOffset gave
};

}  // namespace text_test
