// Strings: loading from the project file, rows, measuring, and the live fields with local words
// and a fixed clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/graphics/VString.h"
#include "platform/wall_clock.h"
#include "tests/gui_graphics_text/text_fixture.h"

namespace text_test {
namespace {

std::u16string u(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string units(const VString& s) { return std::u16string(s.text, s.text + s.length); }

std::time_t g_fixed = 0;

class TextStrings : public TextBoard {
 protected:
  void SetUp() override {
    TextBoard::SetUp();
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 2;
    t.tm_isdst = -1;
    g_fixed = std::mktime(&t);
    VString::clockSource = [] { return g_fixed; };
  }
  void TearDown() override {
    VString::clockSource = board::wall_seconds;
    TextBoard::TearDown();
  }
  void set(VString& s, const std::u16string& t) {
    s.setText(reinterpret_cast<const uint16_t*>(t.data()), static_cast<int>(t.size()));
  }
};

TEST_F(TextStrings, LoadedFromTheProjectFile) {
  project_builder::Project p;
  project_builder::setFontLibrary(p, fixtureLibrary());
  project_builder::FileLayout f = p.layout();
  const auto label = project_builder::addLabelString(f, u"ab\rcd");
  const auto lib = project_builder::addLibString(f, u"xyz");
  const auto empty = project_builder::addLabelString(f, u"");
  project_builder::Segment cut;  // a count of 9 with only two units behind it, at the end of the file
  cut.u32(0x00010009);           // only the low 16 bits count
  cut.u16('p');
  cut.u16('q');
  const auto truncated = f.add(std::move(cut));
  ASSERT_TRUE(project_builder::writeLayout(f, workPath("texts.hmi")));
  FILE* texts = std::fopen(workPath("texts.hmi").c_str(), "rb");
  ASSERT_NE(texts, nullptr);
  pfile = texts;

  VString s;
  EXPECT_EQ(s.initLabelString(static_cast<int>(project_builder::fileOffset(f, label))), 1);
  EXPECT_EQ(units(s), u"ab\rcd");
  EXPECT_EQ(s.rows, 2);
  EXPECT_EQ(s.owned, 1);
  // The file position is left behind the units, where the owner's record goes on.
  EXPECT_EQ(std::ftell(texts), static_cast<long>(project_builder::fileOffset(f, label) + 4 + 10));

  EXPECT_EQ(s.initLibString(static_cast<int>(project_builder::fileOffset(f, lib))), 1);
  EXPECT_EQ(units(s), u"xyz");
  EXPECT_EQ(s.rows, 1);

  EXPECT_EQ(s.initLabelString(static_cast<int>(project_builder::fileOffset(f, empty))), 0);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.text, nullptr);
  EXPECT_EQ(s.initLabelString(static_cast<int>(project_builder::fileOffset(f, truncated))), 0);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.rows, 0);
  EXPECT_EQ(s.initLabelString(-1), 0);

  pfile = project_;
  std::fclose(texts);
}

TEST_F(TextStrings, RowCounts) {
  struct Case {
    std::u16string text;
    int rows;
  };
  const std::vector<Case> cases = {
      {u"ab\rcd\r", 2}, {u"\r", 1}, {u"", 0}, {u"a\r\rb", 3}, {u"abc", 1}, {u"\r\r", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        VString::strRows(reinterpret_cast<const uint16_t*>(c.text.data()), static_cast<int>(c.text.size())),
        c.rows);
  }
  const uint16_t cr = 13;
  EXPECT_EQ(VString::strRows(&cr, 0), 0);
  EXPECT_EQ(VString::strRows(&cr, -3), 0);
  VString s;
  std::u16string many;
  for (int i = 0; i < 300; ++i) many += u"a\r";
  set(s, many);
  EXPECT_EQ(s.rows, 255);  // the byte field holds no more
}

TEST_F(TextStrings, RegionWithGaps) {
  struct Case {
    std::u16string text;
    int height, lineGap, charGap;
    int w, h;
  };
  const std::u16string orient = {0x8005, 0x8005, 'A'};
  const std::vector<Case> cases = {
      {u"AB\rCDE", 16, 2, 1, 27, 36},  // widest row 3 x (8 + 1), (16 + 2) x 2
      {u"AB\r", 16, 0, 0, 24, 16},     // a last CR counts as a character
      {orient, 16, 0, 2, 2 * 18 + 10, 16},
      {u"ABC", 24, 4, 0, 48, 28},
      {u"", 16, 2, 1, 0, 0},
      {u"AB", 40, 0, 0, 0, 40},  // no such height: no width
  };
  for (const Case& c : cases) {
    VString s;
    set(s, c.text);
    const VRect r = s.strRegion(VFont(1, 0, c.height), c.lineGap, c.charGap);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width(), c.w) << c.text.size();
    EXPECT_EQ(r.height(), c.h) << c.text.size();
    EXPECT_EQ(s.charHeit(VFont(1, 0, c.height)), c.height);
  }
}

