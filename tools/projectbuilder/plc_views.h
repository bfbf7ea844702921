// Writers of the clock display, the touch trigger, the memory display, the tab grid (all on a word
// face: rectangle, main register and the states' texts, drawings and pictures) and the moving
// shape (rectangle, main register, then its own fields).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/wordmodes.h"

namespace project_builder {

// The 8-byte font of a record: colour | TrueType number << 24, height, style, alignment.
struct RecordFont {
  uint32_t colour = 0;
  int16_t height = 16;
  uint8_t style = 0, align = 0;
};
// The font's 8 bytes at b.
void putFont(uint8_t* b, const RecordFont& f);

struct DateTimeDesc {
  WordModeFace face;                              // its register is not read
  std::array<int16_t, 4> textRect{0, 0, -1, -1};  // left, top, right, bottom in the component
  RecordFont font;
  int32_t dateMode = 0;  // 0 none, 1 d-m-y, 2 m-d-y, 3 y-m-d, 4 m-d
  int16_t separator = '/';
  int32_t timeMode = 0;    // 0 none, 1 h:m:s, 2 h:m
  uint32_t options = 0;    // 0x1 four-digit year, 0x2 no leading zero, 0x4 12-hour, 0x8 weekday
  ControlRecords control;  // written as the display block
};

struct TouchTrigDesc {
  WordModeFace face;     // its register is the watched bit
  uint32_t options = 0;  // 0x1 rising, 0x2 falling, 0x4 reset
  uint32_t reserved = 0;
  ControlRecords control;
};

struct DispMemDesc {
  WordModeFace face;     // its register is the first address shown
  uint32_t options = 0;  // edge bits as the touch trigger's, 0x8 periodic, 0x10 pixels
  int32_t period = 0;    // ticks
  uint32_t colour = 0;
  VRegAddr trigger;
  ControlRecords control;
};

struct TabGridDesc {
  WordModeFace face;  // its register holds the selection
  VRegAddr write;
  uint32_t options = 0;  // 0x1 rows, 0x2 columns
  int32_t rows = 0, columns = 0;
  uint32_t background = 0, selection = 0, grid = 0;
  std::array<uint8_t, 16> sound{};  // from format 24 on
  ControlRecords control;           // the four-entry block above format 24
};

struct DynGraphDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;          // not read
  uint32_t options = 0;  // bits 0-3 kind (1 rect, 2 ellipse, 3 rising, 4 falling diagonal), 0x10 position,
                         // 0x20 size register
  VRegAddr position, size;
  uint8_t penStyle = 1;
  int16_t penWidth = 1;
  uint32_t penColour = 0;
  uint32_t brushStyle = 1, brushFore = 0, brushBack = 0;
  ControlRecords control;  // written as the display block
};

// Each component's record at `at` and its records behind it; *end the first free offset (a
// multiple of 4) behind them.
std::vector<RawRecord> dateTimeRecords(uint32_t at, const DateTimeDesc& d, int32_t formatVersion,
                                       uint32_t* end = nullptr);
std::vector<RawRecord> touchTrigRecords(uint32_t at, const TouchTrigDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);
std::vector<RawRecord> dispMemRecords(uint32_t at, const DispMemDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);
std::vector<RawRecord> tabGridRecords(uint32_t at, const TabGridDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);
std::vector<RawRecord> dynGraphRecords(uint32_t at, const DynGraphDesc& d, int32_t formatVersion,
                                       uint32_t* end = nullptr);

}  // namespace project_builder
