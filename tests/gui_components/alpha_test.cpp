// Pictures with alpha, animations and anti-aliased text of a component: the slot planes and their
// reuse, the animation tracker in the scan, and the text plane blended only over its own pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/base/VTimer.h"
#include "gui/components/VAlphaInf.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/screen/VWindow.h"
#include "tests/gui_graphics_images/image_fixture.h"

namespace {

using imgtest::ImageSettings;
using imgtest::Pictures;

constexpr unsigned kUser = 0x80000200;
constexpr int kW = 8, kH = 4;

struct PicCmp : VCmpBase {
  PicCmp() : VCmpBase(static_cast<VManageWindow*>(nullptr)) {
    frame = VRect(10, 10, kW, kH);
    image.init(kW, kH, 16, 0);
  }
  VImage* getImageBuf(int s) override { return imgs[s & 1]; }
  int dispState(int s) override {
    ++draws;
    drawObj.curMem = &image;
    return doImgDisp(getImageBuf(s), VSize(kW, kH), s, 0);
  }
  VImage* imgs[2] = {nullptr, nullptr};
  int draws = 0;
};

uint32_t px16(const VMemory& m, int x, int y) {
  const uint8_t* p = m.data + y * m.rowBytes + x * 2;
  return static_cast<uint32_t>(p[0] | p[1] << 8);
}

std::vector<uint8_t> animation() {
  std::vector<pictest::GifFrame> frames;
  for (int i = 0; i < 3; ++i) {
    frames.emplace_back(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, static_cast<uint8_t>(1 + i)));
    frames.back().control = pictest::gifControl(1, 20, -1);  // 2 ticks each
  }
  return pictest::makeGif(kW, kH, pictest::greyMap(8), 0, frames);
}

TEST(CmpAlpha, StillAlphaAndAnimatedPictures) {
  ImageSettings s(16, 16);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(kW, kH, 16, [](int, int) { return 0x1234; }), 16),
       project_builder::encodePicture(
           imgtest::picture(2, 2, 16, [](int, int) { return 0x0ABC; }, {}, {10, 20, 30, 40}), 16),
       project_builder::encodePicture(imgtest::gifPicture(animation()), 16)});
  s.setProject(&p.reader);
  const VRect r(0, 0, kW, kH);

  // A still picture without alpha: delay -1, bit 0 clear, no planes, never redrawn by the scan.
  PicCmp still;
  still.imgs[0] = VImage::lookupImgBufHashTab(p.ids[0], r, nullptr, kUser);
  EXPECT_EQ(still.dispState(0), 1);
  EXPECT_EQ(still.multiImg[0].delay, -1);
  EXPECT_EQ(still.multiImg[0].state, 0);
  EXPECT_EQ(still.imgAlpha[0].flags & VImgAlphaInf::kDrawn, 0u);
  EXPECT_EQ(still.imgAlpha[0].colour, nullptr);
  EXPECT_EQ(px16(still.image, 3, 2), 0x1234u);
  for (int i = 0; i < 10; ++i) {
    timer_info.fetch_add(1);
    EXPECT_EQ(still.runMultiImg(), 0);
  }
  EXPECT_EQ(still.draws, 1);
  EXPECT_EQ(still.multiImg[0].checkDelays(still.imgs[0]), 0);

  // A picture with alpha: the planes of the size asked, made once and reused.
  PicCmp alpha;
  alpha.imgs[0] = VImage::lookupImgBufHashTab(p.ids[1], r, nullptr, kUser);
  ASSERT_EQ(alpha.dispState(0), 1);
  ASSERT_NE(alpha.imgAlpha[0].alpha, nullptr);
  EXPECT_TRUE(alpha.imgAlpha[0].flags & VImgAlphaInf::kDrawn);
  EXPECT_TRUE(alpha.imgAlpha[0].alpha->isAlpha());
  EXPECT_EQ(alpha.imgAlpha[0].alpha->width, kW);
  EXPECT_EQ(alpha.imgAlpha[0].colour->height, kH);
  EXPECT_EQ(px16(*alpha.imgAlpha[0].colour, 0, 0), 0x0ABCu);
  EXPECT_EQ(px16(alpha.image, 0, 0), 0u) << "the picture went into the colour plane";
  const VMemory* const planes[2] = {alpha.imgAlpha[0].colour, alpha.imgAlpha[0].alpha};
  alpha.dispState(0);
  EXPECT_EQ(alpha.imgAlpha[0].colour, planes[0]);
  EXPECT_EQ(alpha.imgAlpha[0].alpha, planes[1]);
  // Then a state without alpha clears bit 0: painting copies only the image.
  alpha.imgs[1] = still.imgs[0];
  alpha.dispState(1);
  EXPECT_EQ(alpha.imgAlpha[0].flags & VImgAlphaInf::kDrawn, 0u);

  // An animation: the scan moves it on when its frame's time is up; a state change restarts it.
  PicCmp anim;
  VImage* gif = VImage::lookupImgBufHashTab(p.ids[2], r, nullptr, kUser);
  ASSERT_TRUE(gif->isAnimated());
  anim.imgs[0] = anim.imgs[1] = gif;
  ASSERT_EQ(anim.dispState(0), 1);
  EXPECT_EQ(gif->frameIdx, 0);
  EXPECT_EQ(anim.multiImg[0].delay, 2);
  const uint32_t first = px16(anim.image, 0, 0);
  timer_info.fetch_add(1);
  EXPECT_EQ(anim.runMultiImg(), 0);
  timer_info.fetch_add(1);
  EXPECT_EQ(anim.runMultiImg(), 1);
  EXPECT_EQ(anim.draws, 2);
  EXPECT_EQ(gif->frameIdx, 1);
  EXPECT_NE(px16(anim.image, 0, 0), first);
  anim.dispState(1);
  EXPECT_EQ(gif->frameIdx, 0);
  EXPECT_EQ(px16(anim.image, 0, 0), first);
  // The tracker of a component of its own kind follows the same rule.
  VMulImgInf t;
  t.delay = 2;
  t.lastFrame = 0;
  timer_info.fetch_add(2);
  EXPECT_EQ(t.checkDelays(gif), 1);
  EXPECT_EQ(t.lastFrame, 1);
  EXPECT_EQ(t.checkDelays(gif), 0);
  EXPECT_EQ(t.checkDelays(nullptr), 0);
}

