// libFuzzer entry: picture records read from a memory image.
#include "tests/gui_graphics_pictures/fuzz_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzReadBgData(data, size);
  return 0;
}
