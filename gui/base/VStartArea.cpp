/*
 * Decodes the project file's start area and segment table from consecutive little-endian 32-bit
 * words into the two global objects defined here.
 */
#include "gui/base/VStartArea.h"

#include "shared/byteio.h"

VStartArea glob_start_area;

void VStartArea::decode(const uint8_t* p) {
  for (size_t i = 0; i < words.size(); ++i) words[i] = byteio::get_u32le(p + 4 * i);
}

VSegTab glob_seg_tab;

void VSegTab::decode(const uint8_t* p) {
  globData = byteio::get_i32le(p);
  fontLib = byteio::get_i32le(p + 4);
  winTable = byteio::get_i32le(p + 8);
  macroDir = byteio::get_i32le(p + 12);
  mapDir = byteio::get_i32le(p + 16);
}
