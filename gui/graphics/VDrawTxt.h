// Text drawing of the drawing object: single lines of UTF-16 text and of 8-bit ASCII/GB2312 text in
// the project's bitmap fonts or through TrueType, and one-bit glyphs stamped in one colour. All of
// it draws into the drawing object's current target and runs on the thread that owns the object;
// the shared glyph buffers are not locked.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"

// Flags of dispOneLineString.
inline constexpr int kTxtAddGap = 1;       // the oriental extra gap after each GB2312 character
inline constexpr int kTxtWesternOnly = 2;  // every byte a western character, no GB2312 pairs

// Units a TrueType line of 8-bit text is converted into; longer lines are cut.
inline constexpr int kTtfLineUnits = 1024;

// A glyph of rows of rowBytes bytes (bit 0 the leftmost pixel) into cell: one glyph row per cell
// row, set bits painted in colour, clear bits left alone, columns right of the cell skipped and
// left of x = 0 not painted. The cell's height decides how many rows are read.
void dispChar(VDraw& d, const uint8_t* glyph, VColor colour, const VRect& cell, int rowBytes);
// The same from inside a larger one-bit picture whose rows have rowBytes bytes: picture row
// origin.y and column origin.x land on the cell's top-left corner; no row is read past its end.
void dispChar(VDraw& d, const uint8_t* bits, VColor colour, const VRect& cell, int rowBytes, VPoint origin);
// The same into a memory; bit 7 the leftmost pixel when msbFirst (as TrueType's mono bitmaps).
void stampMonoBits(VMemory& m, const uint8_t* bits, VColor colour, const VRect& cell, int rowBytes,
                   VPoint origin, bool msbFirst);

// n UTF-16 units in one line: bitmap fonts through the code tables, every unit advancing by the
// oriental width (plus the oriental extra gap when addGap is not 0); TrueType fonts as
// dispOneLineTtfStr.
void dispOneLineUnicodeStr(VDraw& d, const uint16_t* text, const VFont& font, const VRect& rect, int n,
                           int addGap);
// n bytes (n < 0: up to the terminating NUL) in one line; alignment 3 centres the text in a field
// of n western cells. GB2312 pairs take their glyphs from the GB2312 glyph files.
void dispOneLineString(VDraw& d, const uint8_t* text, const VFont& font, const VRect& rect, int n, int flags);
// n UTF-16 units through TrueType, placed in rect by the font's alignment.
void dispOneLineTtfStr(VDraw& d, const uint16_t* text, const VFont& font, const VRect& rect, int n);
