// The image card: a three-frame GIF animating as the card steps the ticks (two users, one started
// later), a still picture at its own size and halved, 1-, 4- and 8-bit palette pictures on the
// 16-bit screen, and a picture blended through its alpha plane, all drawn with drawImage onto the
// frame buffer of a simulated board. Each tick step is dumped to a PNG file for a person to look at
// (also left in the build folder as images_card_step<N>.png).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VDrawImg.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_graphics_images/image_fixture.h"
#include "tools/board/board_tool.h"

namespace {

constexpr int kW = 800, kH = 480;
constexpr uint32_t kBackdrop = 0x2104;
constexpr int kGifW = 40, kGifH = 30, kZoom = 6;
constexpr unsigned kUserA = 0x80000001, kUserB = 0x80000002;
constexpr int kRed = 1, kGreen = 2, kBlue = 3, kKey = 4, kWhite = 5;

std::vector<GifColorType> gifMap() {
  return {{0, 0, 0}, {230, 40, 40}, {40, 200, 60}, {40, 80, 230}, {255, 0, 255}, {255, 255, 255}};
}

// Frame 0 (0, 0) 20 x 30 red, disposal 1, delay 10 (one tick); frame 1 (10, 5) 14 x 12 green,
// disposal 2, delay 15 (two ticks); frame 2 (16, 12) 24 x 18 blue, its left four columns the
// transparent index (magenta, were it copied), disposal 3, delay 0 (one tick). The background
// index is white, which disposal 2 must not paint.
std::vector<uint8_t> cardGif() {
  pictest::GifFrame f0(0, 0, 20, 30, std::vector<uint8_t>(20 * 30, kRed));
  f0.control = pictest::gifControl(1, 10, -1);
  pictest::GifFrame f1(10, 5, 14, 12, std::vector<uint8_t>(14 * 12, kGreen));
  f1.control = pictest::gifControl(2, 15, -1);
  std::vector<uint8_t> px(24 * 18, kBlue);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 4; ++x) px[y * 24 + x] = kKey;
  pictest::GifFrame f2(16, 12, 24, 18, px);
  f2.control = pictest::gifControl(3, 0, kKey);
  return pictest::makeGif(kGifW, kGifH, gifMap(), kWhite, {f0, f1, f2});
}

uint32_t colour(int index) { return index == 0 ? 0 : imgtest::frameColour(gifMap()[index], 16); }

// What the canvas holds at the probe points after each step, by the GIF rules.
struct Probe {
  int x, y;
  const char* what;
};
const Probe kProbes[] = {
    {5, 20, "frame 0 alone"},   {12, 7, "frames 0 and 1"},
    {22, 7, "frame 1 alone"},   {18, 20, "frame 0 under frame 2's transparent columns"},
    {21, 14, "frames 1 and 2"}, {35, 25, "frame 2 alone"},
};
struct Expected {
  int frame;
  int at[6];  // colour index at each probe; 0 = transparent
};
const Expected kSteps[] = {
    {0, {kRed, kRed, 0, kRed, 0, 0}},
    {1, {kRed, kGreen, kGreen, kRed, kGreen, 0}},
    {1, {kRed, kGreen, kGreen, kRed, kGreen, 0}},
    // Frame 1 went back to transparent; frame 2 lets frame 0 show through its key columns.
    {2, {kRed, 0, 0, kRed, kBlue, kBlue}},
    // Frame 2 went back to the canvas it was drawn on, then frame 0 came again.
    {0, {kRed, kRed, 0, kRed, 0, 0}},
    {1, {kRed, kGreen, kGreen, kRed, kGreen, 0}},
};

// The animation at kZoom times its size, 0 left to the backdrop.
void showAnimation(VMemory& screen, const VImage& img, int x, int y) {
  VMemory zoomed(kGifW * kZoom, kGifH * kZoom, 16);
  drawImage(drawObj, img, &zoomed, nullptr);
  bitBlt(zoomed, screen, VPoint(0, 0), VPoint(x, y), zoomed.width, zoomed.height, RopTransparent, nullptr);
}

