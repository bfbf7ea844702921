// The snapshot writers: a pixel memory (the screen, or a widget's image) written out as a BMP, GIF
// or JPEG file for the web page and the screen capture. New files get mode 0644.
#pragma once

#include <cstdint>

#include "gui/graphics/VBmpHead.h"
#include "gui/graphics/VMemory.h"

// Fills the two BMP heads of a width x height snapshot at `bits` bits a pixel (0, or more than the
// panel depth, take the panel depth) and its colour words: 16 bits take compression 3 and the
// three masks 0xF800, 0x07E0, 0x001F (result 3); fewer bits a grey table of 256 entries i | i << 8
// | i << 16 (result 256); more bits none (result 0). Rows are padded to 4 bytes, bottom row first;
// the pixel offset is 54 + 4 x result and the file size that plus the image size.
int fillBmpSnapshotHeads(int width, int height, int bits, int panelBits, VBmpFileHead& fh, VBmpInfoHead& ih,
                         uint32_t palette[256]);

// Writes the whole memory as a new BMP file at `bits` (raw bytes when they equal the memory's
// depth, grey levels of 16-bit pixels at 8 bits). 1 written, 0 failed.
int writeBmpSnapshot(const char* name, const VMemory& mem, int bits);

// Writes the memory as an 8-bit grey GIF (16-bit pixels become grey levels, 8-bit bytes are taken
// as they are). 1 written, 0 failed.
int writeGifSnapshot(const char* name, const VMemory& mem);

// Writes the memory as a JPEG of quality 50 (16-bit pixels expanded to red, green and blue, 8-bit
// pixels as grey). 1 written, 0 failed.
int writeJpgSnapshot(const char* name, const VMemory& mem);
