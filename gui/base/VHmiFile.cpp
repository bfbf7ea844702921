#include "gui/base/VHmiFile.h"

#include <time.h>

#include <cstring>

#include "gui/base/VUsbDev.h"
#include "gui/regcomm/VInComObj.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

std::FILE* pfile = nullptr;
std::string HmiFile;

const std::array<const char*, 3> DirName_UsbLocals = {"/disk/sd", "/disk/usb1", "/disk/usb2"};
const std::array<const char*, 6> DirName_UsbSubs = {"/historystore/", "/trend/", "/event/",
                                                    "/exmem/",        "/log/",   "/scr/"};

namespace {

constexpr int kPointerSize = 4;

// Reads exactly n bytes at the stream's position.
bool readFull(std::FILE* f, void* buf, size_t n) { return n == 0 || std::fread(buf, 1, n, f) == n; }

void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

int LoadFromHmiFile(int offset, void* buf, int size) {
  if (pfile == nullptr || offset < 0 || size < 0 || (size > 0 && buf == nullptr)) return 0;
  // Offsets are signed 32-bit: the word behind the pointer is still one.
  const long behind = static_cast<long>(offset) + kPointerSize;
  if (std::fseek(pfile, offset, SEEK_SET) != 0) return 0;
  uint8_t word[kPointerSize];
  if (!readFull(pfile, word, sizeof word)) {
    std::clearerr(pfile);
    std::fseek(pfile, behind, SEEK_SET);
    if (size > 0) std::memset(buf, 0, static_cast<size_t>(size));
    return 0;
  }
  const int32_t segment = byteio::get_i32le(word);
  if (segment < 1) return segment;
  bool ok = std::fseek(pfile, segment, SEEK_SET) == 0 && readFull(pfile, buf, static_cast<size_t>(size));
  if (!ok) {
    std::clearerr(pfile);
    if (size > 0) std::memset(buf, 0, static_cast<size_t>(size));
  }
  std::fseek(pfile, behind, SEEK_SET);
  return ok ? segment : 0;
}

std::string diskRootPath(int diskNo) {
  if (diskNo < 1 || diskNo > static_cast<int>(DirName_UsbLocals.size())) return {};
  return board::path(DirName_UsbLocals[static_cast<size_t>(diskNo - 1)]);
}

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
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
      if (opened != nullptr) *opened = name;
      return f;
    }
    // A disk that has just been inserted gets mounted meanwhile.
    UsbDev.checkBlkStore();
    sleepMs(kOpenHmiRetryMs);
  }
  std::FILE* f = std::fopen(kHmiFileName, "rb");
  if (f != nullptr && opened != nullptr) *opened = kHmiFileName;
  return f;
}
