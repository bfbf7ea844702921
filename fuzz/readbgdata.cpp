// Picture records read from a memory image: the first byte picks the panel and project depths and
// the heap level, the rest is the record.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_env.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VTmpBgBuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::pictureSetUp();
  if (size < 1) return 0;
  static constexpr int kPanel[3] = {4, 8, 16};
  static constexpr int kProject[4] = {1, 4, 8, 16};
  const uint8_t c = data[0];
  system_info.colorBits = kPanel[c % 3];
  pictureEnv().projectDepth = kProject[(c / 3) % 4];
  const bool normal = (c & 0x80) != 0;
  VSysHeapRecord::setMarks(normal ? HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2} : HeapMarks{0, 0});
  const VPicImage image{data + 1, static_cast<uint32_t>(size - 1)};
  VTmpBgBuf* pic = VTmpBgBuf::lookupBgBufHashTab(1, &image);
  if (pic != nullptr) fuzz::walkFrames(*pic);
  fuzz::pictureTearDown();
  return 0;
}
