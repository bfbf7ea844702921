/*
 * Turns a font height and a character code into a one-bit glyph read from the project file.
 * readStrLibOffset has to run before initFontTab, which copies the library offsets into the
 * height-indexed geometry table. Base glyphs then come through loadBaseGlyph, which tries the
 * glyph cache before the file, or through LoadUnicodeMatrix, which searches a code table and reads
 * the file directly. zoomFont enlarges what the shared source buffer holds into the shared
 * destination buffer, so a glyph has to be loaded there first.
 */
#include "gui/graphics/VFont.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VHmiFile.h"
#include "gui/graphics/VTtfInfo.h"
#include "shared/byteio.h"
#include "shared/panel_conf.h"

FontInfo VFont::globFontInfTab[VFont::kPairs][2];
uint32_t str_lib_offset[kStrLibEntries];

namespace {

// Library indexes of the base fonts and the code tables.
constexpr int kLib8x8 = 0;
constexpr int kLib8x16 = 1;
constexpr int kLib16x24 = 2;
constexpr int kLib16x16 = 3;
constexpr int kLib24x24 = 4;
constexpr int kLibCodeTable16 = 9;

// Stride of the code table entries; the search reads the first 8 bytes of an entry and steps over
// the rest.
constexpr uint32_t kCodeEntryBytes = 16;

// Copies the library offset as it stands at the call, so an entry built before the offsets are
// read keeps 0, which loadBaseGlyph takes as no base font.
FontInfo entry(int lib, int width, int glyphBytes, int rowBytes, int mag, int gap = 0) {
  FontInfo f;
  f.offset = str_lib_offset[lib];
  f.width = static_cast<uint8_t>(width);
  f.glyphBytes = static_cast<uint8_t>(glyphBytes);
  f.rowBytes = static_cast<uint8_t>(rowBytes);
  f.magnification = static_cast<uint8_t>(mag);
  f.extraGap = static_cast<uint32_t>(gap);
  return f;
}

// A stored 0 and a failed read both return 0; only ok tells them apart.
int32_t readI32At(uint32_t offset, bool* ok) {
  uint8_t b[4];
  *ok = readProjectAt(offset, b, 4) == 4;
  return *ok ? byteio::get_i32le(b) : 0;
}

// Base glyphs as read from the project file, by file offset: a line of text draws from memory
// instead of seeking and reading the file for each character. Direct-mapped slots, so the memory
// is bounded by the setting and a lookup costs no more than a compare; a glyph that takes a slot
// from another is read again when it is next wanted. Bound to one project file: a file pointer
// other than the one the slots were filled from empties them, and so does every load of the font
// table. Used from the text-drawing thread only, as the glyph buffers are.
class GlyphCache {
 public:
  // Also binds the cache to the file, which is why the keep that follows a miss finds its slots
  // ready. A miss leaves dest untouched.
  bool take(const std::FILE* file, uint32_t offset, uint32_t n, uint8_t* dest) {
    if (file != file_) bindTo(file);
    if (slots_.empty()) return false;
    const Slot& s = slots_[slotOf(offset)];
    // The size is compared too, so an empty slot, with 0 bytes, cannot pass for a glyph at offset
    // 0.
    if (s.bytes != n || s.offset != offset) return false;
    std::memcpy(dest, s.bits, n);
    ++counts_.hits;
    return true;
  }
  void keep(const std::FILE* file, uint32_t offset, uint32_t n, const uint8_t* bits) {
    // Counted before the checks, so file reads show up even when the cache is switched off.
    ++counts_.reads;
    if (file != file_ || slots_.empty() || n == 0 || n > kSrcTextBytes) return;
    Slot& s = slots_[slotOf(offset)];
    s.offset = offset;
    s.bytes = static_cast<uint8_t>(n);
    std::memcpy(s.bits, bits, n);
  }
  void clear() {
    // Forgetting the file makes the next take with an open file bind again and reread the size
    // setting; the counts carry on.
    file_ = nullptr;
    slots_.clear();
  }
  GlyphCacheCounts counts() const { return counts_; }

