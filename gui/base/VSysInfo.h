// The fixed screen information of the panel, filled once at start-up from the display device. When
// the project mounts the panel vertically, width and height are exchanged afterwards, so they are
// the logical screen that the project draws; colorBits is the panel's colour depth (16 on colour
// panels, 8 otherwise).
#pragma once

#include <cstdint>

struct VSysInfo {
  int32_t lcdWidth = 0;    // word 0
  int32_t lcdHeight = 0;   // word 1
  int32_t colorBits = 0;   // word 2
  int32_t frameBytes = 0;  // word 3: width x height x bits / 8

  // Fills system_info from the display device (0 words while it is closed); the colour bits. It comes
  // with the device (VSysInfoDisp.cpp, screen floor).
  static int getFixSystemInfo();
  // Battery SRAM and main memory bytes of this panel model (0 for models without).
  static uint32_t sysSramSize();
  static uint32_t sysSDramSize();
};

inline VSysInfo system_info;
