// Character-set conversions through "Gb2Uni.dat", the CSV forms, the code maps, and the GB2312
// glyph files of the pinyin state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/graphics/VCharset.h"
#include "gui/graphics/VSpellInfo.h"
#include "tests/gui_graphics_text/text_fixture.h"

namespace text_test {
namespace {

class TextCharset : public TextBoard {
 protected:
  // A table file with only the value of the pair (0xB0, 0xA1) set, written byte by byte.
  void writeTable(size_t size = kGb2UniBytes) {
    std::vector<uint8_t> t(size, 0);
    if (size >= 226) {
      t[224] = 0x4A;  // ((0xA1 - 0xA0) x 96 + (0xB0 - 0xA0)) x 2
      t[225] = 0x55;
    }
    ASSERT_TRUE(writeWorkFile(kGb2UniFile, t));
  }
  std::vector<uint16_t> convert(const std::vector<uint8_t>& src, int n) {
    std::vector<uint16_t> out(src.size() + 4, 0xEEEE);
    out.resize(static_cast<size_t>(CvtAscs2Unicodes(src.data(), out.data(), n)));
    return out;
  }
};

TEST_F(TextCharset, BytesToUnicode) {
  writeTable();
  struct Case {
    std::vector<uint8_t> src;
    int n;
    std::vector<uint16_t> units;
  };
  const std::vector<Case> cases = {
      {{'A', 0xB0, 0xA1, 0x00}, 4, {0x0041, 0x554A, 0x0020}},
      {{'A', 0xB0, 0xA1}, 2, {0x0041, 0x00B0}},         // a pair needs both bytes within n
      {{0xB0}, 1, {0x00B0}},                            // a last byte alone
      {{0x9F, 0xA1, 0x20}, 3, {0x009F, 0x00A1, 0x20}},  // 159 is no first byte
      {{0xA1, 0xB0, 0xB0, 0xA1}, 4, {0x0000, 0x554A}},  // (0xA1, 0xB0) is another entry, 0 here
      {{'x'}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    EXPECT_EQ(convert(c.src, c.n), c.units);
  }
}

TEST_F(TextCharset, TableFileMissingOrShortKeepsThePair) {
  EXPECT_EQ(convert({'A', 0xB0, 0xA1}, 3), (std::vector<uint16_t>{0x0041, 0xA1B0}));
  EXPECT_EQ(CvtGbcode2Unicode(0xA1B0), 0xA1B0);
  writeTable(100);  // ends before the pair's entry
  EXPECT_EQ(CvtGbcode2Unicode(0xA1B0), 0xA1B0);
  writeTable();
  EXPECT_EQ(CvtGbcode2Unicode(0xA1B0), 0x554A);
  // Bytes outside the table's range are never looked up.
  EXPECT_EQ(CvtGbcode2Unicode(0x41B0), 0x41B0);
}

TEST_F(TextCharset, CsvForms) {
  const uint8_t csv[3] = {'a', ',', 'b'};
  uint16_t units[3] = {};
  EXPECT_EQ(CvtCsvAsc2Unic(csv, units, 3), 3);
  EXPECT_EQ(units[0], 'a');
  EXPECT_EQ(units[1], 9);
  EXPECT_EQ(units[2], 'b');
  uint8_t back[4] = {0, 0, 0, 0x77};
  EXPECT_EQ(CvtCsvUnic2Asc(units, back, 3), 3);
  EXPECT_EQ(std::memcmp(back, csv, 3), 0);
  EXPECT_EQ(back[3], 0x77);
  const uint16_t wide[2] = {0x4E2D, 0x0109};  // only the low bytes: 0x2D and TAB
  EXPECT_EQ(CvtCsvUnic2Asc(wide, back, 2), 2);
  EXPECT_EQ(back[0], 0x2D);
  EXPECT_EQ(back[1], ',');
}

TEST_F(TextCharset, CodeMaps) {
  VCodeMapEntry map0[3] = {{0x8001, 0xB0A1}, {0x8002, 0xB0A2}, {0x8003, 0xD6D0}};
  VCodeMapEntry map1[1] = {{0x8003, 0x4E2D}};
  pCodeMap[0] = map0;
  CodeMapLen[0] = 3;
  pCodeMap[1] = map1;
  CodeMapLen[1] = 1;
  struct Case {
    unsigned code;
    int map;
    int result;
    uint16_t out;
  };
  const std::vector<Case> cases = {
      {0x8003, 0, 1, 0xD6D0}, {0x8001, 0, 1, 0xB0A1}, {0x8003, 1, 1, 0x4E2D},  {0x8004, 0, 0, 0x8004},
      {0x8001, 1, 0, 0x8001}, {0x8001, 2, 0, 0x8001}, {0x8001, -1, 0, 0x8001},
  };
  for (const Case& c : cases) {
    uint16_t out = 0;
    EXPECT_EQ(CvtHzkCode(c.code, &out, c.map), c.result) << c.code << " map " << c.map;
    EXPECT_EQ(out, c.out);
  }
  pCodeMap[0] = pCodeMap[1] = nullptr;
  CodeMapLen[0] = CodeMapLen[1] = 0;
}

TEST_F(TextCharset, Hzk16GlyphHasItsBitsReversed) {
  // Glyph of (0xB0, 0xA1) at ((0xB0 - 0xA1) x 94 + 0) x 32, written byte by byte.
  std::vector<uint8_t> file(45120 + 32, 0);
  for (int i = 0; i < 32; ++i) file[45120 + static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 >> (i % 8));
  ASSERT_TRUE(writeWorkFile("HZK16", file));  // the upper-case name is taken when hzk16 is absent

  uint8_t out[32];
  std::memset(out, 0x33, sizeof out);
  hzkSpellInfo.putHzkMatrix(0xA1B0, out);  // no file open yet: nothing changes
  EXPECT_EQ(out[0], 0x33);

  hzkSpellInfo.hzk16 = openHzkFile();
  ASSERT_NE(hzkSpellInfo.hzk16, nullptr);
  hzkSpellInfo.putHzkMatrix(0xA1B0, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 1u << (i % 8)) << i;

  std::memset(out, 0x33, sizeof out);
  hzkSpellInfo.putHzkMatrix(0xA2B0, out);  // past the end of the file
  hzkSpellInfo.putHzkMatrix(0xA1A0, out);  // a second byte the file has no row for
  EXPECT_EQ(out[0], 0x33);
}

TEST_F(TextCharset, Hzk24GlyphIsTurnedIntoRows) {
  // Glyph of (0xB0, 0xA1) at 0: column c in bytes 3c .. 3c + 2, the topmost pixel in bit 7.
  std::vector<uint8_t> file(72, 0);
  file[3 * 2 + 0] = 0x80 >> 5;   // pixel (2, 5)
  file[3 * 20 + 2] = 0x80 >> 1;  // pixel (20, 17)
  file[3 * 23 + 2] = 0x01;       // pixel (23, 23)
  uint8_t out[72];
  std::memset(out, 0x33, sizeof out);
  hzkSpellInfo.putHzk24Matrix(0xA1B0, out);  // no file: nothing
  EXPECT_EQ(out[0], 0x33);

  ASSERT_TRUE(writeWorkFile("hzk24", file));
  hzkSpellInfo.putHzk24Matrix(0xA1B0, out);
  std::vector<uint8_t> want(72, 0);
  want[3 * 5 + 0] = 1u << 2;
  want[3 * 17 + 2] = 1u << 4;
  want[3 * 23 + 2] = 1u << 7;
  EXPECT_EQ(std::vector<uint8_t>(out, out + 72), want);

  std::memset(out, 0x33, sizeof out);
  hzkSpellInfo.putHzk24Matrix(0xA1AF, out);  // rows before 0xB0 are not in the file
  hzkSpellInfo.putHzk24Matrix(0xA2B0, out);  // past its end
  EXPECT_EQ(out[0], 0x33);
}

// A glyph file in memory that counts the reads made on it and keeps the last place sought.
struct CountingFile {
  std::vector<uint8_t> bytes;
  long pos = 0, lastSeek = -1;
  int reads = 0;

  FILE* open() {
    cookie_io_functions_t io{};
    io.read = [](void* c, char* buf, size_t n) -> ssize_t {
      auto* f = static_cast<CountingFile*>(c);
      ++f->reads;
      const size_t at = static_cast<size_t>(f->pos);
      const size_t k = at < f->bytes.size() ? std::min(n, f->bytes.size() - at) : 0;
      std::memcpy(buf, f->bytes.data() + at, k);
      f->pos += static_cast<long>(k);
      return static_cast<ssize_t>(k);
    };
    io.seek = [](void* c, off64_t* off, int whence) -> int {
      auto* f = static_cast<CountingFile*>(c);
      const long to = whence == SEEK_SET   ? static_cast<long>(*off)
                      : whence == SEEK_CUR ? f->pos + static_cast<long>(*off)
                                           : static_cast<long>(f->bytes.size()) + static_cast<long>(*off);
      if (to < 0) return -1;
      f->pos = f->lastSeek = to;
      *off = to;
      return 0;
    };
    io.close = [](void*) { return 0; };
    FILE* file = fopencookie(this, "rb", io);
    // Unbuffered, so that each seek and read of the reader reaches the counts as it is made.
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
  }
};

// Bitmap-font text takes any two bytes of 0xA0 and above for a pair: a byte the files hold no
// glyph for (outside 0xA1-0xFE, a 24-pixel lead below 0xB0) reads nothing and the glyph stays
// blank, rather than another glyph taken from wherever the file stands.
TEST_F(TextCharset, PairsOutsideTheFilesReadNothing) {
  CountingFile f;
  f.bytes.assign(size_t{87} * 94 * 32, 0xF0);
  hzkSpellInfo.hzk16 = f.open();
  ASSERT_NE(hzkSpellInfo.hzk16, nullptr);
  uint8_t out[72];
  std::memset(out, 0x33, sizeof out);
  hzkSpellInfo.putHzkMatrix(0xA1B0, out);  // (0xB0, 0xA1)
  EXPECT_EQ(f.lastSeek, 45120);
  EXPECT_GT(f.reads, 0);
  EXPECT_EQ(out[0], 0x0F) << "bits reversed";
  const unsigned blank16[] = {0xA1A0, 0x41B0, 0xFFB0, 0xB0FF, 0xA0A0};
  for (unsigned code : blank16) {
    SCOPED_TRACE(code);
    std::memset(out, 0x33, sizeof out);
    f.reads = 0;
    f.lastSeek = -1;
    hzkSpellInfo.putHzkMatrix(code, out);
    EXPECT_EQ(f.reads, 0);
    EXPECT_EQ(f.lastSeek, -1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), std::vector<uint8_t>(32, 0x33));
  }
  std::fclose(hzkSpellInfo.hzk16);
  hzkSpellInfo.hzk16 = nullptr;

  // At 24 pixels the file is opened per glyph: one whose every pixel is set shows that nothing of
  // it was taken.
  ASSERT_TRUE(writeWorkFile("hzk24", std::vector<uint8_t>(size_t{72} * 94 * 72, 0xFF)));
  hzkSpellInfo.putHzk24Matrix(0xA1B0, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 72), std::vector<uint8_t>(72, 0xFF)) << "a glyph it holds";
  const unsigned blank24[] = {0xA1AF, 0xA1A0, 0x41B0, 0xFFB0, 0xB0FF};
  for (unsigned code : blank24) {
    SCOPED_TRACE(code);
    std::memset(out, 0x33, sizeof out);
    hzkSpellInfo.putHzk24Matrix(code, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 72), std::vector<uint8_t>(72, 0x33));
  }
}

}  // namespace
}  // namespace text_test
