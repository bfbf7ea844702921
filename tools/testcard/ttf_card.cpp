// The TrueType card: DejaVuSans copied as font_1.ttf into a folder of the board's working folder
// and opened there as gui opens its fonts, then lines in one bit a pixel (plain, oblique, bold),
// coverage lines drawn onto an alpha plane and laid over the card, and labels in frames.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/VTtf.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"
#include "platform/board.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/testcard.h"

namespace testcard {

namespace {

// Draws sample text with a FreeType font into the caller's memory. drawTtfCard makes the folder
// and hands withCardTtf a callback; withCardTtf sets up the font, runs the callback and takes the
// setup down again whatever the outcome. The callback makes the card the current drawing memory,
// and drawLines then places the lines and framed labels. Working folder, temp heap, font state and
// drawObj are shared by the whole process, so text is drawn only between that setup and teardown.
constexpr uint32_t kBackground = 0x2104, kWhite = 0xFFFF, kYellow = 0xFFE0, kCyan = 0x07FF;
constexpr int kFontNo = 1;

// Clips to the memory first, so a rectangle reaching past an edge is cut rather than written
// outside it. The bottom row is inclusive, hence the <= in the loop.
void fill(VMemory& m, const VRect& r, uint32_t c) {
  const VRect k = r & m.tranToRect(0);
  for (int y = k.top; y <= k.bottom; ++y) m.setMemPixel(k.left, y, c, k.width());
}

void frame(VMemory& m, const VRect& r, uint32_t c) {
  fill(m, VRect(r.left, r.top, r.width(), 1), c);
  fill(m, VRect(r.left, r.bottom, r.width(), 1), c);
  fill(m, VRect(r.left, r.top, 1, r.height()), c);
  fill(m, VRect(r.right, r.top, 1, r.height()), c);
}

// Each byte becomes one 16-bit unit with no UTF-8 decoding, so the strings passed here must stay
// ASCII.
std::u16string units(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The style is a bit set: 1 is oblique, 2 is bold, and 3, used by alphaLine's second line, is
// both.
void monoLine(VMemory& m, const char* s, int y, int style) {
  const std::u16string u = units(s);
  VTtfInfo::Instance().loadOneLine(m, VFont(kWhite, kFontNo, 24, style),
                                   reinterpret_cast<const uint16_t*>(u.data()), static_cast<int>(u.size()), 0,
                                   VPoint(kTtfX, y));
}

// Coverage onto an alpha plane, then the ink mixed into the card by it (565 per channel).
void alphaLine(VMemory& m, const char* s, int y, int style) {
  VMemory plane(m.width - kTtfX, kTtfAlphaH, 8);
  if (plane.data == nullptr) return;
  plane.setAalpha();
  // Zero means no ink in the mixing loop below, so whatever the glyphs do not touch must start out
  // as zero.
  std::fill(plane.data, plane.data + static_cast<size_t>(plane.rowBytes) * plane.height, uint8_t{0});
  const std::u16string u = units(s);
  VTtfInfo::Instance().loadOneLine(plane, VFont(0xFF, kFontNo, 32, style),
                                   reinterpret_cast<const uint16_t*>(u.data()), static_cast<int>(u.size()), 0,
                                   VPoint(0, 0));
  // Only rows need a bound against the card: the plane is m.width - kTtfX wide, so kTtfX + px
  // stays inside it.
  for (int py = 0; py < plane.height && y + py < m.height; ++py)
    for (int px = 0; px < plane.width; ++px) {
      const uint32_t a = plane.getMemPixel(px, py);
      if (a == 0) continue;
      const uint32_t bg = m.getMemPixel(kTtfX + px, y + py);
      // The weights add up to 255, so a channel cannot overflow its bits. With a = 128 over
      // kBackground, green is (63 * 128 + 8 * 127) / 255 = 35.
      auto mix = [a](uint32_t f, uint32_t b) { return (f * a + b * (255 - a)) / 255; };
      const uint32_t r = mix(kCyan >> 11, bg >> 11), g = mix((kCyan >> 5) & 63, (bg >> 5) & 63),
                     b = mix(kCyan & 31, bg & 31);
      m.setMemPixel(kTtfX + px, y + py, (r << 11) | (g << 5) | b);
    }
}

void label(const char* s, const VRect& r, int align) {
  VLabeltext t;
  t.font = VFont(kWhite, kFontNo, 20, 0, align);
  const std::u16string u = units(s);
  t.str.setText(reinterpret_cast<const uint16_t*>(u.data()), static_cast<int>(u.size()));
  t.output(r, 0, 0, 0);
}

void drawLines(VMemory& m) {
  fill(m, m.tranToRect(0), kBackground);
  monoLine(m, "One bit: The quick brown fox jumps 0123", kTtfMonoY, 0);
  monoLine(m, "Oblique: The quick brown fox jumps 0123", kTtfMonoY + kTtfStep, 1);
  monoLine(m, "Bold: The quick brown fox jumps 0123", kTtfMonoY + 2 * kTtfStep, 2);
  alphaLine(m, "Coverage: Quick brown fox 0123", kTtfAlphaY, 0);
  alphaLine(m, "Oblique bold coverage: Lazy dog", kTtfAlphaY + kTtfAlphaH, 3);

  const char* names[] = {"Left", "Right", "Centre"};
  const int aligns[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    const VRect r(kTtfFrameX + i * kTtfFrameStep, kTtfFrameY, kTtfFrameW, kTtfFrameH);
    // The outline runs two pixels outside r, which leaves a one-pixel gap between it and the
    // label's rectangle.
    frame(m, VRect(r.left - 2, r.top - 2, r.width() + 4, r.height() + 4), kYellow);
    label(names[i], r, aligns[i]);
  }
  const VRect cut(kTtfFrameX, kTtfCutY, kTtfCutW, kTtfFrameH);
  frame(m, VRect(cut.left - 2, cut.top - 2, cut.width() + 4, cut.height() + 4), kYellow);
  label("A line far too long for its frame", cut, 0);
}

}  // namespace

bool withCardTtf(const std::string& dir, const std::function<bool()>& draw, std::string* error) {
  std::error_code ec;
  const std::string font = board::setting("ttf_card_font").value_or(kTtfCardFont);
  // Without an overwrite option the copy fails when the target exists, so dir must not already
  // hold a font_1.ttf.
  bool ok = std::filesystem::copy_file(font, dir + "/font_1.ttf", ec) && !ec;
  if (!ok && error) *error = "cannot copy " + font;
  char cwd[4096];
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  if (ok) ok = ::chdir(dir.c_str()) == 0;
  // The font is asked for by number alone, so the change of folder has to come first. The checks
  // run in order and stop at the first failure: heap, load, then init.
  if (ok &&
      (tempHeapObj.create(VTempHeap::sizeFor(0)) != 1 || VLoadTtf(kFontNo) < 0 || VInitTtf(kFontNo) < 0)) {
    if (error) *error = "FreeType or the font could not be set up";
    ok = false;
  }
  if (ok) {
    VTtfInfo::setRenderer(&ttfRenderGlyph);
    VTtfInfo::Instance().setReady(true);
    ok = draw();
  }
  // Reached on failure as well, so nothing set up here outlasts the call.
  VTtfInfo::Instance().setReady(false);
  resetTtfs();
  tempHeapObj.destroy();
  // Relative paths used later depend on this; if the return fails, the result is false even when
  // the drawing succeeded.
  if (haveCwd && ::chdir(cwd) != 0) ok = false;
  return ok;
}

bool drawTtfCard(VMemory& m, std::string* error) {
  if (m.data == nullptr) return false;
  const CardFolder folder("ttfcard");
  if (!folder.made(error)) return false;
  return withCardTtf(
      folder.path(),
      [&m] {
        // label passes no memory to its output call, unlike the other lines, so the card is made
        // current here and the former memory put back afterwards.
        VMemory* saved = drawObj.curMem;
        drawObj.curMem = &m;
        drawLines(m);
        drawObj.curMem = saved;
        return true;
      },
      error);
}

}  // namespace testcard
