#include "gui/base/VStartArea.h"

#include "shared/byteio.h"

VStartArea glob_start_area;

void VStartArea::decode(const uint8_t* p) {
  for (size_t i = 0; i < words.size(); ++i) words[i] = byteio::get_u32le(p + 4 * i);
}
