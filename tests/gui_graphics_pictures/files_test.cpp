// Picture files: BMP headers and the BMP reader, the JPEG reader and writer, the GIF decoder glue,
// GIF pictures with their frames and the frame cache.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VBmpHead.h"
#include "gui/graphics/VGifFile.h"
#include "gui/graphics/VJpegFile.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/projectbuilder/pictures.h"

namespace {

using pictest::GifFrame;
using pictest::PictureSettings;

// Reads one pixel low byte first from a picture of 2 bytes per pixel. Rows are stepped by
// rowBytes, which can include padding, so width * 2 must not stand in for it. Do not use it on an
// 8-bit picture.
uint32_t px16(const VTmpBgBuf& b, int x, int y) {
  const uint8_t* p = b.data + y * b.rowBytes + 2 * x;
  return p[0] | p[1] << 8;
}

// A picture decoded from a file through the external-record path of the reader.
struct FilePicture {
  // Declared before pic, so the folder object is destroyed after the picture that was read from
  // it.
  pictest::TempDir dir;
  VTmpBgBuf pic;
  int result = 0;

  // The file name hook below captures nothing, so it finds the folder through this static. Each
  // constructor overwrites it: load() looks in the folder of the FilePicture built last, even when
  // called on an older one.
  static std::string& root() {
    static std::string r;
    return r;
  }
  // The folder must be set and the file written before load(), because the reader asks the hook
  // for the path during the read.
  FilePicture(const std::string& name, const std::vector<uint8_t>& bytes) {
    root() = dir.path();
    pictest::writeFile(dir.file(name), bytes);
    load(name);
  }
  // Leaves the picture empty; a test using this form puts its file in dir and then calls load().
  FilePicture() { root() = dir.path(); }
  void load(const std::string& name) {
    // Turns an external picture record into a full path. Returns 1 on success and 0 when the path
    // does not fit in the caller's buffer.
    pictureEnv().fileName = [](const uint8_t* rec, char* dst, size_t cap) {
      // The buffer is zeroed and 8 bytes longer than the 32-byte name field at offset 12, so a
      // name that fills the field is still terminated.
      char n[40] = {};
      std::memcpy(n, rec + 12, 32);
      const std::string full = root() + "/" + n;
      // The extra byte is the terminating zero: a path of 99 characters needs a cap of at least
      // 100.
      if (full.size() + 1 > cap) return 0;
      std::memcpy(dst, full.c_str(), full.size() + 1);
      return 1;
    };
    const auto rec = project_builder::encodeExternalPicture(1, name);
    const VPicImage img{rec.data(), static_cast<uint32_t>(rec.size())};
    // img and rec live only during this call, so the pointer is set just for the read and cleared
    // afterwards; otherwise pic would keep an address of a dead local.
    pic.source = &img;
    result = pic.readBgData(1);
    pic.source = nullptr;
  }
};

TEST(BmpHead, CodecsAndDefaults) {
  VBmpFileHead fh;
  VBmpInfoHead ih;
  // 14 bytes of file header followed by 40 bytes of info header.
  uint8_t b[54];
  // Four different bytes, so a wrong byte order shows up in the comparison.
  fh.fileSize = 0x01020304;
  fh.encode(b);
  // A negative value checks the signed coding: -3 is 0xFFFFFFFD, stored as FD FF FF FF from byte
  // 18, which is 14 + 4.
  ih.width = -3;
  ih.bitCount = 24;
  ih.encode(b + 14);
  // Only fileSize was set. The BM mark, the zero reserved fields and the pixel offset of 54 have
  // to come from the defaults or from encode().
  const uint8_t expectFile[14] = {'B', 'M', 4, 3, 2, 1, 0, 0, 0, 0, 54, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, expectFile, 14), 0);
  EXPECT_EQ(b[14], 40);  // header size
  EXPECT_EQ(b[18], 0xFD);
  EXPECT_EQ(b[21], 0xFF);  // width -3
  EXPECT_EQ(b[26], 1);     // planes
  EXPECT_EQ(b[28], 24);
  const VBmpInfoHead back = VBmpInfoHead::decode(b + 14);
  EXPECT_EQ(back.width, -3);
  EXPECT_EQ(back.planes, 1);
  EXPECT_EQ(VBmpFileHead::decode(b).fileSize, 0x01020304u);
}