 private:
  struct Slot {
    uint32_t offset = 0;
    uint8_t bytes = 0;  // 0: empty
    uint8_t bits[kSrcTextBytes] = {};
  };

  void bindTo(const std::FILE* file) {
    clear();
    file_ = file;
    if (file == nullptr) return;
    const int64_t kb = panel_conf_number(kGlyphCacheSetting, kDefaultGlyphCacheKb, 0, kMaxGlyphCacheKb);
    // With 72 bitmap bytes a slot takes 80 bytes, so the default 128 KiB gives 131072 / 80 = 1638
    // slots. A setting of 0 gives none, which take and keep both test for.
    slots_.resize(static_cast<size_t>(kb * 1024 / static_cast<int64_t>(sizeof(Slot))));
  }
  // The product wraps at 32 bits, scattering evenly spaced glyph offsets over the slots. The slots
  // must not be empty, or the modulo divides by zero.
  size_t slotOf(uint32_t offset) const { return (offset * 2654435761u) % slots_.size(); }

  const std::FILE* file_ = nullptr;
  std::vector<Slot> slots_;
  GlyphCacheCounts counts_;
};

GlyphCache& glyphCache() {
  static GlyphCache c;
  return c;
}

}  // namespace

GlyphCacheCounts glyphCacheCounts() { return glyphCache().counts(); }

void clearGlyphCache() { glyphCache().clear(); }

int FontInfo::glyphRows() const {
  if (rowBytes == 0 || width == 0) return 0;
  if (magnification < 2) return glyphBytes / rowBytes;
  // glyphBytes describes the unmagnified glyph, so its row size is worked out from the base width:
  // western height 32 has 16 / 2 = 8 pixels, 1 byte a row, hence 2 * (16 / 1) = 32 rows.
  const int baseRowBytes = (width / magnification + 7) / 8;
  return baseRowBytes == 0 ? 0 : magnification * (glyphBytes / baseRowBytes);
}

VFont VFont::decode(const uint8_t* p) {
  VFont f;
  f.colorWord = byteio::get_u32le(p);
  f.height = byteio::get_i16le(p + 4);
  f.style = p[6];
  f.align = p[7];
  return f;
}

void VFont::encode(uint8_t* p) const {
  byteio::put_u32le(p, colorWord);
  byteio::put_u16le(p + 4, static_cast<uint16_t>(height));
  p[6] = style;
  p[7] = align;
}

const FontInfo* VFont::fontPair(int h) {
  static const FontInfo none[2] = {};
  const int k = h / 8;
  // The sign is tested on h itself because -7 / 8 truncates to 0 and would pick the first pair.
  if (h < 0 || k >= kPairs) return none;
  return globFontInfTab[k];
}

void VFont::initFontTab() {
  clearGlyphCache();
  for (int k = 0; k < kPairs; ++k) {
    globFontInfTab[k][0] = getWestenFontInfo(8 * k);
    globFontInfTab[k][1] = getOrientFontInfo(8 * k);
  }
}

VSize VFont::charSize(uint16_t code, VCharEncode enc) const {
  if (ttfNo() != 0) {
    int metrics[VTtfInfo::kMetrics] = {};
    if (VTtfInfo::Instance().loadFontParam(*this, code, nullptr, metrics, 0) != 1) return VSize(0, 0);
    // The metrics are in 64ths of a pixel; the division drops the fraction.
    return VSize(metrics[VTtfInfo::kAdvanceX] / 64, metrics[VTtfInfo::kLineHeight] / 64);
  }
  const FontInfo* pair = fontPair(height);
  bool orient = false;
  switch (enc) {
    case CharEncGlyph:
      orient = (code & 0x8000) != 0;
      break;
    case CharEncOrient:
      orient = true;
      break;
    case CharEncGb2312:
      orient = (code & 0xFF) >= 0xA0;
      break;
    default:
      break;
  }
  // The width belongs to the pair but the height is the font's own: height 20 uses the pair of 16
  // and measures 8 by 20 for a western character.
  return VSize(pair[orient ? 1 : 0].width, height);
}

