// A project file, read by every program that reads one: gui's project reader over the bytes as its
// pfile (fmemopen), the font library's glyphs of every height, then every window of the window
// table opened with its components, which draw into the window's memory; servo's chain, port records and
// upload block, and datahub's IP map, from the same bytes as a file on the board.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "datahub/peers.h"
#include "fuzz/fuzz_support.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VFont.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VGlobData.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "servo/project_file.h"
#include "shared/sharemem.h"

namespace {

constexpr int kScreenW = 320, kScreenH = 240;
// Windows opened per input: enough for the table's main paths, few enough for speed.
constexpr int kMostWindows = 32;

void setUpOnce() {
  static const bool done = [] {
    fuzz::board();
    eeHwInfo = HwInfoBlock{};
    VInComObj::loadEeHwInfo();
    fuzz::mapLocalWords();
    VLwObj::mode = 0;
    system_info = VSysInfo{kScreenW, kScreenH, 16, kScreenW * kScreenH * 2};
    tempHeapObj.create(1u << 20);
    // No list readers and no services of the load: they have targets of their own.
    bkGrdLoadHooks = BkGrdLoadHooks{};
    prjLoadHooks = PrjLoadHooks{};
    return true;
  }();
  (void)done;
}

void resetScreen() {
  for (VWinLink& l : KvHmiObj.manageWinTrees) l.init();
  KvHmiObj.popWinList.init();
  KvHmiObj.curWinList = &KvHmiObj.manageWinTrees[0];
  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  KvHmiObj.frame = VRect(0, 0, kScreenW, kScreenH);
  KvHmiObj.localRect = KvHmiObj.frame;
  KvHmiObj.image.init(kScreenW, kScreenH, 16, 0);
}

void readAsGui(const uint8_t* data, size_t size) {
  pfile = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (pfile == nullptr) return;
  HmiFile = "HMI0.hmi";
  resetScreen();
  if (readGlobalData() == 1) {
    // The font library's glyphs, western and oriental, for every height pair.
    for (int h = 0; h < 8 * VFont::kPairs; h += 8) {
      uint8_t glyph[72];
      for (uint16_t unit : {0x20, 0x41, 0x7F, 0x8000, 0x8123, 0xFFFF})
        loadBaseGlyph(unit, VFont::fontPair(h), glyph);
    }
    for (int n = 0; n < kMostWindows; ++n) {
      if (VManageWindow::GetWinDataOffset(n) == 0) continue;
      VManageWindow w;
      w.open(n);
      w.destroy();
    }
  }
  // The sampling thread the load may start ends on its own.
  while (isSlotBusy(kSlotBackCmp)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::fclose(pfile);
  pfile = nullptr;
  HmiFile.clear();
}

void readAsLaunchers(const uint8_t* data, size_t size) {
  const std::string path = fuzz::writeTemp("HMI0.hmi", std::span<const uint8_t>(data, size));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (const auto chain = servo::read_project_chain(fd)) servo::read_port_records(fd, *chain);
  servo::read_upload_block(fd);
  close(fd);
  datahub::read_ip_map(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  if (size == 0) return 0;
  readAsGui(data, size);
  readAsLaunchers(data, size);
  fuzz::mustHold(tempHeapObj.used() == 0, "the temporary heap was not given back");
  return 0;
}
