// The mapping between the logical screen the project draws (portrait on a vertically mounted
// panel) and the physical frame buffer, for panels mounted vertically or turned by 180 degrees.
// W and H are the logical screen size (system_info words 0 and 1) as they are at the call.
#pragma once

#include <array>
#include <cstdint>

#include "gui/base/VRect.h"

// Direction of the quarter turn of a vertically mounted panel, by panel model code: 1 for models
// 52, 232 and 233, else 0.
inline constexpr std::array<int32_t, 256> VertModes = [] {
  std::array<int32_t, 256> t{};
  t[52] = t[232] = t[233] = 1;
  return t;
}();

// VertModes of this panel's model (eeHwInfo byte 6).
int vertModeOfPanel();

// Frame-buffer point to logical point (touches on a vertical panel).
VPoint tranHorigToVertCoord(const VPoint& p);
// Logical point to frame-buffer point.
VPoint tranVertToHorigCoord(const VPoint& p);
// The 180-degree turn (W - 1 - x, H - 1 - y); its own inverse.
VPoint tran2FlipDisp(const VPoint& p);
// A quarter turn clockwise of a picture of size s.
VPoint tran2VertByRect(const VPoint& p, const VSize& s);