TEST(CmpAlpha, TextPlaneOnlyWithTextAlphaAndATrueTypeFont) {
  ImageSettings s(16, 16);
  const uint32_t kept = VTxtAlphaInf::flag;
  PicCmp c;
  VMemory* const before = drawObj.curMem;
  const VFont ttf(0x00FF00, 1, 16), bitmap(0x00FF00, 0, 16);
  VTxtAlphaInf::flag = 0;
  EXPECT_EQ(c.doTtfAlpha(ttf, c.frame), 0);
  EXPECT_EQ(c.txtAlpha.alpha, nullptr);
  VTxtAlphaInf::flag = 1;
  EXPECT_EQ(c.doTtfAlpha(bitmap, c.frame), 0);
  EXPECT_EQ(c.txtAlpha.alpha, nullptr);
  EXPECT_EQ(drawObj.curMem, before);
  EXPECT_EQ(c.doTtfAlpha(ttf, c.frame), 1);
  ASSERT_NE(c.txtAlpha.alpha, nullptr);
  EXPECT_EQ(drawObj.curMem, c.txtAlpha.alpha);
  EXPECT_TRUE(c.txtAlpha.alpha->isAlpha());
  EXPECT_EQ(c.txtAlpha.fontColour, ttf.colorWord);
  drawObj.curMem = before;
  VTxtAlphaInf::flag = kept;
}

TEST(CmpAlpha, AFaceTextThenASmallerEditTextBlendOnlyTheirOwnPixels) {
  ImageSettings s(16, 16);
  const uint32_t kept = VTxtAlphaInf::flag;
  VTxtAlphaInf::flag = 1;
  PicCmp c;
  c.frame = VRect(10, 10, 40, 20);
  const VFont ttf(0xFFFFFF, 1, 16);
  VMemory* const before = drawObj.curMem;
  constexpr uint16_t kGround = 0x0841;
  auto paintOnce = [&] {
    VMemory target(64, 40, 16);
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) {
        target.data[y * target.rowBytes + 2 * x] = kGround & 0xFF;
        target.data[y * target.rowBytes + 2 * x + 1] = kGround >> 8;
      }
    c.blendTextAlpha(target, VRect(0, 0, 64, 40));
    return target;
  };
  auto full = [&] {
    std::memset(
        c.txtAlpha.alpha->data, 0xFF,
        static_cast<size_t>(c.txtAlpha.alpha->rowBytes) * static_cast<size_t>(c.txtAlpha.alpha->height));
  };
  // The face: the whole component.
  ASSERT_EQ(c.doTtfAlpha(ttf, c.frame), 1);
  full();
  drawObj.curMem = before;
  VMemory face = paintOnce();
  EXPECT_NE(px16(face, 10, 10), kGround);
  EXPECT_NE(px16(face, 49, 29), kGround);
  EXPECT_EQ(px16(face, 9, 10), kGround);
  EXPECT_EQ(px16(face, 50, 29), kGround);
  // The edit rectangle inside it: a plane of its own size, blended at its own place only.
  const VRect edit(20, 15, 10, 5);
  ASSERT_EQ(c.doTtfAlpha(ttf, edit), 1);
  EXPECT_EQ(c.txtAlpha.alpha->width, 10);
  EXPECT_EQ(c.txtAlpha.alpha->height, 5);
  full();
  drawObj.curMem = before;
  VMemory ed = paintOnce();
  int coloured = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x)
      if (px16(ed, x, y) != kGround) {
        ++coloured;
        EXPECT_TRUE(edit.contains(VPoint(x, y))) << x << "," << y;
      }
  EXPECT_EQ(coloured, 50);
  // Back at the initial look (colour word 0) nothing is blended.
  c.txtAlpha.fontColour = 0;
  VMemory none = paintOnce();
  EXPECT_EQ(px16(none, 25, 17), kGround);
  VTxtAlphaInf::flag = kept;
}

}  // namespace
