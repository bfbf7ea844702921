// Picture records of the project: the internal forms with palettes, run-length and LZW data, alpha
// planes, the depth table, external records, memory images and the picture cache.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gui/graphics/VIconImgs.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "shared/byteio.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/projectbuilder/pictures.h"

namespace {

using pictest::PictureSettings;
using pictest::RecordingReader;
using project_builder::Picture;
using project_builder::PictureFormat;

// A project file holding the records; their ids in ids.
struct Project {
  std::vector<uint32_t> ids;
  RecordingReader reader{{}};

  explicit Project(const std::vector<std::vector<uint8_t>>& records) {
    project_builder::Project p;
    // Fills ids in the order of the records. If the build fails the reader stays empty, and ids
    // must not be indexed without that in mind. An id doubles as the record's file offset, which
    // the test of empty sizes relies on.
    auto file = project_builder::buildWithPictures(p, records, &ids);
    if (file) reader.bytes() = *file;
  }
};

uint32_t px16(const VTmpBgBuf& b, int x, int y) {
  const uint8_t* p = b.data + y * b.rowBytes + 2 * x;
  // Stored words are little-endian, so the low byte comes first.
  return p[0] | p[1] << 8;
}
uint8_t px8(const VTmpBgBuf& b, int x, int y) { return b.data[y * b.rowBytes + x]; }
uint8_t px4(const VTmpBgBuf& b, int x, int y) {
  const uint8_t v = b.data[y * b.rowBytes + x / 2];
  // The even pixel is in the low nibble: 0x21 holds 1, then 2. BMP rows use the opposite order.
  return x % 2 == 0 ? v & 15 : v >> 4;
}

// Rows of a w x h picture at bpp from a pixel function (values as stored).
template <class F>
std::vector<uint8_t> rows(int w, int h, int bpp, F f) {
  // Row size includes the padding: 3 pixels at 1 bit take 4 bytes, and 7 pixels at 8 bits take 8.
  const uint32_t rb = project_builder::pictureRowBytes(w, bpp);
  std::vector<uint8_t> out(rb * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = f(x, y);
      uint8_t* r = out.data() + y * rb;
      switch (bpp) {
        case 1:
          // The packed depths are merged with OR, which relies on the buffer starting as zeros.
          // Pixel 0 is the least significant bit here, whereas in a BMP it is the most
          // significant.
          r[x / 8] |= static_cast<uint8_t>((v & 1) << (x % 8));
          break;
        case 4:
          r[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v & 15 : (v & 15) << 4);
          break;
        case 8:
          r[x] = static_cast<uint8_t>(v);
          break;
        default:
          byteio::put_u16le(r + 2 * x, static_cast<uint16_t>(v));
      }
    }
  return out;
}

// Builds the encoder's input without checking that sizes and pixels agree, which lets tests
// describe records that must be refused. Width and height are cut to 16 bits and the depth to 8.
Picture picture(int w, int h, int bpp, PictureFormat format, std::vector<uint8_t> pixels) {
  Picture p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  p.bpp = static_cast<uint8_t>(bpp);
  p.format = format;
  p.pixels = std::move(pixels);
  return p;
}

TEST(PictureRecord, EmptySizesReadNothingBehindTheHeight) {
  PictureSettings s(16, 16);
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
    // Four pixel bytes are supplied although one side is 0, so the short read log shows that
    // loading stopped on the size and not for lack of data.
    Project pr({project_builder::encodePicture(picture(w, h, 16, PictureFormat::Raw, {1, 2, 3, 4}), 16)});
    // The project has to be set before a VTmpBgBuf is constructed from an id, because the
    // constructor does the reading.
    s.setProject(&pr.reader);
    VTmpBgBuf b(pr.ids[0], nullptr);
    EXPECT_FALSE(b.hasData());
    EXPECT_EQ(b.width, 0);
    // The 44-byte probe, then the width and height only.
    ASSERT_EQ(pr.reader.reads().size(), 2u);
    EXPECT_EQ(pr.reader.reads()[1], std::make_pair(pr.ids[0], 4u));
  }
}

