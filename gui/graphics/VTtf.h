// TrueType set-up: the renderer that VTtfInfo draws glyphs through, and the start of the set-up
// thread that opens the project's fonts.
#pragma once

#include <cstdint>

// Thread slot of VTtfInfo::InitTtfs.
inline constexpr int kTtfThreadSlot = 22;

// VTtf2Matrix into a glyph scratch block of VTtfInfo::kGlyphScratch bytes.
int ttfRenderGlyph(int fontNo, unsigned code, int width, int height, int flags, uint8_t* dest, int* metrics);
// Starts InitTtfs detached in its slot; 1 started, else 0 (or 2 while one runs).
int startInitTtfs();
