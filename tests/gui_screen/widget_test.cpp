// The widget base: its default slots, tick stamps, the trigger link, the dirty-rectangle test and
// the BMP, GIF and JPEG snapshots of its image, read back with the file formats' own rules and
// libraries.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// libjpeg's header needs the stdio types first.
#include <jpeglib.h>

#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/widget/VWidget.h"
#include "shared/byteio.h"
#include "tests/support/board_dir.h"

namespace {

using byteio::get_i32le;
using byteio::get_u16le;
using byteio::get_u32le;

// A widget with an image of w x h pixels and, when asked, dirty rectangles and a press result.
class TestWidget : public VKvWidget {
 public:
  // With a width or height of 0 no image is made, which the tests of empty widgets rely on.
  TestWidget(int w, int h, int bits) {
    frame = VRect(0, 0, w, h);
    localRect = VRect(0, 0, w, h);
    if (w > 0 && h > 0) image.init(w, h, bits, 0);
  }
  // A null answer marks the end of the list for whoever walks the rectangles by index.
  const VRect* getDirtyRect(int i) override {
    return i >= 0 && i < static_cast<int>(dirty.size()) ? &dirty[static_cast<size_t>(i)] : nullptr;
  }
  // Counts the calls and returns a value set by the test, so a trigger can be followed from one
  // widget to the other.
  int dealButtonDown() override {
    ++presses;
    return pressResult;
  }
  std::vector<VRect> dirty;
  int presses = 0;
  int pressResult = 0;
};

// Spreads a 5-6-5 pixel to 8 bits per colour by shifting and takes the plain mean, rounded down.
// White gives (248 + 252 + 248) / 3 = 249, not 255.
uint8_t greyOf(uint32_t c) {
  return static_cast<uint8_t>((((c >> 8) & 0xF8) + ((c >> 3) & 0xFC) + ((c & 0x1F) << 3)) / 3);
}

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<uint8_t> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary, so the file is written out and closed when the statement ends.
void writeFile(const std::string& name, const std::vector<uint8_t>& b) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A BMP file of the image at `bits` (16 raw, 8 grey), built from the format's rules alone: the
// 14- and 40-byte heads, the three masks or 256 grey entries, rows of 4-byte multiples bottom-up.
std::vector<uint8_t> expectedBmp(const VMemory& m, int bits) {
  const int words = bits == 16 ? 3 : 256;
  // Rounds a row up to whole 32-bit words. Seven pixels of 16 bits are 112 bits, which need 4
  // words or 16 bytes, 2 of them padding.
  const uint32_t stride = (static_cast<uint32_t>(m.width) * static_cast<uint32_t>(bits) + 31) / 32 * 4;
  const uint32_t off = 54 + 4 * static_cast<uint32_t>(words);
  // The vector starts as zeros, so header fields not set below and the padding of the rows are
  // expected to be 0 in the file as well.
  std::vector<uint8_t> f(off + stride * static_cast<uint32_t>(m.height));
  f[0] = 'B';
  f[1] = 'M';
  byteio::put_u32le(&f[2], static_cast<uint32_t>(f.size()));
  byteio::put_u32le(&f[10], off);
  byteio::put_u32le(&f[14], 40);
  byteio::put_u32le(&f[18], static_cast<uint32_t>(m.width));
  byteio::put_u32le(&f[22], static_cast<uint32_t>(m.height));
  byteio::put_u16le(&f[26], 1);
  byteio::put_u16le(&f[28], static_cast<uint16_t>(bits));
  // 3 means that the colour masks follow the heads, 0 means plain uncompressed pixels.
  byteio::put_u32le(&f[30], bits == 16 ? 3 : 0);
  byteio::put_u32le(&f[34], stride * static_cast<uint32_t>(m.height));
  if (bits == 16) {
    byteio::put_u32le(&f[54], 0xF800);
    byteio::put_u32le(&f[58], 0x07E0);
    byteio::put_u32le(&f[62], 0x001F);
  } else {
    // Entry i is the grey of level i, so a pixel byte is its own brightness.
    for (uint32_t i = 0; i < 256; ++i) byteio::put_u32le(&f[54 + 4 * i], i | i << 8 | i << 16);
  }
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      // Image row 0 goes to the last row of the file: with 5 rows, row y is stored at place 4 - y.
      uint8_t* p =
          &f[off + stride * static_cast<uint32_t>(m.height - 1 - y) + static_cast<uint32_t>(x * bits / 8)];
      // An 8-bit image already holds the bytes to be stored; only 16-bit pixels are turned into
      // grey.
      const uint32_t c = m.getMemPixel(x, y);
      if (bits == 16)
        byteio::put_u16le(p, static_cast<uint16_t>(c));
      else
        *p = m.bitsPerPixel == 16 ? greyOf(c) : static_cast<uint8_t>(c);
    }
  return f;
}

