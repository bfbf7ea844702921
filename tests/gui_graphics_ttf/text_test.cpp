// Text objects read from their project records and drawn into drawObj's target.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "tests/gui_graphics_ttf/ttf_fixture.h"

namespace ttf_test {
namespace {

using project_builder::FileLayout;
using project_builder::Ref;
using project_builder::Segment;

// The two colours differ and are non-zero, so a pixel counts as ink and also shows which font drew
// it.
constexpr VColor kInk = 0x07E0;
constexpr VColor kOther = 0x001F;
constexpr uint16_t kBlock = text_test::kFullBlock;

// Writes the 16 bytes that begin each record here: four 16-bit edges, then the encoded font. Link
// and count offsets below are counted from this size.
void putHead(Segment& s, VRect r, VFont f) {
  s.i16(r.left);
  s.i16(r.top);
  s.i16(r.right);
  s.i16(r.bottom);
  uint8_t b[VFont::kSize];
  f.encode(b);
  s.raw(b);
}

// Full blocks leave no blank columns, so ink width is the count times the cell width: three blocks
// of the 16-high font cover 24 columns.
std::u16string blocks(int n) { return std::u16string(static_cast<size_t>(n), static_cast<char16_t>(kBlock)); }

class TextObjects : public TtfBoard {
 protected:
  void SetUp() override {
    TtfBoard::SetUp();
    if (HasFatalFailure()) return;
    drawObj.curMem = &mem_;
    glob_append_info.clear();
    // Shortening is off by default, so long text is cut only where a test sets the bit.
    VLwObj::Instance().clrLBDat(sysreg::kLbCutLongText, 1);
  }
  void TearDown() override {
    // mem_ belongs to this test object, so the global drawObj must not keep its address after the
    // test.
    drawObj.curMem = nullptr;
    glob_append_info.clear();
    TtfBoard::TearDown();
  }

  // A project of the fixture's font library plus records laid by add; offsets by fileOffset.
  void build(int version, const std::function<void(FileLayout&)>& add) {
    // May run several times in one test, so the earlier file is closed before the same path is
    // written again. A failing ASSERT here leaves build, not the calling test.
    if (project_ != nullptr) std::fclose(project_);
    project_ = nullptr;
    pfile = nullptr;
    project_builder::Project p;
    p.formatVersion = version;
    project_builder::setFontLibrary(p, text_test::fixtureLibrary());
    layout_ = p.layout();
    // Records have to be in the layout before it is written. layout_ is kept because at() later
    // turns their Refs into file offsets.
    add(layout_);
    const std::string path = workPath("HMI0.hmi");
    ASSERT_TRUE(project_builder::writeLayout(layout_, path));
    project_ = std::fopen(path.c_str(), "rb");
    ASSERT_NE(project_, nullptr);
    pfile = project_;
    uint8_t start[VStartArea::kSize];
    ASSERT_EQ(readProjectAt(0, start, sizeof start), sizeof start);
    glob_start_area.decode(start);
    uint8_t entry1[4];
    ASSERT_EQ(readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4), 4u);
    ASSERT_GT(readStrLibOffset(byteio::get_u32le(entry1)), 0);
    VFont::initFontTab();
  }
  // Holds only for a Ref made during the latest build, since each build replaces layout_.
  int at(Ref r) const { return static_cast<int>(project_builder::fileOffset(layout_, r)); }

  // The units follow the head and a 32-bit count directly, with no link: five units make a record
  // of 16 + 4 + 10 = 30 bytes.
  Ref addLabel(FileLayout& f, VRect r, VFont font, const std::u16string& units) {
    Segment s;
    putHead(s, r, font);
    s.u32(static_cast<uint32_t>(units.size()));
    for (char16_t u : units) s.u16(static_cast<uint16_t>(u));
    return f.add(std::move(s));
  }

