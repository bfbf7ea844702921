// The crash handlers' screen half: the display device's mapped frame as the crash screen memory.
#include <new>

#include "gui/graphics/VMemory.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/screen/VKvDispDev.h"

namespace {

// What useDisplayFrame did, for releaseDisplayFrame (main thread only).
bool g_displayFrame = false;
bool g_openedDisplay = false;

}  // namespace

int VExcpSigInf::useDisplayFrame() {
  if (screenMemory() != nullptr) return 1;
  const bool opened = !KvDispDev.isOpen();
  if (opened && KvDispDev.openDev() != 1) return 0;
  // Wrapped in place and never destroyed: the process ends with _exit after a crash.
  alignas(VMemory) static unsigned char store[sizeof(VMemory)];
  const int bpp = KvDispDev.get_lcd_colorbits();
  const int w = KvDispDev.get_lcd_width(), h = KvDispDev.get_lcd_height();
  const size_t need = static_cast<size_t>((static_cast<int64_t>(w) * bpp + 7) / 8) * static_cast<size_t>(h);
  if (w <= 0 || h <= 0 || bpp <= 0 || need + KvDispDev.pageOffset > KvDispDev.mapLength()) {
    if (opened) KvDispDev.closeDev();
    return 0;
  }
  g_openedDisplay = opened;
  VMemory* frame = new (store) VMemory(w, h, KvDispDev.frameMemory(), bpp);
  setScreenMemory(frame, KvDispDev.mapAddr, KvDispDev.mapLength());
  g_displayFrame = true;
  return 1;
}

void VExcpSigInf::releaseDisplayFrame() {
  if (screenMemory() == nullptr || !g_displayFrame) return;
  setScreenMemory(nullptr);
  g_displayFrame = false;
  if (g_openedDisplay) KvDispDev.closeDev();
  g_openedDisplay = false;
}
