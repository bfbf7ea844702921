/*
 * Loads text records from the project file and draws them. VText reads the common head, a
 * rectangle and a font; the derived classes read what follows it: a string, a set of strings by
 * language, or ready-made pixels. String output runs through outputTextSpace, which splits the
 * text at CRs, aligns every line and draws it from bitmap glyph cells, or hands the whole text to
 * dispTtfText. Drawing goes to the current memory of drawObj, and glyphs pass through shared text
 * buffers.
 */
#include "gui/graphics/VText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"

namespace {

// Size of the cut buffer in dispOneLine; lines of this many units or more are drawn without
// shortening.
constexpr int kShortenMax = 256;

// Leaves the project file's position at offset (records read on behind it).
void seekProject(uint32_t offset) {
  if (pfile != nullptr) std::fseek(pfile, static_cast<long>(offset), SEEK_SET);
}

// A GB2312 pair has its second byte, 0xA1 or above, in the high half and so takes the second cell
// of the pair.
const FontInfo& cellOf(const FontInfo* pair, uint16_t u) { return pair[u < 0x8000 ? 0 : 1]; }

// Length of the line at text[from] up to the next CR (or the end).
int lineLength(const uint16_t* text, int from, int n) {
  // The CR is not counted, so callers advance by the length plus 1; a result of 0 at a CR is an
  // empty line.
  int k = from;
  while (k < n && text[k] != VString::kCR) ++k;
  return k - from;
}

int copyUnits(const VString& s, uint16_t* dest, int max) {
  if (dest == nullptr || s.text == nullptr) return 0;
  const int n = std::min<int>(s.length, std::max(0, max));
  std::memcpy(dest, s.text, sizeof(uint16_t) * static_cast<size_t>(n));
  return n;
}

void restoreUnits(VString& s, const uint16_t* saved) {
  // Texts beyond kSaveUnits are not expanded when a save block is given, so the block holds
  // nothing to restore for them.
  if (saved == nullptr || s.text == nullptr || s.length > VString::kSaveUnits) return;
  std::memcpy(s.text, saved, sizeof(uint16_t) * s.length);
}

int textHeight(const VString& s, const VFont& f, int lineGap) { return (s.charHeit(f) + lineGap) * s.rows; }

}  // namespace

VText::VText(int offset) {
  uint8_t b[kTextRecordHead];
  // A negative offset or a truncated head leaves rect and font at their defaults.
  if (offset < 0 || readProjectAt(static_cast<uint32_t>(offset), b, sizeof b) != sizeof b) return;
  rect = VRect::fromEdges(byteio::get_i16le(b), byteio::get_i16le(b + 2), byteio::get_i16le(b + 4),
                          byteio::get_i16le(b + 6));
  font = VFont::decode(b + 8);
}

// With fit the text is limited to the object's own rectangle and centred vertically; without it, r
// is used as given and the text starts at its top. Returns the height used, with the gap after the
// last line included, or 0 when there is nothing to draw.
int VNonPictext::outputTextSpace(const VString& s, const VRect& r, int lineGap, int charGap, int fit) {
  VRect work = r;
  int yOffset = 0;
  if (fit != 0) {
    work = r & rect;
    // A text 36 high in an area of 100 starts 32 down; one taller than the area starts at the top.
    yOffset = std::max(0, (work.height() - dispHeight(lineGap)) / 2);
  }
  if (work.isEmpty()) return 0;
  if (font.ttfNo() != 0) return dispTtfText(s, work, lineGap, charGap, yOffset);
  if (s.text == nullptr || s.length == 0) return 0;

  const FontInfo* pair = VFont::fontPair(font.height);
  const bool shorten = VLwObj::Instance().readLBDat(sysreg::kLbCutLongText, 1) == 1;
  const int start = work.top + yOffset;
  int y = start;
  for (int i = 0; i < s.length && y <= work.bottom;) {
    const int n = lineLength(s.text, i, s.length);
    int lineWidth = 0;
    for (int k = 0; k < n; ++k) lineWidth += cellOf(pair, s.text[i + k]).width;
    // With an area 100 wide and a line of 60, spare is 40: align 2 starts 20 in, align 1 starts 40
    // in. A line that is too wide gets 0 and starts at the left edge.
    const int spare = std::max(0, work.width() - lineWidth);
    int x = work.left;
    if (font.align == 2)
      x += spare / 2;
    else if (font.align == 1)
      x += spare;
    // The cell never reaches past the work rectangle's right edge.
    dispOneLine(VRect::fromEdges(x, y, work.right, work.bottom), s.text + i, n, charGap, shorten);
    y += font.height + lineGap;
    // The extra 1 steps over the CR; after the last line it takes i past the length and ends the
    // loop.
    i += n + 1;
  }
  return y - start;
}

