/*
 * Loads the medium word of a recipe map entry from the project file; medium is assigned only after
 * a complete read.
 */
#include "gui/base/VEmiMap.h"

#include "gui/base/VHmiFile.h"
#include "shared/byteio.h"

int VEmiMap::initFrom(std::FILE* f, long offset) {
  if (f == nullptr || offset < 0 || std::fseek(f, offset, SEEK_SET) != 0) return 0;
  uint8_t w[4];
  if (std::fread(w, 1, sizeof w, f) != sizeof w) return 0;
  medium = byteio::get_u32le(w);
  return 1;
}

int VEmiMap::init(int offset) { return initFrom(pfile, offset); }