  // Languages' strings and, when fonts is not empty and the version has it, the font table.
  Ref addLib(FileLayout& f, int version, VRect r, VFont head, const std::vector<std::u16string>& texts,
             const std::vector<VFont>& fonts, bool ttfTable = false) {
    // Eight bytes per language: the unit count at 8 * i and a link to the units at 8 * i + 4. For
    // language 1 these are bytes 8 and 12.
    Segment table;
    for (size_t i = 0; i < texts.size(); ++i) table.zeros(8);
    const Ref tableRef = f.add(std::move(table));
    for (size_t i = 0; i < texts.size(); ++i) {
      Segment body;
      for (char16_t u : texts[i]) body.u16(static_cast<uint16_t>(u));
      const Ref b = f.add(std::move(body));
      f.segment(tableRef).setU32(8 * i, static_cast<uint32_t>(texts[i].size()));
      f.link(tableRef.plus(static_cast<uint32_t>(8 * i + 4)), b);
    }
    Ref fontRef;
    // One encoded font per entry, in the same order as the texts, so a language index picks both.
    if (!fonts.empty()) {
      Segment ft;
      for (const VFont& x : fonts) {
        uint8_t b[VFont::kSize];
        x.encode(b);
        ft.raw(b);
      }
      fontRef = f.add(std::move(ft));
    }
    Segment s;
    putHead(s, r, head);
    // The words are zero until f.link fills them. Up to version 24 one word follows the head,
    // making 20 bytes; later versions have three, making 28.
    s.u32(0);
    if (version > 24) {
      s.u32(0);
      s.u32(0);
    }
    const Ref rec = f.add(std::move(s));
    // ttfTable moves the string table's link to the second word, which exists only above version
    // 24; in an older record offset 20 is already past the end.
    f.link(rec.plus(ttfTable ? 20 : 16), tableRef);
    // With no fonts given the word at 24 stays zero, and the record has no font table.
    if (version > 24 && !fonts.empty()) f.link(rec.plus(24), fontRef);
    return rec;
  }

  // The current language index is the 16-bit value at byte 28 and the language count the one at
  // byte 30. The index is not checked here, so a test can set one past the count.
  void setLanguage(int index, int count) {
    glob_append_info.setU16(28, static_cast<uint16_t>(index));
    glob_append_info.setU16(30, static_cast<uint16_t>(count));
  }

  // Rows of the memory holding ink.
  std::vector<int> inkRows() const {
    // Rows come out in ascending order. Callers must check for an empty result before using
    // front() or back().
    std::vector<int> rows;
    for (int y = 0; y < mem_.height; ++y)
      if (text_test::inkCount(mem_, 0, y, mem_.width, 1) > 0) rows.push_back(y);
    return rows;
  }
  // Ink means a non-zero pixel, so zero is the background and earlier output must go before each
  // new drawing is measured.
  void clear() { std::fill(mem_.data, mem_.data + mem_.rowBytes * mem_.height, 0); }

  VMemory mem_{160, 60, 16};
  FileLayout layout_;
};

// Both ends are included: range(5, 20) has 16 values, one full text line.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST_F(TextObjects, LabelLinesAtTheirRowsAndTheHeightUsed) {
  Ref rec;
  const std::u16string text = blocks(2) + u"\r" + blocks(2);
  build(26, [&](FileLayout& f) { rec = addLabel(f, VRect(0, 0, 100, 40), VFont(kInk, 0, 16), text); });
  VLabeltext t(at(rec));
  // Making the object must leave the file behind the last unit: 16 bytes of head, 4 of count, 2
  // per unit.
  EXPECT_EQ(std::ftell(pfile), at(rec) + 16 + 4 + 2 * static_cast<long>(text.size()));
  EXPECT_EQ(t.rect, VRect(0, 0, 100, 40));
  EXPECT_EQ(t.str.length, text.size());
  // Two rows of 16 plus a gap of 2 each, so the gap is also counted after the last row.
  EXPECT_EQ(t.dispHeight(2), 36);
  EXPECT_EQ(t.output(VRect(10, 5, 100, 40), 2, 0, 0), 36);
  // The first line fills rows 5 to 20; the second starts 16 + 2 rows lower, at 23, and ends at 38.
  std::vector<int> want = range(5, 20);
  for (int y : range(23, 38)) want.push_back(y);
  EXPECT_EQ(inkRows(), want);
  EXPECT_EQ(text_test::firstInkColumn(mem_), 10);
  // Two 8-wide cells from column 10 end at 10 + 16 - 1 = 25.
  EXPECT_EQ(text_test::lastInkColumn(mem_), 25);

