// Writers of the lamps with a running text and of the components that move: the bit scroll lamp
// and the word scroll lamp (a lamp's face and the scroll settings word), the moving component (move
// mode and ranges, the option word and limit register, the ranges of position value 2) and the
// animated component (its path of points).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/wordmodes.h"

namespace project_builder {

// The 4-byte scroll settings word.
struct ScrollSettings {
  uint8_t direction = 1;  // 0 right, 1 left, 2 down, 3 up
  uint8_t step = 1;       // pixels per step
  uint16_t period = 1;    // ticks between steps; 0 every scan
};

struct BitScrollLampDesc {
  BitModeFace face;
  ScrollSettings scroll;
  ControlRecords control;  // written as the display block
};

struct WordScrollLampDesc {
  WordModeFace face;
  std::vector<uint32_t> values;  // per state (missing ones 0)
  ScrollSettings scroll;
  ControlRecords control;
};

// Values [valueMin, valueMax] onto pixel offsets [offsetMin, offsetMax]; the record holds each
// group max first.
struct MoveRanges {
  int32_t valueMin = 0, valueMax = 0, offsetMin = 0, offsetMax = 0;
};

struct MoveDesc {
  WordModeFace face;  // its main register: state, position value 1 (and 2)
  int32_t mode = 0;
  MoveRanges x, y;      // y above format 25
  uint32_t option = 0;  // above format 24; bit 0 the ranges from `limit`
  VRegAddr limit;
  ControlRecords control;
};

struct AnimatePoint {
  int16_t x = 0, y = 0;
};
struct AnimateDesc {
  WordModeFace face;  // its main register: state, point index
  std::vector<AnimatePoint> points;
  ControlRecords control;
};

// The component's record at `at` and its records behind it; *end the first free offset (a
// multiple of 4) behind them.
std::vector<RawRecord> bitScrollLampRecords(uint32_t at, const BitScrollLampDesc& d, int32_t formatVersion,
                                            uint32_t* end = nullptr);
std::vector<RawRecord> wordScrollLampRecords(uint32_t at, const WordScrollLampDesc& d, int32_t formatVersion,
                                             uint32_t* end = nullptr);
std::vector<RawRecord> moveRecords(uint32_t at, const MoveDesc& d, int32_t formatVersion,
                                   uint32_t* end = nullptr);
std::vector<RawRecord> animateRecords(uint32_t at, const AnimateDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);

}  // namespace project_builder