// Builds a BMP for each depth and row order, reads it back and compares each pixel with a colour
// worked out from its position alone. A flipped, shifted or badly padded row therefore changes the
// result.
TEST(BmpPicture, BitCountsAndRowOrders) {
  PictureSettings s(16, 16);
  // Pixel (x, y) index: x + 2y, colour table entry i = red i x 16 (entry 0 black).
  std::vector<uint32_t> table;
  // Red wraps after 16 entries while blue keeps counting: entry 17 has red 16 (272 & 0xFF) and
  // blue 17.
  for (uint32_t i = 0; i < 256; ++i) table.push_back((i * 16 & 0xFF) << 16 | i);
  auto idx = [](int x, int y) { return static_cast<uint32_t>(x + 2 * y); };
  // Expected 16-bit colour of pixel (x, y). For palette depths the index is cut to the bits a
  // pixel can hold: at 1 bit, pixel (1, 1) has index 3, which becomes 1 and gives red 16, blue 1.
  auto want = [&](int bc, int x, int y) {
    if (bc == 24) return opaque565(x * 40, y * 60, 0);
    const uint32_t i = idx(x, y) & ((1u << bc) - 1);
    return opaque565(i * 16 & 0xFF, 0, i);
  };
  // Widths of 9 and 17 at 1 bit spill one pixel into a further byte, and 5 at 4 bits leaves half a
  // byte over, so the ends of rows are covered too.
  struct Case {
    int bitCount;
    bool topDown;
    int w, h;
  } cases[] = {{1, false, 9, 3}, {4, false, 5, 3}, {8, false, 3, 4}, {24, false, 3, 2},
               {24, true, 3, 2}, {8, true, 7, 2},  {1, true, 17, 2}};
  for (const Case& c : cases) {
    pictest::BmpSpec cfg;
    cfg.width = c.w;
    // BMP marks rows stored from the top down by a negative height. The decoded picture must still
    // report the positive value, as checked below.
    cfg.height = c.topDown ? -c.h : c.h;
    cfg.bitCount = c.bitCount;
    // A palette depth needs 2^bitCount entries: 2, 16 or 256.
    if (c.bitCount <= 8) cfg.colours.assign(table.begin(), table.begin() + (1 << c.bitCount));
    // The callback returns 0xRRGGBB for 24 bits and a palette index for the smaller depths.
    cfg.rows = pictest::bmpRows(c.w, c.h, c.bitCount, c.topDown, [&](int x, int y) {
      return c.bitCount == 24 ? static_cast<uint32_t>((x * 40) << 16 | (y * 60) << 8) : idx(x, y);
    });
    FilePicture f("p.bmp", pictest::makeBmp(cfg));
    ASSERT_TRUE(f.pic.hasData()) << c.bitCount;
    EXPECT_EQ(f.pic.width, c.w);
    EXPECT_EQ(f.pic.height, c.h);
    EXPECT_EQ(f.pic.bpp, 16);
    // Rows are rounded up to whole 4-byte units. A width of 3 gives (48 + 31) / 32 * 4 = 8 bytes
    // for 6 bytes of pixels; a width of 9 gives 20 for 18.
    EXPECT_EQ(f.pic.rowBytes, (c.w * 16 + 31) / 32 * 4);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(px16(f.pic, x, y), want(c.bitCount, x, y)) << c.bitCount << " " << x << "," << y;
  }
}

TEST(BmpPicture, ShortSizesAndTruncatedFiles) {
  PictureSettings s(16, 16);
  // Four white pixels of 3 bytes make 12 bytes per row with no padding, which is the unit the cuts
  // below are counted in.
  auto rows = pictest::bmpRows(4, 3, 24, false, [](int, int) { return 0xFFFFFFu; });
  // Rows are stored bottom up, so cutting the file's end removes the top of the picture. A cut of
  // 12 + 6 takes row 0 and half of row 1, whose first pixel survives, hence 2 rows present. A cut
  // of 36 + 10 leaves 44 bytes, fewer than the 54 of the headers.
  struct Case {
    const char* what;
    pictest::BmpSpec cfg;
    size_t cut;       // bytes removed from the end of the file
    int rowsPresent;  // rows from the bottom that carry pixels
    bool empty;
  } cases[] = {
      {"an image size of 0 takes the rows' own length", {4, 3, 24, {}, rows, 0u}, 0, 3, false},
      {"a short image size takes the rows' own length", {4, 3, 24, {}, rows, 5u}, 0, 3, false},
      {"a truncated file leaves the missing rows 0", {4, 3, 24, {}, rows}, 12 + 6, 2, false},
      {"a height of 0", {4, 0, 24, {}, {}}, 0, 0, true},
      {"a width of 0", {0, 3, 24, {}, {}}, 0, 0, true},
      {"no room for the headers", {4, 3, 24, {}, rows}, 12 * 3 + 10, 0, true},
  };
  for (const Case& c : cases) {
    auto bytes = pictest::makeBmp(c.cfg);
    bytes.resize(bytes.size() - c.cut);
    FilePicture f("p.bmp", bytes);
    EXPECT_EQ(f.pic.hasData(), !c.empty) << c.what;
    if (c.empty) continue;
    for (int y = 0; y < 3; ++y) {
      // With 2 rows present, rows 1 and 2 pass the test (3 - 2 = 1) and row 0 must read 0.
      const bool present = y >= 3 - c.rowsPresent;
      EXPECT_EQ(px16(f.pic, 0, y), present ? 0xFFFFu : 0u) << c.what << " row " << y;
    }
  }
  // The middle row of the truncated file holds its first two whole pixels only.
  auto bytes = pictest::makeBmp({4, 3, 24, {}, rows});
  // Row 1 keeps 6 of its 12 bytes, which is pixels 0 and 1; pixel 2 and those after it must stay
  // 0.
  bytes.resize(bytes.size() - 12 - 6);
  FilePicture f("p.bmp", bytes);
  EXPECT_EQ(px16(f.pic, 1, 1), 0xFFFFu);
  EXPECT_EQ(px16(f.pic, 2, 1), 0u);
}