  // Fit: inside the own rectangle, centred vertically ((40 - 36) / 2 = 2 rows down).
  clear();
  EXPECT_EQ(t.output(VRect(0, 0, 160, 60), 2, 0, 1), 36);
  EXPECT_EQ(inkRows().front(), 2);
  // An empty rectangle draws nothing.
  clear();
  EXPECT_EQ(t.output(VRect(0, 0, 0, 10), 2, 0, 0), 0);
  EXPECT_TRUE(inkRows().empty());
}

TEST_F(TextObjects, AlignmentAndShortening) {
  struct Case {
    // 0 is left, 1 is right and 2 is centred, as the expected columns show.
    int align;
    int width;  // of the rectangle
    int chars;
    bool cut;
    int first;  // first ink column
    int last;
  };
  // Five blocks are 40 columns wide. In a width of 100 they start at 0 when left, at (100 - 40) /
  // 2 = 30 when centred and at 100 - 40 = 60 when right.
  const Case cases[] = {
      {0, 100, 5, false, 0, 39},  {2, 100, 5, false, 30, 69},
      {1, 100, 5, false, 60, 99}, {0, 64, 20, false, 0, 63},  // too long and no cut: drawn up to the edge
      {0, 64, 20, true, 0, 47},                               // 6 blocks then two dots
      {0, 64, 8, true, 0, 63},                                // fits: unchanged
  };
  for (const Case& c : cases) {
    Ref rec;
    build(26, [&](FileLayout& f) {
      rec = addLabel(f, VRect(0, 0, c.width, 16), VFont(kInk, 0, 16, 0, c.align), blocks(c.chars));
    });
    clear();
    // The bit lives in the local words and outlasts a case, so each pass sets or clears it.
    if (c.cut)
      VLwObj::Instance().setLBDat(sysreg::kLbCutLongText, 1);
    else
      VLwObj::Instance().clrLBDat(sysreg::kLbCutLongText, 1);
    VLabeltext t(at(rec));
    t.output(VRect(0, 0, c.width, 16), 0, 0, 0);
    EXPECT_EQ(text_test::firstInkColumn(mem_), c.first) << c.align << " " << c.chars;
    // Finds the last column inked in all 16 rows. The dots do not fill a column, so they do not
    // count as a block.
    int lastBlock = -1;
    for (int x = 0; x < mem_.width; ++x)
      if (text_test::inkCount(mem_, x, 0, 1, 16) == 16) lastBlock = x;
    EXPECT_EQ(lastBlock, c.last) << c.align << " " << c.chars;
    if (c.cut && c.chars == 20) {
      // The two dots follow in the next 16 columns, and nothing after them.
      EXPECT_GT(text_test::inkCount(mem_, 48, 0, 16, 16), 0);
      // One full block alone would give 16 * 8 = 128 pixels, so the limit rules out a seventh
      // block in the place of the dots.
      EXPECT_LT(text_test::inkCount(mem_, 48, 0, 16, 16), 16 * 8);
      EXPECT_EQ(text_test::lastInkColumn(mem_) < 64, true);
    }
  }
}

