// The fixed screen information as the display device reports it.
#include "gui/base/VSysInfo.h"
#include "gui/screen/VKvDispDev.h"

int VSysInfo::getFixSystemInfo() {
  system_info.lcdWidth = KvDispDev.get_lcd_width();
  system_info.lcdHeight = KvDispDev.get_lcd_height();
  system_info.colorBits = KvDispDev.get_lcd_colorbits();
  system_info.frameBytes =
      int32_t(int64_t(system_info.lcdWidth) * system_info.lcdHeight * system_info.colorBits / 8);
  return system_info.colorBits;
}
