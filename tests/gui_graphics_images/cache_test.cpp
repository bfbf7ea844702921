// The image caches: one image per still picture and size, one per animation and user, and the
// reapers that release what only the caches hold.
#include <gtest/gtest.h>

#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_images/image_fixture.h"

namespace {

using imgtest::ImageSettings;
using imgtest::Pictures;

constexpr unsigned kUserA = 0x80000010, kUserB = 0x80000020;

std::vector<uint8_t> twoFrameGif() {
  pictest::GifFrame a(0, 0, 4, 4, std::vector<uint8_t>(16, 1));
  pictest::GifFrame b(1, 1, 2, 2, std::vector<uint8_t>(4, 2));
  a.control = pictest::gifControl(1, 10, -1);
  b.control = pictest::gifControl(1, 10, -1);
  return pictest::makeGif(4, 4, pictest::greyMap(4), 0, {a, b});
}

struct SharingCase {
  const char* name;
  int bpp;
  std::vector<uint32_t> palette;
};

TEST(ImageCache, OwnSizeSharesThePictureAnotherSizeOwnsAStretchedCopy) {
  const SharingCase cases[] = {{"16 bits", 16, {}},
                               {"4 bits with a palette", 4, {0, 0xF800, 0x07E0, 0x001F}}};
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSettings s(16, 16);
    Pictures p({project_builder::encodePicture(
        imgtest::picture(
            100, 50, c.bpp, [](int x, int y) { return 1 + (x + y) % 3; }, c.palette),
        16)});
    s.setProject(&p.reader);
    const unsigned id = p.ids[0];

    VImage* own = VImage::lookupImgBufHashTab(id, VRect(0, 0, 100, 50), nullptr, kUserA);
    VImage* half = VImage::lookupImgBufHashTab(id, VRect(10, 10, 50, 25), nullptr, kUserA);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(own, half);
    EXPECT_EQ(imgtest::entries(imgBufHash()), 2);
    VTmpBgBuf* pic =
        bgBufHash()->lookUp(id) != nullptr ? static_cast<VTmpBgBuf*>(bgBufHash()->lookUp(id)->data) : nullptr;
    ASSERT_NE(pic, nullptr);
    uint8_t* const picData = pic->data;
    uint32_t* const picPalette = pic->palette;

    // Shared: the picture's data, palette and row bytes, and a reference to it.
    EXPECT_EQ(own->data, picData);
    EXPECT_EQ(own->palette, picPalette);
    EXPECT_EQ(own->rowBytes, pic->rowBytes);
    EXPECT_EQ(own->picture, pic);
    EXPECT_EQ(pic->refCount, 2);
    // Stretched: data and palette of its own, no reference (the picture has no alpha plane).
    EXPECT_NE(half->data, picData);
    EXPECT_EQ(half->picture, nullptr);
    EXPECT_EQ(half->width, 50);
    EXPECT_EQ(half->height, 25);
    EXPECT_EQ(half->rowBytes, (50 * c.bpp + 31) / 32 * 4);
    if (c.bpp < 16) {
      ASSERT_NE(half->palette, nullptr);
      EXPECT_NE(half->palette, picPalette);
      EXPECT_EQ(half->paletteEntries(), 16u);
      for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(half->palette[i], c.palette[i]);
    }
    EXPECT_EQ(imgtest::imagePixel(*half, 3, 2), imgtest::storedPixel(picData, pic->rowBytes, c.bpp, 6, 4));

    // Another component at the same size gets the same image.
    EXPECT_EQ(VImage::lookupImgBufHashTab(id, VRect(200, 0, 100, 50), nullptr, kUserB), own);
    EXPECT_EQ(imgtest::entries(imgBufHash()), 2);

    // Releasing the shared image leaves the picture's pixels and lowers its count by one.
    const std::vector<uint8_t> before(picData, picData + pic->dataBytes);
    delete own;
    EXPECT_EQ(imgtest::entries(imgBufHash()), 1);
    EXPECT_EQ(pic->refCount, 1);
    EXPECT_EQ(pic->data, picData);
    EXPECT_EQ(pic->palette, picPalette);
    EXPECT_EQ(std::vector<uint8_t>(pic->data, pic->data + pic->dataBytes), before);
    if (c.bpp < 16) {
      EXPECT_EQ(pic->palette[1], c.palette[1]);
    }
  }
}

