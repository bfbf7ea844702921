// What the running-text tests share: a text of fixed-width columns whose every pixel names its own
// column and row, and the place each pixel of a component shows after k scroll steps, as the
// scrolling rules give it, so that a test compares a drawn memory pixel by pixel.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VText.h"

namespace scroll_test {

// The 16-bit value of text column x, row y (never 0, the transparent value): base + x + 256 y.
inline uint32_t textPixel(int x, int y, uint32_t base = 1) {
  return base + static_cast<uint32_t>(x + 256 * y);
}

// A text of w x h pixels at (x, y) of its owner. On a 16-bit target each pixel is textPixel of its
// place in the drawn rectangle; on an alpha plane the even columns are full ink, the odd ones none.
struct StubText : VText {
  StubText(int w, int h, uint32_t base = 1, int x = 0, int y = 0) : base(base) {
    rect = VRect(x, y, w, h);
    font = VFont(0x07E0, 0, 16);
  }
  int output(const VRect& r, int lineGap, int charGap, int fit) override {
    ++outputs;
    drawnInto = r;
    rectWhileDrawn = rect;
    args = {lineGap, charGap, fit};
    VMemory* m = drawObj.curMem;
    if (m == nullptr || m->data == nullptr) return 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) {
        const int cx = x - r.left, cy = y - r.top;
        m->setMemPixel(x, y, m->isAlpha() ? ((cx & 1) == 0 ? 255u : 0u) : textPixel(cx, cy, base));
      }
    return r.height();
  }
  uint32_t base;
  int outputs = 0;
  VRect drawnInto = VRect::Zero(), rectWhileDrawn = VRect::Zero();
  std::array<int, 3> args{};
};

inline int mod(int a, int m) { return ((a % m) + m) % m; }

// Which pixel of a w x h text a component of W x H shows at its own (c, r) after k steps of s
// pixels in direction dir, the text's rectangle at (0, 0): none where nothing is drawn. The window
// grows from the entry edge, one step at a time; a text moving right or down shows its end first,
// one moving left or up its start; the text repeats behind itself. Moving left (up), the window
// stops one column (row) short of the far edge, which the last copy fills unless a new copy would
// start exactly there.
inline std::optional<std::pair<int, int>> shows(int dir, int k, int s, int W, int H, int w, int h, int c,
                                                int r) {
  const int d = k * s;
  if (d < 1 || dir < 0 || dir > 3) return std::nullopt;
  if (dir == 0 || dir == 1) {
    if (r >= std::min(h, H)) return std::nullopt;
    if (dir == 0) {
      if (c > std::min(W - 1, d)) return std::nullopt;
      return std::make_pair(mod(w - 1 - d + c, w), r);
    }
    if (c < std::max(0, W - 1 - d) || (c == W - 1 && d % w == 0)) return std::nullopt;
    return std::make_pair(mod(c - (W - 1 - d), w), r);
  }
  if (c >= std::min(w, W)) return std::nullopt;
  if (dir == 2) {
    if (r > std::min(H - 1, d)) return std::nullopt;
    return std::make_pair(c, mod(h - 1 - d + r, h));
  }
  if (r < std::max(0, H - 1 - d) || (r == H - 1 && d % h == 0)) return std::nullopt;
  return std::make_pair(c, mod(r - (H - 1 - d), h));
}

// The first pixel of the W x H area at (x0, y0) of m that differs from what `want(c, r)` gives, as
// text; empty when all agree.
template <class Want>
std::string firstWrong(const VMemory& m, int x0, int y0, int W, int H, Want want) {
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const uint32_t got = m.getMemPixel(x0 + c, y0 + r), exp = want(c, r);
      if (got != exp)
        return "(" + std::to_string(c) + ", " + std::to_string(r) + ") got " + std::to_string(got) +
               " want " + std::to_string(exp);
    }
  return {};
}

}  // namespace scroll_test