void VNonPictext::dispOneLine(const VRect& r, const uint16_t* units, int n, int charGap, bool shorten) {
  if (units == nullptr || n < 1 || r.isEmpty() || drawObj.getCurMemPtr() == nullptr) return;
  const FontInfo* pair = VFont::fontPair(font.height);
  const int rowsDrawn = std::min<int>(font.height, r.height());
  if (rowsDrawn < 1) return;

  uint16_t cut[kShortenMax];
  if (shorten && n < kShortenMax) {
    // Keeps two narrow cells free for the dots. In a width of 80 with cells of 8 and no gap the
    // limit is 64: of 12 units, 8 are kept and two dots follow, which fills the 80 exactly.
    const int limit = r.width() - 2 * (pair[0].width + charGap);
    int sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += cellOf(pair, units[i]).width + charGap;
      if (sum > limit) {
        // With at most two units left from here, the dots would save no room, so the line stays
        // whole.
        if (i < n - 2) {
          std::memcpy(cut, units, sizeof(uint16_t) * static_cast<size_t>(i));
          cut[i] = '.';
          cut[i + 1] = '.';
          units = cut;
          n = i + 2;
        }
        break;
      }
    }
  }

  int x = r.left;
  // Remembers which unit the shared glyph buffers hold, so a run such as 000 is loaded and zoomed
  // once. -1 matches no 16-bit unit.
  int held = -1;
  for (int i = 0; i < n && x <= r.right; ++i) {
    const uint16_t u = units[i];
    const FontInfo& e = cellOf(pair, u);
    // A cell without pixels is not loaded or drawn, but still moves the pen.
    if (e.width == 0 || e.rowBytes == 0) {
      x += e.width + charGap;
      continue;
    }
    if (held != u) {
      loadBaseGlyph(u, pair, srcTextBuf());
      if (e.magnification > 1) zoomFont(e);
      held = u;
    }
    const uint8_t* g = e.magnification > 1 ? dstTextBuf() : srcTextBuf();
    // Never more rows than the glyph has.
    const int rows = std::min(rowsDrawn, e.glyphRows());
    // The right edge is inclusive: at x = 95 with right = 99, five columns remain.
    const int w = std::min<int>(e.width, r.right - x + 1);
    if (rows > 0) dispChar(drawObj, g, font.colour(), VRect(x, r.top, w, rows), e.rowBytes);
    x += e.width + charGap;
  }
}

