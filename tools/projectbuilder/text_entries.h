// Writer of the text entry: the entry head and tail (entries.h) around its own fields, the font
// and, from format 22 on, the text options.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

struct TextEntryDesc {
  EntryDesc entry;
  uint32_t fontColour = 0;  // colour | TrueType number << 24
  int16_t fontHeight = 16;
  uint8_t fontStyle = 0;
  uint8_t align = 0;  // 0 left; any other value types from the right (3 centres the drawn text)
  // 0x1 swap the bytes of every word, 0x2 UTF-16, 0x4 extended ASCII, 0x8 swap the words of every
  // pair; either word's 0x100 write register, 0x200 no keypad, 0x400 input order.
  uint32_t options = 0;
};

std::vector<RawRecord> textEntryRecords(uint32_t at, const TextEntryDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

}  // namespace project_builder
