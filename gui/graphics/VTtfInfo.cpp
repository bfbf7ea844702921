/*
 * Turns character codes into pixels and measurements for TrueType fonts. loadOneLine walks a text
 * through loadOneChar, which has loadFontParam render into a temporary block and then copies that
 * bitmap to the target. Metrics travel back the same way and move the pen along the line.
 */
#include "gui/graphics/VTtfInfo.h"

#include <algorithm>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/bitblt.h"

VTtfInfo& VTtfInfo::Instance() {
  static VTtfInfo info;
  return info;
}

int VTtfInfo::loadFontParam(const VFont& font, uint16_t code, void* dest, int* metrics, int flags) {
  if (font.ttfNo() == 0 || !ready()) return 0;
  // Pairs with the release store in setRenderer.
  const Renderer r = renderer_.load(std::memory_order_acquire);
  if (r == nullptr) return 0;
  const unsigned c = code == 0 ? 0x20u : code;
  // The renderer's -1 for a missing face also becomes 0, so callers test for 1 alone.
  return r(font.ttfNo(), c, 0, font.height, (font.style & 3) | flags, static_cast<uint8_t*>(dest), metrics) ==
                 1
             ? 1
             : 0;
}

int VTtfInfo::loadOneChar(VMemory& target, const VFont& font, uint16_t code, const VPoint& pen,
                          VSize* sizes) {
  if (font.ttfNo() == 0 || !ready()) return 0;
  auto* scratch = static_cast<uint8_t*>(tempHeapObj.allocate(kGlyphScratch));
  if (scratch == nullptr) return 0;
  int m[kMetrics] = {};
  const bool alpha = target.isAlpha();
  if (loadFontParam(font, code, scratch, m, alpha ? kAntiAlias : 0) != 1) {
    tempHeapObj.freeCell(scratch);
    return 0;
  }
  // Metrics from the ascender on are in 1/64 pixel: 1216 gives 19. With pen.y 10 and a bitmap top
  // of 14, the first row lands at 10 + 19 - 14 = 15.
  const int ascent = m[kAscender] / 64;
  const int x0 = pen.x + m[kBmpLeft];
  const int y0 = pen.y + ascent - m[kBmpTop];
  const int w = std::max(0, m[kBmpWidth]);
  int rows = std::max(0, m[kBmpRows]);
  if (alpha) {
    // The renderer fills at most the scratch block: never read a bitmap beyond it.
    if (w > 0) rows = std::min(rows, kGlyphScratch / w);
    VMemory glyph(w, rows, scratch, 8);
    bitBlt(glyph, target, VPoint(0, 0), VPoint(x0, y0), w, rows, RopTransparent, nullptr);
  } else {
    const int pitch = std::max(0, m[kPitch]);
    if (pitch > 0) rows = std::min(rows, kGlyphScratch / pitch);
    // One bit a pixel: a pitch of 3 bytes holds at most 24 columns.
    const int cols = std::min(w, pitch * 8);
    // Row by row, as the bitmap fonts are stamped.
    if (cols > 0 && rows > 0)
      stampMonoBits(target, scratch, font.colour(), VRect(x0, y0, cols, rows), pitch, VPoint(0, 0), true);
  }
  if (sizes != nullptr) {
    sizes[0] = VSize(m[kAdvanceX] / 64, m[kLineHeight] / 64);
    sizes[1] = VSize(m[kBmpLeft] + m[kBmpWidth], ascent - m[kBmpTop] + m[kBmpRows]);
  }
  tempHeapObj.freeCell(scratch);
  return 1;
}

VSize VTtfInfo::loadOneLine(VMemory& target, const VFont& font, const uint16_t* text, int n, int gap,
                            VPoint pen) {
  int avail = target.width;
  if (avail < 1 || n < 1 || text == nullptr) return VSize(std::max(0, pen.x - gap), 0);
  int x = pen.x;
  int lineHeight = 0;
  int inkEnd = 0;
  // The target's width is the budget: at width 100 and steps of 30, avail runs 70, 40, 10, -20, so
  // four characters are tried.
  for (int i = 0; i < n && avail >= 1; ++i) {
    VSize sizes[2];
    loadOneChar(target, font, text[i], VPoint(x, pen.y), sizes);
    const int step = gap + sizes[0].width;
    inkEnd = std::max(inkEnd, x + sizes[1].width);
    x += step;
    avail -= step;
    lineHeight = std::max(lineHeight, static_cast<int>(sizes[0].height));
  }
  // The last gap is taken off again, but ink reaching past the final advance still counts: x 24
  // with gap 2 gives 22, or 23 if the ink ends there.
  return VSize(std::max(x - gap, inkEnd), lineHeight);
}
