// Writer of the static text (type code 0x109) with a label: the component rectangle, the text kind
// 1 and the label record, whose own rectangle is the component's local one so that the text is
// fitted into the component and centred vertically.
#pragma once

#include <cstdint>
#include <string>

#include "tools/projectbuilder/windows.h"

namespace project_builder {

inline constexpr int32_t kStaticTextCode = 0x109;

struct StaticTextDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // window coordinates, edges inside
  std::u16string text;                                 // lines parted by '\r'
  uint32_t colourWord = 0;                             // colour | TrueType number << 24
  int16_t height = 16;
  uint8_t align = 0;  // TrueType: 1 right, 2 centred, else left
};

// The component, its record a segment of its own.
WinComponent staticTextComponent(const StaticTextDesc& d);

}  // namespace project_builder