// Colour steps differ between x and y, so swapped axes or a shifted row change the result. The
// same seed gives the same image, which lets a second widget stand for an expected state.
void fillPattern(VMemory& m, uint32_t seed) {
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      m.setMemPixel(x, y, VColor((seed + 0x0841u * x + 0x1003u * y) & 0xFFFF));
}

class WidgetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // The panel's depth, which a widget without an image falls back on.
    system_info.colorBits = 16;
  }
  std::string file(const std::string& n) const { return dir_ / n; }
  test_support::BoardDir dir_{"gui_widget"};
};

TEST(Widget, DefaultSlotsTakeNothing) {
  TestWidget w(4, 4, 16);
  const VKvWidget& base = w;
  const VKvWidget::FrameInfo fr = base.getFrame();
  EXPECT_EQ(fr.kind, 1);
  EXPECT_EQ(fr.width, 0);
  const VKvWidget::BrowseInfo b = base.getBrowseInfo();
  EXPECT_EQ(b.hPos, 0);
  EXPECT_EQ(b.vPos, 0);
  EXPECT_EQ(b.hExtent, 1);
  EXPECT_EQ(b.vExtent, 1);
  // Calls made through the base class show that these slots can be used on any widget without
  // knowing its type.
  VKvWidget& any = w;
  // Joined with a bitwise or, the results are 0 only if each single one is 0.
  EXPECT_EQ(any.doUp() | any.doDown() | any.doNext() | any.doPrev() | any.doExe() | any.doEsc(), 0);
  EXPECT_EQ(any.browseTo(3, 4) | any.browseBy(1, 1) | any.wheel(1) | any.swLibText() | any.offsetPlcAddr(5),
            0);
  VRect hot[4];
  EXPECT_EQ(any.hotRects(hot, 4), 0);
  EXPECT_EQ(any.canOffsetReg(), 1);
  EXPECT_EQ(any.doOffsetReg(), 1);
  EXPECT_EQ(any.isLocking(), 0);
  w.flags = VKvWidget::kBusy;
  EXPECT_NE(any.isLocking(), 0);
  // Painting and touching need shown and not hidden; the flags alone say so.
  for (auto [flags, visible] : {std::pair{0x0u, false}, {0x1u, true}, {0x81u, false}, {0x80u, false}}) {
    w.flags = flags;
    EXPECT_EQ(w.isVisible(), visible) << flags;
  }
  EXPECT_EQ(w.idleTicks, 65535);
  EXPECT_EQ(w.holdCounter, 0);
  EXPECT_EQ(VKvWidget().frame, VRect::Zero());
}

