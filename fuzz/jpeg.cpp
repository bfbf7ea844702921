// JPEG files named by a picture record (loadJpg); the first byte picks the panel depth.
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
  VSysHeapRecord::setMarks(HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2});
  fuzz::loadPictureFile("in.jpg", data + 1, size - 1);
  return 0;
}
