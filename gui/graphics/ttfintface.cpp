/*
 * Renders glyphs through a FreeType library opened at run time. VInitTtf opens the library,
 * creates the FreeType object and gives a font number a slot with a face; VTtf2Matrix then renders
 * from that slot and loads no face itself. The face cache and the remembered sizes share one slot
 * index. When all slots are taken, the one after the last initialised font is emptied, so a
 * replaced font needs VInitTtf again.
 */
#include "gui/graphics/ttfintface.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/graphics/VTtfInfo.h"

TtfOps ops{};
TtfInfo info{};
// The system library through the loader's search path: a library in the working folder could have
// been planted there by a package.
const char* ttfLibraryName = "libfreetype.so.6";

namespace {

void consoleLine(const char* s) {
  std::fputs(s, stdout);
  std::fflush(stdout);
}

// The character size each slot's face was last set to, so that a line of glyphs in one size sets it
// once: FreeType scales the face again on every call, which costs as much as rendering a small
// glyph. Kept apart from the face cache, whose layout is fixed; a face that is not the one
// remembered (a new face, or none) has no known size.
struct SetSize {
  FT_Face face;
  FT_F26Dot6 width;
  FT_F26Dot6 height;
};
SetSize setSizes[kTtfSlots];

void forgetSize(int slot) { setSizes[slot] = SetSize{}; }

// 0 when the face has that size now, else FreeType's answer to setting it.
FT_Error sizeFace(int slot, FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height) {
  SetSize& known = setSizes[slot];
  if (known.face == face && known.width == width && known.height == height) return 0;
  const FT_Error e = ops.setCharSize(face, width, height, 96, 96);
  // After a failure the face's size is uncertain, so nothing is remembered and the next request
  // calls FreeType again.
  known = e == 0 ? SetSize{face, width, height} : SetSize{};
  return e;
}

}  // namespace

// The table is filled only after every name was found, and the handle is stored last. A non-null
// handle therefore means a complete table, and a failed attempt can be repeated.
int initOps() {
  if (info.handle != nullptr) return 1;
  void* h = dlopen(ttfLibraryName, RTLD_NOW);
  if (h == nullptr) {
    consoleLine("libfreetype.so not found!\n");
    return 0;
  }
  void* found[kTtfOpCount];
  for (int i = 0; i < kTtfOpCount; ++i) {
    found[i] = dlsym(h, kTtfOpNames[i]);
    if (found[i] == nullptr) {
      dlclose(h);
      return 0;
    }
  }
  // dlsym gives object pointers; the entries are functions of the types FreeType declares.
  auto take = [&](auto& entry, int i) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(found[i]);
  };
  take(ops.initFreeType, 0);
  take(ops.newFace, 1);
  take(ops.selectCharmap, 2);
  take(ops.setCharSize, 3);
  take(ops.getCharIndex, 4);
  take(ops.loadGlyph, 5);
  take(ops.glyphSlotOblique, 6);
  take(ops.glyphSlotEmbolden, 7);
  take(ops.renderGlyph, 8);
  take(ops.doneFace, 9);
  info.handle = h;
  return 1;
}

FT_Face loadFace(int fontNo) {
  char name[32];
  std::snprintf(name, sizeof name, "font_%d.ttf", fontNo);
  FT_Face face = nullptr;
  if (ops.newFace(info.library, name, 0, &face) != 0 || face == nullptr) {
    std::printf("FT_New_Face:%d Error!\n", fontNo);
    std::fflush(stdout);
    return nullptr;
  }
  // Sizes are in 64ths of a point, so 1024 is 16 points, and width 0 takes the height's value. The
  // call bypasses sizeFace, so setSizes does not know this size.
  ops.setCharSize(face, 0, 1024, 96, 96);
  ops.loadGlyph(face, 0, 0);
  return face;
}

int findTtfNo(int fontNo) {
  if (fontNo == 0) return -1;
  for (int s = 0; s < kTtfSlots; ++s)
    if (info.fontNo[s] == fontNo) return s;
  return -1;
}

