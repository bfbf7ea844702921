// Writers of the pointer meter: its record (needle and dial, display block, limit flags and limit
// register) and the scale, label, band and hub records behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bars.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

// The 20 bytes behind the main register.
struct PointerSettings {
  uint32_t style = 0;  // 0 a straight needle, else a kite; 1 also sizes the hub by the needle
  int16_t startAngle = 0, endAngle = 0;
  uint32_t colour = 0;
  int32_t minimum = 0, maximum = 0;
};

// The range bands (48 bytes).
struct PointerRange {
  uint32_t flags = 0;  // 0x1 draw the bands, 0x2 band limits from the band-limit register
  int32_t upperLimit = 0, lowerLimit = 0, bandWidth = 0, outerRadius = 0;
  uint32_t highColour = 0, lowColour = 0, normalColour = 0;
  VRegAddr limitRegister;
};

// Needle length and hub (16 bytes).
struct PointerHub {
  uint32_t flags = 0;  // 0x10 the hub's diameter and colour from here
  int32_t length = 0, diameter = 0;
  uint32_t colour = 0;
};

struct PointerDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  PointerSettings pointer;
  ControlRecords control;   // above format 24, as the display block
  uint32_t limitFlags = 0;  // above format 24: 0x1 minimum and maximum from the limit register
  VRegAddr limit;
  // Above format 25; a record left out is written as offset 0.
  std::optional<ScaleDesc> scale;
  std::optional<ScaleTextDesc> labels;
  std::optional<PointerRange> range;
  std::optional<PointerHub> hub;
};

// The meter's record at `at` and its records behind it; *end the first free offset (a multiple of
// 4).
std::vector<RawRecord> pointerRecords(uint32_t at, const PointerDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);

}  // namespace project_builder
