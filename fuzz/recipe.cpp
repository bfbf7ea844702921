// Recipe files: the input as a recipe file on the SD card, loaded into battery SRAM (LoadRcp); the
// SRAM file is put back after each input.
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VPrjRcpCpy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::KeptFile* sram = [] {
    fuzz::board();
    std::filesystem::create_directories(fuzz::board() + "/disk/sd");
    VInComObj::loadEeHwInfo();
    return new fuzz::KeptFile("/dev/sram-mmap");
  }();
  const std::string path = fuzz::board() + "/disk/sd/r.rcp";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  LoadRcp("/disk/sd/r.rcp");
  sram->restore();
  return 0;
}