struct FieldCase {
  std::string text;
  int version;
  std::string want;
  int result;
};

TEST_F(TextStrings, LiveFields) {
  setLw(5, 42);
  setLw(10, 1234);
  setLw(11, 12345);
  setLw(12, -32768);
  setLw(13, -1);
  setLw(20, 'O');
  setLw(21, 0);
  setLw(22, 'K');
  setLw(30, 5);
  const std::vector<FieldCase> cases = {
      {"Temp %05d C", 22, "Temp   42 C", 1},
      {"Temp %05d C", 23, "Temp   42 C", 1},
      {"%10f2d", 23, " 12.34", 1},
      {"%10f2d", 22, "%10f2d", 0},  // no scaled decimals up to version 22
      {"%10f0d", 23, "  1234", 1},
      {"%10f4d", 23, "0.1234", 1},
      {"%12f0d", 23, "-32768", 1},
      {"%12f1d", 23, "******", 1},  // -3276.8 does not fit six characters
      {"%30f5d", 23, "******", 1},  // five decimals never fit
      {"%11d", 23, "****", 1},      // 12345: too long for four characters
      {"%13d|%11d", 22, "  -1|****", 1},
      {"[%20s]", 23, "[  O ]", 1},  // LW 20 and LW 21, a zero word as a blank
      {"[%21s]", 23, "[   K]", 1},
      {"[%20s]", 22, "[%20s]", 0},
      {"%y:mm:d#", 23, "24-03-07", 1},
      {"at %h:mm:s#.", 23, "at 09:05:02.", 1},
      {"%y:mm:d#", 22, "%y:mm:d#", 0},
      {"%5d", 23, "%5d", 0},    // one digit only
      {"%05", 23, "%05", 0},    // three units are never expanded
      {"x%05", 23, "x%05", 0},  // a field cut by the end
      {"%10f2", 23, "%10f2", 0},
      {"%h:mm:s", 23, "%h:mm:s", 0},
      {"%10x", 23, "%10x", 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.text + " v" + std::to_string(c.version));
    setFormatVersion(c.version);
    VString s;
    set(s, u(c.text));
    uint16_t save[VString::kSaveUnits] = {};
    EXPECT_EQ(s.parseFormatStr(save), c.result);
    EXPECT_EQ(units(s), u(c.want));
    EXPECT_EQ(std::u16string(save, save + s.length), u(c.text));
  }
}

TEST_F(TextStrings, TextLongerThanTheSaveBlock) {
  setFormatVersion(23);
  setLw(5, 7);
  std::u16string t = u"%05d";
  t.resize(300, u'.');
  VString s;
  set(s, t);
  std::vector<uint16_t> block(VString::kSaveUnits + 8, 0xBEEF);
  EXPECT_EQ(s.parseFormatStr(block.data()), 0);
  EXPECT_EQ(units(s), t);
  EXPECT_EQ(block[0], 0xBEEF);
  // Without a save block it is expanded.
  EXPECT_EQ(s.parseFormatStr(nullptr), 1);
  EXPECT_EQ(units(s).substr(0, 4), u"   7");
  // 256 units still fit.
  t.resize(256);
  set(s, t);
  EXPECT_EQ(s.prsFmtStr2(block.data()), 1);
  EXPECT_EQ(block[255], u'.');
  EXPECT_EQ(block[256], 0xBEEF);
}

TEST_F(TextStrings, MarkedParts) {
  struct Case {
    std::u16string text, want;
    int result;
  };
  const std::vector<Case> cases = {
      {u"x^ab^y", u"x ab y", 1}, {u"^a^^b^", u" a  b ", 1}, {u"^^x", u"^^x", 0},
      {u"a^b", u"a^b", 0},       {u"^a^b^", u" a b^", 1},   {u"", u"", 0},
  };
  for (const Case& c : cases) {
    VString s;
    set(s, c.text);
    EXPECT_EQ(s.prsExFmtStr(), c.result);
    EXPECT_EQ(units(s), c.want);
  }
}

}  // namespace
}  // namespace text_test
