// The account space: the input is the flash recipe file "frw0.frp" of the working folder (its
// direct part and page map), from which the run-time users are loaded as at start-up.
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VUserFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::board();
    VInComObj::loadEeHwInfo();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::board() + "/work/" + VFrwObj::kFileName;
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  VUserItem items[VUserFile::kItems];
  const int n = VUserFile::Instance().loadInf(items);
  fuzz::mustHold(n >= 0 && n <= VUserFile::kItems, "more users than slots");
  VUserFile::Instance().getHead();
  unlink(path.c_str());
  return 0;
}
