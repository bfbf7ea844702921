// Animated GIFs: frames composed on the image's canvas by the GIF disposal rules, and frame times
// counted in ticks of timer_info (which the tests step themselves).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/VTimer.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFrmPix.h"
#include "tests/gui_graphics_images/image_fixture.h"

namespace {

using imgtest::ImageSettings;
using imgtest::Pictures;

constexpr unsigned kUser = 0x80000100;
constexpr int kTransparent = 5, kBackground = 7;

std::vector<GifColorType> colourMap() {
  // Colours 1-3 and the background stay apart as grey levels too (30, 100, 160, 255).
  return {{0, 0, 0},    {90, 0, 0},      {0, 150, 150}, {240, 240, 0},
          {10, 10, 10}, {200, 200, 200}, {1, 2, 3},     {255, 255, 255}};
}

// An 8 x 4 screen whose background is white:
//   frame 0 (0, 0) 4 x 4 of colour 1, disposal 1 (leave), delay 10;
//   frame 1 (2, 0) 4 x 2 of colour 2, disposal 2 (back to the background), delay 15;
//   frame 2 (2, 2) 4 x 2 of colour 3 whose first pixel is the transparent index, disposal 3
//   (back to what was before it), delay 0.
std::vector<uint8_t> disposalGif() {
  pictest::GifFrame f0(0, 0, 4, 4, std::vector<uint8_t>(16, 1));
  f0.control = pictest::gifControl(1, 10, -1);
  pictest::GifFrame f1(2, 0, 4, 2, std::vector<uint8_t>(8, 2));
  f1.control = pictest::gifControl(2, 15, -1);
  std::vector<uint8_t> px(8, 3);
  px[0] = kTransparent;
  pictest::GifFrame f2(2, 2, 4, 2, px);
  f2.control = pictest::gifControl(3, 0, kTransparent);
  return pictest::makeGif(8, 4, colourMap(), kBackground, {f0, f1, f2});
}

// The canvas as rows of letters: '.' for 0, 'A'-'C' for colours 1-3, '?' for anything else.
std::vector<std::string> canvasRows(const VImage& img, int depth) {
  std::vector<std::string> rows;
  for (int y = 0; y < img.height; ++y) {
    std::string r;
    for (int x = 0; x < img.width; ++x) {
      const uint32_t v = imgtest::imagePixel(img, x, y);
      char ch = v == 0 ? '.' : '?';
      for (int i = 1; i <= 3; ++i)
        if (v == imgtest::frameColour(colourMap()[i], depth)) ch = static_cast<char>('A' + i - 1);
      r += ch;
    }
    rows.push_back(r);
  }
  return rows;
}

struct Step {
  int frame;
  std::vector<std::string> canvas;
};

TEST(ImageAnimation, FramesComposeByTheirDisposals) {
  const Step steps[] = {
      {0, {"AAAA....", "AAAA....", "AAAA....", "AAAA...."}},
      {1, {"AABBBB..", "AABBBB..", "AAAA....", "AAAA...."}},
      // Frame 1 went back to transparent (not to the white background); frame 2 skips its
      // transparent pixel.
      {2, {"AA......", "AA......", "AAACCC..", "AACCCC.."}},
      // Frame 2 restored the canvas it was drawn on, which no longer held frame 1.
      {0, {"AAAA....", "AAAA....", "AAAA....", "AAAA...."}},
      {1, {"AABBBB..", "AABBBB..", "AAAA....", "AAAA...."}},
  };
  for (int depth : {16, 8}) {
    SCOPED_TRACE(depth);
    ImageSettings s(depth, depth);
    Pictures p({project_builder::encodePicture(imgtest::gifPicture(disposalGif()), depth)});
    s.setProject(&p.reader);
    VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 80, 40), nullptr, kUser);
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(img->isAnimated());
    ASSERT_EQ(img->nFrms(), 3);
    EXPECT_EQ(img->bpp, depth);

    // The drawing object is the caller's throughout.
    VMemory own(4, 4, depth);
    drawObj.brush = VBrush(3, 0x1234, 0x4321);
    drawObj.curMem = &own;
    const VBrush brush = drawObj.brush;

    EXPECT_EQ(img->resetIdx(), 0);
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(img->sw2Next(), 1);
      EXPECT_EQ(img->frameIdx, steps[i].frame);
      EXPECT_EQ(canvasRows(*img, depth), steps[i].canvas);
      EXPECT_TRUE(drawObj.brush == brush);
      EXPECT_EQ(drawObj.curMem, &own);
      // Frames released from the frame cache are decoded again when next drawn.
      if (i == 1) {
        pictest::heapPressed();
        VFrmPix::reapFrmBuf();
        pictest::heapNormal();
      }
    }
    drawObj.curMem = nullptr;
    drawObj.brush = VBrush();
  }
}