TEST(PictureRecord, PalettesByProjectDepth) {
  // A 1-bit picture of 3 x 2: pixels 1 0 1 / 0 1 1.
  auto bits = rows(3, 2, 1, [](int x, int y) { return (x + y) % 2 == 0 || (x == 2 && y == 1) ? 1u : 0u; });
  struct Case {
    int projectDepth;
    int panelDepth;
    std::vector<uint32_t> stored;
    uint32_t expect0, expect1;
    size_t paletteBytes;
  } cases[] = {
      // Nibbles of one byte, three bytes skipped; the 4-bit panel keeps them.
      {4, 4, {0x3, 0xC}, 0x3, 0xC, 4},
      // Two 4-byte entries of an 8-bit project on an 8-bit panel.
      {8, 8, {0x12, 0xFE}, 0x12, 0xFE, 8},
      {16, 16, {0xF800, 0x001F}, 0xF800, 0x001F, 8},
  };
  for (const Case& c : cases) {
    PictureSettings s(c.panelDepth, c.projectDepth);
    Picture p = picture(3, 2, 1, PictureFormat::Raw, bits);
    p.palette = c.stored;
    // The encoder needs the project depth as well as the picture, since the stored palette depends
    // on it: 4 bytes in a 4-bit project, two 4-byte entries in the others here.
    const auto rec = project_builder::encodePicture(p, c.projectDepth);
    // A 12-byte head, the palette, then two rows of 4 bytes: 24 bytes for the 4-bit project and 28
    // for the other two.
    EXPECT_EQ(rec.size(), 12 + c.paletteBytes + bits.size());
    Project pr({rec});
    s.setProject(&pr.reader);
    VTmpBgBuf b(pr.ids[0], nullptr);
    ASSERT_TRUE(b.hasData()) << c.projectDepth;
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette[0], c.expect0) << c.projectDepth;
    EXPECT_EQ(b.palette[1], c.expect1) << c.projectDepth;
    EXPECT_EQ(b.bpp, 1);
    EXPECT_EQ(b.rowBytes, 4);
    EXPECT_EQ(b.data[0], 0x05);  // 1 0 1, least significant bit first
    EXPECT_EQ(b.data[4], 0x06);  // 0 1 1
  }
  // Bits per pixel at or above the project depth: no palette in the record.
  PictureSettings s(8, 8);
  // The two zeros pad the row to 4 bytes. The pixels are already at project depth, so 7 and 9 are
  // values and not palette indexes.
  Project pr({project_builder::encodePicture(picture(2, 1, 8, PictureFormat::Raw, {7, 9, 0, 0}), 8)});
  s.setProject(&pr.reader);
  VTmpBgBuf b(pr.ids[0], nullptr);
  EXPECT_EQ(b.palette, nullptr);
  EXPECT_EQ(px8(b, 0, 0), 7);
  EXPECT_EQ(px8(b, 1, 0), 9);
}