// Renders one line at a time into a scratch memory and copies it to the target, clipped at the
// right and bottom edges. The result counts from r.top, so yOffset is part of it.
int VNonPictext::dispTtfText(const VString& s, const VRect& r, int lineGap, int charGap, int yOffset) {
  VMemory* target = drawObj.getCurMemPtr();
  if (target == nullptr || r.isEmpty()) return 0;
  // Has the target's depth, and its alpha setting below, so that the line can be copied across in
  // the same pixel format.
  VMemory scratch(r.width(), r.height(), target->bitsPerPixel);
  if (scratch.data == nullptr) return 0;
  if (target->isAlpha()) scratch.setAalpha();
  const size_t scratchBytes = static_cast<size_t>(scratch.rowBytes) * static_cast<size_t>(scratch.height);
  int y = r.top + yOffset;
  for (int i = 0; s.text != nullptr && i < s.length && y <= r.bottom;) {
    const int n = lineLength(s.text, i, s.length);
    if (n == 0) {
      // No line is rendered here to give a height, so the string's character height is used.
      y += lineGap + s.charHeit(font);
    } else {
      // The scratch memory is reused, so the preceding line's pixels have to go first.
      std::memset(scratch.data, 0, scratchBytes);
      const VSize line =
          VTtfInfo::Instance().loadOneLine(scratch, font, s.text + i, n, charGap, VPoint(0, 0));
      // Negative when the line is wider than the area; the line then starts at the left and is cut
      // at the right.
      const int spare = r.width() - line.width;
      int x = r.left;
      if (spare > 0) {
        if (font.align == 2)
          x += spare / 2;
        else if (font.align == 1)
          x += spare;
      }
      const int w = std::min<int>(line.width, r.right - x + 1);
      const int h = std::min<int>(line.height, r.bottom - y + 1);
      if (w > 0 && h > 0) bitBlt(scratch, *target, VPoint(0, 0), VPoint(x, y), w, h, RopTransparent, nullptr);
      y += lineGap + line.height;
    }
    i += n + 1;
  }
  return y - r.top;
}

VLabeltext::VLabeltext(int offset) : VNonPictext(offset) {
  // An offset within a head of the largest one names no text behind it.
  if (offset >= 0 && offset <= INT32_MAX - kTextRecordHead) str.initLabelString(offset + kTextRecordHead);
}

int VLabeltext::output(const VRect& r, int lineGap, int charGap, int fit) {
  return outputTextSpace(str, r, lineGap, charGap, fit);
}

// Must run before the next expansion, which finds its fields only in the unexpanded text.
void VLabeltext::resumeFormatString(const uint16_t* saved) { restoreUnits(str, saved); }

int VLabeltext::dispHeight(int lineGap) { return textHeight(str, font, lineGap); }

int VLabeltext::loadText(uint16_t* dest, int max) { return copyUnits(str, dest, max); }

VLibtext::VLibtext(int offset) : VNonPictext(offset) {
  if (offset < 0) return;
  const uint32_t at = static_cast<uint32_t>(offset) + kTextRecordHead;
  // Format versions above 24 have three table offsets behind the head: bitmap texts, TrueType
  // texts and fonts. Older ones have a single offset.
  const bool tables = glob_start_area.formatVersion() > 24;
  uint8_t b[12] = {};
  const uint32_t fixed = tables ? 12 : 4;
  if (readProjectAt(at, b, fixed) != fixed) return;
  const int32_t bitmapTable = byteio::get_i32le(b);
  // Older projects keep every language's text in the one table.
  const int32_t ttfTable = tables ? byteio::get_i32le(b + 4) : bitmapTable;
  const int32_t fontTable = tables ? byteio::get_i32le(b + 8) : 0;
  // A stored count of 0 still loads one language, and a large one cannot run past the arrays.
  const int count = std::clamp<int>(glob_append_info.u16At(30), 1, kTextLanguages);
  for (int i = 0; i < kTextLanguages; ++i) {
    // Every slot starts with the head's font, so languages without a font entry, or beyond count,
    // still have one.
    fonts[i] = font;
    if (i >= count) continue;
    uint8_t fb[VFont::kSize];
    if (fontTable > 0 && readProjectAt(static_cast<uint32_t>(fontTable) + 8u * static_cast<uint32_t>(i), fb,
                                       sizeof fb) == sizeof fb)
      fonts[i] = VFont::decode(fb);
    // The choice depends on the font just decoded for this language, so it has to follow that
    // step. Table entries are 8 bytes each, a count and an offset: language 2 stands at table +
    // 16.
    const int32_t table = fonts[i].ttfNo() != 0 ? ttfTable : bitmapTable;
    if (table > 0) strs[i].initLibString(table + 8 * i);
  }
  // The table reads moved the file position; it is put back behind this record's fixed part for
  // whoever reads on.
  seekProject(at + fixed);
}