int addTtfNo(int fontNo) {
  for (int s = 0; s < kTtfSlots; ++s) {
    if (info.fontNo[s] == 0) {
      info.fontNo[s] = fontNo;
      return s;
    }
  }
  return -1;
}

// A face that fails to close keeps its slot and number, so the cache does not lose track of it. A
// slot without a face is simply cleared and counts as success.
int delTtfNo(int slot) {
  if (slot < 0 || slot >= kTtfSlots) return 0;
  if (info.faces[slot] != nullptr) {
    if (ops.doneFace == nullptr || ops.doneFace(info.faces[slot]) != 0) {
      std::printf("FT_Done_Face Error!--%d\n", info.fontNo[slot]);
      std::fflush(stdout);
      return 0;
    }
  }
  info.faces[slot] = nullptr;
  info.fontNo[slot] = 0;
  info.missing[slot] = 0;
  forgetSize(slot);
  return 1;
}

// This only reserves a slot; initFt loads the face. With all 256 slots taken and lastSlot 255, the
// victim is slot 0, and its face is closed before the number changes.
int VLoadTtf(int fontNo) {
  int s = findTtfNo(fontNo);
  if (s >= 0) return s;
  s = addTtfNo(fontNo);
  if (s >= 0) return s;
  const int victim = (info.lastSlot + 1) % kTtfSlots;
  if (delTtfNo(victim) != 1) return -1;
  info.fontNo[victim] = fontNo;
  return victim;
}

int initFt(int fontNo) {
  if (info.library == nullptr) {
    FT_Library lib = nullptr;
    if (ops.initFreeType(&lib) != 0 || lib == nullptr) return 0;
    info.library = lib;
  }
  const int s = VLoadTtf(fontNo);
  if (s < 0) return 0;
  if (info.faces[s] == nullptr) {
    FT_Face face = loadFace(fontNo);
    if (face == nullptr) {
      info.fontNo[s] = 0;
      info.missing[s] = 0;
      return 0;
    }
    info.faces[s] = face;
    // A new face can get the address of a closed one, and loadFace has already set a size of its
    // own, so an old entry must not match by pointer.
    forgetSize(s);
  }
  // Set for an already cached face too, so the font initialised last is the last in line to be
  // replaced.
  info.lastSlot = s;
  return 1;
}

int VInitTtf(int fontNo) {
  if (initOps() != 1) {
    if (info.handle != nullptr) dlclose(info.handle);
    info.handle = nullptr;
    return -2;
  }
  if (initFt(fontNo) != 1) return -1;
  const int s = findTtfNo(fontNo);
  if (s < 0) return -1;
  const int n = info.missing[s];
  info.missing[s] = 0;
  return n;
}