TEST_F(TextObjects, LibraryTextFollowsTheLanguage) {
  const VFont head(kInk, 0, 16);
  // Different lengths, colours and heights let the ink alone tell which text and which font were
  // taken.
  const std::vector<std::u16string> texts = {blocks(1), blocks(3)};
  const std::vector<VFont> fonts = {VFont(kOther, 0, 16), VFont(kInk, 0, 24)};
  struct Case {
    int version;
    int index;
    int width;  // ink of the line
    int rows;
    VColor colour;
  };
  const Case cases[] = {
      {24, 0, 8, 16, kInk},    {24, 1, 24, 16, kInk},  // the head font for every language
      {25, 0, 8, 16, kOther},  {25, 1, 48, 24, kInk},  // the font table (24 high: 16-wide cells)
      {25, 40, 8, 16, kOther},                         // an index past the count: language 0
  };
  for (const Case& c : cases) {
    Ref rec;
    build(c.version,
          [&](FileLayout& f) { rec = addLib(f, c.version, VRect(0, 0, 100, 30), head, texts, fonts); });
    setLanguage(c.index, 2);
    clear();
    VLibtext t(at(rec));
    // The file must stand behind the record itself, although its strings and fonts lie in other
    // segments.
    EXPECT_EQ(std::ftell(pfile), at(rec) + 16 + (c.version > 24 ? 12 : 4)) << c.version;
    t.output(VRect(0, 0, 100, 30), 0, 0, 0);
    // The line starts at column 0, so the last inked column plus one is its width: 3 x 8 = 24 with
    // the head font, 3 x 16 = 48 with the 24-high one.
    EXPECT_EQ(text_test::lastInkColumn(mem_) + 1, c.width) << c.version << " " << c.index;
    EXPECT_EQ(static_cast<int>(inkRows().size()), c.rows) << c.version << " " << c.index;
    EXPECT_EQ(mem_.getMemPixel(0, 0), c.colour) << c.version << " " << c.index;
    EXPECT_EQ(t.getTextFont().colorWord, c.colour) << c.version << " " << c.index;
    uint16_t units[8] = {};
    // Index 40 with a count of 2 must read the text of language 0, like index 0.
    EXPECT_EQ(t.loadText(units, 8), static_cast<int>(texts[c.index == 1 ? 1 : 0].size()));
  }

  // Switching on an object already made changes the next output; the colour goes to that language.
  Ref rec;
  build(25, [&](FileLayout& f) { rec = addLib(f, 25, VRect(0, 0, 100, 30), head, texts, fonts); });
  setLanguage(0, 2);
  VLibtext t(at(rec));
  setLanguage(1, 2);
  t.setTextFontColor(kOther);
  EXPECT_EQ(t.fonts[1].colour(), kOther);
  EXPECT_EQ(t.fonts[0].colour(), kOther);  // language 0 had it already
  clear();
  EXPECT_EQ(t.output(VRect(0, 0, 100, 30), 0, 0, 0), 24);
  EXPECT_EQ(text_test::lastInkColumn(mem_) + 1, 48);
  // One row of the 24-high font plus the gap of 2; the head font would have given 18.
  EXPECT_EQ(t.dispHeight(2), 26);
}

TEST_F(TextObjects, FormatFieldsAreRestored) {
  Ref lab;
  Ref lib;
  const std::u16string text = u"T%03d!";
  build(26, [&](FileLayout& f) {
    lab = addLabel(f, VRect(0, 0, 100, 16), VFont(kInk, 0, 16), text);
    // The field stands in language 1 while language 0 holds only x, so parsing must work on the
    // current language's string.
    lib = addLib(f, 26, VRect(0, 0, 100, 16), VFont(kInk, 0, 16), {u"x", text}, {});
  });
  setLw(3, 42);
  setLanguage(1, 2);
  VLabeltext a(at(lab));
  VLibtext b(at(lib));
  // Both kinds are driven through VText, so label and library text must meet the same
  // expectations.
  for (VText* t : {static_cast<VText*>(&a), static_cast<VText*>(&b)}) {
    // Receives the original units while the field is expanded. The same block has to go to
    // resumeFormatString, which puts them back.
    uint16_t save[VString::kSaveUnits];
    EXPECT_EQ(t->parseFormatString(save), 1);
    uint16_t now[16] = {};
    const int n = t->loadText(now, 16);
    // The four units of %03d are replaced by four characters showing LW 3, so the length stays 6
    // and n also serves for the restored text.
    ASSERT_EQ(n, static_cast<int>(text.size()));
    EXPECT_NE(std::u16string(reinterpret_cast<char16_t*>(now), n), text);
    EXPECT_NE(std::u16string(reinterpret_cast<char16_t*>(now), n).find(u"42"), std::u16string::npos);
    t->resumeFormatString(save);
    t->loadText(now, 16);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(now), n), text);
  }
}

