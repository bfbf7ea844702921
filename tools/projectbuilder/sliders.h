// Writer of the slider: its record (orientation, track and thumb drawings and pictures, sound,
// control block) and the extension behind the "sbar" tag (slider flags, range, limit register).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace project_builder {

struct SliderDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  uint8_t orientation = 0;  // 0 rightward, 1 leftward, 2 downward, 3 upward
  // Vector drawings of the track (the component's size) and of the thumb (its size), placed behind
  // the record; none when empty.
  std::vector<ShapeDesc> track, thumb;
  int32_t trackPicture = 0, thumbPicture = 0;  // picture numbers; 0 none
  std::array<uint8_t, 16> sound{};             // from format 24 on
  ControlRecords control;                      // above format 24
  // The extension; without it the register holds (value, minimum, maximum).
  bool tagged = true;
  uint32_t flags = 0;  // 0x1 range from the record, 0x2 from the limit register, bits 8-15 thumb length
  int32_t minimum = 0, maximum = 0;
  VRegAddr limit;
};

// The slider's record at `at` and the records behind it; *end the first free offset (a multiple
// of 4).
std::vector<RawRecord> sliderRecords(uint32_t at, const SliderDesc& d, int32_t formatVersion,
                                     uint32_t* end = nullptr);

}  // namespace project_builder
