// GIF files named by a picture record: loadGif, and every frame of an animation decoded through
// the frame cache. The first byte picks the panel depth and the heap level (frames decoded while
// loading or on first use).
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_env.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::pictureSetUp();
  if (size < 1) return 0;
  static constexpr int kPanel[3] = {4, 8, 16};
  system_info.colorBits = kPanel[data[0] % 3];
  const bool normal = (data[0] & 0x80) != 0;
  VSysHeapRecord::setMarks(normal ? HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2} : HeapMarks{0, 0});
  fuzz::loadPictureFile("in.gif", data + 1, size - 1);
  return 0;
}