// Each case goes through the encoder and back, and the decoded block has to be exactly row size x
// height whatever the stored length was. Cases with a storedOverride put their own bytes in place
// of the encoded pixels, to reach streams the encoder would not be asked for.
TEST(PictureRecord, StoredFormsExpandToExactlyTheRows) {
  PictureSettings s(16, 16);
  const auto pic16 = rows(5, 3, 16, [](int x, int y) { return 0x1234u * (x + 1) + 0x0F0Fu * y; });
  // Values are cut to 8 bits when stored: pixel (6, 3) is 822 and becomes 54.
  const auto pic8 = rows(7, 4, 8, [](int x, int y) { return static_cast<uint32_t>(x * 37 + y * 200); });
  struct Case {
    const char* what;
    Picture p;
    std::vector<uint8_t> expect;  // the decoded rows
  };
  std::vector<Case> cases;
  cases.push_back({"raw", picture(5, 3, 16, PictureFormat::Raw, pic16), pic16});
  cases.push_back({"LZW", picture(5, 3, 16, PictureFormat::Lzw, pic16), pic16});
  cases.push_back({"run-length, two planes", picture(5, 3, 16, PictureFormat::RunLength, pic16), pic16});
  cases.push_back({"run-length, 8 bits", picture(7, 4, 16, PictureFormat::RunLength, pic8), pic8});
  // The case was built with 16 bits. It is set to 8 before encoding to match pic8, and the
  // expected row size below is taken from this field too.
  cases.back().p.bpp = 8;
  {
    Picture p = picture(5, 3, 16, PictureFormat::Raw, {});
    // Seven bytes end in the middle of the fourth pixel, so the padding has to start at a byte and
    // not at a pixel or row boundary.
    p.storedOverride = std::vector<uint8_t>(pic16.begin(), pic16.begin() + 7);
    std::vector<uint8_t> e(pic16.size(), 0);
    std::copy(pic16.begin(), pic16.begin() + 7, e.begin());
    cases.push_back({"raw, a short block is padded with 0", p, e});
  }
  {
    Picture p = picture(5, 3, 16, PictureFormat::Raw, {});
    std::vector<uint8_t> longer(pic16);
    // The filler 0xAB would show up in the comparison if the extra bytes displaced any of the
    // rows.
    longer.resize(pic16.size() + 100, 0xAB);
    p.storedOverride = longer;
    cases.push_back({"raw, a longer block is not read into the rows", p, pic16});
  }
  {
    // 0xC5 0x7A: five bytes 0x7A; 0xC1 0xC1 a literal 0xC1; then the stream ends early.
    Picture p = picture(7, 1, 8, PictureFormat::RunLength, {});
    // A byte with both top bits set is a run whose length is its low six bits, so a literal 0xC1
    // must itself be written as a run of one. 0xC0 is a run of zero and 0x55 adds nothing: 5 + 1
    // bytes are written and the last two of the 8-byte row stay 0.
    p.storedOverride = std::vector<uint8_t>{0xC5, 0x7A, 0xC1, 0xC1, 0xC0, 0x55};
    cases.push_back({"run-length, runs and a short stream", p, {0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0xC1, 0, 0}});
  }
  {
    // 2 x 1 at 16 bits, rows of 4 bytes: a high-byte stream of 2 bytes, then a low-byte stream.
    Picture p = picture(2, 1, 16, PictureFormat::RunLength, {});
    // Each plane is 2 bytes. The high plane is 12 34 and the run C2 56 makes the low plane 56 56;
    // interleaved low byte first they are the words 0x1256 and 0x3456.
    p.storedOverride = std::vector<uint8_t>{0x12, 0x34, 0xC2, 0x56};
    cases.push_back({"run-length, 16 bits, two streams", p, {0x56, 0x12, 0x56, 0x34}});
  }
  {
    // The first stream runs over its plane: the run is cut and the second stream starts after it.
    Picture p = picture(2, 1, 16, PictureFormat::RunLength, {});
    // 0xFF asks for 63 bytes but the high plane holds 2, so it becomes 11 11. The next input byte,
    // 0x22, then starts the low plane, giving the words 0x1122 and 0x1133.
    p.storedOverride = std::vector<uint8_t>{0xFF, 0x11, 0x22, 0x33};
    cases.push_back({"run-length, a run longer than its plane", p, {0x22, 0x11, 0x33, 0x11}});
  }
  {
    Picture p = picture(5, 3, 16, PictureFormat::Lzw, {});
    auto stream = project_builder::lzwEncode(pic16);
    stream.resize(stream.size() / 2);
    p.storedOverride = stream;
    // The empty expectation is a marker: how far half a stream decodes depends on the encoder, so
    // the loop compares only a leading part.
    cases.push_back({"LZW, truncated", p, {}});
  }
  for (Case& c : cases) {
    Project pr({project_builder::encodePicture(c.p, 16)});
    s.setProject(&pr.reader);
    VTmpBgBuf b(pr.ids[0], nullptr);
    ASSERT_TRUE(b.hasData()) << c.what;
    const uint32_t rb = project_builder::pictureRowBytes(c.p.width, c.p.bpp);
    EXPECT_EQ(b.rowBytes, rb) << c.what;
    // This also makes the decoded block as long as pic16 in the truncated case, which the
    // three-iterator mismatch below needs to stay in range.
    EXPECT_EQ(b.dataBytes, rb * c.p.height) << c.what;
    std::vector<uint8_t> got(b.data, b.data + b.dataBytes);
    if (c.expect.empty()) {
      // Truncated: what was decoded matches, the rest is 0.
      const size_t same = std::mismatch(got.begin(), got.end(), pic16.begin()).first - got.begin();
      // The decoded prefix must not be empty, or a decoder that produced nothing would pass on
      // zeros alone.
      EXPECT_GT(same, 0u) << c.what;
      EXPECT_TRUE(std::all_of(got.begin() + same, got.end(), [](uint8_t v) { return v == 0; })) << c.what;
    } else {
      EXPECT_EQ(got, c.expect) << c.what;
    }
  }
}

