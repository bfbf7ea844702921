// BMP files: loadBmp on the file as a memory stream, on an 8-bit panel for inputs of odd length and
// a 16-bit panel for the others; then the same bytes as a disk file named by a picture record.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/picture_env.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VTmpBgBuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::pictureSetUp();
  if (size == 0) return 0;
  system_info.colorBits = size % 2 == 0 ? 16 : 8;
  if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
    {
      VTmpBgBuf pic;
      pic.loadBmp(f);
    }
    std::fclose(f);
  }
  fuzz::pictureTearDown();
  fuzz::loadPictureFile("in.bmp", data, size);
  return 0;
}
