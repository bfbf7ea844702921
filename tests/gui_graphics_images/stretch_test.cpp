// Stretched copies of still pictures: nearest-pixel loops of their own for 1 and 4 bits, whose
// pixels without a source stay 0, and the raster stretch for 8 and 16 bits, which takes the last
// source pixel instead.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gui_graphics_images/image_fixture.h"

namespace {

struct StretchCase {
  int bpp;
  int panelDepth;
  int projectDepth;
};

// A 2 x 2 picture, every pixel set (values 1-4 where the depth allows, else 1), shown at 4 x 4 and
// at 3 x 1: columns 0..3 of the enlargement come from source columns 0, 1, 1 and none (2 is past
// the source), rows alike; the reduction takes columns 0, 1, 1 of row 0.
TEST(ImageStretch, EnlargementsLeaveSourcelessPixelsZeroAtOneAndFourBitsAndClampAboveThat) {
  const StretchCase cases[] = {{1, 16, 16}, {4, 16, 16}, {8, 8, 8}, {16, 16, 16}};
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.bpp);
    imgtest::ImageSettings s(c.panelDepth, c.projectDepth);
    auto value = [&](int x, int y) -> uint32_t { return c.bpp == 1 ? 1 : 1 + x + 2 * y; };
    imgtest::Pictures p({project_builder::encodePicture(
        imgtest::picture(2, 2, c.bpp, value, {0x0100, 0x0200}), c.projectDepth)});
    s.setProject(&p.reader);
    VImage* big = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 4), nullptr, 0);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(big->hasData());
    EXPECT_EQ(big->bpp, c.bpp);
    EXPECT_EQ(big->rowBytes, (4 * c.bpp + 31) / 32 * 4);
    const bool packed = c.bpp < 8;
    const int from[4] = {0, 1, 1, packed ? -1 : 1};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint32_t want = from[x] < 0 || from[y] < 0 ? 0 : value(from[x], from[y]);
        EXPECT_EQ(imgtest::imagePixel(*big, x, y), want) << x << "," << y;
      }
    VImage* small = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 3, 1), nullptr, 0);
    ASSERT_NE(small, nullptr);
    ASSERT_TRUE(small->hasData());
    for (int x = 0; x < 3; ++x) EXPECT_EQ(imgtest::imagePixel(*small, x, 0), value(x == 0 ? 0 : 1, 0)) << x;
  }
}

TEST(ImageStretch, HalvingTakesEverySecondPixel) {
  imgtest::ImageSettings s(16, 16);
  auto value = [](int x, int y) -> uint32_t { return static_cast<uint32_t>(1 + x + 100 * y); };
  imgtest::Pictures p({project_builder::encodePicture(imgtest::picture(100, 50, 16, value), 16)});
  s.setProject(&p.reader);
  VImage* half = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 50, 25), nullptr, 0);
  ASSERT_TRUE(half->hasData());
  for (int y = 0; y < 25; y += 6)
    for (int x = 0; x < 50; x += 7) EXPECT_EQ(imgtest::imagePixel(*half, x, y), value(2 * x, 2 * y));
}

TEST(ImageStretch, AStretchedCopyWithAnAlphaPlaneKeepsThePictureForIt) {
  imgtest::ImageSettings s(16, 16);
  std::vector<uint8_t> alpha = {10, 20, 30, 40};
  imgtest::Pictures p({project_builder::encodePicture(imgtest::picture(
                                                          2, 2, 16, [](int, int) { return 7; }, {}, alpha),
                                                      16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 6, 6), nullptr, 0);
  ASSERT_NE(img->alphaMem(), nullptr);
  EXPECT_EQ(img->alphaMem()->getMemPixel(1, 1), 40u);
  EXPECT_EQ(img->picture->refCount, 2);
  EXPECT_NE(img->data, img->picture->data);
  const VTmpBgBuf* pic = img->picture;
  delete img;
  EXPECT_EQ(pic->refCount, 1);
}

}  // namespace