TEST(BmpPicture, DepthOfAnEightBitPanel) {
  // Decoded at 16 bits, then brought to the panel's 8 bits as grey levels with 8-bit rows.
  PictureSettings s(8, 8);
  FilePicture f("p.bmp", pictest::makeBmp({3, 1, 24, {}, pictest::bmpRows(3, 1, 24, false, [](int x, int) {
                                             return std::array<uint32_t, 3>{0xFFFFFF, 0xFF0000, 0}[x];
                                           })}));
  ASSERT_TRUE(f.pic.hasData());
  EXPECT_EQ(f.pic.bpp, 8);
  // Three 8-bit pixels, rounded up to a 4-byte row.
  EXPECT_EQ(f.pic.rowBytes, 4);
  // The levels agree with the mean of the 565 channels widened to 8 bits: white is (248 + 252 +
  // 248) / 3 = 249, red is 248 / 3 = 82, and the stored black 0x0001 has blue 8, so 8 / 3 = 2.
  EXPECT_EQ(f.pic.data[0], 249);
  EXPECT_EQ(f.pic.data[1], 82);
  EXPECT_EQ(f.pic.data[2], 2);  // black 0x0001
}

TEST(JpegFile, RoundTripsAndFailures) {
  PictureSettings s(16, 16);
  pictest::TempDir dir;
  // One red and one black pixel as RGB bytes, for a picture of 2 x 1.
  const uint8_t two[6] = {255, 0, 0, 0, 0, 0};
  ASSERT_EQ(write_JPEG_file(dir.file("two.jpg").c_str(), 50, two, 2, 1), 1);
  int w = 0, h = 0;
  uint8_t* rgb = read_JPEG_file(dir.file("two.jpg").c_str(), &w, &h);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  // The returned pixel buffer belongs to the caller and goes back through the system heap.
  VFreeSysHeap2(rgb);

  // Missing folder: 0, the program goes on.
  EXPECT_EQ(write_JPEG_file((dir.path() + "/no/such/dir/x.jpg").c_str(), 50, two, 2, 1), 0);
  EXPECT_EQ(write_JPEG_file(dir.file("zero.jpg").c_str(), 50, two, 0, 1), 0);
  EXPECT_EQ(read_JPEG_file(dir.file("absent.jpg").c_str(), &w, &h), nullptr);

  // A corrupt file: a JPEG start, then garbage.
  std::vector<uint8_t> corrupt = pictest::readFile(dir.file("two.jpg"));
  // The fill depends only on the position, so each run reads the same corrupt file.
  for (size_t i = 20; i < corrupt.size(); ++i) corrupt[i] = static_cast<uint8_t>(i * 7);
  pictest::writeFile(dir.file("bad.jpg"), corrupt);
  EXPECT_EQ(read_JPEG_file(dir.file("bad.jpg").c_str(), &w, &h), nullptr);
}

TEST(JpegPicture, ColourGreyAndCorruptFiles) {
  PictureSettings s(16, 16);
  pictest::TempDir tmp;
  // 8 x 8 of one colour each so that the lossy coding keeps them near.
  std::vector<uint8_t> red(8 * 8 * 3);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_EQ(write_JPEG_file(tmp.file("red.jpg").c_str(), 90, red.data(), 8, 8), 1);
  ASSERT_TRUE(pictest::writeGreyJpeg(tmp.file("grey.jpg"), 8, 8, std::vector<uint8_t>(64, 128)));
  std::vector<uint8_t> black(8 * 8 * 3, 0);
  ASSERT_EQ(write_JPEG_file(tmp.file("black.jpg").c_str(), 90, black.data(), 8, 8), 1);

  FilePicture r("red.jpg", pictest::readFile(tmp.file("red.jpg")));
  ASSERT_TRUE(r.pic.hasData());
  EXPECT_EQ(r.pic.width, 8);
  EXPECT_EQ(r.pic.bpp, 16);
  // Lossy coding may shift the colour a little: red must keep at least 28 of 31. 0x0C3 is green 6
  // with blue 3, so the lower 11 bits allow green no more than 6 of 63.
  EXPECT_GE(px16(r.pic, 3, 3) >> 11, 28u);
  EXPECT_LE(px16(r.pic, 3, 3) & 0x7FF, 0x0C3u);

  FilePicture g("grey.jpg", pictest::readFile(tmp.file("grey.jpg")));
  ASSERT_TRUE(g.pic.hasData());
  const uint32_t c = px16(g.pic, 4, 4);
  // Grey 128 becomes 128 >> 3 = 16 in five bits and 128 >> 2 = 32 in six; one step either way is
  // allowed for the coding loss.
  EXPECT_NEAR(static_cast<int>(c >> 11), 16, 1);
  EXPECT_NEAR(static_cast<int>((c >> 5) & 63), 32, 1);

  FilePicture k("black.jpg", pictest::readFile(tmp.file("black.jpg")));
  ASSERT_TRUE(k.pic.hasData());
  EXPECT_EQ(px16(k.pic, 4, 4), 1u);  // black is stored as 0x0001

  std::vector<uint8_t> bad = pictest::readFile(tmp.file("red.jpg"));
  // XOR with a nonzero value changes each byte from 24 on, whatever it held before.
  for (size_t i = 24; i < bad.size(); ++i) bad[i] ^= 0x5A;
  FilePicture b("bad.jpg", bad);
  EXPECT_FALSE(b.pic.hasData());
  // A failed decode must not leave the size of the file's header in the picture.
  EXPECT_EQ(b.pic.width, 0);
}

