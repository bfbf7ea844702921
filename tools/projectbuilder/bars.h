// Writers of the bar graph: its record (bar settings, limit and range registers, the display block
// and the offsets of its shape, scale and label records) and those records behind it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace project_builder {

// 32-bit words, little-endian, back to back from p.
void putWords(uint8_t* p, std::initializer_list<uint32_t> words);
template <size_t N>
std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

// The 48 bytes behind the main register.
struct BarSettings {
  uint8_t direction = 0;  // 0 up, 1 down, 2 left, 3 right
  uint8_t flags = 0;      // 0x1 limits from the limit register, 0x2 range from the range register,
                          // 0x4 blink above the upper limit, 0x8 blink below the lower limit
  uint32_t barColour = 0, background = 0, frameColour = 0, belowColour = 0;
  int32_t upperLimit = 0, lowerLimit = 0, maximum = 0, minimum = 0;
  int32_t vectmap = 0;  // file offset of a vector drawing; 0 none
  int32_t picture = 0;  // picture number; 0 none
  uint32_t aboveColour = 0;
};
std::array<uint8_t, 48> encodeBarSettings(const BarSettings& s);

struct BarShape {
  uint32_t flags = 0;  // bits 0-3 shape (0 rectangle, 1 arc), 0x10 bias, 0x20 target, 0x40 counter-clockwise
  int32_t bias = 0, target = 0, tolerance = 0;
  uint32_t targetColour = 0;
  int32_t holeWidth = 0, holeHeight = 0;
  int16_t startAngle = 0, endAngle = 0;
};
std::array<uint8_t, 32> encodeBarShape(const BarShape& s);

// The scale record (24 bytes) and the label record (20 bytes) of scales.
struct ScaleDesc {
  uint32_t flags = 0;  // 0x1 scale on, 0x2 base line, bits 3-4 position: 0 above, 1 below, 2 left, 3 right
  uint32_t colour = 0;
  int32_t mainTicks = 0, subDivisions = 0, mainLength = 0, subLength = 0;
};
std::array<uint8_t, 24> encodeScale(const ScaleDesc& s);
struct ScaleTextDesc {
  uint32_t flags = 0;       // 0x1 labels on
  uint32_t colourWord = 0;  // colour | TrueType number << 24
  int16_t height = 16;
  uint8_t style = 0, align = 0;
  int32_t decimals = 0;
};
std::array<uint8_t, 20> encodeScaleText(const ScaleTextDesc& s);

struct BarDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  BarSettings bar;
  VRegAddr limit, range;   // above format 18
  ControlRecords control;  // above format 24, as the display block
  // A vector drawing laid over the bar, of the bar's size, placed behind the record (its offset
  // replaces bar.vectmap); none when empty.
  std::vector<ShapeDesc> overlay;
  // Above format 25; a record left out is written as offset 0.
  std::optional<BarShape> shape;
  std::optional<ScaleDesc> scale;
  std::optional<ScaleTextDesc> labels;
};

// The bar's record at `at` and its records behind it; *end the first free offset (a multiple of 4).
std::vector<RawRecord> barRecords(uint32_t at, const BarDesc& d, int32_t formatVersion,
                                  uint32_t* end = nullptr);

}  // namespace project_builder
