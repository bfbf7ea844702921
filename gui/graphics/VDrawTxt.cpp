#include "gui/graphics/VDrawTxt.h"

#include <algorithm>
#include <cstring>

#include "gui/graphics/VCharset.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/bitblt.h"

namespace {

constexpr int kSrcBytes = 72;

// What src_text_arr holds, so that a repeated code is not read again within one line.
constexpr int64_t kNoGlyph = -1;
constexpr int64_t kGbKey = 0x10000;

// The rows a line of the font may use in rect: top + min(font height, rect height) - 1.
int lineBottom(const VFont& font, const VRect& rect) {
  return rect.top + std::min<int>(font.height, rect.height()) - 1;
}

// Draws the base glyph in src_text_arr with the entry's geometry at left, magnified first when the
// entry says so. Never more rows than the glyph has: a height between the table's rows uses the
// pair below it, whose glyphs are shorter than the line.
void drawGlyph(VDraw& d, const FontInfo& e, VColor colour, int left, int right, int top, int bottom) {
  if (e.width == 0 || e.rowBytes == 0) return;
  const uint8_t* g = srcTextBuf();
  if (e.magnification >= 2) {
    zoomFont(e);
    g = dstTextBuf();
  }
  const int rows = std::min(bottom - top + 1, e.glyphRows());
  const VRect cell = VRect::fromEdges(left, top, std::min(left + e.width - 1, right), top + rows - 1);
  dispChar(d, g, colour, cell, e.rowBytes);
}

}  // namespace

void dispChar(VDraw& d, const uint8_t* glyph, VColor colour, const VRect& cell, int rowBytes) {
  VMemory* m = d.getCurMemPtr();
  if (m == nullptr || glyph == nullptr || rowBytes <= 0) return;
  for (int y = cell.top; y <= cell.bottom; ++y, glyph += rowBytes) {
    int x = cell.left;
    for (int b = 0; b < rowBytes && x <= cell.right; ++b) {
      const unsigned bits = glyph[b];
      for (int k = 0; k < 8 && x <= cell.right; ++k, ++x)
        if ((bits & (1u << k)) != 0 && x >= 0) m->setMemPixel(x, y, colour);
    }
  }
}

void dispChar(VDraw& d, const uint8_t* bits, VColor colour, const VRect& cell, int rowBytes, VPoint origin) {
  VMemory* m = d.getCurMemPtr();
  if (m == nullptr || bits == nullptr || rowBytes <= 0) return;
  const int rowBits = rowBytes * 8;
  for (int y = cell.top, row = origin.y; y <= cell.bottom; ++y, ++row) {
    if (row < 0) continue;
    const uint8_t* p = bits + static_cast<size_t>(row) * static_cast<size_t>(rowBytes);
    for (int x = cell.left, col = origin.x; x <= cell.right && col < rowBits; ++x, ++col) {
      if (col < 0 || x < 0) continue;
      if ((p[col >> 3] & (1u << (col & 7))) != 0) m->setMemPixel(x, y, colour);
    }
  }
}

void dispOneLineUnicodeStr(VDraw& d, const uint16_t* text, const VFont& font, const VRect& rect, int n,
                           int addGap) {
  if (font.ttfNo() != 0) {
    dispOneLineTtfStr(d, text, font, rect, n);
    return;
  }
  if (text == nullptr) return;
  const FontInfo* pair = VFont::fontPair(font.height);
  const FontInfo& ori = pair[1];
  const int top = rect.top;
  const int bottom = lineBottom(font, rect);
  const int right = rect.right;
  int left = rect.left;
  int64_t held = kNoGlyph;
  for (int i = 0; i < n && left <= right && top <= bottom; ++i) {
    const uint16_t u = text[i];
    if (u != 0 && u != 0x20) {
      if (held != u) {
        LoadUnicodeMatrix(u, pair, srcTextBuf());
        held = u;
      }
      drawGlyph(d, ori, font.colour(), left, right, top, bottom);
    }
    left += ori.width + (addGap != 0 ? static_cast<int>(ori.extraGap) : 0);
  }
}

void dispOneLineString(VDraw& d, const uint8_t* text, const VFont& font, const VRect& rect, int n,
                       int flags) {
  if (text == nullptr) return;
  if (n < 0) n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
  // The text's own length, never looked for past the n bytes given (register texts need no NUL).
  const int textLen = static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(n)));
  if (font.ttfNo() != 0) {
    uint16_t units[kTtfLineUnits];
    const int take = std::min(font.align == 3 ? textLen : n, kTtfLineUnits);
    // Centred lines pass only the units of the text itself, so the field's trailing blanks do not
    // count in the centring; these are the units its bytes converted to, GB2312 pairs as one.
    const int count = CvtAscs2Unicodes(text, units, take);
    dispOneLineTtfStr(d, units, font, rect, count);
    return;
  }
  const FontInfo* pair = VFont::fontPair(font.height);
  const FontInfo& west = pair[0];
  const FontInfo& ori = pair[1];
  int left = rect.left;
  int right = rect.right;
  const int top = rect.top;
  const int bottom = lineBottom(font, rect);
  if (font.align == 3) {
    const int shift = std::max(0, (n - textLen) * west.width / 2);
    left += shift;
    right += shift;
  }
  int64_t held = kNoGlyph;
  for (int i = 0; n > 0 && left <= right && top <= bottom;) {
    const uint8_t c = text[i];
    if (c == 0 || c == 0x20) {
      left += west.width;
      ++i;
      --n;
      continue;
    }
    if ((flags & kTxtWesternOnly) == 0 && c >= 160 && n > 1 && text[i + 1] > 159) {
      const unsigned code = c | (unsigned{text[i + 1]} << 8);
      if (held != (kGbKey | code)) {
        std::memset(srcTextBuf(), 0, kSrcBytes);
        if (ori.glyphBytes == kHzk16GlyphBytes)
          hzkSpellInfo.putHzkMatrix(code, srcTextBuf());
        else
          hzkSpellInfo.putHzk24Matrix(code, srcTextBuf());
        held = kGbKey | code;
      }
      drawGlyph(d, ori, font.colour(), left, right, top, bottom);
      left += ori.width + ((flags & kTxtAddGap) != 0 ? static_cast<int>(ori.extraGap) : 0);
      i += 2;
      n -= 2;
      continue;
    }
    if (held != c) {
      loadBaseGlyph(c, pair, srcTextBuf());
      held = c;
    }
    drawGlyph(d, west, font.colour(), left, right, top, bottom);
    left += west.width;
    ++i;
    --n;
  }
}

void dispOneLineTtfStr(VDraw& d, const uint16_t* text, const VFont& font, const VRect& rect, int n) {
  VMemory* target = d.getCurMemPtr();
  // Before the fonts are set up TrueType texts draw nothing.
  if (target == nullptr || text == nullptr || n < 1 || rect.isEmpty() || !VTtfInfo::Instance().ready())
    return;
  VMemory scratch(rect.width(), rect.height(), target->bitsPerPixel);
  if (target->isAlpha()) scratch.setAalpha();
  const VSize line = VTtfInfo::Instance().loadOneLine(scratch, font, text, n, 0, VPoint(0, 0));
  const int spare = rect.width() - line.width;
  int shift = 0;
  if (font.align == 3)
    shift = spare / 2;
  else if (font.align == 1 || font.align == 2)
    shift = spare;
  const VPoint from(std::max(0, -shift), 0);
  const VPoint to(shift >= 0 ? rect.left + shift : rect.left, rect.top);
  bitBlt(scratch, *target, from, to, line.width, line.height, RopTransparent, nullptr);
}