// --- GIF ---

// Decodes one frame of a GIF in memory into rows of the given size.
struct GifReader {
  // The order of these members matters: stream points into bytes, and decoder is opened on stream
  // and screen, so each must be built after what it uses.
  std::vector<uint8_t> bytes;
  VMemPicStream stream;
  VGifScreen screen;
  VGifDecoder* decoder;
  // b is moved from first, so the stream must take its pointer and size from the member. decoder
  // is null when InitGif rejects the data, which the tests check before use.
  explicit GifReader(std::vector<uint8_t> b)
      : bytes(std::move(b)),
        stream(bytes.data(), static_cast<uint32_t>(bytes.size())),
        decoder(InitGif(&stream, &screen)) {}
  // Runs before the members are destroyed, so the stream and its bytes still exist while the
  // decoder closes.
  ~GifReader() { CloseGif(decoder); }
};

TEST(GifGlue, InterlacedRowsControlsAndExtensions) {
  // 9 rows, row y filled with y; interlaced.
  GifFrame inter{0, 0, 2, 9, {}, true};
  // Two equal pixels per row, so any row that lands in the wrong place shows its own number.
  for (int y = 0; y < 9; ++y)
    inter.pixels.insert(inter.pixels.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(y)});
  inter.control = pictest::gifControl(2, 15, 3);
  GifFrame plain{1, 2, 2, 1, {7, 8}};
  plain.commentBefore = true;  // a comment of two sub-blocks is skipped; no control for this frame
  GifReader g(pictest::makeGif(4, 9, pictest::greyMap(16), 5, {inter, plain}));
  ASSERT_NE(g.decoder, nullptr);
  EXPECT_EQ(g.screen.width, 4);
  EXPECT_EQ(g.screen.height, 9);
  EXPECT_EQ(g.screen.bgIndex, 5);
  // Entry 5 of a 16-step grey map: 5 * 255 / 15 = 85.
  EXPECT_EQ(g.screen.red, 5 * 255 / 15);

  uint8_t cells[9][4];
  // 0xEE lies outside the indexes used here, so a cell that LoadGif did not write can be told
  // apart.
  std::memset(cells, 0xEE, sizeof cells);
  uint8_t* rows[9];
  for (int y = 0; y < 9; ++y) rows[y] = cells[y];
  VGifFrameInfo info;
  // LoadGif returns 0 for a frame, 1 at the end of the file and -1 on an error, and moves on by
  // one frame per successful call.
  ASSERT_EQ(LoadGif(g.decoder, rows, 9, 4, &info), 0);
  for (int y = 0; y < 9; ++y) {
    EXPECT_EQ(cells[y][0], y);
    EXPECT_EQ(cells[y][1], y);
    EXPECT_EQ(cells[y][2], 0xEE);  // beyond the frame width: untouched
  }
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 9);
  // The first byte of a graphic control block is its size, 4, so the bytes are kept as they stand
  // in the file.
  EXPECT_EQ(info.control.bytes[0], 4);
  EXPECT_EQ(info.control.disposal(), 2);
  EXPECT_EQ(info.control.delay(), 15);
  EXPECT_TRUE(info.control.transparent());
  EXPECT_EQ(info.control.transparentIndex(), 3);
  // offset points at the frame's image separator, 0x2C, past the control block that precedes it.
  // The second frame checks the same past a comment.
  EXPECT_EQ(g.bytes[info.offset], 0x2C);
  EXPECT_NE(info.colours, nullptr);
  // The decoder must not pile up decoded frames as it walks through the file.
  EXPECT_LE(gifSavedImages(g.decoder), 1);

  ASSERT_EQ(LoadGif(g.decoder, rows, 9, 4, &info), 0);
  EXPECT_EQ(info.left, 1);
  EXPECT_EQ(info.top, 2);
  // The frame sits at (1, 2) on the screen but its pixels start at cell (0, 0): LoadGif fills rows
  // relative to the frame and leaves the placing to the caller through left and top.
  EXPECT_EQ(cells[0][0], 7);
  for (uint8_t b : info.control.bytes) EXPECT_EQ(b, 0);  // no control before this frame
  EXPECT_EQ(g.bytes[info.offset], 0x2C);

  // After the last frame: the end, rows untouched.
  std::memset(cells, 0xEE, sizeof cells);
  EXPECT_EQ(LoadGif(g.decoder, rows, 9, 4, &info), 1);
  EXPECT_EQ(cells[0][0], 0xEE);
}