TEST(ImageCard, AnimationStillAndPalettePicturesOnTheBoardsFrameBuffer) {
  pictest::TempDir tmp;
  const std::string board = tmp.file("board");
  ASSERT_EQ(::setenv("PANEL_ROOT", board.c_str(), 1), 0);
  std::string error;
  ASSERT_TRUE(board_tool::makeBoard(board, 100, kW, kH, 16, &error)) << error;
  imgtest::ImageSettings s(16, 16);
  system_info.lcdWidth = kW;
  system_info.lcdHeight = kH;

  // The pictures: the GIF, a 100 x 50 gradient, 64 x 64 palette pictures of 1, 4 and 8 bits, and
  // a 64 x 64 picture with an alpha plane falling off from its centre.
  auto grad = [](int x, int y) { return packRgb565(x * 5 / 2, y * 5, 255 - x * 2); };
  auto rings = [](int x, int y) {
    const int dx = x - 32, dy = y - 32;
    return static_cast<uint32_t>((dx * dx + dy * dy) / 40);
  };
  std::vector<uint32_t> pal1 = {0, 0xFFE0};
  std::vector<uint32_t> pal4, pal8;
  for (int i = 0; i < 16; ++i) pal4.push_back(packRgb565(i * 16, 255 - i * 16, 128));
  for (int i = 0; i < 256; ++i) pal8.push_back(packRgb565(i, i / 2, 255 - i) | 1);
  std::vector<uint8_t> alpha(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      alpha[y * 64 + x] = static_cast<uint8_t>(std::max(0, 255 - 8 * static_cast<int>(rings(x, y))));
  imgtest::Pictures p({
      project_builder::encodePicture(imgtest::gifPicture(cardGif()), 16),
      project_builder::encodePicture(imgtest::picture(100, 50, 16, grad), 16),
      project_builder::encodePicture(imgtest::picture(
                                         64, 64, 1, [&](int x, int y) { return rings(x, y) % 2; }, pal1),
                                     16),
      project_builder::encodePicture(imgtest::picture(
                                         64, 64, 4, [&](int x, int y) { return rings(x, y) % 16; }, pal4),
                                     16),
      project_builder::encodePicture(imgtest::picture(
                                         64, 64, 8, [](int x, int) { return (x * 4) & 255; }, pal8),
                                     16),
      project_builder::encodePicture(imgtest::picture(
                                         64, 64, 16, [](int, int) { return 0xFD20; }, {}, alpha),
                                     16),
  });
  s.setProject(&p.reader);

  VImage* animA = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 240, 180), nullptr, kUserA);
  VImage* animB = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 240, 180), nullptr, kUserB);
  ASSERT_TRUE(animA->isAnimated());
  ASSERT_NE(animA, animB);
  VImage* still = VImage::lookupImgBufHashTab(p.ids[1], VRect(0, 0, 100, 50), nullptr, 0);
  VImage* half = VImage::lookupImgBufHashTab(p.ids[1], VRect(0, 0, 50, 25), nullptr, 0);
  ASSERT_EQ(still->data, still->picture->data);
  ASSERT_NE(half->data, still->data);

  timer_info.store(5000);
  for (int step = 0; step < static_cast<int>(std::size(kSteps)); ++step) {
    SCOPED_TRACE(step);
    // Component A starts at step 0, component B at step 2; both are then checked on every scan.
    if (step == 0) {
      animA->resetIdx();
      animA->sw2Next();
    } else {
      timer_info.fetch_add(1);
      animA->checkFrame();
    }
    if (step == 2) {
      animB->resetIdx();
      animB->sw2Next();
    } else if (step > 2) {
      animB->checkFrame();
    }
    ASSERT_EQ(animA->frameIdx, kSteps[step].frame);
    for (size_t i = 0; i < std::size(kProbes); ++i)
      EXPECT_EQ(imgtest::imagePixel(*animA, kProbes[i].x, kProbes[i].y), colour(kSteps[step].at[i]))
          << kProbes[i].what;
    if (step >= 2) {
      EXPECT_EQ(animB->frameIdx, kSteps[step - 2].frame);
    } else {
      EXPECT_EQ(animB->frameIdx, -1);
    }

    VMemory screen(kW, kH, 16);
    for (int y = 0; y < kH; ++y) screen.setMemPixel(0, y, VColor(kBackdrop), kW);
    showAnimation(screen, *animA, 20, 20);
    if (animB->frameIdx >= 0) showAnimation(screen, *animB, 280, 20);
    drawImage(drawObj, 20, 240, *still, &screen, nullptr);
    drawImage(drawObj, VPoint(140, 240), *half, &screen, nullptr);
    for (int i = 0; i < 3; ++i) {
      VImage* pal = VImage::lookupImgBufHashTab(p.ids[2 + i], VRect(0, 0, 64, 64), nullptr, 0);
      drawImage(drawObj, 220 + 80 * i, 240, *pal, &screen, nullptr);
    }
    // The alpha picture: its colours and its plane, then blended through the plane.
    VImage* glow = VImage::lookupImgBufHashTab(p.ids[5], VRect(0, 0, 64, 64), nullptr, 0);
    VMemory colours(64, 64, 16), plane(64, 64, 8);
    plane.setAalpha();
    drawImage(drawObj, *glow, &colours, &plane);
    bitBlt(colours, screen, VPoint(0, 0), VPoint(480, 240), 64, 64, RopMaskSource, &plane);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t g = plane.getMemPixel(x, y);
        screen.setMemPixel(
            560 + x, 240 + y,
            VColor(packRgb565(static_cast<int>(g), static_cast<int>(g), static_cast<int>(g)) | 1));
      }

    // Where the pictures went.
    EXPECT_EQ(screen.getMemPixel(20 + 10, 240 + 10), grad(10, 10));
    EXPECT_EQ(screen.getMemPixel(140 + 10, 240 + 10), grad(20, 20));
    EXPECT_EQ(screen.getMemPixel(140 + 50, 240 + 10), kBackdrop);  // the halved one ends at 50
    EXPECT_EQ(screen.getMemPixel(220 + 32, 240 + 32), pal1[0]);
    EXPECT_EQ(screen.getMemPixel(220 + 32 + 7, 240 + 32), pal1[rings(39, 32) % 2]);
    EXPECT_EQ(screen.getMemPixel(300 + 40, 240 + 3), pal4[rings(40, 3) % 16]);
    EXPECT_EQ(screen.getMemPixel(380 + 9, 240 + 50), pal8[36]);
    EXPECT_EQ(plane.getMemPixel(32, 32), 255u);
    EXPECT_EQ(screen.getMemPixel(480 + 32, 240 + 32), 0xFD20u);
    EXPECT_EQ(screen.getMemPixel(480 + 1, 240 + 1), kBackdrop);  // the plane is 0 in the corners
    // Transparent canvas pixels let the backdrop show: the hole frame 1 left at step 3.
    if (step == 3) {
      EXPECT_EQ(screen.getMemPixel(20 + 12 * kZoom, 20 + 7 * kZoom), kBackdrop);
    }

    {
      std::ofstream fb(board + "/dev/fb0", std::ios::binary | std::ios::in | std::ios::out);
      ASSERT_TRUE(fb);
      fb.write(reinterpret_cast<const char*>(screen.data), static_cast<std::streamsize>(kW * kH * 2));
    }
    const std::string name = "images_card_step" + std::to_string(step) + ".png";
    const std::string png = board + "/" + name;
    ASSERT_TRUE(board_tool::dumpFrameBuffer(board, png, &error)) << error;
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    std::error_code ec;
    std::filesystem::copy_file(png, std::string(IMAGES_CARD_DIR) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
}

}  // namespace
