// Writers of the notepad (the entry head and tail around its font, line count and length and text
// options) and of the drawing pad (its rectangle and the 20-byte background and frame record).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

struct NotepadDesc {
  EntryDesc entry;
  uint32_t fontColour = 0;  // colour | TrueType number << 24
  int16_t fontHeight = 16;
  uint8_t fontStyle = 0;
  uint8_t align = 0;
  uint16_t lines = 0;       // N
  uint16_t lineLength = 0;  // L, bytes
  // From format 22: the text entry's options; bits 24-31 the visible lines (0: from the font).
  uint32_t options = 0;
};
std::vector<RawRecord> notepadRecords(uint32_t at, const NotepadDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);

struct DrawingPadDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  uint32_t brushStyle = 1;  // 0: transparent background
  uint32_t brushFore = 0xFFFF, brushBack = 0xFFFF;
  int32_t frameWidth = 1;
  uint32_t frameColour = 0;
};
std::vector<RawRecord> drawingPadRecords(uint32_t at, const DrawingPadDesc& d, uint32_t* end = nullptr);

}  // namespace project_builder
