// Writers of the number and text displays of projects of format 7 and older: the rectangle, the main
// register and the number format or the font behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

struct DigitDispDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  DigitTraitDesc trait;
};

struct TextDispDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  uint32_t fontColour = 0;  // colour | TrueType number << 24
  int16_t fontHeight = 16;
  uint8_t fontStyle = 0, align = 0;
};

// The component's record at `at`; *end the first free offset (a multiple of 4) behind it.
std::vector<RawRecord> digitDispRecords(uint32_t at, const DigitDispDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);
std::vector<RawRecord> textDispRecords(uint32_t at, const TextDispDesc& d, int32_t formatVersion,
                                       uint32_t* end = nullptr);

}  // namespace project_builder