TEST_F(TextObjects, PictureTextClippedAndOnlyTheRowsItHolds) {
  // 40 x 10 picture (8 bytes a row): row y has pixel y and pixel 39 set.
  auto picture = [](int rows) {
    Segment s;
    // The leading count is in bytes, not rows: ten rows give 80.
    s.u32(static_cast<uint32_t>(rows * 8));
    for (int y = 0; y < rows; ++y) {
      uint8_t row[8] = {};
      // The lowest bit of a byte is its leftmost pixel: row 9 sets bit 1 of byte 1, which is pixel
      // 9.
      row[y / 8] |= static_cast<uint8_t>(1u << (y % 8));
      // The top bit of byte 4 is pixel 4 * 8 + 7 = 39, the last column of the picture.
      row[4] |= 0x80;
      s.raw(row);
    }
    return s;
  };
  struct Case {
    int blockRows;
    VRect area;
    int fit;
    int ink;
  };
  // Each whole row has two pixels, so ten rows give 20 and three give 6. A width of 20 drops pixel
  // 39 and five rows keep one diagonal pixel each, giving 5.
  const Case cases[] = {
      {10, VRect(0, 0, 160, 60), 0, 20},  // whole
      {10, VRect(0, 0, 20, 5), 0, 5},     // clipped to the rectangle: diagonal only
      {3, VRect(0, 0, 160, 60), 0, 6},    // a short block: its three rows
      {10, VRect(5, 5, 100, 50), 1, 20},  // fit: the own rectangle at (5,5)
  };
  for (const Case& c : cases) {
    Ref rec;
    build(26, [&](FileLayout& f) {
      const Ref pic = f.add(picture(c.blockRows));
      Segment s;
      putHead(s, c.fit ? VRect(5, 5, 40, 10) : VRect(0, 0, 40, 10), VFont(kInk, 0, 16));
      // Room for the link to the picture at offset 16; the object must leave the file just behind
      // it, at 20.
      s.u32(0);
      rec = f.add(std::move(s));
      f.link(rec.plus(16), pic);
    });
    clear();
    VPictext t(at(rec));
    EXPECT_EQ(std::ftell(pfile), at(rec) + 20);
    // The result is the record's height of 10, even where clipping or a short block leaves fewer
    // rows drawn.
    EXPECT_EQ(t.output(c.area, 0, 0, c.fit), 10);
    EXPECT_EQ(text_test::inkCount(mem_, 0, 0, mem_.width, mem_.height), c.ink) << c.blockRows;
    if (c.fit) {
      // Row 0 has pixels 0 and 39, which land at 5 and 5 + 39 = 44 in the own rectangle.
      EXPECT_NE(mem_.getMemPixel(5, 5), 0u);
      EXPECT_NE(mem_.getMemPixel(44, 5), 0u);
    }
  }
}

TEST_F(TextObjects, TrueTypeLabel) {
  ASSERT_TRUE(putFont(1));
  runSetup();
  // Without a ready TrueType font the measurements below would say nothing about it, so the test
  // ends here.
  ASSERT_TRUE(VTtfInfo::Instance().ready());
  int firstLeft = -1;
  // Left alignment must come first: its first ink column is the base the centred case is compared
  // with.
  for (const int align : {0, 2, 1}) {
    Ref rec;
    build(26, [&](FileLayout& f) {
      rec = addLabel(f, VRect(0, 0, 160, 60), VFont(kInk, 1, 10, 0, align), u"Hi\r\rok");
    });
    clear();
    VLabeltext t(at(rec));
    const int used = t.output(VRect(0, 0, 160, 60), 2, 1, 0);
    const std::vector<int> rows = inkRows();
    ASSERT_FALSE(rows.empty());
    // Glyph shapes come from the font, so limits are tested instead of exact rows: the height used
    // must exceed 40 and no ink may lie below it.
    EXPECT_GT(used, 40);
    EXPECT_LE(rows.back(), used);
    // The empty line leaves a gap between the two drawn lines.
    bool gap = false;
    // Compares neighbouring inked rows; a step of more than 10 is the empty middle line between
    // the two carriage returns.
    for (size_t i = 1; i < rows.size(); ++i) gap = gap || rows[i] - rows[i - 1] > 10;
    EXPECT_TRUE(gap);
    for (int y = 0; y < mem_.height; ++y)
      for (int x = 0; x < mem_.width; ++x) {
        // Each pixel is either background or the full text colour, so blended edge shades would
        // fail here.
        const uint32_t v = mem_.getMemPixel(x, y);
        ASSERT_TRUE(v == 0 || v == kInk);
      }
    const int first = text_test::firstInkColumn(mem_);
    if (align == 0) firstLeft = first;
    if (align == 2) {
      EXPECT_GT(first, firstLeft + 40);
    }
    if (align == 1) {
      // Right-aligned ink must reach the last columns of the 160-wide rectangle, with some room
      // left for the glyph's own margin.
      EXPECT_GT(text_test::lastInkColumn(mem_), 150);
    }
  }
}

}  // namespace
}  // namespace ttf_test