int VTtf2Matrix(int fontNo, unsigned code, int width, int height, int flags, uint8_t* dest, int* metrics,
                int destSize) {
  const int s = findTtfNo(fontNo);
  if (s < 0) return -1;
  FT_Face face = info.faces[s];
  if (face == nullptr) {
    ++info.missing[s];
    return -1;
  }
  if (height < 1 || width < 0) return 0;
  // Width and height are points in 26.6 form: height 12 becomes 768 and, at 96 dpi, 16 pixels per
  // em.
  if (sizeFace(s, face, static_cast<FT_F26Dot6>(width) * 64, static_cast<FT_F26Dot6>(height) * 64) != 0) {
    consoleLine("FT_Set_Char_Size");
    return 0;
  }
  const bool oblique = (flags & 1) != 0;
  const bool bold = (flags & 2) != 0;
  const FT_UInt index = ops.getCharIndex(face, code);
  // Slanting works on outlines, so bitmaps embedded in the font are passed over for the styled
  // forms.
  if (ops.loadGlyph(face, index, (oblique || bold) ? FT_LOAD_NO_BITMAP : 0) != 0) {
    consoleLine("FT_Load_Glyph");
    return 0;
  }
  FT_GlyphSlot g = face->glyph;
  if (oblique) ops.glyphSlotOblique(g);
  if (bold) ops.glyphSlotEmbolden(g);
  const bool aa = (flags & VTtfInfo::kAntiAlias) != 0;
  if (ops.renderGlyph(g, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return 0;

  const FT_Bitmap& bm = g->bitmap;
  const int rows = static_cast<int>(bm.rows);
  const int bw = static_cast<int>(bm.width);
  const int absPitch = std::abs(bm.pitch);
  // Anti-aliasing asked of a face that still gave one bit a pixel: one coverage byte per pixel.
  const bool expand = aa && bm.pixel_mode == FT_PIXEL_MODE_MONO;
  // A one-bit glyph 10 pixels wide with 16 rows and a pitch of 2 needs 32 bytes as it is and 160
  // when expanded.
  const long long bytes = static_cast<long long>(rows) * (expand ? bw : absPitch);
  // Without dest the size check is skipped, so a caller can ask for the metrics alone.
  if (dest != nullptr && bytes > destSize) return 0;

  if (metrics != nullptr) {
    // This stays FreeType's pitch even for an expanded glyph, whose rows in dest are kBmpWidth
    // bytes apart.
    metrics[VTtfInfo::kPitch] = bm.pitch;
    metrics[VTtfInfo::kBmpWidth] = bw;
    metrics[VTtfInfo::kBmpRows] = rows;
    metrics[VTtfInfo::kBmpLeft] = g->bitmap_left;
    metrics[VTtfInfo::kBmpTop] = g->bitmap_top;
    metrics[5] = static_cast<int>(g->lsb_delta);
    metrics[6] = static_cast<int>(g->rsb_delta);
    metrics[7] = face->size->metrics.x_ppem;
    metrics[8] = face->size->metrics.y_ppem;
    metrics[VTtfInfo::kAscender] = static_cast<int>(face->size->metrics.ascender);
    metrics[VTtfInfo::kDescender] = static_cast<int>(face->size->metrics.descender);
    metrics[VTtfInfo::kLineHeight] = static_cast<int>(face->size->metrics.height);
    metrics[VTtfInfo::kMaxAdvance] = static_cast<int>(face->size->metrics.max_advance);
    metrics[VTtfInfo::kAdvanceX] = static_cast<int>(g->advance.x);
    metrics[VTtfInfo::kAdvanceY] = static_cast<int>(g->advance.y);
  }
  if (dest != nullptr && bytes > 0 && bm.buffer != nullptr) {
    if (expand) {
      for (int y = 0; y < rows; ++y) {
        const uint8_t* src = bm.buffer + static_cast<size_t>(y) * absPitch;
        uint8_t* out = dest + static_cast<size_t>(y) * bw;
        // The leftmost pixel is the highest bit: x = 10 tests byte 1 with mask 0x20.
        for (int x = 0; x < bw; ++x) out[x] = (src[x >> 3] & (0x80u >> (x & 7))) != 0 ? 255 : 0;
      }
    } else {
      std::memcpy(dest, bm.buffer, static_cast<size_t>(bytes));
    }
  }
  return 1;
}

// Faces go before the library object, and that before dlclose, because the closing functions live
// in the loaded library. The table is cleared last, so no entry is left pointing into unloaded
// code.
void resetTtfs() {
  for (int s = 0; s < kTtfSlots; ++s) {
    if (info.faces[s] != nullptr && ops.doneFace != nullptr) ops.doneFace(info.faces[s]);
    info.faces[s] = nullptr;
  }
  if (info.library != nullptr && info.handle != nullptr) {
    using DoneLib = FT_Error (*)(FT_Library);
    if (auto done = reinterpret_cast<DoneLib>(dlsym(info.handle, "FT_Done_FreeType"))) done(info.library);
  }
  if (info.handle != nullptr) dlclose(info.handle);
  std::memset(&info, 0, sizeof info);
  for (int s = 0; s < kTtfSlots; ++s) forgetSize(s);
  ops = TtfOps{};
}
