// libFuzzer entry: BMP files.
#include "tests/gui_graphics_pictures/fuzz_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzLoadBmp(data, size);
  return 0;
}
