// What the bar graph tests share: a window whose bars the real factory builds from builder records
// on the panel's own words, with the demo font library read as the start-up reads it; references
// drawn with the drawing primitives into memories of their own, compared pixel by pixel, and every
// compared picture kept as a PNG.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/base/VHmiFile.h"
#include "gui/display/VCmpBar.h"
#include "gui/display/VScalePart.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "shared/byteio.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/support/png_picture.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/bars.h"
#include "tools/projectbuilder/fonts.h"

namespace bar_test {

namespace pb = project_builder;

inline constexpr uint32_t kFill = 0x07E0, kBack = 0xC618, kFrame = 0x001F, kBelow = 0xF800, kAbove = 0xFFE0,
                          kTarget = 0xF81F, kTicks = 0x0010, kInk = 0x8000;

inline VRegAddr lwWords(uint32_t a, int16_t count) {
  return regcomm_test::regAddr(255, 2, a, count, client_test::kNativeId);
}

// A bar of w x h at (x, y) of the window on LW 300 (`words` words), range 0-100, limits far out,
// distinct colours, a rectangle.
inline pb::BarDesc barDesc(int x, int y, int w, int h, uint8_t direction, int16_t words = 1) {
  pb::BarDesc d;
  d.left = static_cast<int16_t>(x);
  d.top = static_cast<int16_t>(y);
  d.right = static_cast<int16_t>(x + w - 1);
  d.bottom = static_cast<int16_t>(y + h - 1);
  d.reg = lwWords(300, words);
  d.bar.direction = direction;
  d.bar.barColour = kFill;
  d.bar.background = kBack;
  d.bar.frameColour = kFrame;
  d.bar.belowColour = kBelow;
  d.bar.aboveColour = kAbove;
  d.bar.upperLimit = 1000;
  d.bar.lowerLimit = -1000;
  d.bar.maximum = 100;
  d.bar.minimum = 0;
  d.shape = pb::BarShape{};
  return d;
}

// A cleared memory of w x h (and the spare rows of component images) at 16 bits.
inline VMemory blank(int w, int h) {
  VMemory m(w, h + VCmpBase::kImageSpareRows, 16);
  m.clrMemory();
  return m;
}

// The first pixel of the w x h area where a and b differ, as text; empty when they agree.
inline std::string firstWrong(const VMemory& a, const VMemory& b, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.getMemPixel(x, y) != b.getMemPixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
               std::to_string(static_cast<uint32_t>(a.getMemPixel(x, y))) + " want " +
               std::to_string(static_cast<uint32_t>(b.getMemPixel(x, y)));
  return {};
}

// The w x h area of m as a PNG under the dump folder.
inline void keepPng(const VMemory& m, int w, int h, const std::string& name) {
  test_support::Picture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto c = test_support::rgbOf565(static_cast<uint16_t>(m.getMemPixel(x, y)));
      std::copy(c.begin(), c.end(), p.rgb.begin() + (static_cast<ptrdiff_t>(y) * w + x) * 3);
    }
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  std::string file = name;
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + file + ".png", p));
}

// Both kept, then compared.
inline std::string compareKept(const VMemory& got, const VMemory& want, int w, int h,
                               const std::string& name) {
  keepPng(got, w, h, name);
  keepPng(want, w, h, name + " reference");
  return firstWrong(got, want, w, h);
}

// A rectangular bar as the rules draw it: the background over the whole, the 1-pixel frame, and
// the fill over [from, to) of the inner area along the axis of growth.
inline VMemory rectReference(int w, int h, bool alongX, int from, int to, uint32_t fill,
                             uint32_t back = kBack) {
  VMemory m = blank(w, h);
  drawObj.curMem = &m;
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, back, back);
  drawRect(drawObj, 0, 0, w, h);
  drawObj.pen = VPen(1, 1, kFrame);
  drawObj.brush = VBrush(0, 0, 0);
  drawRect(drawObj, 0, 0, w, h);
  if (to > from) {
    drawObj.pen = VPen(0, 0, 0);
    drawObj.brush = VBrush(1, fill, fill);
    if (alongX)
      drawRect(drawObj, 1 + from, 1, to - from, h - 2);
    else
      drawRect(drawObj, 1, 1 + from, w - 2, to - from);
  }
  drawObj.curMem = nullptr;
  return m;
}

// A target of the window's size whose one dirty rectangle is the whole.
struct PaintTarget : VKvWidget {
  PaintTarget(int w, int h) {
    frame = VRect(0, 0, w, h);
    localRect = frame;
    image.init(w, h, 16, 0);
    image.clrMemory();
  }
  const VRect* getDirtyRect(int i) override { return i == 0 ? &frame : nullptr; }
};

class BarEnv : public bitmode_test::BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    tuneProject = [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); };
    afterLoad = [] { ASSERT_TRUE(test_support::readProjectFonts()); };
  }

  VCmpBar* openBar(const pb::BarDesc& d, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(
        {{0x208, [d, version](uint32_t at, uint32_t* end) { return pb::barRecords(at, d, version, end); }}},
        version);
    return cmp<VCmpBar>(0);
  }
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  // A 32-bit value in two words, low word first.
  void setLong(int a, int64_t v) {
    setLw(a, static_cast<int>(static_cast<uint32_t>(v) & 0xFFFF));
    setLw(a + 1, static_cast<int>(static_cast<uint32_t>(v) >> 16));
  }
};

}  // namespace bar_test