TEST(Widget, UpdateLocaltimeFiresOncePerPeriodAcrossTheWrap) {
  TestWidget w(1, 1, 16);
  // The tick counter is global, so its value is put back at the end. The checks in between do not
  // stop the test, so that line is reached.
  const uint32_t saved = timer_info.load();
  // The rows build on each other: each one starts from the stamp the row before has left, so their
  // order matters.
  struct Step {
    uint32_t now;
    int n;
    int fired;
    uint32_t stamp;
  } steps[] = {
      {100, 0, 1, 100},                  // 0 always restamps
      {100, 0, 1, 100},                  //
      {104, 5, 0, 100},                  // 4 of 5 ticks
      {105, 5, 1, 105},                  // fires and restarts the count
      {109, 5, 0, 105},                  //
      {0xFFFFFFFEu, 5, 1, 0xFFFFFFFEu},  // a long way on
      {2, 5, 0, 0xFFFFFFFEu},            // 4 ticks across the wrap
      {3, 5, 1, 3},                      // 5 ticks across the wrap
  };
  w.stamp = 100;
  for (const Step& s : steps) {
    // The elapsed time is an unsigned difference, which stays right across the wrap: from
    // 0xFFFFFFFE to 2 it is 4 ticks, to 3 it is 5.
    timer_info = s.now;
    EXPECT_EQ(w.updateLocaltime(s.n), s.fired) << s.now;
    EXPECT_EQ(w.stamp, s.stamp) << s.now;
  }
  timer_info = saved;
}

TEST(Widget, TriggerAndDirtyRectangles) {
  TestWidget w(30, 30, 16), target(5, 5, 16);
  // Without a linked widget the trigger has nothing to call and answers 0.
  EXPECT_EQ(w.trigExe(), 0);
  target.pressResult = 4;
  w.setTrigExe(&target);
  // The trigger presses the linked widget and passes that widget's result through.
  EXPECT_EQ(w.trigExe(), 4);
  EXPECT_EQ(target.presses, 1);

  EXPECT_EQ(w.isInDirtyRts(VRect(0, 0, 30, 30)), 0) << "no dirty rectangle";
  w.dirty = {VRect(0, 0, 2, 2), VRect(10, 10, 10, 10)};  // the second is (10,10)-(19,19)
  // Both edges belong to a rectangle, so one shared pixel such as (19, 19) is enough, while an
  // area starting at x = 20 misses. An area whose right edge lies left of its left edge covers
  // nothing.
  struct Case {
    VRect area;
    int in;
  } cases[] = {
      {VRect::fromEdges(19, 19, 25, 25), 1},  // touches the corner pixel
      {VRect::fromEdges(20, 10, 29, 19), 0},  // right beside it
      {VRect::fromEdges(1, 1, 1, 1), 1},      // inside the first
      {VRect::fromEdges(5, 5, 4, 4), 0},      // empty
  };
  for (const Case& c : cases) EXPECT_EQ(w.isInDirtyRts(c.area), c.in) << c.area.left << "," << c.area.top;
}

TEST(Widget, RedrawTargetsTheClearedImage) {
  TestWidget w(6, 3, 16);
  fillPattern(w.image, 7);
  // The drawing object is shared and would go on pointing at this widget's image after the test,
  // so its old target is restored at the end.
  VMemory* before = drawObj.curMem;
  w.readyToRedraw();
  EXPECT_EQ(drawObj.curMem, &w.image);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(w.image.getMemPixel(x, y), 0u);
  drawObj.curMem = before;
}

