/*
 * Draws the demo's start screen and lamps in memory with the drawing code, as 16-bit pixels row by
 * row, and reads a board's framebuffer file into the same form, so that a test can compare the
 * two. demoBarFrames gives the bar geometry that the drawing and the lamp masking share. Drawing
 * changes the global colour word, colour depth and pens, and puts the earlier word and depth back
 * afterwards.
 */
#include "tests/support/demo_screen.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VMemory.h"
#include "platform/board.h"
#include "tests/support/lamp_glyphs.h"
#include "tools/demo/demo_screens.h"

namespace test_support {

DemoBarFrames demoBarFrames() {
  // The work window at the bar's side, the lamp strip (one square per lamp) in the other corner,
  // the client area between them.
  const int lampsW = demo::kLamps * demo::kBarH;
  // Both edges of a window are inclusive, so a width is right - left + 1 and each neighbour starts
  // one pixel further on. With a 640-pixel screen and 96 pixels of lamps, the strip would run from
  // 544 to 639 and the client area end at 543.
  DemoBarFrames f{};
  f.top = demo::kScreenH - demo::kBarH;
  f.bottom = demo::kScreenH - 1;
  f.workLeft = 0;
  f.workRight = demo::kWorkW - 1;
  f.lampsLeft = demo::kScreenW - lampsW;
  f.lampsRight = demo::kScreenW - 1;
  f.clientLeft = f.workRight + 1;
  f.clientRight = f.lampsLeft - 1;
  return f;
}

namespace {

// The drawing object's pens as a 16-bit panel with the demo's colour word has them, while it lives.
struct DemoDrawing {
  // The old word and depth are kept before they are overwritten, and the pens are set up only once
  // both new values are in place.
  DemoDrawing() {
    std::memcpy(keepWord, glob_append_info.data(), 4);
    byteio::put_u32le(glob_append_info.data(), uint32_t(demo::kColorBits));
    keepBits = system_info.colorBits;
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  ~DemoDrawing() {
    std::memcpy(glob_append_info.data(), keepWord, 4);
    system_info.colorBits = keepBits;
    // With no colour depth set before, the pens are not set up again and stay as the demo had
    // them.
    if (keepBits > 0) VDraw::initPenTemplate();
  }
  uint8_t keepWord[4];
  int keepBits;
};

}  // namespace

std::vector<uint16_t> demoLamp(int lamp, int fill, int level) {
  const DemoDrawing drawing;
  // What a lamp leaves black (its cleared picture) shows the strip's bar colour.
  const int side = demo::kBarH;
  VMemory m(side, side, 16);
  m.clrMemory();
  VDraw d;
  d.curMem = &m;
  // Lamp 0 uses only fill, where a negative value means no fill colour; lamps 1 and 2 use only
  // level.
  if (lamp == 0) {
    d.pen = VPen(1, 1, demo::kLampColours[3]);
    d.brush = fill < 0 ? VBrush(0, 0, 0) : VBrush(1, uint32_t(fill), uint32_t(fill));
    drawCircle(d, 0, 0, side, VRect::Zero(), 0);
  } else {
    const uint32_t c = demo::kLampColours[lamp == 1 ? 4 : 5];
    // The bar grows up from the bottom edge. For a side of 32 and level 10 it covers rows 22 to 31
    // and columns 4 to 27; level 0 draws nothing.
    for (int y = side - level; y < side; ++y)
      for (int x = side / 8; x < side - side / 8; ++x) m.setMemPixel(x, y, c);
  }
  const uint8_t* glyphs[3] = {kGlyphT, kGlyphP, kGlyphA};
  // The glyph is drawn with 1, not 0, because the copy below turns each zero pixel into the bar
  // colour and would wipe it out.
  forGlyphPixels(glyphs[lamp], side / 2 - 4, side / 2 - 8, [&](int x, int y) { m.setMemPixel(x, y, 1); });
  std::vector<uint16_t> px;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const auto v = uint16_t(uint32_t(m.getMemPixel(x, y)));
      px.push_back(v != 0 ? v : uint16_t(demo::kBarColour));
    }
  return px;
}

std::vector<uint16_t> demoStartScreen(bool withBar) {
  // The frame's rings are graded by the project's colour word.
  uint8_t* const settings = glob_append_info.data();
  uint8_t keepWord[4];
  std::memcpy(keepWord, settings, 4);
  byteio::put_u32le(settings, uint32_t(demo::kColorBits));
  const int keepBits = system_info.colorBits;
  system_info.colorBits = 16;
  VDraw::initPenTemplate();
  VMemory m(demo::kScreenW, demo::kScreenH, 16);
  VDraw d;
  d.curMem = &m;
  // The base screen: the rings, then the pattern inside them.
  d.pen = VPen(1, 1, demo::kBaseFrame);
  drawFrame(d, m.width, m.height, demo::kBaseFrameWidth);
  const int fw = demo::kBaseFrameWidth;
  d.pen = VPen(0, 0, 0);
  d.brush = VBrush(demo::kBaseBrushStyle, demo::kBaseFore, demo::kBaseBack);
  drawRect(d, fw, fw, m.width - 2 * fw, m.height - 2 * fw);
  // The three bar windows.
  const DemoBarFrames f = demoBarFrames();
  d.brush = VBrush(1, demo::kBarColour, demo::kBarColour);
  if (withBar)
    for (const auto& [l, r] : {std::pair{f.workLeft, f.workRight}, std::pair{f.clientLeft, f.clientRight},
                               std::pair{f.lampsLeft, f.lampsRight}})
      drawRect(d, l, f.top, r - l + 1, f.bottom - f.top + 1);
  if (withBar)
    for (int i = 0; i < demo::kLamps; ++i) {
      // demoLamp changes the same globals, but it puts back the values it found, which are the
      // demo's here, so drawing can go on after it.
      const std::vector<uint16_t> lamp = demoLamp(i, -1, 0);
      for (int y = 0; y < demo::kBarH; ++y)
        for (int x = 0; x < demo::kBarH; ++x)
          m.setMemPixel(f.lampsLeft + i * demo::kBarH + x, f.top + y, lamp[size_t(y * demo::kBarH + x)]);
    }
  std::vector<uint16_t> px;
  px.reserve(size_t(m.width) * size_t(m.height));
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) px.push_back(uint16_t(uint32_t(m.getMemPixel(x, y))));
  std::memcpy(settings, keepWord, 4);
  system_info.colorBits = keepBits;
  if (keepBits > 0) VDraw::initPenTemplate();
  return px;
}