TEST(PictureRecord, AlphaPlaneFollowsTheData) {
  PictureSettings s(16, 16);
  // Run-length data has no fixed stored size, so the alpha plane is found only if decoding stops
  // at the right input byte.
  Picture p =
      picture(3, 2, 16, PictureFormat::RunLength, rows(3, 2, 16, [](int x, int) { return 0x100u + x; }));
  p.alphaPlane = {10, 20, 30, 40, 50, 60};
  Picture gif = picture(3, 2, 16, PictureFormat::Gif,
                        pictest::makeGif(3, 2, pictest::greyMap(2), 0, {{0, 0, 3, 2, {1, 0, 1, 0, 1, 0}}}));
  gif.alphaPlane = {1, 2, 3, 4, 5, 6};  // not written for a GIF record
  Project pr({project_builder::encodePicture(p, 16), project_builder::encodePicture(gif, 16)});
  s.setProject(&pr.reader);
  VTmpBgBuf a(pr.ids[0], nullptr);
  ASSERT_NE(a.alpha, nullptr);
  EXPECT_TRUE(a.alpha->isAlpha());
  EXPECT_EQ(a.alpha->width, 3);
  // The alpha plane has one byte per pixel and is compared as one block of 3 x 2 = 6 bytes, so no
  // padding is expected between its rows.
  EXPECT_EQ(std::vector<uint8_t>(a.alpha->data, a.alpha->data + 6), p.alphaPlane);
  EXPECT_EQ(px16(a, 2, 1), 0x102u);
  VTmpBgBuf g(pr.ids[1], nullptr);
  EXPECT_EQ(g.alpha, nullptr);
  EXPECT_TRUE(g.hasData());
}

TEST(PictureRecord, RecordsThatStayEmpty) {
  PictureSettings s(16, 16);
  std::vector<std::vector<uint8_t>> recs;
  // These depths are refused for themselves: 64 bytes would be enough even for 2 x 2 at 32 bits.
  for (int bpp : {0, 2, 3, 24, 32})
    recs.push_back(project_builder::encodePicture(
        picture(2, 2, bpp, PictureFormat::Raw, std::vector<uint8_t>(64, 1)), 16));
  Picture f4 = picture(2, 2, 16, PictureFormat::Raw, std::vector<uint8_t>(8, 1));
  recs.push_back(project_builder::encodePicture(f4, 16));
  // The format byte is at offset 5 of the record and is overwritten after encoding, so the rest of
  // the record stays well formed.
  recs.back()[5] = 4;  // format 4
  // 40000 fits the unsigned 16-bit field but is above 32767, the largest signed 16-bit value.
  recs.push_back(project_builder::encodePicture(picture(40000, 2, 16, PictureFormat::Raw, {}), 16));
  recs.push_back({0x10, 0x00, 0x10});  // ends inside the head
  Project pr(recs);
  s.setProject(&pr.reader);
  for (size_t i = 0; i < recs.size(); ++i) {
    VTmpBgBuf b(pr.ids[i], nullptr);
    // The index printed on failure names the record: 0 to 4 are the depths, 5 the format, 6 the
    // width and 7 the cut head.
    EXPECT_FALSE(b.hasData()) << i;
  }
}