TEST_F(WidgetFiles, LoadBmpInfOf8And16BitsAndHeightZero) {
  TestWidget w16(5, 3, 16), w8(5, 3, 8);
  struct Case {
    TestWidget* w;
    int asked;
    int bits;
    // Expected table entries: 3 masks or 256 greys. A 16-bit widget falls back to its own depth
    // for 0 and 32 and goes down to grey for 8, but an 8-bit widget is not raised to 16.
    int words;
  } cases[] = {{&w16, 16, 16, 3}, {&w16, 0, 16, 3}, {&w16, 32, 16, 3}, {&w16, 8, 8, 256}, {&w8, 16, 8, 256}};
  for (const Case& c : cases) {
    VBmpFileHead fh;
    VBmpInfoHead ih;
    uint32_t table[256] = {};
    EXPECT_EQ(c.w->loadBmpInf(fh, ih, table, c.asked), c.words) << c.asked;
    EXPECT_EQ(ih.bitCount, c.bits);
    EXPECT_EQ(ih.width, 5);
    EXPECT_EQ(ih.height, 3);
    // Five pixels need 12 bytes per row at 16 bits and 8 bytes at 8 bits, so the two files have 66
    // + 36 = 102 and 1078 + 24 = 1102 bytes.
    const uint32_t stride = (5u * static_cast<uint32_t>(c.bits) + 31) / 32 * 4;
    EXPECT_EQ(ih.sizeImage, stride * 3);
    EXPECT_EQ(fh.offBits, 54u + 4u * static_cast<uint32_t>(c.words));
    EXPECT_EQ(fh.fileSize, fh.offBits + ih.sizeImage);
    if (c.words == 3) {
      EXPECT_EQ(ih.compression, 3u);
      EXPECT_EQ(table[0], 0xF800u);
      EXPECT_EQ(table[1], 0x07E0u);
      EXPECT_EQ(table[2], 0x001Fu);
    } else {
      EXPECT_EQ(table[0x80], 0x808080u);
    }
  }
  // A widget 0 high (no image yet: the panel's depth) still gets a BMP height of 1.
  TestWidget flat(5, 0, 16);
  VBmpFileHead fh;
  VBmpInfoHead ih;
  // Not cleared beforehand, since only the returned count and the heads are looked at.
  uint32_t table[256];
  EXPECT_EQ(flat.loadBmpInf(fh, ih, table, 0), 3);
  EXPECT_EQ(ih.height, 1);
  EXPECT_EQ(ih.bitCount, 16);
}

TEST_F(WidgetFiles, Save2BmpNewExistingAndMismatchingFiles) {
  TestWidget w(7, 5, 16);  // odd width: rows are padded
  fillPattern(w.image, 0x1234);
  const std::string bmp = file("w.bmp");

  // A new file holds the whole widget whatever the area.
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect(2, 2, 1, 1), 0), 1);
  EXPECT_EQ(readFile(bmp), expectedBmp(w.image, 16));
  struct stat st {};
  ASSERT_EQ(::stat(bmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // An existing file of this widget: only the area's pixels are written.
  const std::vector<uint8_t> before = readFile(bmp);
  // Holds what the file should contain afterwards: the old pattern with the new pixels copied in
  // for the area alone.
  TestWidget changed(7, 5, 16);
  fillPattern(changed.image, 0x1234);
  // The whole widget gets new pixels, so one written outside the area would differ from the
  // expected file.
  fillPattern(w.image, 0x8001);
  const VRect area = VRect::fromEdges(1, 1, 3, 2);
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) changed.image.setMemPixel(x, y, w.image.getMemPixel(x, y));
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect::fromEdges(1, 1, 3, 2), 16), 1);
  const std::vector<uint8_t> after = readFile(bmp);
  EXPECT_EQ(after, expectedBmp(changed.image, 16));
  // The 14 and 40 bytes of the heads and the three masks of 4 bytes make 66.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 66, after.begin())) << "heads untouched";
  // An area reaching outside is cut to the image.
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect::fromEdges(-10, -10, 100, 100), 16), 1);
  EXPECT_EQ(readFile(bmp), expectedBmp(w.image, 16));

  // Written for another depth, or another size: rewritten whole as a new file.
  struct Other {
    // Each entry differs from the widget in one respect: the depth, the width or the height.
    int width, height, bits;
  } others[] = {{7, 5, 8}, {9, 5, 16}, {7, 4, 16}};
  for (const Other& o : others) {
    TestWidget foreign(o.width, o.height, 16);
    fillPattern(foreign.image, 0x5555);
    ASSERT_EQ(foreign.save2Bmp(bmp.c_str(), foreign.localRect, o.bits), 1);
    // The area is a single pixel, so a match of the whole file proves that it was written anew and
    // not patched.
    ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect(0, 0, 1, 1), 16), 1);
    EXPECT_EQ(readFile(bmp), expectedBmp(w.image, 16)) << o.width << "x" << o.height << "x" << o.bits;
  }
  // A file cut short behind its heads is no file of this widget either.
  std::vector<uint8_t> cut = expectedBmp(w.image, 16);
  // The heads still describe this widget, so the shortage can be noticed only by comparing the
  // length of the file.
  cut.resize(cut.size() - 4);
  writeFile(bmp, cut);
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect(0, 0, 1, 1), 16), 1);
  EXPECT_EQ(readFile(bmp), expectedBmp(w.image, 16));
}

