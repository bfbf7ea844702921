/*
 * Maps the frame buffer shared and lays the widget's image over the mapped pixels, so that drawing
 * on the image writes to the display's memory. init opens the device; initObjMem comes later, as
 * it needs both the mapping and system_info.colorBits. The crash screen uses the same image, so
 * closeDev withdraws both before it unmaps.
 */
#include "gui/screen/VKvDispDev.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VPrjFile.h"
#include "platform/board.h"

VKvDispDev KvDispDev;

VKvDispDev::VKvDispDev() = default;

VKvDispDev::~VKvDispDev() { closeDev(); }

int VKvDispDev::openDev() {
  closeDev();
  int f = board::open_device(devName, O_RDWR);
  if (f < 0) {
    OutputTmpString("Error opening %s: %m. Check kernel config\n", devName);
    return 0;
  }
  if (board::device_ioctl(f, devName, FBIOGET_VSCREENINFO, &varInfo) != 0 ||
      board::device_ioctl(f, devName, FBIOGET_FSCREENINFO, &fixInfo) != 0) {
    board::close_device(f);
    return 0;
  }
  // A start address ending in 0x200 gives 512: the first pixel lies 512 bytes into the mapping,
  // which is lengthened by as much.
  pageOffset = uint32_t(fixInfo.smem_start % 4096u);
  size_t len = size_t(fixInfo.smem_len) + pageOffset;
  void* m = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  if (m == MAP_FAILED) {
    std::printf("mmap error! mem:%d offset:%d\n", -1, int(pageOffset));
    board::close_device(f);
    return 0;
  }
  // Set only after every step succeeded. A failed open may leave varInfo filled, so the size
  // getters ask isOpen first.
  fd = f;
  mapAddr = static_cast<uint8_t*>(m);
  mapLen = len;
  return 1;
}

void VKvDispDev::closeDev() {
  if (image.data != nullptr) dropImage();
  if (mapAddr != nullptr) ::munmap(mapAddr, mapLen);
  if (fd >= 0) board::close_device(fd);
  mapAddr = nullptr;
  mapLen = 0;
  fd = -1;
}

int VKvDispDev::initDev() {
  std::strncpy(devName, "/dev/fb0", sizeof devName - 1);
  if (openDev() == 1) return 1;
  VSysMsg::trigErrorInfo(VSysMsg::kMsgDeviceError);
  return 0;
}

int VKvDispDev::init() {
  initDev();
  return openHmiProject();
}

int VKvDispDev::get_lcd_width() const { return isOpen() ? int(varInfo.xres) : 0; }
int VKvDispDev::get_lcd_height() const { return isOpen() ? int(varInfo.yres) : 0; }
int VKvDispDev::get_lcd_colorbits() const { return isOpen() ? int(varInfo.bits_per_pixel) : 0; }

void VKvDispDev::dropImage() {
  // A screen memory that is not this image stays registered.
  if (VExcpSigInf::screenMemory() == &image) VExcpSigInf::setScreenMemory(nullptr);
  image.setMemPtr(nullptr);
  image.setMemParam(0, 0, 0);
}

void VKvDispDev::initObjMem() {
  dropImage();
  const int w = get_lcd_width(), h = get_lcd_height();
  frame = VRect::fromEdges(0, 0, w - 1, h - 1);
  localRect = frame;
  const int bpp = system_info.colorBits;
  if (w <= 0 || h <= 0 || bpp <= 0) return;
  // A frame buffer smaller than its geometry says is not drawn on.
  const uint64_t need = uint64_t((int64_t(w) * bpp + 7) / 8) * uint64_t(h);
  // At 800 by 480 and 16 bits a row takes 1600 bytes and the frame 768000; the page offset is
  // added because the image starts behind it.
  if (need + pageOffset > mapLen) return;
  image.setMemPtr(frameMemory());
  image.setMemParam(w, h, bpp);
  VExcpSigInf::setScreenMemory(&image, mapAddr, mapLen);
}

int VKvDispDev::scaning() { return 0; }
int VKvDispDev::update() { return 0; }
int VKvDispDev::paint(VKvWidget*) { return 0; }
const VRect* VKvDispDev::getDirtyRect(int i) { return KvHmiObj.getDirtyRect(i); }
