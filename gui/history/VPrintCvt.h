// Print image conversion: a job's pixels scaled to the printer's dot grid (nearest neighbour) and
// reduced to ink dots, one bit matrix for a monochrome printer or three planes (cyan, magenta,
// yellow) for a colour printer, then handed to the plug-in's print routine. Runs on the print
// thread; every working buffer comes from the accounted heap and is freed before doPrinting returns.
//
// A bit matrix has `height` rows of (width + 7) / 8 bytes, zeroed before it is filled; pixel x of a
// row is bit 7 - (x mod 8) of byte x / 8, and a set bit is an ink dot.
#pragma once

#include <array>
#include <cstdint>

#include "gui/services/VPrintItem.h"
#include "gui/services/VPrintPort.h"

// Binarisation of a grey image (one byte a pixel, rows of w bytes) into a zeroed bit matrix.
using PrintDataCvtFunc = void (*)(uint8_t* grey, uint8_t* matrix, int w, int h);
// By the plug-in's print mode bits 0-2: 0 thresholding, 1 halfToning.
extern const PrintDataCvtFunc pFDataCvtFunc[2];

// Conversion of a w x h working image for the print routine; the routine's result, 0 on failure.
using PrintColourCvtFunc = int (*)(const TmpPrintInfo& ctx, uint8_t* image, int w, int h);
// By the print mode bits 3-5: 0 cvtGrayPrintData (grey input), 1 cvtCMYPrintData (RGB565 input).
extern const PrintColourCvtFunc pFColourCvtFunc[2];

// The 4 x 4 half-tone cells of levels 0-16, row by row: cell L holds 1 where the Bayer index of the
// position is below L, so level 0 is all 0 and level 16 all 1.
inline constexpr uint8_t kBayerIndex[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
using VHalfCells = std::array<std::array<uint8_t, 16>, 17>;
constexpr VHalfCells makeHalfCells() {
  VHalfCells t{};
  for (int level = 0; level < 17; ++level) {
    for (int i = 0; i < 16; ++i) t[level][i] = kBayerIndex[i] < level ? 1 : 0;
  }
  return t;
}
inline constexpr VHalfCells half_tbl = makeHalfCells();

// The printed size of a job of srcW x srcH pixels, each division truncating in this order:
// ((amplifies x scale) / max(1, divisor)) x src / 10. In 64 bits: the plug-in's words are its own.
struct VPrintSize {
  int64_t w = 0;
  int64_t h = 0;
};
VPrintSize printedSize(const PrinterDriverInfo& d, int scale, int srcW, int srcH);

// Prints one job: true when the plug-in's print routine gave 1. Character data goes to the routine
// as it is; an image is converted (its own buffer taken from the job when nothing needs changing)
// and printed in colour only on a panel of more than 15 bits, a colour printer and a job that is
// not monochrome. Fails without printing for a binarisation method or colour kind that has no
// converter, a size that cannot be had, or a working buffer the heap refuses.
bool doPrinting(VPrintItem& item, const TmpPrintInfo& ctx);

// The grey image binarised into a matrix and printed as kind 0. Without a print routine the matrix
// is made and dropped and the result is 0. Writes "printMatrixLen=<bytes>" to the console, and with
// the setting print_matrix_listing=1 of panel.conf also every non-zero byte ("[i]=v").
int cvtGrayPrintData(const TmpPrintInfo& ctx, uint8_t* grey, int w, int h);
// RGB565 pixels (little-endian) split into red, green and blue planes, binarised into cyan, magenta
// and yellow and printed as kind 1 (the address of the three plane pointers).
int cvtCMYPrintData(const TmpPrintInfo& ctx, uint8_t* rgb, int w, int h);

// Sets the bit of every pixel with 0 < value <= IterateThreshold of the image.
void thresholding(uint8_t* grey, uint8_t* matrix, int w, int h);
// 4 x 4 cells from the top-left (the last column and row may be narrower or lower): each cell's
// pixels replaced by the top-left part of half_tbl[level], level = (mean - 1) / 15 (0 for mean 0);
// then the bit of every pixel that is 0 set. The grey image is overwritten.
void halfToning(uint8_t* grey, uint8_t* matrix, int w, int h);

// Character data to the print routine as kind 2; 0 without a print routine.
int cvtCharPrintData(const TmpPrintInfo& ctx, void** data, int w, int h);
// The paper feed when the job's feed flags have `bit` and the plug-in has a feed routine: true when
// it was not called or gave 1.
bool doFeeding(const TmpPrintInfo& ctx, const VPrintItem& item, int bit);
// n RGB565 pixels into the 8-bit planes R8, G8, B8 (the 565 expansion, low bits 0).
void cvtRGB16bitToCMY(const uint8_t* src, uint8_t* r, uint8_t* g, uint8_t* b, int n);
// Nearest-neighbour scaling of a whole image at 2 bytes or 1 byte a pixel (rows without padding).
void stretchPixelDat16bit(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh);
void stretchPixelDat8bit(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh);