TEST(ImageAnimation, WrappingKeepsTheCanvasAndResetClearsIt) {
  ImageSettings s(16, 16);
  pictest::GifFrame f0(0, 0, 2, 2, std::vector<uint8_t>(4, 1));
  pictest::GifFrame f1(2, 0, 2, 2, std::vector<uint8_t>(4, 2));
  f0.control = pictest::gifControl(1, 10, -1);
  f1.control = pictest::gifControl(0, 10, -1);
  Pictures p({project_builder::encodePicture(
      imgtest::gifPicture(pictest::makeGif(4, 2, colourMap(), 0, {f0, f1})), 16)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 2), nullptr, kUser);
  ASSERT_TRUE(img->isAnimated());
  img->sw2Next();
  img->sw2Next();
  img->sw2Next();
  EXPECT_EQ(img->frameIdx, 0);
  EXPECT_EQ(canvasRows(*img, 16), (std::vector<std::string>{"AABB", "AABB"}));
  EXPECT_EQ(img->resetIdx(), 1);
  EXPECT_EQ(img->frameIdx, -1);
  EXPECT_EQ(canvasRows(*img, 16), (std::vector<std::string>{"....", "...."}));
  EXPECT_EQ(img->resetIdx(), 0);
  EXPECT_EQ(img->delays(), 0);
}

TEST(ImageAnimation, FrameTimesInTicks) {
  ImageSettings s(16, 16);
  // Delays of 0, 10, 14 and 15 hundredths: 1, 1, 1 and 2 ticks.
  const int delay[4] = {0, 10, 14, 15}, ticks[4] = {1, 1, 1, 2};
  std::vector<pictest::GifFrame> frames;
  for (int i = 0; i < 4; ++i) {
    frames.emplace_back(i, 0, 1, 1, std::vector<uint8_t>{static_cast<uint8_t>(1 + i % 3)});
    frames.back().control = pictest::gifControl(1, delay[i], -1);
  }
  Pictures p({project_builder::encodePicture(
                  imgtest::gifPicture(pictest::makeGif(4, 1, colourMap(), 0, frames)), 16),
              project_builder::encodePicture(imgtest::picture(2, 2, 16, [](int, int) { return 9; }), 16)});
  s.setProject(&p.reader);
  VImage* still = VImage::lookupImgBufHashTab(p.ids[1], VRect(0, 0, 2, 2), nullptr, kUser);
  EXPECT_EQ(still->delays(), -1);
  EXPECT_EQ(still->checkFrame(), -1);
  EXPECT_EQ(still->sw2Next(), 0);
  EXPECT_EQ(still->resetIdx(), 0);

  timer_info.store(0xFFFFFFF0u);  // the counter wraps on the way
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 4, 1), nullptr, kUser);
  ASSERT_TRUE(img->isAnimated());
  EXPECT_EQ(img->delays(), 0);
  EXPECT_EQ(img->checkFrame(), 0);  // at once: no time is required before the first frame
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(round * 4 + i);
      ASSERT_EQ(img->frameIdx, i);
      EXPECT_EQ(img->delays(), ticks[i]);
      timer_info.fetch_add(static_cast<uint32_t>(ticks[i] - 1));
      EXPECT_EQ(img->checkFrame(), i);
      timer_info.fetch_add(1);
      EXPECT_EQ(img->checkFrame(), (i + 1) % 4);
    }
  // A restart changes the frame on the next check without waiting.
  EXPECT_EQ(img->resetIdx(), 1);
  EXPECT_EQ(img->checkFrame(), 0);
}

TEST(ImageAnimation, AFourBitPanelGetsNoCanvas) {
  ImageSettings s(4, 4);
  Pictures p({project_builder::encodePicture(imgtest::gifPicture(disposalGif()), 4)});
  s.setProject(&p.reader);
  VImage* img = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 8, 4), nullptr, kUser);
  ASSERT_NE(img, nullptr);
  EXPECT_FALSE(img->hasData());
  EXPECT_FALSE(img->isAnimated());
  EXPECT_EQ(img->sw2Next(), 0);
  EXPECT_EQ(img->checkFrame(), -1);
  EXPECT_EQ(img->delays(), -1);
  EXPECT_EQ(VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 8, 4), nullptr, kUser), img);
}

}  // namespace