TEST(GifGlue, TheInterlacedRowOrder) {
  // Nine rows stored one after the other with the values 0-8, then marked interlaced: LoadGif
  // places stored row i at picture row 0, 8, 4, 2, 6, 1, 3, 5, 7 in turn.
  auto bytes = pictest::makeGif(1, 9, pictest::greyMap(16), 0, {{0, 0, 1, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}}});
  // 13 bytes of signature and screen descriptor plus 16 map entries of 3 bytes put the image
  // descriptor at byte 61.
  const size_t desc = 13 + 16 * 3;
  ASSERT_EQ(bytes[desc], 0x2C);
  // The packed byte follows the separator and four 16-bit fields (1 + 8 = 9); 0x40 is its
  // interlace bit.
  bytes[desc + 9] |= 0x40;
  GifReader g(bytes);
  ASSERT_NE(g.decoder, nullptr);
  uint8_t cells[9] = {};
  uint8_t* rows[9];
  for (int y = 0; y < 9; ++y) rows[y] = &cells[y];
  VGifFrameInfo info;
  ASSERT_EQ(LoadGif(g.decoder, rows, 9, 1, &info), 0);
  // Four passes: each 8th row from 0 (0, 8), each 8th from 4 (4), each 4th from 2 (2, 6), then
  // each 2nd from 1 (1, 3, 5, 7).
  const int order[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(cells[order[i]], i) << "stored row " << i;
}

TEST(GifGlue, RowsBeyondTheBufferAreDropped) {
  // A 6 x 5 frame read into 3 x 2 cells must be cut in both directions, while info still reports
  // the frame's full width.
  GifFrame big{0, 0, 6, 5, std::vector<uint8_t>(30, 9)};
  GifReader g(pictest::makeGif(3, 2, pictest::greyMap(16), 0, {big}));
  ASSERT_NE(g.decoder, nullptr);
  std::vector<uint8_t> cells(3 * 2 + 1, 0xEE);  // one guard byte
  uint8_t* rows[2] = {cells.data(), cells.data() + 3};
  VGifFrameInfo info;
  ASSERT_EQ(LoadGif(g.decoder, rows, 2, 3, &info), 0);
  EXPECT_EQ(info.width, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i], 9);
  EXPECT_EQ(cells[6], 0xEE);
  // The dropped pixels are still consumed from the stream, so the next call finds the end and not
  // leftover data.
  EXPECT_EQ(LoadGif(g.decoder, rows, 2, 3, &info), 1);
}

TEST(GifGlue, NotAGif) {
  std::vector<uint8_t> junk(64, 0x33);
  VMemPicStream s(junk.data(), 64);
  VGifScreen screen;
  EXPECT_EQ(InitGif(&s, &screen), nullptr);
  EXPECT_EQ(InitGif(nullptr, &screen), nullptr);
  EXPECT_EQ(LoadGif(nullptr, nullptr, 0, 0, nullptr), -1);
  // A stream that ends inside a frame: an error, not a frame.
  auto bytes = pictest::makeGif(4, 4, pictest::greyMap(4), 0, {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}});
  // The cut spares the headers, so InitGif succeeds and the damage shows only in LoadGif.
  bytes.resize(bytes.size() - 6);
  GifReader g(bytes);
  ASSERT_NE(g.decoder, nullptr);
  uint8_t cells[16];
  uint8_t* rows[4] = {cells, cells + 4, cells + 8, cells + 12};
  VGifFrameInfo info;
  EXPECT_EQ(LoadGif(g.decoder, rows, 4, 4, &info), -1);
}

