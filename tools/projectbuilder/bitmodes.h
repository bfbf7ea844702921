// Writers of the two-state components: the face every such record starts with (rectangle, main
// register, texts, vector drawings and pictures per state), the bit lamp, the bit set button and
// the bit switch. A component and what it points to are written as raw records from a chosen file
// offset on; a window's table names the component by that offset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace project_builder {

struct BitModeFace {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // window coordinates, edges inside
  VRegAddr reg;                                        // the main register
  int16_t textKind = 1;                                // 1 label texts; other kinds drop them
  uint8_t keyCode = 0;
  // Entries of the picture table (ids, 0 none); empty: no table. Any count is written as given.
  std::vector<int32_t> pictures;
  // Per entry of the vector table a map of these shapes (an empty list writes entry 0); empty: no
  // table. Shapes lie in the design area of the component's size, from (0, 0).
  std::vector<std::vector<ShapeDesc>> vectmaps;
  std::array<std::optional<std::u16string>, 2> texts;  // label texts of states 0 and 1
  uint32_t textColour = 0;                             // font word: colour | TrueType number << 24
  int16_t textHeight = 16;
  uint8_t textAlign = 2;  // a label's alignment: 2 centred, 1 right, else left
};

struct BitLampDesc {
  BitModeFace face;
  int32_t mode = 0;
  int32_t period = 1;      // ticks
  ControlRecords control;  // written as the display block whatever its flag says
};

struct BitSetDesc {
  BitModeFace face;
  uint16_t mode = 0;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};

struct BitSwitchDesc {
  BitModeFace face;
  VRegAddr write;
  uint16_t mode = 0;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};

// The component's record at `at` and its records behind it; *end the first free offset (a
// multiple of 4) behind them. The sound record is written from format 24 on, the control block
// above format 24.
std::vector<RawRecord> bitLampRecords(uint32_t at, const BitLampDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);
std::vector<RawRecord> bitSetRecords(uint32_t at, const BitSetDesc& d, int32_t formatVersion,
                                     uint32_t* end = nullptr);
std::vector<RawRecord> bitSwitchRecords(uint32_t at, const BitSwitchDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

}  // namespace project_builder