// Read afresh on each call, so a language change takes effect at the next output. An index outside
// the count, such as 3 of 2, falls back to language 0.
int VLibtext::currentLanguage() {
  const int index = glob_append_info.u16At(28);
  const int count = glob_append_info.u16At(30);
  return index < count && index < kTextLanguages ? index : 0;
}

int VLibtext::output(const VRect& r, int lineGap, int charGap, int fit) {
  const int lang = currentLanguage();
  // outputTextSpace and the line functions draw with the member font, so it must be switched
  // before the call.
  font = fonts[lang];
  return outputTextSpace(strs[lang], r, lineGap, charGap, fit);
}

// The block goes into the string of the language current now, so it must have been filled from
// that same language.
void VLibtext::resumeFormatString(const uint16_t* saved) { restoreUnits(strs[currentLanguage()], saved); }

int VLibtext::dispHeight(int lineGap) {
  const int lang = currentLanguage();
  return textHeight(strs[lang], fonts[lang], lineGap);
}

int VLibtext::loadText(uint16_t* dest, int max) { return copyUnits(strs[currentLanguage()], dest, max); }

VRect VLibtext::dispRect(int lineGap, int charGap) {
  const int lang = currentLanguage();
  return strs[lang].strRegion(fonts[lang], lineGap, charGap);
}

VPictext::VPictext(int offset) : VText(offset) {
  if (offset < 0) return;
  const uint32_t at = static_cast<uint32_t>(offset) + kTextRecordHead;
  uint8_t b[4];
  if (readProjectAt(at, b, 4) != 4) return;
  // The record holds only the file offset of the pixel block; the block itself starts with its
  // 32-bit byte count. b is reused for that count once the offset has been taken out.
  const int32_t block = byteio::get_i32le(b);
  if (block > 0 && !rect.isEmpty() && readProjectAt(static_cast<uint32_t>(block), b, 4) == 4) {
    // Never more than the rectangle's rows; a block that holds fewer (or a file that ends inside
    // it) keeps the bytes it has, and only their rows are drawn.
    const uint64_t need = static_cast<uint64_t>(rowBytes()) * static_cast<uint64_t>(rect.height());
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(byteio::get_u32le(b), need));
    if (take > 0) {
      bits = static_cast<uint8_t*>(VMallocSysHeap(take));
      if (bits != nullptr) {
        // alloc_ keeps the allocated size for the destructor, while size is what the file really
        // delivered and can be smaller.
        alloc_ = take;
        size = readProjectAt(static_cast<uint32_t>(block) + 4, bits, take);
      }
    }
  }
  seekProject(at + 4);
}

VPictext::~VPictext() { VFreeSysHeap(bits, alloc_); }

int VPictext::output(const VRect& r, int, int, int fit) {
  const VRect area = fit != 0 ? (r & rect) : r;
  const int rb = rowBytes();
  // Only complete rows count: 100 bytes at 12 a row give 8 rows, and the 4 bytes left over are not
  // drawn.
  const int rowsHeld = bits != nullptr && rb > 0 ? static_cast<int>(size / static_cast<uint32_t>(rb)) : 0;
  const int w = std::min(area.width(), rect.width());
  const int h = std::min({area.height(), rect.height(), rowsHeld});
  if (!area.isEmpty() && w > 0 && h > 0)
    dispChar(drawObj, bits, font.colour(), VRect(area.left, area.top, w, h), rb);
  // The result is the full height of the rectangle even when fewer rows, or none, were drawn.
  return rect.height();
}

// The caller owns the new object; an unknown kind gives null. Records that cannot be read still
// give an object, with empty content.
VText* newTextOfKind(int kind, int offset) {
  switch (kind) {
    case kTextLabel:
      return new VLabeltext(offset);
    case kTextLibrary:
      return new VLibtext(offset);
    case kTextPicture:
      return new VPictext(offset);
    default:
      return nullptr;
  }
}