TEST(GifGlue, Bmp2GifReadsBackThroughTheLibrary) {
  pictest::TempDir dir;
  VGifColorType grey[256];
  for (int i = 0; i < 256; ++i)
    grey[i] = VGifColorType{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  std::vector<uint8_t> pixels(5 * 3);
  // Fifteen different indexes from 0 to 14 * 17 = 238, so a swapped or lost pixel cannot go
  // unnoticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 17);
  const std::string name = dir.file("s.gif");
  ASSERT_EQ(Bmp2Gif(name.c_str(), pixels.data(), grey, 256, 256, 5, 3), 1);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(name.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  // An independent reading by the GIF library; its LZW coding is lossless, so the indexes must
  // match exactly.
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 5);
  EXPECT_EQ(gif->SHeight, 3);
  EXPECT_EQ(gif->SColorResolution, 8);
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(std::vector<uint8_t>(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + 15),
            pixels);
  ASSERT_NE(gif->SColorMap, nullptr);
  EXPECT_EQ(gif->SColorMap->Colors[200].Red, 200);
  EXPECT_EQ(gif->SColorMap->Colors[200].Blue, 200);
  DGifCloseFile(gif, &error);
  // Failures: 0, nothing left open.
  EXPECT_EQ(Bmp2Gif((dir.path() + "/no/dir/s.gif").c_str(), pixels.data(), grey, 256, 256, 5, 3), 0);
  EXPECT_EQ(Bmp2Gif(name.c_str(), pixels.data(), grey, 256, 256, 0, 3), 0);
  EXPECT_EQ(Bmp2Gif(name.c_str(), nullptr, grey, 256, 256, 5, 3), 0);
  // Four colours: a map of 4.
  ASSERT_EQ(Bmp2Gif(name.c_str(), pixels.data(), grey, 3, 2, 5, 3), 1);
}

// The GIF without the colour table that follows byte `flagAt` (a screen or image descriptor's
// packed byte): the frame's indexes then meet another map, or none.
std::vector<uint8_t> dropMap(std::vector<uint8_t> g, size_t flagAt) {
  // The low three bits n stand for 2^(n + 1) entries of 3 bytes: 3 means 16 entries, 3 << 4 = 48
  // bytes. It must be read before the next line clears those bits.
  const size_t n = size_t{3} << ((g[flagAt] & 7) + 1);
  // 0x78 clears the map flag (0x80) and the size bits (0x07) and keeps the bits between them.
  g[flagAt] &= 0x78;
  g.erase(g.begin() + static_cast<std::ptrdiff_t>(flagAt + 1),
          g.begin() + static_cast<std::ptrdiff_t>(flagAt + 1 + n));
  return g;
}

TEST(GifPicture, OneFrameIsAStillPicture) {
  PictureSettings s(16, 16);
  // A 2 x 2 frame at (1, 1) of a 4 x 3 screen; index 2 is transparent.
  GifFrame f{1, 1, 2, 2, {0, 1, 2, 3}};
  f.control = pictest::gifControl(0, 0, 2);
  std::vector<GifColorType> map = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  FilePicture p("a.gif", pictest::makeGif(4, 3, map, 3, {f}));
  ASSERT_TRUE(p.pic.hasData());
  EXPECT_EQ(p.pic.frameCount(), 0);  // no frame list
  EXPECT_EQ(p.pic.width, 4);
  EXPECT_EQ(p.pic.height, 3);
  EXPECT_EQ(p.pic.bpp, 16);
  EXPECT_EQ(p.pic.rowBytes, 8);
  // The background index 3 is looked up in the map, where it is blue.
  EXPECT_EQ(p.pic.bgColor.blue, 255);
  // 0 stands for a pixel that the frame does not cover or leaves transparent, which is why real
  // black has to come out as 1.
  EXPECT_EQ(px16(p.pic, 0, 0), 0u);                                  // outside the frame
  EXPECT_EQ(px16(p.pic, 1, 1), 1u);                                  // black
  EXPECT_EQ(px16(p.pic, 2, 1), 0xFFFFu);                             // white
  EXPECT_EQ(px16(p.pic, 1, 2), 0u);                                  // the transparent index
  EXPECT_EQ(px16(p.pic, 2, 2), 0x001Fu);                             // blue
  EXPECT_EQ(hashFrmArr[VHashFrm::kFrmBuf]->leastRecent(), nullptr);  // nothing kept for a still
}

TEST(GifPicture, OneFrameLargerThanTheScreen) {
  PictureSettings s(16, 16);
  std::vector<GifColorType> map = {{0, 0, 0}, {255, 255, 255}};
  FilePicture p("big.gif", pictest::makeGif(3, 2, map, 0, {{1, 0, 6, 5, std::vector<uint8_t>(30, 1)}}));
  ASSERT_TRUE(p.pic.hasData());
  EXPECT_EQ(p.pic.width, 3);
  EXPECT_EQ(p.pic.height, 2);
  // The 3-pixel rows take 6 bytes each, without the rounding to 4 bytes that the BMP pictures
  // have.
  EXPECT_EQ(p.pic.dataBytes, 3u * 2 * 2);
  // The frame starts at x = 1, so column 0 stays uncovered; the part past the 3 x 2 screen is cut
  // off.
  EXPECT_EQ(px16(p.pic, 0, 0), 0u);
  EXPECT_EQ(px16(p.pic, 1, 0), 0xFFFFu);
  EXPECT_EQ(px16(p.pic, 2, 1), 0xFFFFu);
}

TEST(GifPicture, IndexesPastTheMapAndNoMapAreBlack) {
  PictureSettings s(16, 16);
  // Indexes up to 15 coded against a local map of 16, which is then taken out: the frame meets
  // the global map of 4 entries.
  GifFrame f{0, 0, 4, 1, {1, 3, 9, 15}};
  f.localMap = pictest::greyMap(16);
  // The local map's packed byte is at 34: 13 header bytes, 4 global entries of 3 bytes, then 9
  // into the image descriptor.
  auto past = dropMap(pictest::makeGif(4, 1, pictest::greyMap(4), 0, {f}), 13 + 12 + 9);
  FilePicture p("past.gif", past);
  ASSERT_TRUE(p.pic.hasData());
  // A grey map of 4 steps by 85, so index 1 is 85 and index 3 is white; 9 and 15 lie past it and
  // fall back to black.
  EXPECT_EQ(px16(p.pic, 0, 0), opaque565(85, 85, 85));
  EXPECT_EQ(px16(p.pic, 1, 0), 0xFFFFu);
  EXPECT_EQ(px16(p.pic, 2, 0), 1u);
  EXPECT_EQ(px16(p.pic, 3, 0), 1u);
  // No map at all.
  auto none = dropMap(pictest::makeGif(4, 1, pictest::greyMap(16), 0, {{0, 0, 4, 1, {1, 3, 9, 15}}}), 10);
  FilePicture q("none.gif", none);
  ASSERT_TRUE(q.pic.hasData());
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px16(q.pic, x, 0), 1u);
}

