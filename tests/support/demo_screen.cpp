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
#include "tools/demo/demo_screens.h"

namespace test_support {

DemoBarFrames demoBarFrames() {
  // The work window at the bar's side, the lamp strip (one square per lamp) in the other corner,
  // the client area between them.
  const int lampsW = demo::kLamps * demo::kBarH;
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
  const size_t offset = size_t(board::setting_int("fb_start", 0)) & 0xFFF;
  std::ifstream in(root + "/dev/fb0", std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> px;
  for (size_t i = offset; i + 1 < b.size() && px.size() < size_t(width) * size_t(height); i += 2)
    px.push_back(uint16_t(b[i] | b[i + 1] << 8));
  return px;
}

std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int width) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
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
