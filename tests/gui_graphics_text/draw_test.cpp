// Text drawing into a drawing object's target: UTF-16 lines through the code tables, 8-bit lines
// with western glyphs and GB2312 pairs from the glyph files, single glyphs, and the TrueType path
// with a stand-in renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VString.h"
#include "gui/graphics/VTtfInfo.h"
#include "tests/gui_graphics_text/text_fixture.h"

namespace text_test {
namespace {

using project_builder::FontLibrary;
using project_builder::GlyphRows;

constexpr uint32_t kInk = 0xF800;

// A glyph picture of size x size with the given pixels set.
GlyphRows picture(int size, const std::vector<std::pair<int, int>>& pixels) {
  GlyphRows rows(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
  for (auto [x, y] : pixels) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  return rows;
}

class TextDraw : public TextBoard {
 protected:
  void SetUp() override {
    TextBoard::SetUp();
    draw_.curMem = &mem_;
  }
  void TearDown() override {
    VTtfInfo::Instance().setReady(false);
    VTtfInfo::setRenderer(nullptr);
    tempHeapObj.destroy();
    TextBoard::TearDown();
  }
  // Glyph files holding one glyph for the pair (0xB0, 0xA1).
  void writeHzk16(const GlyphRows& g) {
    ASSERT_TRUE(
        writeWorkFile("hzk16", project_builder::hzk16File({{0xA1B0, project_builder::encodeHzk16Glyph(g)}})));
    hzkSpellInfo.hzk16 = openHzkFile();
    ASSERT_NE(hzkSpellInfo.hzk16, nullptr);
  }
  void writeHzk24(const GlyphRows& g) {
    ASSERT_TRUE(
        writeWorkFile("hzk24", project_builder::hzk24File({{0xA1B0, project_builder::encodeHzk24Glyph(g)}})));
  }
  void line(const std::vector<uint8_t>& bytes, int height, int n, int flags,
            VRect rect = VRect(0, 0, 200, 40), int align = 0) {
    dispOneLineString(draw_, bytes.data(), VFont(kInk, 0, height, 0, align), rect, n, flags);
  }
  std::vector<int> inkColumns() const {
    std::vector<int> cols;
    for (int c = 0; c < mem_.width; ++c)
      if (inkCount(mem_, c, 0, 1, mem_.height) > 0) cols.push_back(c);
    return cols;
  }

  VMemory mem_{200, 60, 16};
  VDraw draw_;
};

TEST_F(TextDraw, UnicodeLineAdvancesByTheOrientalWidth) {
  struct Case {
    std::u16string text;
    int height, addGap;
    std::vector<int> columns;  // the code table's 'a' is a bar in column 0, 'b' in column 1
  };
  const std::vector<Case> cases = {
      {u"ab", 16, 0, {0, 17}},
      {u"ab", 16, 1, {0, 17}},  // no extra gap at 16 pixels
      {u"ab", 24, 1, {0, 24 + 8 + 1}},
      {u"ab", 24, 0, {0, 25}},
      {std::u16string{u'a', 0, u' ', u'b'}, 16, 0, {0, 48 + 1}},  // 0 and blank advance too
      {u"ca", 16, 0, {16}},                                       // an absent code is blank
      {u"ab", 40, 0, {}},                                         // no such height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    mem_.clrMemory();
    dispOneLineUnicodeStr(draw_, reinterpret_cast<const uint16_t*>(c.text.data()), VFont(kInk, 0, c.height),
                          VRect(0, 0, 200, 40), static_cast<int>(c.text.size()), c.addGap);
    EXPECT_EQ(inkColumns(), c.columns);
    if (!c.columns.empty()) {
      EXPECT_EQ(inkCount(mem_, c.columns[0], 0, 1, 60), c.height);
    }
  }
  // Magnified oriental glyphs: the 32-pixel geometry doubles the 16x16 bar.
  mem_.clrMemory();
  const std::u16string b = u"b";
  dispOneLineUnicodeStr(draw_, reinterpret_cast<const uint16_t*>(b.data()), VFont(kInk, 0, 32),
                        VRect(0, 0, 200, 40), 1, 0);
  EXPECT_EQ(inkColumns(), (std::vector<int>{2, 3}));
  EXPECT_EQ(inkCount(mem_, 0, 0, 200, 60), 64);
}

TEST_F(TextDraw, WesternLinesAndFields) {
  struct Case {
    std::vector<uint8_t> text;
    int n, height, align;
    int first, last;  // ink columns of the full-block glyphs
  };
  const uint8_t B = kFullBlock;
  const std::vector<Case> cases = {
      {{B, B, 0, 0, 0, 0}, 6, 16, 3, 16, 31},  // centred in a field of six cells
      {{B, B, 0, 0, 0, 0}, 6, 16, 0, 0, 15},
      {{B, B, 0}, -1, 16, 3, 0, 15},  // n from the terminating NUL
      {{B, 0, B}, 3, 16, 0, 0, 23},   // a zero byte is a blank cell
      {{B, B, B, B}, 2, 16, 0, 0, 15},
      {{B, 0, 0, 0, 0, 0, 0, 0}, 8, 24, 3, 56, 71},  // (8 - 1) x 16 / 2
      {{B}, 1, 32, 0, 0, 15},                        // magnified twice: 16 wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SCOPED_TRACE(c.height);
    mem_.clrMemory();
    line(c.text, c.height, c.n, 0, VRect(0, 0, 200, 60), c.align);
    const std::vector<int> cols = inkColumns();
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols.front(), c.first);
    EXPECT_EQ(cols.back(), c.last);
  }
}

TEST_F(TextDraw, GbPairOrTwoWesternGlyphs) {
  writeHzk16(picture(16, {{0, 0}, {15, 0}, {3, 10}}));
  // Flags bit 1: 0xB0 (left column) and 0xA1 (a frame) as western glyphs.
  line({0xB0, 0xA1}, 16, 2, kTxtWesternOnly);
  std::vector<std::string> want(16, std::string(16, '.'));
  for (int y = 0; y < 16; ++y) {
    want[static_cast<size_t>(y)][0] = '#';
    want[static_cast<size_t>(y)][8] = want[static_cast<size_t>(y)][15] = '#';
    if (y == 0 || y == 15) want[static_cast<size_t>(y)].replace(8, 8, std::string(8, '#'));
  }
  EXPECT_EQ(shot(mem_, 0, 0, 16, 16), want);

  // Without it the pair is one character from the 16-pixel glyph file.
  mem_.clrMemory();
  line({0xB0, 0xA1, 0x7F}, 16, 3, 0);
  auto pic = picture(16, {{0, 0}, {15, 0}, {3, 10}});
  EXPECT_EQ(shot(mem_, 0, 0, 16, 16), std::vector<std::string>(pic.begin(), pic.end()));
  EXPECT_EQ(inkCount(mem_, 16, 0, 8, 16), 128);  // the next byte starts behind the oriental cell

  // A pair whose glyph the file does not hold draws blank and still advances.
  mem_.clrMemory();
  line({0xB1, 0xA1, 0x7F}, 16, 3, 0);
  EXPECT_EQ(inkColumns().front(), 16);

  // Magnified: the 32-pixel geometry draws each pixel as 2 x 2.
  mem_.clrMemory();
  line({0xB0, 0xA1}, 32, 2, 0);
  EXPECT_EQ(shot(mem_, 6, 20, 2, 2), (std::vector<std::string>{"##", "##"}));
  EXPECT_EQ(inkCount(mem_, 0, 0, 200, 60), 12);
}

TEST_F(TextDraw, GbPairThroughThe24PixelFile) {
  const auto pic = picture(24, {{0, 0}, {23, 1}, {5, 20}, {9, 9}});
  writeHzk24(pic);
  line({0xB0, 0xA1}, 24, 2, 0);
  EXPECT_EQ(shot(mem_, 0, 0, 24, 24), std::vector<std::string>(pic.begin(), pic.end()));
  EXPECT_EQ(inkCount(mem_, 0, 0, 200, 60), 4);

  // Flags bit 0 adds the 24-pixel extra gap of 8 after each GB2312 character.
  const auto dot = picture(24, {{0, 0}});
  writeHzk24(dot);
  for (int flags : {0, kTxtAddGap}) {
    mem_.clrMemory();
    line({0xB0, 0xA1, 0xB0, 0xA1, 0x7F}, 24, 5, flags);
    const int step = flags ? 32 : 24;
    EXPECT_EQ(inkColumns().front(), 0);
    EXPECT_EQ(inkCount(mem_, step, 0, 1, 1), 1) << flags;
    EXPECT_EQ(inkColumns().back(), 2 * step + 15) << flags;  // then a 16-wide western cell
  }
}

TEST_F(TextDraw, RowsAreLimitedByTheCellAndTheGlyph) {
  struct Case {
    int height, rectHeight, rows;
  };
  const std::vector<Case> cases = {
      {16, 10, 10},                // a short cell draws the first rows only
      {16, 40, 16}, {20, 30, 16},  // height 20 uses the 16-pixel glyphs: never more rows than they have
      {24, 60, 24}, {32, 60, 32}, {72, 60, 60},
      {36, 60, 32},  // between 32 and 40: the magnified rows end at 32, whatever the buffer held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    mem_.clrMemory();
    line({kFullBlock}, c.height, 1, 0, VRect(0, 0, 100, c.rectHeight));
    EXPECT_EQ(inkCount(mem_, 0, 0, 1, 60), c.rows);
    EXPECT_EQ(inkCount(mem_, 0, c.rows, 200, 60 - c.rows), 0);
  }
}

TEST_F(TextDraw, GlyphsAreCutAtTheEdges) {
  // The 8x8 diagonal: row y has column y set. From x = -3 only columns 3-7 land.
  line({kDiagonal}, 8, 1, 0, VRect(-3, 0, 100, 8));
  std::vector<std::string> want(8, std::string(8, '.'));
  for (int y = 3; y < 8; ++y) want[static_cast<size_t>(y)][static_cast<size_t>(y - 3)] = '#';
  EXPECT_EQ(shot(mem_, 0, 0, 8, 8), want);

  // The right edge of the rectangle cuts the last cell.
  mem_.clrMemory();
  line({kFullBlock, kFullBlock, kFullBlock}, 16, 3, 0, VRect(0, 0, 20, 16));
  EXPECT_EQ(inkColumns().back(), 19);

  // A glyph from inside a larger one-bit picture.
  mem_.clrMemory();
  const uint8_t bits[2 * 3] = {0x00, 0x00, 0x20, 0x01, 0x00, 0x00};  // row 1: columns 5 and 8
  dispChar(draw_, bits, kInk, VRect(10, 10, 8, 2), 2, VPoint(5, 1));
  EXPECT_EQ(shot(mem_, 10, 10, 8, 2), (std::vector<std::string>{"#..#....", "........"}));
  // Row 2 of the picture: the row is read to its end and no further.
  mem_.clrMemory();
  dispChar(draw_, bits, kInk, VRect(0, 0, 40, 1), 2, VPoint(0, 1));
  EXPECT_EQ(inkColumns(), (std::vector<int>{5, 8}));
}

// A line of base glyphs reads each glyph from the project file once while the glyphs stay in
// memory (the panel.conf setting bounds them), and draws what the file holds: also when the
// project is written again under its name with other glyphs.
TEST_F(TextDraw, BaseGlyphsAreReadOnceAndDrawAsTheFileHoldsThem) {
  const std::vector<uint8_t> text = {kFullBlock, kDiagonal, kHighA, kHighB,
                                     kFullBlock, kDiagonal, kHighA, kHighB};
  auto want = [&](const std::vector<uint8_t>& shown) {
    std::vector<std::string> rows(16);
    for (uint8_t c : shown) {
      const GlyphRows g = probeRows(c, 8, 16);
      for (size_t y = 0; y < rows.size(); ++y) rows[y] += g[y];
    }
    return rows;
  };
  struct Case {
    std::string conf;
    bool kept;  // every glyph stays in memory: the second line reads nothing
  };
  const std::vector<Case> cases = {
      {"", true},  // the default
      {"glyph_cache_kb=64\n", true},
      {"glyph_cache_kb=0\n", false},  // none kept: every glyph read as it is drawn
      {"glyph_cache_kb=1\n", false},  // a few slots: glyphs may take each other's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    std::vector<uint8_t> conf(c.conf.begin(), c.conf.end());
    ASSERT_TRUE(writeWorkFile("panel.conf", conf));
    FontLibrary lib = fixtureLibrary();
    openProject(lib);
    for (int turn = 0; turn < 2; ++turn) {
      SCOPED_TRACE(turn);
      mem_.clrMemory();
      const GlyphCacheCounts before = glyphCacheCounts();
      line(text, 16, static_cast<int>(text.size()), kTxtWesternOnly, VRect(0, 0, 200, 16));
      EXPECT_EQ(shot(mem_, 0, 0, 64, 16), want(text));
      const GlyphCacheCounts after = glyphCacheCounts();
      const uint64_t reads = after.reads - before.reads, hits = after.hits - before.hits;
      EXPECT_EQ(reads + hits, text.size());
      if (c.conf == "glyph_cache_kb=0\n") {
        EXPECT_EQ(reads, text.size());
      }
      if (c.kept) {
        EXPECT_EQ(reads, turn == 0 ? 4u : 0u);
      }
    }
    // The same file written again with the full block's glyph changed: drawn as it is now.
    lib.baseFonts[1].setGlyph(kFullBlock, probeRows(kHighB, 8, 16));
    openProject(lib);
    mem_.clrMemory();
    line(text, 16, static_cast<int>(text.size()), kTxtWesternOnly, VRect(0, 0, 200, 16));
    EXPECT_EQ(shot(mem_, 0, 0, 64, 16),
              want({kHighB, kDiagonal, kHighA, kHighB, kHighB, kDiagonal, kHighA, kHighB}));
  }
}

// A TrueType stand-in: an 8 x 12 block per character (none for a blank), advance 10, line height
// the font height, for font number 3 only.
int fakeRender(int fontNo, unsigned code, int, int height, int, uint8_t* dest, int* m) {
  if (fontNo != 3) return -1;
  const bool blank = code == 0x20;
  m[VTtfInfo::kPitch] = 1;
  m[VTtfInfo::kBmpWidth] = blank ? 0 : 8;
  m[VTtfInfo::kBmpRows] = blank ? 0 : 12;
  m[VTtfInfo::kBmpLeft] = 1;
  m[VTtfInfo::kBmpTop] = 12;
  m[VTtfInfo::kAscender] = 12 * 64;
  m[VTtfInfo::kLineHeight] = height * 64;
  m[VTtfInfo::kAdvanceX] = 10 * 64;
  if (dest != nullptr) std::memset(dest, 0xFF, 12);
  return 1;
}

TEST_F(TextDraw, TrueTypeLines) {
  const std::vector<uint8_t> text = {0xD6, 0xD0, 'A', 0, 0, 0, 0, 0, 0, 0};
  // Before the fonts are ready nothing is drawn or measured.
  dispOneLineString(draw_, text.data(), VFont(kInk, 3, 20, 0, 3), VRect(0, 0, 100, 20), 10, 0);
  EXPECT_EQ(inkCount(mem_, 0, 0, 200, 60), 0);

  ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
  VTtfInfo::setRenderer(fakeRender);
  VTtfInfo::Instance().setReady(true);
  const VFont ttf(kInk, 3, 20, 0, 3);
  EXPECT_EQ(ttf.charSize('A', CharEncOrient), VSize(10, 20));
  EXPECT_EQ(VFont(kInk, 5, 20).charSize('A', CharEncOrient), VSize(0, 0));  // a font without a face
  VString s;
  const uint16_t two[2] = {'A', 13};
  s.setText(two, 2);
  EXPECT_EQ(s.charHeit(ttf), 20);
  EXPECT_EQ(s.strRegion(ttf, 1, 2).width(), 24);

  struct Case {
    int align;
    int first, last;
  };
  // The GB2312 pair and 'A' are two units, 20 pixels; centred they start at (100 - 20) / 2. The
  // other alignments place all ten bytes' units (the zero bytes as blanks: 90 pixels).
  const std::vector<Case> cases = {{3, 41, 58}, {0, 1, 18}, {1, 11, 28}, {2, 11, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    mem_.clrMemory();
    dispOneLineString(draw_, text.data(), VFont(kInk, 3, 20, 0, c.align), VRect(0, 0, 100, 20), 10, 0);
    EXPECT_EQ(inkColumns().front(), c.first);
    EXPECT_EQ(inkColumns().back(), c.last);
    EXPECT_EQ(inkCount(mem_, 0, 0, 200, 60), 2 * 8 * 12);
  }
  // A line wider than its rectangle loses its left part when right-aligned.
  mem_.clrMemory();
  const uint16_t four[4] = {'A', 'B', 'C', 'D'};
  dispOneLineUnicodeStr(draw_, four, VFont(kInk, 3, 20, 0, 1), VRect(0, 0, 25, 20), 4, 0);
  EXPECT_EQ(inkColumns(), (std::vector<int>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19}));
}

}  // namespace
}  // namespace text_test
