#include "gui/services/VHmiFileOpen.h"

#include <time.h>

#include "gui/base/VHmiFile.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VUsbDev.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace {

void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

std::FILE* OpenHmiFile(std::string* opened) {
  // LW 10255 is a battery-SRAM word: read where it lives, without the shared segment.
  uint8_t w[2] = {0, 0};
  int medium = 0;
  if (VInComObj::readSRAM(w, static_cast<int>(SramMap::kProjectMedium), 2) == 2)
    medium = byteio::get_u16le(w);
  std::string name = kHmiFileName;
  const std::string root = diskRootPath(medium);
  if (!root.empty()) name = root + "/" + kHmiFileName;

  for (int i = 0; i < kOpenHmiTries; ++i) {
    if (std::FILE* f = openProjectStream(name.c_str())) {
      if (opened != nullptr) *opened = name;
      return f;
    }
    // A disk that has just been inserted gets mounted meanwhile.
    UsbDev.checkBlkStore();
    sleepMs(kOpenHmiRetryMs);
  }
  std::FILE* f = openProjectStream(kHmiFileName);
  if (f != nullptr && opened != nullptr) *opened = kHmiFileName;
  return f;
}