TEST_F(WidgetFiles, Save2BmpGreyFrom16BitsAndFailures) {
  TestWidget w(6, 4, 16);
  fillPattern(w.image, 0xF00F);
  const std::string bmp = file("g.bmp");
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), w.localRect, 8), 1);
  EXPECT_EQ(readFile(bmp), expectedBmp(w.image, 8));
  // The area of an existing grey file is written as grey.
  TestWidget changed(6, 4, 16);
  fillPattern(changed.image, 0xF00F);
  fillPattern(w.image, 0x0421);
  // Pixel (5, 3) is the last of the 6 x 4 image and its row is the first in the file, which tests
  // both ends of the position calculation.
  changed.image.setMemPixel(5, 3, w.image.getMemPixel(5, 3));
  ASSERT_EQ(w.save2Bmp(bmp.c_str(), VRect(5, 3, 1, 1), 8), 1);
  EXPECT_EQ(readFile(bmp), expectedBmp(changed.image, 8));

  // 8-bit widgets keep their bytes.
  TestWidget w8(3, 2, 8);
  // These are raw bytes from 200 to 202. They must reach the file unchanged and not pass through
  // the grey conversion.
  for (int x = 0; x < 3; ++x) w8.image.setMemPixel(x, 1, VColor(200u + x));
  ASSERT_EQ(w8.save2Bmp(file("b8.bmp").c_str(), w8.localRect, 0), 1);
  EXPECT_EQ(readFile(file("b8.bmp")), expectedBmp(w8.image, 8));

  // The folder does not exist, so the file cannot be created and the result is 0; the GIF and JPEG
  // writers below must answer the same way.
  EXPECT_EQ(w.save2Bmp(file("none/x.bmp").c_str(), w.localRect, 16), 0);
  // The heads can be filled for a widget without height, but saving it is refused because there
  // are no pixels to write.
  EXPECT_EQ(TestWidget(4, 0, 16).save2Bmp(file("e.bmp").c_str(), VRect(0, 0, 1, 1), 16), 0);
  EXPECT_EQ(w.save2Bmp(bmp.c_str(), w.localRect, 4), 0) << "only 8 and 16 bits are written";
  EXPECT_EQ(w.save2Gif(file("none/x.gif").c_str()), 0);
  EXPECT_EQ(w.save2Jpg(file("none/x.jpg").c_str()), 0);
}

TEST_F(WidgetFiles, Save2GifReadsBackWithGiflib) {
  TestWidget w(9, 4, 16);
  fillPattern(w.image, 0x3C0F);
  const std::string gif = file("w.gif");
  ASSERT_EQ(w.save2Gif(gif.c_str()), 1);
  int error = 0;
  GifFileType* g = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(g, nullptr);
  // Reads the whole file at once, after which the decoded pixels are found in SavedImages.
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->SWidth, 9);
  EXPECT_EQ(g->SHeight, 4);
  ASSERT_EQ(g->ImageCount, 1);
  ASSERT_NE(g->SColorMap, nullptr);
  const uint8_t* px = g->SavedImages[0].RasterBits;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      // The raster has one byte per pixel and no padding. The colour is looked up through the
      // palette, so the order of its entries does not matter.
      const uint8_t i = px[y * 9 + x];
      const GifColorType c = g->SColorMap->Colors[i];
      const uint8_t grey = greyOf(w.image.getMemPixel(x, y));
      ASSERT_EQ(c.Red, grey) << x << "," << y;
      ASSERT_EQ(c.Green, grey);
      ASSERT_EQ(c.Blue, grey);
    }
  DGifCloseFile(g, &error);
}

