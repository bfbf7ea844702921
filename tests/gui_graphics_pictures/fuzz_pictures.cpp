/*
 * Feeds arbitrary bytes to two picture readers, one taking a record in memory and one a BMP
 * through a stdio stream. Both run a one-time setup that creates the temporary heap and disables
 * project and file lookups, then choose the panel depth from the input. The record entry uses id 1
 * each time, so it reaps pictures and frames before returning.
 */
#include "tests/gui_graphics_pictures/fuzz_pictures.h"

#include <cstdio>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VTmpBgBuf.h"

namespace {

void setUpOnce() {
  static const bool done = [] {
    tempHeapObj.create(1u << 20);
    eeHwInfo.setModelCode(100);
    // No disks while fuzzing: external records name nothing.
    pictureEnv().fileName = [](const uint8_t*, char*, size_t) { return 0; };
    pictureEnv().project = nullptr;
    return true;
  }();
  (void)done;
}

}  // namespace

void fuzzReadBgData(const uint8_t* data, size_t size) {
  setUpOnce();
  if (size < 1) return;
  static constexpr int kPanel[3] = {4, 8, 16};
  static constexpr int kProject[4] = {1, 4, 8, 16};
  // Byte 133 gives panel depth 8 (133 % 3 = 1), project depth 1 (44 % 4 = 0) and the normal level.
  const uint8_t c = data[0];
  system_info.colorBits = kPanel[c % 3];
  pictureEnv().projectDepth = kProject[(c / 3) % 4];
  const bool normal = (c & 0x80) != 0;
  VSysHeapRecord::setMarks(normal ? HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2} : HeapMarks{0, 0});
  const VPicImage image{data + 1, static_cast<uint32_t>(size - 1)};
  VTmpBgBuf* pic = VTmpBgBuf::lookupBgBufHashTab(1, &image);
  if (pic != nullptr)
    for (int i = 0; i < pic->frames.count; ++i) pic->frames.items[i]->findFrame(pic->frames.decoder);
  VSysHeapRecord::setMarks(HeapMarks{0, 0});
  VTmpBgBuf::reapBgBuf();
  VFrmPix::reapFrmBuf();
}

void fuzzLoadBmp(const uint8_t* data, size_t size) {
  setUpOnce();
  if (size == 0) return;
  system_info.colorBits = size % 2 == 0 ? 16 : 8;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return;
  VTmpBgBuf pic;
  pic.loadBmp(f);
  std::fclose(f);
}