TEST(GifPicture, FramesOfAnAnimation) {
  // Both heap levels must end in the same frames; only the moment of decoding differs.
  for (bool normal : {true, false}) {
    PictureSettings s(8, 16);
    // At the normal level frames are decoded while loading; under pressure on first use.
    if (normal)
      pictest::heapNormal();
    else
      pictest::heapPressed();
    std::vector<GifFrame> frames;
    for (int i = 0; i < 3; ++i) {
      // Frame i lies at x = i and is filled with index i + 1, so place and content both identify
      // it.
      GifFrame f{i, 0, 2, 2, std::vector<uint8_t>(4, static_cast<uint8_t>(i + 1))};
      f.control = pictest::gifControl(i, 10 * i, -1);
      frames.push_back(f);
    }
    frames.push_back({3, 1, 5, 5, std::vector<uint8_t>(25, 2)});   // reaches past the screen
    frames.push_back({10, 10, 2, 2, std::vector<uint8_t>(4, 2)});  // wholly outside it
    FilePicture p("anim.gif", pictest::makeGif(4, 3, pictest::greyMap(4), 0, frames));
    // An animation has no single decoded picture; its pixels are reached through the frame list.
    EXPECT_FALSE(p.pic.hasData());
    ASSERT_EQ(p.pic.frameCount(), 5);
    EXPECT_EQ(p.pic.width, 4);
    EXPECT_EQ(p.pic.bpp, 8);
    VGifItem** items = p.pic.frames.items;
    EXPECT_EQ(items[1]->rect, VRect(1, 0, 2, 2));
    EXPECT_EQ(items[2]->handType(), 2);
    EXPECT_EQ(items[2]->control.delay(), 20);
    // The frame at (3, 1) on the 4 x 3 screen shows 4 - 3 = 1 column and 3 - 1 = 2 rows of its 5 x
    // 5.
    EXPECT_EQ(items[3]->visWidth, 1);
    EXPECT_EQ(items[3]->visHeight, 2);
    EXPECT_EQ(items[4]->visWidth, 0);
    VHashFrm* cache = hashFrmArr[VHashFrm::kFrmBuf];
    // Frames are in the cache after loading only at the normal level; under pressure it is still
    // empty here.
    EXPECT_EQ(cache->leastRecent() != nullptr, normal);
    for (int i = 0; i < 5; ++i) {
      VFrmPix* px = items[i]->findFrame(p.pic.frames.decoder);
      ASSERT_NE(px, nullptr) << i;
      if (i == 4) {
        // A frame wholly off the screen still yields an entry, but one without pixels, so callers
        // must test both pointers.
        EXPECT_EQ(px->pixels, nullptr);
        continue;
      }
      ASSERT_NE(px->pixels, nullptr) << i;
      const int grey = (i == 3 ? 2 : i + 1) * 85;  // map entry i + 1, as grey bytes
      EXPECT_EQ(px->pixels[0], grey) << i;
      EXPECT_EQ(px->width, items[i]->visWidth);
      EXPECT_EQ(items[i]->findFrame(p.pic.frames.decoder), px);  // cached
      // copy() hands out a separate block that the caller frees with the same size.
      uint8_t* c = px->copy();
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(std::memcmp(c, px->pixels, px->size), 0);
      VFreeSysHeap(c, px->size);
    }
  }
}

