// The snapshot writers: BMP heads and rows, grey GIFs and JPEGs of a pixel memory, and their files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "gui/graphics/VJpegFile.h"
#include "gui/graphics/VSnapshot.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "shared/byteio.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"

namespace {

using byteio::get_u16le;
using byteio::get_u32le;

// A memory of w x h pixels whose (x, y) pixel is f(x, y).
template <class F>
VMemory memoryOf(int w, int h, int bpp, F f) {
  VMemory m(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.setMemPixel(x, y, VColor(f(x, y)));
  return m;
}

// The picture is 5 wide and 0 high, and the return value is the number of 32-bit words that stand
// between the heads and the pixels. The heads take 54 bytes, so three masks put the pixels at 54 +
// 3 * 4 = 66 and a grey table puts them at 54 + 256 * 4 = 1078. Bit counts 0 and 24 on a 16-bit
// panel both end in the mask form.
TEST(Snapshot, BmpHeadsOf16And8Bits) {
  struct Case {
    int bits, panel;
    uint32_t offset, compression, words;
  } cases[] = {
      {16, 16, 66, 3, 3}, {0, 16, 66, 3, 3}, {8, 16, 1078, 0, 256}, {8, 8, 1078, 0, 256}, {24, 16, 66, 3, 3}};
  for (const Case& c : cases) {
    VBmpFileHead fh;
    VBmpInfoHead ih;
    uint32_t pal[256] = {};
    const int words = fillBmpSnapshotHeads(5, 0, c.bits, c.panel, fh, ih, pal);
    EXPECT_EQ(static_cast<uint32_t>(words), c.words) << c.bits;
    EXPECT_EQ(fh.offBits, c.offset) << c.bits;
    EXPECT_EQ(ih.compression, c.compression) << c.bits;
    EXPECT_EQ(ih.height, 1);  // at least 1
    const int bits = ih.bitCount;
    // Rows are padded to whole 32-bit words: 5 pixels of 16 bits give (80 + 31) / 32 * 4 = 12
    // bytes, 5 of 8 bits give (40 + 31) / 32 * 4 = 8. With a height of 1 that is also the image
    // size.
    EXPECT_EQ(ih.sizeImage, static_cast<uint32_t>((5 * bits + 31) / 32 * 4)) << c.bits;
    EXPECT_EQ(fh.fileSize, fh.offBits + ih.sizeImage);
    // Three words are the red, green and blue masks of 5-6-5 pixels, which go with compression 3.
    // Otherwise entry i carries the grey i in all three channels, so 200 gives 0xC8C8C8.
    if (words == 3) {
      EXPECT_EQ(pal[0], 0xF800u);
      EXPECT_EQ(pal[1], 0x07E0u);
      EXPECT_EQ(pal[2], 0x001Fu);
    } else {
      EXPECT_EQ(pal[0], 0u);
      EXPECT_EQ(pal[200], 0xC8C8C8u);
    }
  }
}

TEST(Snapshot, BmpFilesReadBack) {
  pictest::TempDir dir;
  // Row 0 counts up from 0xF800 and row 1 has one colour, so a wrong row order or a shifted column
  // shows in the bytes.
  const VMemory m = memoryOf(3, 2, 16, [](int x, int y) { return y == 0 ? 0xF800u + x : 0x07E0u; });
  for (int bits : {16, 8}) {
    const std::string name = dir.file("s" + std::to_string(bits) + ".bmp");
    ASSERT_EQ(writeBmpSnapshot(name.c_str(), m, bits), 1);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u);  // never world-writable
    const auto f = pictest::readFile(name);
    ASSERT_GE(f.size(), 54u);
    // Fields are little-endian at fixed places: file size at byte 2, pixel offset at 10, bit count
    // at 28, masks or grey table from 54.
    const uint32_t off = get_u32le(f.data() + 10);
    EXPECT_EQ(get_u32le(f.data() + 2), f.size());
    EXPECT_EQ(get_u16le(f.data() + 28), bits);
    // Three pixels take 6 or 3 bytes, padded to 8 or 4.
    const uint32_t stride = bits == 16 ? 8 : 4;
    // Bottom-up: the file's first row is the memory's last.
    if (bits == 16) {
      EXPECT_EQ(off, 66u);
      EXPECT_EQ(get_u32le(f.data() + 54), 0xF800u);
      EXPECT_EQ(get_u16le(f.data() + off), 0x07E0u);
      // One stride on is memory row 0, and 4 bytes into it is column 2, hence 0xF800 + 2.
      EXPECT_EQ(get_u16le(f.data() + off + stride + 4), 0xF802u);
    } else {
      EXPECT_EQ(off, 1078u);
      EXPECT_EQ(get_u32le(f.data() + 54 + 4 * 7), 0x070707u);
      EXPECT_EQ(f[off], greyOf565(0x07E0));
      EXPECT_EQ(f[off + stride + 2], greyOf565(0xF802));
    }
  }
  // Written over an existing file; a missing folder fails.
  ASSERT_EQ(writeBmpSnapshot(dir.file("s16.bmp").c_str(), m, 16), 1);
  EXPECT_EQ(writeBmpSnapshot((dir.path() + "/none/x.bmp").c_str(), m, 16), 0);
  // A memory without pixels is refused like a path that cannot be opened.
  EXPECT_EQ(writeBmpSnapshot(dir.file("e.bmp").c_str(), VMemory(), 16), 0);
}

TEST(Snapshot, BmpSnapshotIsAPictureAgain) {
  // What the snapshot writer makes, the picture reader takes back pixel for pixel.
  pictest::PictureSettings s(16, 16);
  pictest::TempDir dir;
  // The values are all different and run from 1 to 0x20C7, so they fit 16 bits and a misplaced
  // pixel has a different source value.
  const VMemory m = memoryOf(7, 3, 16, [](int x, int y) { return 0x1000u * y + 0x21u * x + 1; });
  const std::string name = dir.file("s.bmp");
  ASSERT_EQ(writeBmpSnapshot(name.c_str(), m, 16), 1);
  FILE* f = std::fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  VTmpBgBuf pic;
  // 16-bit bitmaps are not among the reader's bit counts: the picture has the size, pixels 0.
  EXPECT_EQ(pic.loadBmp(f), 1);
  std::fclose(f);
  EXPECT_EQ(pic.width, 7);
  // The 8-bit grey form is read back through its grey table.
  ASSERT_EQ(writeBmpSnapshot(name.c_str(), m, 8), 1);
  // The earlier handle is closed before the writer replaces the file, and a new one starts at its
  // first byte.
  f = std::fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  VTmpBgBuf grey;
  ASSERT_EQ(grey.loadBmp(f), 1);
  std::fclose(f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint32_t g = greyOf565(0x1000u * y + 0x21u * x + 1);
      // The loaded picture holds two bytes a pixel, low byte first, although the file had one;
      // rowBytes gives the distance between rows.
      const uint8_t* p = grey.data + y * grey.rowBytes + 2 * x;
      ASSERT_EQ(static_cast<uint32_t>(p[0] | p[1] << 8), opaque565(g, g, g)) << x << "," << y;
    }
}

TEST(Snapshot, GifAndJpegFiles) {
  pictest::TempDir dir;
  const VMemory m16 = memoryOf(4, 2, 16, [](int x, int) {
    return std::array<uint32_t, 4>{0xFFFF, 0xF800, 0x07E0, 1}[x];
  });
  const std::string gif = dir.file("s.gif");
  ASSERT_EQ(writeGifSnapshot(gif.c_str(), m16), 1);
  int error = 0;
  GifFileType* g = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  ASSERT_EQ(g->ImageCount, 1);
  // The pixels belong to g, so they must be checked before DGifCloseFile frees them.
  const uint8_t* px = g->SavedImages[0].RasterBits;
  EXPECT_EQ(px[0], greyOf565(0xFFFF));
  EXPECT_EQ(px[1], greyOf565(0xF800));
  EXPECT_EQ(px[2], greyOf565(0x07E0));
  // The colour map is a grey ramp here: the entry for index g has the value g.
  EXPECT_EQ(g->SColorMap->Colors[px[1]].Green, px[1]);
  DGifCloseFile(g, &error);
  // 8-bit memories are copied as they are.
  const VMemory m8 = memoryOf(3, 1, 8, [](int x, int) { return 10u + x; });
  ASSERT_EQ(writeGifSnapshot(gif.c_str(), m8), 1);
  g = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->SavedImages[0].RasterBits[2], 12);
  DGifCloseFile(g, &error);

  const std::string jpg = dir.file("s.jpg");
  const VMemory red = memoryOf(8, 8, 16, [](int, int) { return 0xF800u; });
  ASSERT_EQ(writeJpgSnapshot(jpg.c_str(), red), 1);
  int w = 0, h = 0;
  uint8_t* rgb = read_JPEG_file(jpg.c_str(), &w, &h);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  // JPEG is lossy, so pure red is checked with a margin and not for exact channel values.
  EXPECT_GT(rgb[0], 200);
  EXPECT_LT(rgb[1], 40);
  // The pixel buffer passes to the caller, who gives it back to the system heap.
  VFreeSysHeap2(rgb);
  EXPECT_EQ(writeJpgSnapshot((dir.path() + "/none/x.jpg").c_str(), red), 0);
  EXPECT_EQ(writeGifSnapshot((dir.path() + "/none/x.gif").c_str(), red), 0);
}

}  // namespace