std::vector<uint16_t> boardScreen(const std::string& root, int width, int height) {
  board::reload_settings();
  // Only the offset within a 4096-byte page is used: 0x1234 becomes 0x234.
  const size_t offset = size_t(board::setting_int("fb_start", 0)) & 0xFFF;
  std::ifstream in(root + "/dev/fb0", std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> px;
  // Stops at the end of the file or at a full screen, so a missing or short file gives fewer
  // pixels, which firstDifference reports as a size.
  for (size_t i = offset; i + 1 < b.size() && px.size() < size_t(width) * size_t(height); i += 2)
    px.push_back(uint16_t(b[i] | b[i + 1] << 8));
  return px;
}

void loadLampAsIn(std::vector<uint16_t>& screen, const std::vector<uint16_t>& reference) {
  const DemoBarFrames f = demoBarFrames();
  // One square into the strip is lamp 1. Copying it from the reference keeps that lamp from
  // counting as a difference.
  const int left = f.lampsLeft + demo::kBarH;
  for (int y = f.top; y <= f.bottom; ++y)
    for (int x = left; x < left + demo::kBarH; ++x) {
      const size_t i = size_t(y) * demo::kScreenW + size_t(x);
      if (i < screen.size() && i < reference.size()) screen[i] = reference[i];
    }
}

std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int width) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  // Sizes are equal from here on, so one index serves both. For a width of 640, index 1290 is
  // reported as (10, 2).
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char b[96];
      std::snprintf(b, sizeof b, "(%d, %d) got 0x%04X, want 0x%04X", int(i % size_t(width)),
                    int(i / size_t(width)), got[i], want[i]);
      return b;
    }
  return "";
}

}  // namespace test_support