// Each case stores a picture at the project depth and loads it for the panel depth. Some pairs
// rewrite the pixels, some leave them alone and add or change a palette, and some change nothing,
// so depth, palette and pixels are checked separately.
TEST(PictureRecord, DepthTable) {
  using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // {index, value} of the palette
  struct Case {
    const char* what;
    int projectDepth, panelDepth, model;
    Picture p;
    int bpp;                       // after the conversion
    bool palette;                  // whether a palette is left
    Entries entries;               // palette entries checked
    std::vector<uint32_t> pixels;  // first pixels of row 0 at the decoded depth
  };
  // For a 4-bit panel each value is shifted right by 4: 255, 128, 0x47 and 3 become 15, 8, 4 and
  // 0. For a 16-bit panel the pixels stay and the palette holds 5-6-5 greys: level 8 is 1, 2, 1 in
  // the three fields, or 0x0841.
  const auto grey8 = rows(4, 1, 8, [](int x, int) { return std::array<uint32_t, 4>{255, 128, 0x47, 3}[x]; });
  // White, full red and the faintest blue. The expected greys are the mean of the channels widened
  // to 8 bits: (248 + 252 + 248) / 3 = 249, 248 / 3 = 82 and 8 / 3 = 2.
  const auto col16 = rows(3, 1, 16, [](int x, int) {
    return std::array<uint32_t, 3>{0xFFFF, 0xF800, 0x0001}[x];
  });
  // Byte 0x02 is pixel 0 = 0 and pixel 1 = 1, so both palette entries are in use. For a 4-bit
  // panel 128 and 255 shift down to 8 and 15.
  Picture bit1 = picture(2, 1, 1, PictureFormat::Raw, {0x02, 0, 0, 0});
  bit1.palette = {128, 255};
  Picture bit1Nibbles = bit1;
  // In a 4-bit project the entries are nibbles; on an 8-bit panel they are multiplied by 16, so
  // 0x3 and 0xC become 0x30 and 0xC0.
  bit1Nibbles.palette = {0x3, 0xC};
  Picture bit4 = picture(2, 1, 4, PictureFormat::Raw, {0x21, 0, 0, 0});
  // The entries all differ from the pixel values 1 and 2, so applying this palette instead of
  // dropping it would be noticed.
  bit4.palette = std::vector<uint32_t>(16, 0x33);
  Picture bit8Coloured = picture(2, 1, 8, PictureFormat::Raw, {1, 2, 0, 0});
  // The pixels 1 and 2 select white and full green. With the palette applied they become the greys
  // 249 and 252 / 3 = 84, after which no palette is needed.
  bit8Coloured.palette = std::vector<uint32_t>(256, 0);
  bit8Coloured.palette[1] = 0xFFFF;
  bit8Coloured.palette[2] = 0x07E0;
  // The two models that keep colour numbers get the identity: with 8-bit pixels entry i is i, and
  // a 1-bit picture keeps its stored 128 and 255. Model 100 converts the same pictures to grey
  // words.
  std::vector<Case> cases = {
      {"8 to 4: the top four bits",
       8,
       4,
       100,
       picture(4, 1, 8, PictureFormat::Raw, grey8),
       4,
       false,
       {},
       {0xF, 0x8, 0x4, 0x0}},
      {"8 to 16: grey words",
       8,
       16,
       100,
       picture(4, 1, 8, PictureFormat::Raw, grey8),
       8,
       true,
       {{0, 0}, {8, 0x0841}, {128, 0x8410}, {255, 0xFFFF}},
       {255, 128, 0x47, 3}},
      {"8 to 16 on a model that keeps colour numbers",
       8,
       16,
       0x2F,
       picture(4, 1, 8, PictureFormat::Raw, grey8),
       8,
       true,
       {{0, 0}, {1, 1}, {128, 128}, {255, 255}},
       {255, 128, 0x47, 3}},
      {"8 to 16, 1 bit: grey words", 8, 16, 100, bit1, 1, true, {{0, 0x8410}, {1, 0xFFFF}}, {0, 1}},
      {"8 to 16, 1 bit, colour numbers kept", 8, 16, 0x1B, bit1, 1, true, {{0, 128}, {1, 255}}, {0, 1}},
      {"8 to 4, 1 bit: the palette shifted", 8, 4, 100, bit1, 1, true, {{0, 8}, {1, 15}}, {0, 1}},
      {"8 to 4, 4 bits: the palette removed", 8, 4, 100, bit4, 4, false, {}, {1, 2}},
      {"4 to 8, 1 bit: the palette times 16",
       4,
       8,
       100,
       bit1Nibbles,
       1,
       true,
       {{0, 0x30}, {1, 0xC0}},
       {0, 1}},
      {"4 to 8, 4 bits: a palette of i x 16",
       4,
       8,
       100,
       picture(2, 1, 4, PictureFormat::Raw, {0x21, 0, 0, 0}),
       4,
       true,
       {{0, 0}, {1, 16}, {15, 240}},
       {1, 2}},
      {"16 to 8: grey bytes",
       16,
       8,
       100,
       picture(3, 1, 16, PictureFormat::Raw, col16),
       8,
       false,
       {},
       {249, 82, 2}},
      {"16 to 8, 8 bits: the palette applied and removed", 16, 8, 100, bit8Coloured, 8, false, {}, {249, 84}},
      {"16 on a 4-bit panel stays",
       16,
       4,
       100,
       picture(3, 1, 16, PictureFormat::Raw, col16),
       16,
       false,
       {},
       {0xFFFF, 0xF800, 0x0001}},
      {"4 on a 16-bit panel stays",
       4,
       16,
       100,
       picture(2, 1, 4, PictureFormat::Raw, {0x21, 0, 0, 0}),
       4,
       false,
       {},
       {1, 2}},
  };
  for (Case& c : cases) {
    // The settings are rebuilt for each case, which also empties the caches between depths. They
    // are declared first and so outlive the reader and the picture.
    PictureSettings s(c.panelDepth, c.projectDepth, c.model);
    Project pr({project_builder::encodePicture(c.p, c.projectDepth)});
    s.setProject(&pr.reader);
    VTmpBgBuf b(pr.ids[0], nullptr);
    ASSERT_TRUE(b.hasData()) << c.what;
    EXPECT_EQ(b.bpp, c.bpp) << c.what;
    // A conversion that changes the depth has to recompute the row size and the total as well, or
    // the later rows would be addressed wrongly.
    EXPECT_EQ(b.rowBytes, project_builder::pictureRowBytes(b.width, b.bpp)) << c.what;
    EXPECT_EQ(b.dataBytes, static_cast<uint32_t>(b.rowBytes) * b.height) << c.what;
    EXPECT_EQ(b.palette != nullptr, c.palette) << c.what;
    for (auto [at, value] : c.entries) {
      // Stops the test before an index past the end of the palette is read.
      ASSERT_LT(at, b.paletteCount) << c.what;
      EXPECT_EQ(b.palette[at], value) << c.what << " entry " << at;
    }
    for (size_t x = 0; x < c.pixels.size(); ++x) {
      const int xi = static_cast<int>(x);
      // Pixels are read at the depth after conversion, not the stored one. The 1-bit branch looks
      // at the first byte only, enough for up to eight pixels of row 0.
      const uint32_t got = b.bpp == 16  ? px16(b, xi, 0)
                           : b.bpp == 8 ? px8(b, xi, 0)
                           : b.bpp == 4 ? px4(b, xi, 0)
                                        : (b.data[0] >> x) & 1u;
      EXPECT_EQ(got, c.pixels[x]) << c.what << " pixel " << x;
    }
  }
}

