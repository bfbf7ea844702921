// Sideways browsing of the alarm and event lists: a position over a content extent, kept inside
// what the visible width leaves. The lists scroll only horizontally; their vertical position is 0.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gui/widget/VWidget.h"

struct VHBrowse {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;   // content width, at least 1
  int32_t height = 1;  // content height, at least 1

  // x clamped to 0 .. width - visible (the upper bound first, so a narrow content gives 0): 1 when
  // the position moved.
  int to(int64_t nx, int visible) {
    nx = std::min<int64_t>(nx, int64_t{width} - visible);
    nx = std::max<int64_t>(nx, 0);
    if (nx == x) return 0;
    x = static_cast<int32_t>(nx);
    return 1;
  }
  int by(int dx, int visible) { return to(int64_t{x} + dx, visible); }
  static int step(int visible) { return std::max(visible / 16, 1); }
  int wheel(int n, int visible) {
    const int64_t d = int64_t{n} * step(visible);
    return to(int64_t{x} + std::clamp<int64_t>(d, INT32_MIN, INT32_MAX), visible);
  }
  VKvWidget::BrowseInfo info() const {
    VKvWidget::BrowseInfo i;
    i.hPos = x;
    i.vPos = y;
    i.hExtent = std::max(width, 1);
    i.vExtent = std::max(height, 1);
    return i;
  }
  // The extent, each at least 1 and at most what an int holds.
  void setExtent(int64_t w, int64_t h) {
    width = static_cast<int32_t>(std::clamp<int64_t>(w, 1, INT32_MAX));
    height = static_cast<int32_t>(std::clamp<int64_t>(h, 1, INT32_MAX));
  }
};