TEST(ImageCache, AnAnimationPerUserAndNoneForIdZero) {
  ImageSettings s(16, 16);
  Pictures p({project_builder::encodePicture(imgtest::gifPicture(twoFrameGif()), 16)});
  s.setProject(&p.reader);
  const unsigned id = p.ids[0];
  const VRect rect(0, 0, 40, 40);
  VImage* a = VImage::lookupImgBufHashTab(id, rect, nullptr, kUserA);
  VImage* b = VImage::lookupImgBufHashTab(id, rect, nullptr, kUserB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->data, b->data);  // a canvas each
  EXPECT_EQ(VImage::lookupImgBufHashTab(id, VRect(5, 5, 10, 10), nullptr, kUserA), a);
  EXPECT_EQ(imgtest::entries(gifBufHash()), 2);
  EXPECT_EQ(imgtest::entries(imgBufHash()), 0);
  // The logical screen's size at the panel depth, both holding the picture.
  EXPECT_EQ(a->width, 4);
  EXPECT_EQ(a->height, 4);
  EXPECT_EQ(a->bpp, 16);
  EXPECT_EQ(a->rowBytes, 8);
  EXPECT_EQ(a->picture, b->picture);
  EXPECT_EQ(a->picture->refCount, 3);
  EXPECT_EQ(a->nFrms(), 2);

  // They animate apart.
  EXPECT_EQ(a->sw2Next(), 1);
  EXPECT_EQ(a->frameIdx, 0);
  EXPECT_EQ(b->frameIdx, -1);
  EXPECT_EQ(imgtest::imagePixel(*a, 0, 0), imgtest::frameColour(pictest::greyMap(4)[1], 16));
  EXPECT_EQ(imgtest::imagePixel(*b, 0, 0), 0u);

  EXPECT_EQ(VImage::lookupImgBufHashTab(0, rect, nullptr, kUserA), nullptr);
}

TEST(ImageCache, APictureThatFailsGivesAnImageWithoutData) {
  ImageSettings s(16, 16);
  Pictures p({project_builder::encodePicture(imgtest::picture(8, 8, 16, [](int, int) { return 5; }), 16)});
  s.setProject(&p.reader);
  // An id that is no record (a run of zeros of the file) and a GIF record that is no GIF.
  std::vector<uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  Pictures q({project_builder::encodePicture(imgtest::gifPicture(junk), 16)});
  for (Pictures* src : {&p, &q}) {
    s.setProject(&src->reader);
    const unsigned id = src == &p ? 3u : src->ids[0];
    VImage* img = VImage::lookupImgBufHashTab(id, VRect(0, 0, 8, 8), nullptr, kUserA);
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(img->hasData());
    EXPECT_EQ(img->nFrms(), 1);
    EXPECT_EQ(img->delays(), -1);
    EXPECT_EQ(img->checkFrame(), -1);
    EXPECT_EQ(img->sw2Next(), 0);
    // Cached as a still image: the next lookup does not decode again.
    EXPECT_EQ(VImage::lookupImgBufHashTab(id, VRect(0, 0, 8, 8), nullptr, kUserB), img);
    imgtest::dropImageCaches();
  }
}

TEST(ImageCache, ReaperReleasesUnheldImagesOldestFirstUntilTheHeapIsNormal) {
  ImageSettings s(16, 16);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(64, 64, 16, [](int x, int) { return x + 1; }), 16)});
  s.setProject(&p.reader);
  EXPECT_EQ(VImage::reapImgBuf(VHashFrm::kImgBuf), 0);  // empty
  EXPECT_EQ(VImage::reapImgBuf(4), 0);                  // not an image table
  // Four stretched copies of 8 KiB each.
  VImage* img[4];
  for (int i = 0; i < 4; ++i) {
    img[i] = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 64, 65 + i), nullptr, 0);
    ASSERT_NE(img[i], nullptr);
    ASSERT_TRUE(img[i]->hasData());
  }
  img[0]->refCount = 2;                                                    // somebody holds the oldest
  VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 64, 66), nullptr, 0);  // 1 becomes the most recent
  auto cached = [&](int i) {
    const uintptr_t key[2] = {p.ids[0], VSize(64, 65 + i).packed()};
    return imgBufHash()->lookUp(key, 2) != nullptr;
  };
  // LRU order 0, 2, 3, 1; the normal mark is reached once one copy is given back: 2 alone goes.
  const uint64_t used = VSysHeapRecord::usedSize();
  VSysHeapRecord::setMarks(HeapMarks{used, used - 64u * 2 * (65 + 2) + 1});
  EXPECT_EQ(VImage::reapImgBuf(VHashFrm::kImgBuf), 1);
  EXPECT_TRUE(cached(0));
  EXPECT_FALSE(cached(2));
  EXPECT_TRUE(cached(3));
  EXPECT_TRUE(cached(1));
  // Out of reach: every image of count 1 goes, 0.
  pictest::heapPressed();
  EXPECT_EQ(VImage::reapImgBuf(VHashFrm::kImgBuf), 0);
  EXPECT_TRUE(cached(0));
  EXPECT_FALSE(cached(3));
  EXPECT_FALSE(cached(1));
  img[0]->refCount = 1;
}

