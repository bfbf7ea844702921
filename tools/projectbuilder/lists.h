// Writers of the list boxes: the file browser's record, and the state lists (the selection list and the
// drop-down list): a word face of N states whose label texts are one row high, the state values, the write
// register, the sound record (from format 24 on), the control offsets (in every format; their records above
// format 24), the drop height, the three colours and, above format 25, the row gap.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/wordmodes.h"

namespace project_builder {

struct StateListDesc {
  WordModeFace face;             // its texts are written one row high (textHeight + 4 pixels)
  std::vector<uint32_t> values;  // per state (missing ones 0)
  VRegAddr write;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
  int32_t dropHeight = 0;  // the pop-up's height in a drop-down list
  uint32_t selColour = 0, bgColour = 0xFFFF, frameColour = 0;
  int32_t rowGap = 0;  // above format 25
};

// The height of a state text of the list: the rows' height.
int16_t stateListRowHeight(const StateListDesc& d);

// The record at `at` and its records behind it; *end the first free offset (a multiple of 4).
std::vector<RawRecord> stateListRecords(uint32_t at, const StateListDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

// The file browser (0x30d): the list box record alone, a face without states and the rows' font
// (8 bytes: colour word, signed 16-bit height, style, alignment). The rectangle is the browser's
// whole area, its three lists and their bars.
struct FileBrowserDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;  // the main register: not used by the lists
  uint32_t fontColour = 0;
  int16_t fontHeight = 16;
};

std::vector<RawRecord> fileBrowserRecords(uint32_t at, const FileBrowserDesc& d, int32_t formatVersion,
                                          uint32_t* end = nullptr);

}  // namespace project_builder
