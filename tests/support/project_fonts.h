// The font library of the project file open as pfile, read as gui's start-up reads it: the start
// area, the library's table behind segment table entry 1, and the font table filled from it.
#pragma once

#include <cstdint>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VFont.h"
#include "shared/byteio.h"

namespace test_support {

// False when the file holds no font library.
inline bool readProjectFonts() {
  uint8_t start[VStartArea::kSize];
  if (readProjectAt(0, start, sizeof start) != sizeof start) return false;
  glob_start_area.decode(start);
  uint8_t entry1[4];
  if (readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4) != 4u) return false;
  if (readStrLibOffset(byteio::get_u32le(entry1)) <= 0) return false;
  VFont::initFontTab();
  return true;
}

}  // namespace test_support
