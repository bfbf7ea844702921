// Canvases for the shape tests: pixel sets and ASCII pictures compared with expectations worked
// out by hand from the shape rules.
#pragma once

#include <gtest/gtest.h>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "tests/gui_graphics_draw/draw_fixture.h"

namespace shapetest {

using drawtest::art;
using drawtest::fill;
using drawtest::Pixels;
using drawtest::setPixels;

// Gives each test a 24 x 24, 16-bit canvas with a drawing object already aimed at it. SetUp first
// resets the shared globals (colour depth, append words, start area, pen template), so one test's
// values don't reach the next, then attaches the canvas, a one-pixel pen and a style 0 brush.
// Tests change these through the helpers and read the result back as a pixel set or single pixels.
class ShapeTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kInk = 0xF800;
  static constexpr uint32_t kPaint = 0x07E0;

  void SetUp() override {
    system_info.colorBits = 16;
    glob_append_info.clear();
    glob_append_info.setU32(0, 16);
    glob_start_area.words = {};
    VDraw::initPenTemplate();
    d.curMem = &canvas;
    d.pen = VPen(1, 1, kInk);
    d.brush.init(0, kPaint, 0xFFFF);
  }

  void useCanvas(int w, int h, int bpp = 16) {
    canvas.init(w, h, bpp, 0);
    d.curMem = &canvas;
  }
  void usePen(int style, int width, uint32_t colour = kInk) { d.pen = VPen(style, width, colour); }
  void useSolidBrush(uint32_t colour = kPaint) { d.brush.init(1, colour, 0xFFFF); }
  Pixels drawn() const { return setPixels(canvas); }
  uint32_t px(int x, int y) const { return canvas.getMemPixel(x, y); }

  VMemory canvas{24, 24, 16};
  VDraw d;
};

}  // namespace shapetest
