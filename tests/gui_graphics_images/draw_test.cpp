// Drawing images into memories: placement and cutting, palette expansion onto deeper memories,
// animations over the whole memory and the alpha plane handed over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/graphics/VDrawImg.h"
#include "tests/gui_graphics_images/image_fixture.h"

namespace {

using imgtest::ImageSettings;
using imgtest::Pictures;

// fill stores only as many low bytes as a pixel has, so an 8-bit memory holds 0x77 and a 32-bit
// one 0x00007777.
constexpr uint32_t kFill = 0x7777;

// Pixel (x, y) of a memory of 8, 16 or 32 bits, its bytes low first.
uint32_t memPixel(const VMemory& m, int x, int y) {
  const int bytes = m.bitsPerPixel / 8;
  const uint8_t* p = m.data + static_cast<size_t>(y) * m.rowBytes + static_cast<size_t>(x) * bytes;
  uint32_t v = 0;
  // The cast comes before the shift because a byte of 0x80 or more moved up by 24 would not fit a
  // signed int.
  for (int b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
  return v;
}

// Writes whole pixels only; bytes of a row beyond the width keep what they had.
void fill(VMemory& m, uint32_t v) {
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      uint8_t* p =
          m.data + static_cast<size_t>(y) * m.rowBytes + static_cast<size_t>(x) * (m.bitsPerPixel / 8);
      for (int b = 0; b < m.bitsPerPixel / 8; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

// Copies rowBytes, not just the width, for each row, so comparing two copies also shows a write
// into row padding.
std::vector<uint8_t> bytesOf(const VMemory& m) {
  return std::vector<uint8_t>(m.data, m.data + static_cast<size_t>(m.rowBytes) * m.height);
}

// The palette of the edge cases: high bytes set, so that only the memory's depth / 8 low bytes
// may arrive.
uint32_t paletteEntry(uint32_t i) { return 0xA5000000u | (0x0400u + i * 0x0111u); }
// One entry for each index that bpp bits can hold, 16 of them at 4 bits, so no pixel value lacks a
// colour. Entry 3 is 0xA5000733, which should arrive as 0x0733 at 16 bits and as 0x33 at 8.
std::vector<uint32_t> palette(int bpp) {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < (1u << bpp); ++i) p.push_back(paletteEntry(i));
  return p;
}

TEST(DrawImage, NothingWithoutDataOrAtAPositionOutsideTheMemory) {
  // Declared before the pictures and so destroyed after them; the cached images are released last.
  ImageSettings s(16, 16);
  Pictures p({project_builder::encodePicture(
      imgtest::picture(
          4, 4, 16, [](int x, int y) { return 0x100 + x + y; }, {}, std::vector<uint8_t>(16, 99)),
      16)});
  s.setProject(&p.reader);
  VImage* good = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 4), nullptr, 0);
  VImage* empty = VImage::lookupImgBufHashTab(3, VRect(0, 0, 4, 4), nullptr, 0);  // no record there
  ASSERT_TRUE(good->hasData());
  ASSERT_FALSE(empty->hasData());
  struct Case {
    VImage* img;
    int x, y;
  };
  // On the 6 x 5 memory, x = 6 and y = 5 are the first positions outside. 40000 does not fit a
  // signed 16-bit coordinate, where it would wrap to -25536.
  const Case cases[] = {{empty, 0, 0}, {good, -1, 0}, {good, 0, -1},
                        {good, 6, 0},  {good, 0, 5},  {good, 40000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // Fresh memories for each case, so that a stray write is reported under the position that
    // caused it.
    VMemory m(6, 5, 16), alpha(3, 3, 8);
    fill(m, kFill);
    fill(alpha, 0x33);
    const std::vector<uint8_t> before = bytesOf(m), alphaBefore = bytesOf(alpha);
    drawImage(drawObj, c.x, c.y, *c.img, &m, &alpha);
    EXPECT_EQ(bytesOf(m), before);
    EXPECT_EQ(bytesOf(alpha), alphaBefore);
  }
  // The control: at a position inside, both change.
  VMemory m(6, 5, 16), alpha(3, 3, 8);
  // Position (5, 4) is the last pixel, so only picture pixel (0, 0) with value 0x100 fits. The
  // alpha target is filled up to its far corner all the same.
  drawImage(drawObj, 5, 4, *good, &m, &alpha);
  EXPECT_EQ(memPixel(m, 5, 4), 0x100u);
  EXPECT_EQ(memPixel(alpha, 2, 2), 99u);
}

TEST(DrawImage, AFourBitPictureOfWidthThreeReadsTwoBytesOfEachRow) {
  ImageSettings s(16, 16);
  // Values run from 1 to 6, so colour 15 can only come from the bits planted below.
  auto value = [](int x, int y) -> uint32_t { return 1 + x + 3 * y; };
  project_builder::Picture pic = imgtest::picture(3, 2, 4, value, palette(4));
  // Row bytes are 4: the high nibble of byte 1 and bytes 2-3 hold colour 15, which must not show.
  for (int y = 0; y < 2; ++y) {
    // Row 0 starts as 0x21 0x03. The OR turns the second byte into 0xF3, leaving pixel 2 in the
    // low nibble. This has to happen before the picture is encoded.
    pic.pixels[y * 4 + 1] |= 0xF0;
    pic.pixels[y * 4 + 2] = pic.pixels[y * 4 + 3] = 0xFF;
  }
  Pictures p({project_builder::encodePicture(pic, 16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 3, 2), nullptr, 0);
  ASSERT_EQ(img->rowBytes, 4);
  VMemory m(6, 2, 16);
  fill(m, kFill);
  drawImage(drawObj, 1, 0, *img, &m, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      // The picture covers columns 1 to 3; pixel (2, 0) has value 3 and shows as 0x0733. Reading
      // one nibble too many would put entry 15, 0x13FF, into column 4 in place of the fill.
      const uint32_t want = x >= 1 && x <= 3 ? paletteEntry(value(x - 1, y)) & 0xFFFF : kFill;
      EXPECT_EQ(memPixel(m, x, y), want) << x << "," << y;
    }
}

struct EdgeCase {
  int bpp;       // of the picture
  int memDepth;  // of the memory
};

TEST(DrawImage, PicturesAreCutAtTheRightAndBottomEdges) {
  // 16 on 16 takes the copy; the rest expand their palettes (1 bit least significant first, 4
  // bits the even pixel low, 8 bits a byte each), with the memory's depth / 8 bytes of an entry.
  const EdgeCase cases[] = {{16, 16}, {1, 16}, {4, 16}, {8, 16}, {4, 8}, {8, 32}};
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits on " << c.memDepth);
    ImageSettings s(16, 16);
    const uint32_t mask = (1u << c.bpp) - 1;
    // At 16 bits the value differs at every position, for example 0x0921 at (1, 2), so a shifted
    // copy cannot pass. With a palette the index stays within the mask; at 1 bit it alternates by
    // column only.
    auto value = [&](int x, int y) -> uint32_t {
      return c.bpp == 16 ? 0x0900u + 16 * y + x : (x + 2 * y + 1) & mask;
    };
    Pictures p({project_builder::encodePicture(
        imgtest::picture(4, 4, c.bpp, value, c.bpp < 16 ? palette(c.bpp) : std::vector<uint32_t>{}), 16)});
    s.setProject(&p.reader);
    VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 4), nullptr, 0);
    ASSERT_TRUE(img->hasData());
    // Shifting a 32-bit value by 32 is undefined, so the full mask is written out for that depth.
    const uint32_t memMask = c.memDepth == 32 ? 0xFFFFFFFFu : (1u << c.memDepth) - 1;
    for (int at : {0, 4}) {  // inside, and cut to 2 x 1 at the corner
      SCOPED_TRACE(at);
      VMemory m(6, 5, c.memDepth);
      fill(m, kFill);
      drawImage(drawObj, VPoint(at, at), *img, &m, nullptr);
      for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
          // Only the picture's rectangle is tested here, as the loops already stop at the memory's
          // edges. Outside it value is not called, since its arguments could be negative.
          const bool inside = x >= at && x < at + 4 && y >= at && y < at + 4;
          const uint32_t v = inside ? value(x - at, y - at) : 0;
          // For 4 bits on 8 with the picture at (4, 4), memory pixel (5, 4) is picture pixel (1,
          // 0): index 2, entry 0xA5000622, expected 0x22. Untouched pixels are 0x77.
          const uint32_t want = !inside ? kFill & memMask : c.bpp == 16 ? v : paletteEntry(v) & memMask;
          EXPECT_EQ(memPixel(m, x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(DrawImage, AnAnimationFillsTheWholeMemoryWhereverItIsPlaced) {
  ImageSettings s(16, 16);
  std::vector<GifColorType> map = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  // Each pixel of the 2 x 2 frame has its own colour, so after stretching to 6 x 4 each corner of
  // the memory identifies one source pixel.
  pictest::GifFrame f0(0, 0, 2, 2, {1, 2, 3, 4});
  // The second frame makes this an animation. It holds colour 2 at (0, 0), where frame 0 has
  // colour 1, so the check of that corner also tells which frame was drawn.
  pictest::GifFrame f1(0, 0, 1, 1, {2});
  Pictures p(
      {project_builder::encodePicture(imgtest::gifPicture(pictest::makeGif(2, 2, map, 0, {f0, f1})), 16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 6, 4), nullptr, 0x80000001);
  ASSERT_TRUE(img->isAnimated());
  // The index is reset before the step so that the frame shown is the first one, whatever the
  // lookup left behind.
  img->resetIdx();
  img->sw2Next();
  for (VPoint at : {VPoint(0, 0), VPoint(5, 3), VPoint(2, 1)}) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    VMemory m(6, 4, 16);
    fill(m, kFill);
    drawImage(drawObj, at, *img, &m, nullptr);
    EXPECT_EQ(memPixel(m, 0, 0), imgtest::frameColour(map[1], 16));
    EXPECT_EQ(memPixel(m, 5, 0), imgtest::frameColour(map[2], 16));
    EXPECT_EQ(memPixel(m, 0, 3), imgtest::frameColour(map[3], 16));
    EXPECT_EQ(memPixel(m, 5, 3), imgtest::frameColour(map[4], 16));
    // None of the four frame colours equals the fill, so a pixel still holding it was not painted.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_NE(memPixel(m, x, y), kFill) << x << "," << y;
  }
}

TEST(DrawImage, ANullTargetIsTheCurrentMemoryWhichStaysAsItWas) {
  ImageSettings s(16, 16);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(2, 2, 16, [](int, int) { return 0x0ABC; }), 16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 2, 2), nullptr, 0);
  VMemory cur(3, 3, 16), other(3, 3, 16);
  VDraw d;
  // The draw object only points at the memory, which stays owned by the test.
  d.curMem = &cur;
  drawImage(d, 1, 1, *img, nullptr, nullptr);
  // Placed at (1, 1), the 2 x 2 picture ends exactly on the last pixel of the 3 x 3 memory.
  EXPECT_EQ(memPixel(cur, 2, 2), 0x0ABCu);
  EXPECT_EQ(d.curMem, &cur);
  // Wipes the first drawing, so that the next one, which names another target, can be seen to
  // leave this memory alone.
  fill(cur, kFill);
  drawImage(d, *img, &other, nullptr);
  EXPECT_EQ(d.curMem, &cur);
  EXPECT_EQ(memPixel(other, 0, 0), 0x0ABCu);
  EXPECT_EQ(memPixel(cur, 0, 0), kFill);
  // Without a target or a current memory there is nothing to draw into.
  d.curMem = nullptr;
  // No expectation follows: the call passes by returning.
  drawImage(d, *img, nullptr, nullptr);
}

TEST(DrawImage, TheAlphaPlaneLandsStretchedOnTheAlphaTarget) {
  ImageSettings s(16, 16);
  Pictures p({project_builder::encodePicture(
      imgtest::picture(2, 2, 16, [](int, int) { return 0x0ABC; }, {}, {10, 20, 30, 40}), 16)});
  s.setProject(&p.reader);
  for (int size : {2, 5}) {  // the picture's own size, and a stretched copy that keeps the plane
    SCOPED_TRACE(size);
    VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, size, size), nullptr, 0);
    ASSERT_NE(img->alphaMem(), nullptr);
    VMemory m(8, 8, 16), alpha(4, 4, 8);
    drawImage(drawObj, 2, 2, *img, &m, &alpha);
    // The position (2, 2) moves the colours but not the alpha plane, whose four corners land on
    // the four corners of the 4 x 4 target at either picture size.
    EXPECT_EQ(memPixel(alpha, 0, 0), 10u);
    EXPECT_EQ(memPixel(alpha, 3, 0), 20u);
    EXPECT_EQ(memPixel(alpha, 0, 3), 30u);
    EXPECT_EQ(memPixel(alpha, 3, 3), 40u);
    EXPECT_EQ(memPixel(m, 2, 2), 0x0ABCu);
    drawImage(drawObj, 2, 2, *img, &m, nullptr);  // no alpha target: the colours alone
  }
}

TEST(DrawImage, ASixteenBitPictureOnAnEightBitMemoryStaysInsideBoth) {
  ImageSettings s(16, 16);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(4, 4, 16, [](int, int) { return 0x0102; }), 16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 4), nullptr, 0);
  VMemory m(3, 3, 8);
  fill(m, 0x55);
  drawImage(drawObj, 1, 1, *img, &m, nullptr);
  // Column 0 lies left of the picture. Pixel (0, 2) comes after the end of row 1, so a copy
  // writing two bytes per pixel and running over the row could show up there. The covered pixels
  // are left unchecked.
  EXPECT_EQ(memPixel(m, 0, 0), 0x55u);
  EXPECT_EQ(memPixel(m, 0, 2), 0x55u);
}

}  // namespace