// Sizes above 24 reuse a smaller base font: 48 is the 16x24 font doubled, so width and row bytes
// grow to 32 and 4 while the glyph stays 48 bytes. A height without a case gives an all-zero
// entry.
FontInfo getWestenFontInfo(int height) {
  switch (height) {
    case 8:
      return entry(kLib8x8, 8, 8, 1, 1);
    case 16:
      return entry(kLib8x16, 8, 16, 1, 1);
    case 24:
      return entry(kLib16x24, 16, 48, 2, 1);
    case 32:
      return entry(kLib8x16, 16, 16, 2, 2);
    case 48:
      return entry(kLib16x24, 32, 48, 4, 2);
    case 64:
      return entry(kLib8x16, 32, 16, 4, 4);
    case 72:
      return entry(kLib16x24, 48, 48, 6, 3);
    case 96:
      return entry(kLib16x24, 64, 48, 8, 4);
    case 120:
      return entry(kLib16x24, 80, 48, 10, 5);
    case 144:
      return entry(kLib16x24, 96, 48, 12, 6);
    default:
      return FontInfo{};
  }
}

// Sizes built on the 24x24 font carry a gap of a third of their width, such as 16 for 48; the
// others have none.
FontInfo getOrientFontInfo(int height) {
  switch (height) {
    case 8:
      return entry(kLib8x8, 8, 8, 1, 0);
    case 16:
      return entry(kLib16x16, 16, 32, 2, 1);
    case 24:
      return entry(kLib24x24, 24, 72, 3, 1, 8);
    case 32:
      return entry(kLib16x16, 32, 32, 4, 2);
    case 48:
      return entry(kLib24x24, 48, 72, 6, 2, 16);
    case 64:
      return entry(kLib16x16, 64, 32, 8, 4);
    case 72:
      return entry(kLib24x24, 72, 72, 9, 3, 24);
    case 96:
      return entry(kLib24x24, 96, 72, 12, 4, 32);
    case 120:
      return entry(kLib24x24, 120, 72, 15, 5, 40);
    case 144:
      return entry(kLib24x24, 144, 72, 18, 6, 48);
    default:
      return FontInfo{};
  }
}

int readStrLibOffset(uint32_t table) {
  clearGlyphCache();
  std::memset(str_lib_offset, 0, sizeof str_lib_offset);
  bool ok = false;
  int32_t n = readI32At(table, &ok);
  if (!ok) return -1;
  // The table has room for 16; a larger count in the file would write past it.
  if (n > kStrLibEntries) n = kStrLibEntries;
  if (n < 0) n = 0;
  uint8_t b[4 * kStrLibEntries];
  const uint32_t want = 4u * static_cast<uint32_t>(n);
  // The offsets are stored only after the whole table has been read, so a short read leaves them
  // all 0 rather than half filled.
  if (readProjectAt(table + 4, b, want) != want) return -1;
  for (int i = 0; i < n; ++i) str_lib_offset[i] = byteio::get_u32le(b + 4 * i);
  return n;
}

void zoomFont(const FontInfo& e) {
  const int m = e.magnification < 1 ? 1 : e.magnification;
  const int w = e.width;
  const int r = (w / m + 7) / 8;
  if (r == 0 || e.rowBytes == 0) return;
  const int outRows = m * (e.glyphBytes / r);
  const int outBytes = outRows * e.rowBytes;
  // The loop only sets bits, so pixels of the previous glyph would remain without this clearing.
  std::memset(dst_text_arr, 0, static_cast<size_t>(outBytes < kDstTextBytes ? outBytes : kDstTextBytes));
  for (int y = 0; y < outRows; ++y) {
    // Each target pixel looks up its source by dividing by m: at m = 2 with 1-byte base rows, x =
    // 5, y = 3 takes bit 2 of source byte 1.
    const int srcRow = r * (y / m);
    for (int x = 0; x < w; ++x) {
      const int sx = x / m;
      const int si = srcRow + sx / 8;
      if (si >= kSrcTextBytes) break;  // never past the base glyph
      if ((src_text_arr[si] & (1u << (sx & 7))) == 0) continue;
      const int di = y * e.rowBytes + x / 8;
      if (di < kDstTextBytes) dst_text_arr[di] |= static_cast<uint8_t>(1u << (x & 7));
    }
  }
}