// Decodes a JPEG file with libjpeg into RGB rows.
std::vector<uint8_t> decodeJpeg(const std::string& name, int* w, int* h) {
  FILE* f = std::fopen(name.c_str(), "rb");
  // Leaves w and h as the caller set them; the test starts them at 0, so the size check fails
  // there.
  if (f == nullptr) return {};
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // The output colour space has to be chosen after the header has been read and before
  // decompression starts.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  *w = static_cast<int>(d.output_width);
  *h = static_cast<int>(d.output_height);
  std::vector<uint8_t> rgb(static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3);
  // libjpeg advances output_scanline with each row read, which both ends the loop and places the
  // next row in the buffer.
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(d.output_scanline) * static_cast<size_t>(*w) * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return rgb;
}

TEST_F(WidgetFiles, Save2JpgDecodesWithLibjpeg) {
  // Four flat quarters, 16 x 16 each, so that the lossy coding keeps each colour near its value.
  TestWidget w(32, 32, 16);
  const uint32_t quarter[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  // The quarter's number is its row times 2 plus its column: pixel (20, 5) lies in quarter 1 and
  // gets 0x07E0.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) w.image.setMemPixel(x, y, VColor(quarter[(y / 16) * 2 + x / 16]));
  const std::string jpg = file("w.jpg");
  ASSERT_EQ(w.save2Jpg(jpg.c_str()), 1);
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = decodeJpeg(jpg, &width, &height);
  ASSERT_EQ(width, 32);
  ASSERT_EQ(height, 32);
  // A full 5-bit colour becomes 31 * 8 = 248 and a full 6-bit green 63 * 4 = 252, so white does
  // not reach 255.
  const int expect[4][3] = {{248, 0, 0}, {0, 252, 0}, {0, 0, 248}, {248, 252, 248}};
  for (int q = 0; q < 4; ++q) {
    // The middle of each quarter, such as (24, 8) for quarter 1, is sampled, away from the borders
    // where neighbouring colours mix.
    const int x = (q % 2) * 16 + 8, y = (q / 2) * 16 + 8;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb[static_cast<size_t>((y * 32 + x) * 3 + c)], expect[q][c], 24) << "quarter " << q;
  }
}

// A drawn widget in all three forms, left in the build folder for a person to open.
TEST_F(WidgetFiles, DrawnWidgetArtefacts) {
  TestWidget w(160, 96, 16);
  // Makes the cleared image the target of the drawing calls that follow.
  w.readyToRedraw();
  drawObj.brush = VBrush(1, VColor(0x001F), VColor(0));
  fillRect(drawObj, 0, 0, 160, 96, w.localRect);
  drawObj.brush = VBrush(1, VColor(0xFFE0), VColor(0));
  fillRect(drawObj, 20, 16, 60, 40, w.localRect);
  drawObj.pen = VPen(1, 3, VColor(0xF800));
  drawObj.drawLine(0, 95, 159, 0);
  // Detached before the widget and its image go away; saving works from the widget's own image.
  drawObj.curMem = nullptr;
  const std::string out = WIDGET_ARTEFACT_DIR;
  for (const char* ext : {"bmp", "gif", "jpg"}) {
    const std::string name = out + "/widget_snapshot." + ext;
    // Files of an earlier run are removed first, or a save that wrote nothing could still pass the
    // size check on the old file.
    std::remove(name.c_str());
    const std::string e = ext;
    const int r = e == "bmp"   ? w.save2Bmp(name.c_str(), w.localRect, 16)
                  : e == "gif" ? w.save2Gif(name.c_str())
                               : w.save2Jpg(name.c_str());
    EXPECT_EQ(r, 1) << name;
    EXPECT_GT(std::filesystem::file_size(name), 300u) << name;
  }
  // Compares against the image as drawn, so the picture left in the folder is known to show these
  // pixels.
  EXPECT_EQ(readFile(out + "/widget_snapshot.bmp"), expectedBmp(w.image, 16));
}

}  // namespace
