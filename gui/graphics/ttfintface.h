// The FreeType glue: the library loaded by its soname at run time (never linked, never taken from
// the working folder, which packages fill), the ten entry points looked up by name, and the cache
// of 256 font faces that the TrueType texts render their glyphs from.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstdint>

// The entry points, in their lookup order.
struct TtfOps {
  FT_Error (*initFreeType)(FT_Library*);
  FT_Error (*newFace)(FT_Library, const char*, FT_Long, FT_Face*);
  FT_Error (*selectCharmap)(FT_Face, FT_Encoding);
  FT_Error (*setCharSize)(FT_Face, FT_F26Dot6, FT_F26Dot6, FT_UInt, FT_UInt);
  FT_UInt (*getCharIndex)(FT_Face, FT_ULong);
  FT_Error (*loadGlyph)(FT_Face, FT_UInt, FT_Int32);
  void (*glyphSlotOblique)(FT_GlyphSlot);
  void (*glyphSlotEmbolden)(FT_GlyphSlot);
  FT_Error (*renderGlyph)(FT_GlyphSlot, FT_Render_Mode);
  FT_Error (*doneFace)(FT_Face);
};
inline constexpr int kTtfOpCount = 10;
inline constexpr const char* kTtfOpNames[kTtfOpCount] = {
    "FT_Init_FreeType",  "FT_New_Face",   "FT_Select_Charmap",    "FT_Set_Char_Size",
    "FT_Get_Char_Index", "FT_Load_Glyph", "FT_GlyphSlot_Oblique", "FT_GlyphSlot_Embolden",
    "FT_Render_Glyph",   "FT_Done_Face"};

inline constexpr int kTtfSlots = 256;

// The face cache (771 words on the panel).
struct TtfInfo {
  void* handle;                // the loaded library, null = not loaded
  FT_Library library;          // null = not initialised
  FT_Face faces[kTtfSlots];    // null = empty
  int32_t fontNo[kTtfSlots];   // 0 = free slot
  int32_t lastSlot;            // slot of the face loaded last
  int32_t missing[kTtfSlots];  // glyph requests that found the slot without a face
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TtfOps) == 40);
static_assert(sizeof(TtfInfo) == 771 * 4);
#endif

extern TtfOps ops;
extern TtfInfo info;

// The name the library is loaded by; tests point it elsewhere.
extern const char* ttfLibraryName;

// 1 when the library is loaded (now or before) with all ten names; 0 otherwise.
int initOps();
// Library object once, a slot, the face: 1 (slot recorded as the last loaded), else 0 (slot freed).
int initFt(int fontNo);
// -2 library not loadable, -1 face not set up, else the slot's missing-face count (reset to 0).
int VInitTtf(int fontNo);
// The face of "font_<fontNo>.ttf" in the working folder, set to a first size; null on failure.
FT_Face loadFace(int fontNo);
int findTtfNo(int fontNo);
int addTtfNo(int fontNo);
// 1 emptied, 0 when the face cannot be closed (the slot keeps it).
int delTtfNo(int slot);
// The slot of the number: existing, free, or the one after the last loaded (emptied); -1.
int VLoadTtf(int fontNo);
// One glyph into dest (destSize bytes; a bitmap larger than that is refused with 0 and nothing
// written) with its 15 metrics: 1 done, 0 on a FreeType error, -1 no slot or no face.
int VTtf2Matrix(int fontNo, unsigned code, int width, int height, int flags, uint8_t* dest, int* metrics,
                int destSize);
// Unloads everything and clears the cache (tests, and a run that ends).
void resetTtfs();