TEST(GifPicture, ReReadingAFrameDoesNotGrowTheDecoder) {
  PictureSettings s(16, 16);
  pictest::heapPressed();
  std::vector<GifFrame> frames = {{0, 0, 2, 2, {1, 1, 1, 1}}, {0, 0, 2, 2, {2, 2, 2, 2}}};
  frames[1].localMap = pictest::greyMap(8);  // a local map is copied into every saved image
  FilePicture p("anim.gif", pictest::makeGif(2, 2, pictest::greyMap(4), 0, frames));
  ASSERT_EQ(p.pic.frameCount(), 2);
  VGifDecoder* d = p.pic.frames.decoder;
  // The stream position after loading, which later decodes must restore.
  const uint32_t at = p.pic.frames.stream->tell();
  for (int i = 0; i < 1000; ++i) {
    VFrmPix* px = p.pic.frames.items[i % 2]->findFrame(d);
    ASSERT_NE(px, nullptr);
    ASSERT_NE(px->pixels, nullptr);
    // Frame 0 uses the global map (index 1 is 85); frame 1 uses its local map of 8, where index 2
    // is 2 * 255 / 7 = 72 and not the global 170.
    const uint32_t g = i % 2 == 0 ? 85 : 2 * 255 / 7;
    ASSERT_EQ(px->pixels[0] | px->pixels[1] << 8, static_cast<int>(opaque565(g, g, g))) << i;
    ASSERT_LE(gifSavedImages(d), 1);
    ASSERT_EQ(p.pic.frames.stream->tell(), at);  // the stream is put back where it was
    VFrmPix::reapFrmBuf();                       // released, so the next use decodes again
  }
}

TEST(GifPicture, FramesOfTwoFilesNeverMix) {
  PictureSettings s(8, 16);
  pictest::heapPressed();
  // Two animations whose frames lie at the same offsets, open at the same time.
  auto make = [](uint8_t v) {
    return pictest::makeGif(1, 1, pictest::greyMap(4), 0, {{0, 0, 1, 1, {v}}, {0, 0, 1, 1, {v}}});
  };
  FilePicture a("a.gif", make(1));
  FilePicture b("b.gif", make(3));
  ASSERT_EQ(a.pic.frameCount(), 2);
  ASSERT_EQ(b.pic.frameCount(), 2);
  // Equal offsets are the point of the test: a cache that told frames apart by offset alone would
  // give b the frame of a.
  ASSERT_EQ(a.pic.frames.items[1]->offset, b.pic.frames.items[1]->offset);
  EXPECT_EQ(a.pic.frames.items[1]->findFrame(a.pic.frames.decoder)->pixels[0], 85);
  EXPECT_EQ(b.pic.frames.items[1]->findFrame(b.pic.frames.decoder)->pixels[0], 255);
  // Asked again once b's frame has been fetched, a must still get its own pixels.
  EXPECT_EQ(a.pic.frames.items[1]->findFrame(a.pic.frames.decoder)->pixels[0], 85);
}

TEST(GifPicture, CanvasLargerThanTheTemporaryHeap) {
  PictureSettings s(16, 16);
  // A logical screen of 30,000 x 30,000: its canvas cannot be had, the picture stays empty.
  GifFrame f{0, 0, 1, 1, {1}};
  // At 2 bytes per pixel the canvas would take 1,800,000,000 bytes, although the file itself is
  // tiny.
  FilePicture p("big.gif", pictest::makeGif(30000, 30000, pictest::greyMap(2), 0, {f}));
  EXPECT_FALSE(p.pic.hasData());
  EXPECT_EQ(p.pic.frameCount(), 0);
  // The failed load must hand back whatever it took from the temporary heap.
  EXPECT_EQ(tempHeapObj.used(), 0u);
}

TEST(GifPicture, GifInsideTheProjectFile) {
  PictureSettings s(16, 16);
  std::vector<GifFrame> frames = {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}};
  project_builder::Picture p;
  p.width = 1;
  p.height = 1;
  p.format = project_builder::PictureFormat::Gif;
  p.pixels = pictest::makeGif(1, 1, pictest::greyMap(4), 0, frames);
  project_builder::Project proj;
  std::vector<uint32_t> ids;
  auto file = project_builder::buildWithPictures(proj, {project_builder::encodePicture(p, 16)}, &ids);
  ASSERT_TRUE(file);
  pictest::RecordingReader reader(*file);
  s.setProject(&reader);
  // With no memory image given, the record is read from the project set above, under the id the
  // builder assigned.
  VTmpBgBuf* pic = VTmpBgBuf::lookupBgBufHashTab(ids[0], nullptr);
  ASSERT_NE(pic, nullptr);
  ASSERT_EQ(pic->frameCount(), 2);
  VFrmPix* px = pic->frames.items[1]->findFrame(pic->frames.decoder);
  ASSERT_NE(px, nullptr);
  ASSERT_NE(px->pixels, nullptr);
  // The second frame holds index 2 of the 4-step map, which is grey 170.
  EXPECT_EQ(px->pixels[0] | px->pixels[1] << 8, static_cast<int>(opaque565(170, 170, 170)));
}

}  // namespace