TEST(PictureRecord, GreyLevelsOnA16BitPanel) {
  // Grey 255 draws as 0xFFFF and 128 as 0x8410 on a model outside the six.
  PictureSettings s(16, 8, 100);
  Project pr({project_builder::encodePicture(picture(2, 1, 8, PictureFormat::Raw, {255, 128, 0, 0}), 8)});
  s.setProject(&pr.reader);
  VTmpBgBuf b(pr.ids[0], nullptr);
  ASSERT_NE(b.palette, nullptr);
  // The pixel is still an 8-bit index after loading; the colour appears only when it is looked up
  // in the palette.
  EXPECT_EQ(b.palette[px8(b, 0, 0)], 0xFFFFu);
  EXPECT_EQ(b.palette[px8(b, 1, 0)], 0x8410u);
}

TEST(PictureRecord, ExternalRecordsAndTheirNames) {
  PictureSettings s(16, 16);
  pictest::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The disk roots of this test live in the temporary folder.
  static std::string root;
  // The root is static because the function below captures nothing and could not reach a local
  // variable. It is assigned on each run, since the folder is new each time.
  root = dir.path();
  // Replaces the naming rule for this test only; PictureSettings puts the former environment back.
  pictureEnv().fileName = [](const uint8_t* rec, char* dst, size_t cap) {
    // The name field is 32 bytes at offset 12. The zeroed 40-byte buffer ends the string even if
    // the field is filled completely.
    char name[40] = {};
    std::memcpy(name, rec + 12, 32);
    const std::string full = root + "/" + name;
    // The extra 1 is the terminator. Returning 0 reports that there is no usable name.
    if (full.size() + 1 > cap) return 0;
    std::memcpy(dst, full.c_str(), full.size() + 1);
    return 1;
  };
  const auto bmp = pictest::makeBmp({2, 1, 24, {}, pictest::bmpRows(2, 1, 24, false, [](int x, int) {
                                       return x == 0 ? 0xFF0000u : 0x000000u;
                                     })});
  ASSERT_TRUE(pictest::writeFile(dir.file("a.bmp"), bmp));
  // The file exists and starts with the letter B, but the second byte is not the M of a BMP
  // signature, so opening works and decoding has to fail.
  ASSERT_TRUE(pictest::writeFile(dir.file("junk.bin"), std::vector<uint8_t>(64, 0x42)));
  Project pr({project_builder::encodeExternalPicture(1, "a.bmp"),
              project_builder::encodeExternalPicture(1, "junk.bin"),
              project_builder::encodeExternalPicture(1, "missing.bmp")});
  s.setProject(&pr.reader);
  VTmpBgBuf a(pr.ids[0], nullptr);
  ASSERT_TRUE(a.hasData());
  // The 24-bit red 0xFF0000 becomes the 5-6-5 word with its five red bits set.
  EXPECT_EQ(px16(a, 0, 0), 0xF800u);
  EXPECT_EQ(px16(a, 1, 0), 0x0001u);  // black is not the transparent 0
  VTmpBgBuf junk(pr.ids[1], nullptr);
  EXPECT_FALSE(junk.hasData());
  // A file that is not there costs seven tries 10 ms apart.
  const auto t0 = std::chrono::steady_clock::now();
  VTmpBgBuf missing(pr.ids[2], nullptr);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_FALSE(missing.hasData());
  // Only a lower bound is checked, slightly under seven waits of 10 ms, since a busy machine can
  // add time but not remove it.
  EXPECT_GE(ms.count(), 65);
}

