// The owner of the browse bars in the tests: a component whose content size, position and steps the
// test sets, which moves its view only inside its content (browseTo clamps) and shows as one colour.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpBase.h"
#include "gui/widget/VWinIf.h"

namespace browse_test {

struct BrowseOwner : VCmpBase {
  BrowseOwner(VWinIf* w, const VRect& r, int contentW, int contentH, VColor c = 0x07FF)
      : VCmpBase(w), width(contentW), height(contentH), colour(c) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }

  int browseTo(int nx, int ny) override {
    const int64_t cx = std::clamp<int64_t>(nx, 0, std::max<int64_t>(int64_t{width} - frame.width(), 0));
    const int64_t cy = std::clamp<int64_t>(ny, 0, std::max<int64_t>(int64_t{height} - frame.height(), 0));
    if (cx == x && cy == y) return 0;
    x = static_cast<int>(cx);
    y = static_cast<int>(cy);
    ++moves;
    return 1;
  }
  int browseBy(int dx, int dy) override {
    byX = dx;
    byY = dy;
    return browseTo(static_cast<int>(std::clamp<int64_t>(int64_t{x} + dx, INT32_MIN, INT32_MAX)),
                    static_cast<int>(std::clamp<int64_t>(int64_t{y} + dy, INT32_MIN, INT32_MAX)));
  }
  BrowseInfo getBrowseInfo() const override { return BrowseInfo{x, y, width, height}; }
  int dealButtonDown() override {
    ++presses;
    return 0;
  }
  int stepBrowsH(int) const override { return hStep; }
  int stepBrowsV(int) const override { return vStep; }
  void display() override {
    for (int r = 0; r < image.height; ++r) image.setMemPixel(0, r, colour, image.width);
  }
  // The hidden switch: the visibility condition, which the owner's own scan follows, and its bit
  // at once.
  void hide(bool h) {
    hidden = h;
    if (h)
      flags |= kHidden;
    else
      flags &= ~kHidden;
  }
  int isShow() const override { return hidden ? 0 : 1; }

  int width, height;  // the content, in pixels (a faulty owner may give 0)
  int x = 0, y = 0;   // the view's position in it
  int hStep = 16, vStep = 20;
  int moves = 0;         // browseTo calls that moved the view
  int byX = 0, byY = 0;  // the last browseBy asked for
  int presses = 0;
  bool hidden = false;
  VColor colour;
};

}  // namespace browse_test