TEST(ImageCache, MemoryReapingTakesStillImagesFirstAndAnimationsThird) {
  ImageSettings s(16, 16);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(64, 64, 16, [](int x, int) { return x + 1; }), 16),
       project_builder::encodePicture(imgtest::gifPicture(twoFrameGif()), 16)});
  s.setProject(&p.reader);
  VImage* still = VImage::lookupImgBufHashTab(p.ids[0], VRect(0, 0, 32, 32), nullptr, 0);
  VImage* anim = VImage::lookupImgBufHashTab(p.ids[1], VRect(0, 0, 32, 32), nullptr, kUserA);
  ASSERT_TRUE(still->hasData());
  ASSERT_TRUE(anim->hasData());
  // Giving back the still copy is enough: nothing else is released.
  const uint64_t used = VSysHeapRecord::usedSize();
  VSysHeapRecord::setMarks(HeapMarks{used, used - 32u * 32 * 2 + 1});
  EXPECT_EQ(ReapMemorys(), 1);
  EXPECT_EQ(imgtest::entries(imgBufHash()), 0);
  EXPECT_EQ(imgtest::entries(gifBufHash()), 1);
  EXPECT_EQ(imgtest::entries(bgBufHash()), 2);
  // Out of reach: everything goes, the animation before its picture.
  pictest::heapPressed();
  EXPECT_EQ(ReapMemorys(), 0);
  EXPECT_EQ(imgtest::entries(gifBufHash()), 0);
  EXPECT_EQ(imgtest::entries(bgBufHash()), 0);
}

TEST(ImageCache, CreateAndReapCyclesGiveEveryByteBack) {
  ImageSettings s(16, 16);
  std::vector<uint8_t> alpha(16 * 16, 128);
  Pictures p(
      {project_builder::encodePicture(imgtest::picture(16, 16, 16, [](int x, int) { return x + 1; }), 16),
       project_builder::encodePicture(imgtest::picture(
                                          16, 16, 4, [](int x, int) { return x % 4; }, {0, 1, 2, 3}, alpha),
                                      16),
       project_builder::encodePicture(imgtest::gifPicture(twoFrameGif()), 16)});
  s.setProject(&p.reader);
  // The first round leaves the slab pages and tables it needed; every later one gives back all.
  uint64_t base = 0;
  int items = 0;
  for (int round = 0; round < 4; ++round) {
    for (unsigned id : p.ids)
      for (int size : {16, 24, 8})
        for (unsigned user : {kUserA, kUserB}) {
          VImage* img = VImage::lookupImgBufHashTab(id, VRect(0, 0, size, size), nullptr, user);
          ASSERT_NE(img, nullptr);
          img->resetIdx();
          img->sw2Next();
          img->sw2Next();
          img->sw2Next();  // a wrap
          img->storeBkData();
        }
    imgtest::dropImageCaches();
    EXPECT_EQ(imgtest::entries(imgBufHash()), 0);
    EXPECT_EQ(imgtest::entries(gifBufHash()), 0);
    EXPECT_EQ(imgtest::entries(bgBufHash()), 0);
    if (round == 0) {
      base = VSysHeapRecord::usedSize();
      items = VSysHeapRecord::hashItemsInUse();
      continue;
    }
    EXPECT_EQ(VSysHeapRecord::usedSize(), base) << round;
    EXPECT_EQ(VSysHeapRecord::hashItemsInUse(), items) << round;
  }
}

}  // namespace