// Pairs of disk number and name are turned into paths. Of the disks tried, 1, 2, 3 and 9 give a
// path while 0, 4 and 7 are refused; an empty name, a leading slash or a step to a parent folder
// is refused on a valid disk too.
TEST(PictureRecord, DefaultNamesStayInsideTheirDiskRoot) {
  struct Case {
    uint32_t disk;
    const char* name;
    bool named;
  } cases[] = {
      {1, "logo.bmp", true},   {2, "pics/logo.bmp", true},
      {3, "a.gif", true},      {9, "logo.bmp", true},
      {0, "logo.bmp", false},  {4, "logo.bmp", false},
      {7, "logo.bmp", false},  {1, "../etc/passwd", false},
      {2, "a/../../b", false}, {1, "/etc/passwd", false},
      {1, "", false},
  };
  for (const Case& c : cases) {
    const auto rec = project_builder::encodeExternalPicture(c.disk, c.name);
    // External records have one fixed size whatever the length of the name, and isExFileInf has to
    // recognise them from their bytes alone.
    ASSERT_EQ(rec.size(), kExFileInfSize);
    EXPECT_EQ(isExFileInf(rec.data()), 1);
    char path[256] = {};
    const int r = defaultPicFileName(rec.data(), path, sizeof path);
    EXPECT_EQ(r, c.named ? 1 : 0) << c.disk << " " << c.name;
    if (r == 1) {
      const std::string p(path);
      EXPECT_NE(p.find("/disk/"), std::string::npos) << p;
      EXPECT_EQ(p.find(".."), std::string::npos) << p;
      // The name must end the path unchanged, folders included, as with pics/logo.bmp.
      EXPECT_EQ(p.substr(p.size() - std::strlen(c.name)), c.name);
    }
  }
  // A refused name leaves the picture empty without opening anything.
  PictureSettings s(16, 16);
  Project pr({project_builder::encodeExternalPicture(1, "../../../../etc/passwd")});
  s.setProject(&pr.reader);
  const auto t0 = std::chrono::steady_clock::now();
  VTmpBgBuf b(pr.ids[0], nullptr);
  EXPECT_FALSE(b.hasData());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
}

