// The display device: the frame buffer /dev/fb0, opened and mapped once at start-up.
#pragma once

#include <linux/fb.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "gui/widget/VWidget.h"

// A widget: its image is the composed screen.
class VKvDispDev : public VKvWidget {
 public:
  VKvDispDev();
  ~VKvDispDev() override;
  VKvDispDev(const VKvDispDev&) = delete;
  VKvDispDev& operator=(const VKvDispDev&) = delete;

  // Opens the device named in devName read-write, reads the variable and then the fixed screen
  // information and maps memory length + page offset bytes shared: 1, or 0 on any failure (the
  // device is then closed).
  int openDev();
  // Unmaps and closes (the device reads as closed afterwards).
  void closeDev();
  // The open step of start-up: "/dev/fb0" opened, system message 20 ("Device Error") raised when it
  // does not open. 1 when it opened.
  int initDev();
  // At start-up: initDev, then the project file chosen and opened whatever the display did
  // (openHmiProject). 1 when a project file is open.
  int init();

  // The screen as shown, saved as a BMP file in the "/scr/" folder of the capture medium (settings
  // byte 364: 1 SD card, 2 and 3 the USB disks), named by the screen file title (LW 9470) and the
  // local time; the file is written by the save thread (slot 26). 1 when a save was started; 0
  // while a save still runs (message 21 shown), without a capture medium, or short of memory.
  int scr2Bmp();
  // The clock of the capture names (gettimeofday; tests fix it).
  static int (*captureClock)(timeval* now);

  // xres, yres and bits per pixel of the variable information; 0 while the device is not open.
  int get_lcd_width() const;
  int get_lcd_height() const;
  int get_lcd_colorbits() const;

  // ---- widget slots ----
  // Frame and local rectangle (0, 0)-(xres - 1, yres - 1), or empty while closed; the image over the
  // mapped frame at the panel depth, which also becomes the crash screen's memory.
  void initObjMem() override;
  int scaning() override;  // 0: the device has nothing to scan
  int update() override;   // nothing: the screen object composes the frame
  int paint(VKvWidget* target) override;
  // The screen object's dirty rectangles.
  const VRect* getDirtyRect(int i) override;

  bool isOpen() const { return fd > 0 && mapAddr != nullptr; }
  // The first pixel of the frame (mapped address + page offset); null while closed.
  uint8_t* frameMemory() const { return mapAddr ? mapAddr + pageOffset : nullptr; }
  size_t mapLength() const { return mapLen; }

  int32_t fd = -1;          // descriptor of the device, not above 0 when closed
  uint32_t pageOffset = 0;  // low 12 bits of the frame buffer's start address
  uint8_t* mapAddr = nullptr;
  fb_fix_screeninfo fixInfo{};
  fb_var_screeninfo varInfo{};
  char devName[12] = "/dev/fb0";

 private:
  // The image no longer names the frame (nor does the crash screen).
  void dropImage();
  size_t mapLen = 0;
};

// The one display device.
extern VKvDispDev KvDispDev;
