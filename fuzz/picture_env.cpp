/*
 * Runs one picture file through gui's reader: the bytes go to a temporary file, a record naming it
 * is encoded, and the fileName hook answers with the path. The hook and loadPictureFile share that
 * path, so it is set before the read. Teardown comes last, after the picture object is gone,
 * because it demands empty caches and an unused heap.
 */
#include "fuzz/picture_env.h"

#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VFrmPix.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tools/projectbuilder/pictures.h"

namespace fuzz {

namespace {

std::string& filePath() {
  static std::string p;
  return p;
}

}  // namespace

void pictureSetUp() {
  // The static initializer runs once per process, so later calls keep the same heap and hook.
  static const bool done = [] {
    tempHeapObj.create(1u << 20);
    eeHwInfo.setModelCode(100);
    pictureEnv().project = nullptr;
    // An external record names the one file the target wrote.
    pictureEnv().fileName = [](const uint8_t*, char* dst, size_t cap) {
      const std::string& p = filePath();
      // The terminator needs room too: a 10-character path fits a cap of 11, while 10 returns 0.
      if (p.empty() || p.size() + 1 > cap) return 0;
      std::memcpy(dst, p.c_str(), p.size() + 1);
      return 1;
    };
    return true;
  }();
  (void)done;
}

void walkFrames(VTmpBgBuf& pic) {
  for (int i = 0; i < pic.frames.count; ++i) pic.frames.items[i]->findFrame(pic.frames.decoder);
}

void pictureTearDown() {
  // With a normal mark of 0 the heap never counts as normal, so the reapers walk their whole list.
  VSysHeapRecord::setMarks(HeapMarks{0, 0});
  VTmpBgBuf::reapBgBuf();
  VFrmPix::reapFrmBuf();
  mustHold(bgBufHash()->leastRecent() == nullptr, "a picture stayed in the cache");
  mustHold(frmBufHash()->leastRecent() == nullptr, "a frame stayed in the cache");
  mustHold(tempHeapObj.used() == 0, "the temporary heap was not given back");
}

void loadPictureFile(const std::string& name, const uint8_t* data, size_t size) {
  pictureSetUp();
  filePath() = writeTemp(name, std::span<const uint8_t>(data, size));
  {
    const auto rec = project_builder::encodeExternalPicture(1, name);
    // img points into rec's bytes, so rec has to outlive the read.
    const VPicImage img{rec.data(), static_cast<uint32_t>(rec.size())};
    VTmpBgBuf pic;
    pic.source = &img;
    pic.readBgData(1);
    pic.source = nullptr;
    walkFrames(pic);
  }
  pictureTearDown();
}

}  // namespace fuzz