TEST(PictureRecord, IconsAreMemoryImages) {
  PictureSettings s(16, 16);
  EXPECT_EQ(IconImgs[0], nullptr);
  EXPECT_EQ(IconImgs[1], nullptr);
  // Entries 7 and 2 are one image object, not two equal ones.
  EXPECT_EQ(IconImgs[7], IconImgs[2]);
  for (int i = 2; i < kIconCount; ++i) {
    ASSERT_NE(IconImgs[i], nullptr);
    // A 12-byte head plus 32 x 32 pixels of 2 bytes, 2048, with no palette or alpha plane.
    EXPECT_EQ(IconImgs[i]->size, 2060u);
    // The picture comes from the cache and is not deleted here; the settings object empties the
    // cache when the test ends.
    VTmpBgBuf* b = VTmpBgBuf::lookupBgBufHashTab(static_cast<unsigned>(i), IconImgs[i]);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->hasData()) << i;
    EXPECT_EQ(b->width, 32);
    EXPECT_EQ(b->height, 32);
    EXPECT_EQ(b->bpp, 16);
    EXPECT_EQ(b->alpha, nullptr);
    // Each icon has a transparent surround and something drawn.
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) drawn += px16(*b, x, y) != 0;
    // The corner belongs to the surround and must be 0, the transparent value on this 16-bit
    // panel; any other value counts as drawn.
    EXPECT_EQ(px16(*b, 0, 0), 0u) << i;
    EXPECT_GT(drawn, 100) << i;
  }
  // Icons differ from each other.
  const VTmpBgBuf* f = VTmpBgBuf::lookupBgBufHashTab(2, IconImgs[2]);
  const VTmpBgBuf* o = VTmpBgBuf::lookupBgBufHashTab(6, IconImgs[6]);
  // Compares the whole pixel block of 2048 bytes for icons 2 and 6.
  EXPECT_NE(std::memcmp(f->data, o->data, 2048), 0);
  // Id 0 finds no picture even when a valid image is passed with it.
  EXPECT_EQ(VTmpBgBuf::lookupBgBufHashTab(0, IconImgs[2]), nullptr);
}

TEST(PictureRecord, MemoryImageReadsAndSeeks) {
  PictureSettings s(16, 16);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  const VPicImage img{bytes, 6};
  VTmpBgBuf b;
  // The image is attached by hand, without loading a record, so the two file functions can be
  // tried alone. It is declared before b and outlives it.
  b.source = &img;
  uint8_t buf[8] = {};
  // The result counts bytes and not items as the C function does: two items of 2 bytes give 4 and
  // leave the position at 4.
  EXPECT_EQ(b.fread(buf, 2, 2), 4u);
  // The position goes from 4 back to 1, which is why the next read starts with the value 2 and
  // finds 5 bytes left.
  EXPECT_EQ(b.fseek(-3, SEEK_CUR), 0);
  EXPECT_EQ(b.fseek(100, SEEK_SET), 0);  // an absolute seek does not move a memory image
  EXPECT_EQ(b.fread(buf, 1, 8), 5u);     // bounded by the image
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(buf[4], 6);
  // The position is 6 by now, so going back 100 would pass the start of the image and is refused.
  EXPECT_EQ(b.fseek(-100, SEEK_CUR), -1);
}

}  // namespace
