/*
 * Draws the reference picture of one system message with gui's own drawing classes, and cuts the
 * same rectangle out of a whole screen to compare with it. The drawing borrows process-wide state
 * (pfile, the first word of glob_append_info, system_info.colorBits and drawObj.curMem), sets it
 * up for 16-bit drawing and puts it back before returning. What was loaded from the project into
 * the start area and the font table stays. Window and label are drawn into separate images and
 * merged pixel by pixel.
 */
#include "tests/support/info_window_screen.h"

#include <cstdio>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "shared/byteio.h"

namespace test_support {

namespace {

constexpr int kW = 240, kH = 60, kBorder = 8;

}  // namespace

InfoWindowPicture infoWindowPicture(const std::string& projectPath, int screenW, int screenH, int index,
                                    const std::u16string& suffix) {
  InfoWindowPicture out;
  out.width = kW;
  out.height = kH;
  // Centred by last pixel indices with integer division: on 800 x 480 the window starts at 399 -
  // 119 = 280 and 239 - 29 = 210.
  out.left = (screenW - 1) / 2 - (kW - 1) / 2;
  out.top = (screenH - 1) / 2 - (kH - 1) / 2;
  // Returns before any global is touched; position and size are set, but px stays empty.
  if (index < 0 || index >= VPLCErrInfo::kInfoCount) return out;

  // The project's fonts, as the panel reads them.
  FILE* const keepFile = pfile;
  FILE* const f = std::fopen(projectPath.c_str(), "rb");
  pfile = f;
  uint8_t start[VStartArea::kSize] = {};
  uint8_t entry1[4] = {};
  // When the file does not open or is too short, the start area keeps its previous content.
  if (f != nullptr && readProjectAt(0, start, sizeof start) == sizeof start) {
    glob_start_area.decode(start);
    if (readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4) == 4)
      readStrLibOffset(byteio::get_u32le(entry1));
  }
  VFont::initFontTab();
  // The rings are graded by the panel's depth word.
  uint8_t* const settings = glob_append_info.data();
  uint8_t keepWord[4];
  std::memcpy(keepWord, settings, 4);
  byteio::put_u32le(settings, 16u);
  const int keepBits = system_info.colorBits;
  system_info.colorBits = 16;
  // Has to follow both depth settings above, since the pens are built from them.
  VDraw::initPenTemplate();

  const VErrorInfoItem& e = VPLCErrInfo::errorInfoArr[index];
  const VInfoBrush& b = VPLCErrInfo::infoBrushes[e.background];
  VMemory win(kW, kH, 16);
  VDraw d;
  d.curMem = &win;
  d.pen = VPen(1, 1, 0xFFFF);
  drawFrame(d, kW, kH, kBorder);
  d.brush = VBrush(static_cast<BrushStyle>(b.style), b.foreColour, b.backColour);
  fillRect(d, kBorder, kBorder, kW - 2 * kBorder, kH - 2 * kBorder, VRect::Zero());

  // The label in its own cleared image, laid over the window where it is not 0.
  const std::string number = std::to_string(index);
  std::u16string text = u"[" + std::u16string(number.begin(), number.end()) + u"]";
  text.append(reinterpret_cast<const char16_t*>(e.text), e.length);
  text += suffix;
  const VColor colour = VPLCErrInfo::infoColour(e.colour, 16);
  VLabeltext label;
  label.rect = VRect(0, 0, kW - 2 * kBorder, kH - 2 * kBorder);
  label.font = VFont(colour, 0, 16, 0);
  label.str.setText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()));
  // The image is 224 x 48, four rows more than the label's rectangle; the merge below reads only
  // the first 44.
  VMemory lab(kW - 2 * kBorder, kH - 2 * kBorder + 4, 16);
  lab.clrMemory();
  VMemory* const keepTarget = drawObj.curMem;
  // The label is given no target of its own, so the global drawObj is pointed at its image for
  // this one call.
  drawObj.curMem = &lab;
  label.output(VRect(0, 0, kW - 2 * kBorder, kH - 2 * kBorder), 0, 0, 1);
  drawObj.curMem = keepTarget;
  for (int y = 0; y < kH - 2 * kBorder; ++y)
    for (int x = 0; x < kW - 2 * kBorder; ++x) {
      const auto p = static_cast<uint32_t>(lab.getMemPixel(x, y));
      if (p != 0) win.setMemPixel(kBorder + x, kBorder + y, p);
      if (p == colour) ++out.textPixels;
    }

  out.px.reserve(size_t{kW} * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      out.px.push_back(static_cast<uint16_t>(static_cast<uint32_t>(win.getMemPixel(x, y))));

  std::memcpy(settings, keepWord, 4);
  system_info.colorBits = keepBits;
  // The pens are rebuilt for the restored depth; a depth of 0 means none was set before, so there
  // is nothing to rebuild.
  if (keepBits > 0) VDraw::initPenTemplate();
  // Put back before the close, so that pfile never names a closed file.
  pfile = keepFile;
  if (f != nullptr) std::fclose(f);
  return out;
}

std::vector<uint16_t> screenPart(const std::vector<uint16_t>& screen, int screenW,
                                 const InfoWindowPicture& p) {
  std::vector<uint16_t> out;
  for (int y = p.top; y < p.top + p.height; ++y)
    for (int x = p.left; x < p.left + p.width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(screenW) + static_cast<size_t>(x);
      // Pixels past the end of the screen count as 0, so a short capture still gives width x
      // height entries.
      out.push_back(i < screen.size() ? screen[i] : 0);
    }
  return out;
}

}  // namespace test_support
