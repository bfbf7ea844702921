// Small 16-bit canvases for the drawing tests, with pixel sets and ASCII pictures to compare
// against expectations worked out by hand.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"

namespace drawtest {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

inline Pixels setPixels(const VMemory& m) {
  Pixels p;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if (m.getMemPixel(x, y) != 0) p.insert({x, y});
  return p;
}

// '#' for a pixel that is set, '.' for 0.
inline std::vector<std::string> art(const VMemory& m) {
  std::vector<std::string> rows;
  for (int y = 0; y < m.height; ++y) {
    std::string r;
    for (int x = 0; x < m.width; ++x) r += m.getMemPixel(x, y) != 0 ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

inline Pixels artPixels(const std::vector<std::string>& rows, int x0 = 0, int y0 = 0) {
  Pixels p;
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') p.insert({x0 + static_cast<int>(x), y0 + static_cast<int>(y)});
  return p;
}

inline void fill(VMemory& m, uint32_t v) {
  for (int y = 0; y < m.height; ++y) m.setMemPixel(0, y, v, m.width);
}

// The stamps are built at 16 bits a pixel before each test, and each test draws with an object of
// its own into a cleared canvas.
class DrawTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kInk = 0xF800;

  void SetUp() override {
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    d.curMem = &canvas;
    d.pen = VPen(1, 1, kInk);
  }

  void usePen(int style, int width, uint32_t colour = kInk) { d.pen = VPen(style, width, colour); }
  Pixels drawn() const { return setPixels(canvas); }

  VMemory canvas{24, 24, 16};
  VDraw d;
};

}  // namespace drawtest
