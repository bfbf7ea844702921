#include "gui/graphics/VDrawTxt.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "gui/graphics/VCharset.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/pixel_io.h"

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

// Picture rows y0 - yOff to y1 - yOff, columns first to last, stamped at memory rows y0 to y1 with
// picture column col at pixel x = col + xOff: the set bits of each row byte, one store each.
// A row byte with bit 7 the leftmost pixel, turned to bit 0 the leftmost.
constexpr unsigned reversed(unsigned b) {
  return static_cast<unsigned>(((b * 0x0202020202ULL) & 0x010884422010ULL) % 1023) & 0xFFu;
}

template <int Unit, bool MsbFirst>
void stampBits(VMemory& m, const uint8_t* bits, int rowBytes, uint32_t colour, int64_t y0, int64_t y1,
               int64_t yOff, int64_t first, int64_t last, int64_t xOff) {
  for (int64_t y = y0; y <= y1; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y - yOff) * static_cast<size_t>(rowBytes);
    uint8_t* line = m.data + static_cast<std::ptrdiff_t>(y) * m.rowBytes;
    for (int64_t byte = first >> 3; byte <= last >> 3; ++byte) {
      const int64_t base = byte * 8;
      unsigned set = MsbFirst ? reversed(row[byte]) : row[byte];
      if (base < first) set &= 0xFFu << (first - base);
      if (base + 7 > last) set &= 0xFFu >> (base + 7 - last);
      const int64_t x = xOff + base;
      for (; set != 0; set &= set - 1) {
        uint8_t* p = line + static_cast<std::ptrdiff_t>(x + std::countr_zero(set)) * Unit;
        if constexpr (Unit == 2)
          pix::store16(p, colour);
        else
          *p = static_cast<uint8_t>(colour);
      }
    }
  }
}

}  // namespace

// Both forms: picture row origin.y + (y - cell.top) and column origin.x + (x - cell.left) land on
// pixel (x, y). What can land is found once; then only set bits cost a store.
void dispChar(VDraw& d, const uint8_t* bits, VColor colour, const VRect& cell, int rowBytes, VPoint origin) {
  if (VMemory* m = d.getCurMemPtr()) stampMonoBits(*m, bits, colour, cell, rowBytes, origin, false);
}

void stampMonoBits(VMemory& m, const uint8_t* bits, VColor colour, const VRect& cell, int rowBytes,
                   VPoint origin, bool msbFirst) {
  if (bits == nullptr || rowBytes <= 0 || m.data == nullptr) return;
  if (m.bitsPerPixel != 16 && m.bitsPerPixel != 8) return;
  const int64_t xOff = static_cast<int64_t>(cell.left) - origin.x;
  const int64_t yOff = static_cast<int64_t>(cell.top) - origin.y;
  const int64_t rowBits = static_cast<int64_t>(rowBytes) * 8;
  const int64_t x0 = std::max<int64_t>({cell.left, 0, xOff});
  const int64_t x1 = std::min<int64_t>({cell.right, m.width - 1, xOff + rowBits - 1});
  const int64_t y0 = std::max<int64_t>({cell.top, 0, yOff});
  const int64_t y1 = std::min<int64_t>(cell.bottom, m.height - 1);
  if (x0 > x1 || y0 > y1) return;
  const int64_t first = x0 - xOff, last = x1 - xOff;
  if (m.bitsPerPixel == 16) {
    if (msbFirst)
      stampBits<2, true>(m, bits, rowBytes, colour, y0, y1, yOff, first, last, xOff);
    else
      stampBits<2, false>(m, bits, rowBytes, colour, y0, y1, yOff, first, last, xOff);
  } else {
    if (msbFirst)
      stampBits<1, true>(m, bits, rowBytes, colour, y0, y1, yOff, first, last, xOff);
    else
      stampBits<1, false>(m, bits, rowBytes, colour, y0, y1, yOff, first, last, xOff);
  }
}

void dispChar(VDraw& d, const uint8_t* glyph, VColor colour, const VRect& cell, int rowBytes) {
  dispChar(d, glyph, colour, cell, rowBytes, VPoint(0, 0));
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
