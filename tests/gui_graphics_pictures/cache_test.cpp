// The picture cache: one decode per id, and the reapers that give memory back under pressure.
#include <gtest/gtest.h>

#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/projectbuilder/pictures.h"

namespace {

using pictest::PictureSettings;

// Four 64 x 64 16-bit pictures (8 KiB of pixels each, recorded by the heap).
std::vector<std::vector<uint8_t>> fourRecords() {
  std::vector<std::vector<uint8_t>> recs;
  for (int i = 0; i < 4; ++i) {
    project_builder::Picture p;
    p.width = p.height = 64;
    p.bpp = 16;
    p.format = project_builder::PictureFormat::RunLength;
    p.pixels.assign(64 * 64 * 2, static_cast<uint8_t>(i + 1));
    recs.push_back(project_builder::encodePicture(p, 16));
  }
  return recs;
}

// The records in one project file.
struct Four {
  std::vector<uint32_t> ids;
  pictest::RecordingReader reader{{}};
  explicit Four(std::vector<std::vector<uint8_t>> recs = fourRecords()) {
    project_builder::Project proj;
    reader.bytes() = *project_builder::buildWithPictures(proj, recs, &ids);
  }
};

bool cached(unsigned id) { return bgBufHash()->lookUp(id) != nullptr; }

TEST(PictureCache, DecodesOncePerId) {
  PictureSettings s(16, 16);
  Four f;
  s.setProject(&f.reader);
  VTmpBgBuf* a = VTmpBgBuf::lookupBgBufHashTab(f.ids[0], nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->refCount, 1);
  const size_t reads = f.reader.reads().size();
  EXPECT_EQ(VTmpBgBuf::lookupBgBufHashTab(f.ids[0], nullptr), a);
  EXPECT_EQ(f.reader.reads().size(), reads);  // a hit reads nothing
  EXPECT_EQ(VTmpBgBuf::lookupBgBufHashTab(0, nullptr), nullptr);
  // A picture that fails is cached empty as well.
  VTmpBgBuf* bad = VTmpBgBuf::lookupBgBufHashTab(3, nullptr);
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->hasData());
}

TEST(PictureCache, ReaperFreesOnlyUnreferencedPicturesOldestFirst) {
  PictureSettings s(16, 16);
  Four f;
  s.setProject(&f.reader);
  VTmpBgBuf* pics[4];
  for (int i = 0; i < 4; ++i) pics[i] = VTmpBgBuf::lookupBgBufHashTab(f.ids[i], nullptr);
  pics[0]->refCount = 2;                             // a picture object holds the oldest one
  VTmpBgBuf::lookupBgBufHashTab(f.ids[1], nullptr);  // a hit: 1 becomes the most recent
  // LRU order now 0, 2, 3, 1. The normal mark sits just above what remains once one picture is
  // released: the reaper stops after the first unreferenced one, 2.
  const uint64_t used = VSysHeapRecord::usedSize();
  VSysHeapRecord::setMarks(HeapMarks{used, used - pics[2]->dataBytes + 1});
  EXPECT_EQ(VTmpBgBuf::reapBgBuf(), 1);
  EXPECT_TRUE(cached(f.ids[0]));
  EXPECT_FALSE(cached(f.ids[2]));
  EXPECT_TRUE(cached(f.ids[3]));
  EXPECT_TRUE(cached(f.ids[1]));
  // A normal mark out of reach: every unreferenced picture goes, the referenced one stays, 0.
  pictest::heapPressed();
  EXPECT_EQ(VTmpBgBuf::reapBgBuf(), 0);
  EXPECT_TRUE(cached(f.ids[0]));
  EXPECT_FALSE(cached(f.ids[3]));
  EXPECT_FALSE(cached(f.ids[1]));
  pics[0]->refCount = 1;
  EXPECT_EQ(VTmpBgBuf::reapBgBuf(), 0);
  EXPECT_FALSE(cached(f.ids[0]));
  // An empty cache: 0.
  EXPECT_EQ(VTmpBgBuf::reapBgBuf(), 0);
}

TEST(PictureCache, TheHeapReapsFramesBeforePictures) {
  PictureSettings s(16, 16);
  // Four still pictures and an animation of two 32 x 32 frames (2 KiB of pixels each), decoded
  // into the frame cache while loading.
  project_builder::Picture gif;
  gif.width = gif.height = 32;
  gif.format = project_builder::PictureFormat::Gif;
  gif.pixels = pictest::makeGif(
      32, 32, pictest::greyMap(4), 0,
      {{0, 0, 32, 32, std::vector<uint8_t>(1024, 1)}, {0, 0, 32, 32, std::vector<uint8_t>(1024, 2)}});
  std::vector<std::vector<uint8_t>> recs = fourRecords();
  recs.push_back(project_builder::encodePicture(gif, 16));
  Four f(recs);
  const std::vector<uint32_t>& ids = f.ids;
  s.setProject(&f.reader);
  for (uint32_t id : ids) VTmpBgBuf::lookupBgBufHashTab(id, nullptr);
  VHashFrm* frames = hashFrmArr[VHashFrm::kFrmBuf];
  ASSERT_NE(frames->leastRecent(), nullptr);
  const uint64_t used = VSysHeapRecord::usedSize();
  // One frame brings the heap back: the pass ends there and every picture stays.
  VSysHeapRecord::setMarks(HeapMarks{used, used - 1});
  EXPECT_EQ(ReapMemorys(), 1);
  for (uint32_t id : ids) EXPECT_TRUE(cached(id));
  ASSERT_NE(frames->leastRecent(), nullptr);
  EXPECT_EQ(frames->leastRecent(), frames->mostRecent());  // one frame left
  // More than the frames can give: frames go, then the oldest picture.
  const uint64_t now = VSysHeapRecord::usedSize();
  VSysHeapRecord::setMarks(HeapMarks{now, now - 2048 - 1});
  EXPECT_EQ(ReapMemorys(), 1);
  EXPECT_EQ(frames->leastRecent(), nullptr);
  EXPECT_FALSE(cached(ids[0]));
  EXPECT_TRUE(cached(ids[1]));
}

}  // namespace