// Binary search over runs of consecutive codes, which works only if the entries are sorted by
// first code and do not overlap. Returning 0 for absent is unambiguous, as offsets of 0 or less
// are refused.
int32_t FindCodeOffset(uint16_t code, const FontInfo* /*pair*/, int table) {
  if (table < 0 || table > 1) return 0;
  const uint32_t t = str_lib_offset[kLibCodeTable16 + table];
  if (t == 0) return 0;
  const int64_t glyphBytes = table == 0 ? 32 : 72;
  bool ok = false;
  const int32_t n = readI32At(t, &ok);
  if (!ok || n <= 0) return 0;
  int64_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int64_t at = int64_t{t} + 4 + int64_t{kCodeEntryBytes} * mid;
    uint8_t e[8];
    if (at > INT32_MAX || readProjectAt(static_cast<uint32_t>(at), e, sizeof e) != sizeof e) return 0;
    const uint16_t first = byteio::get_u16le(e);
    const uint16_t count = byteio::get_u16le(e + 2);
    const uint32_t run = byteio::get_u32le(e + 4);
    // The sum is taken in 32 bits so that a run reaching 0xFFFF does not wrap; a count of 0
    // matches nothing.
    if (code >= first && code < uint32_t{first} + count) {
      // The run's position counts from the table start: table at 1000, run 500, third code of a
      // 32-byte set gives 1000 + 500 + 2 * 32 = 1564.
      const int64_t off = int64_t{t} + run + (code - first) * glyphBytes;
      return (off <= 0 || off > INT32_MAX) ? 0 : static_cast<int32_t>(off);
    }
    if (code < first) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}

int LoadUnicodeMatrix(uint16_t code, const FontInfo* pair, uint8_t* dest) {
  const int table = pair[1].glyphBytes == 72 ? 1 : 0;
  const uint32_t bytes = table == 0 ? 32 : 72;
  // Clears just the 32 or 72 bytes of this glyph size; the rest of dest keeps its old contents.
  std::memset(dest, 0, bytes);
  const int32_t off = FindCodeOffset(code, pair, table);
  if (off <= 0) return 0;
  if (readProjectAt(static_cast<uint32_t>(off), dest, bytes) != bytes) {
    std::memset(dest, 0, bytes);  // a glyph cut by the end of the file draws blank
    return 0;
  }
  return 1;
}

int loadBaseGlyph(uint16_t unit, const FontInfo* pair, uint8_t* dest) {
  const FontInfo& e = pair[unit < 0x8000 ? 0 : 1];
  // Cleared first: a glyph past the end of its base font draws blank, not the glyph before it.
  std::memset(dest, 0, kSrcTextBytes);
  if (e.offset == 0 || e.glyphBytes == 0 || e.glyphBytes > kSrcTextBytes) return 0;
  // Bit 15 only selects the font and is masked off: unit 0x8005 with 32-byte glyphs lies 5 * 32 =
  // 160 bytes past the font's start. The 64-bit arithmetic lets the range check below see an
  // overflow.
  const uint64_t at = uint64_t{e.offset} + uint64_t{unit & 0x7FFFu} * e.glyphBytes;
  if (at > INT32_MAX) return 0;
  const auto offset = static_cast<uint32_t>(at);
  if (glyphCache().take(pfile, offset, e.glyphBytes, dest)) return 1;
  if (readProjectAt(offset, dest, e.glyphBytes) != e.glyphBytes) {
    // A partial read is wiped and never reaches the cache.
    std::memset(dest, 0, kSrcTextBytes);
    return 0;
  }
  glyphCache().keep(pfile, offset, e.glyphBytes, dest);
  return 1;
}

// Both accessors hand out the shared arrays themselves, so a glyph obtained here lasts only until
// the next one is loaded or magnified.
uint8_t* srcTextBuf() { return src_text_arr; }
uint8_t* dstTextBuf() { return dst_text_arr; }
