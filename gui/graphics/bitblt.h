// Block transfers between pixel memories: raster operations, percentage blends, colour or source
// laid through an 8-bit alpha mask, and nearest-neighbour scaling.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"

// Raster operation codes of bitBlt.
enum BltRop : int {
  RopCopy = 0,         // d = s
  RopTransparent = 1,  // d = s unless s is 0
  RopAnd = 2,
  RopOr = 3,
  RopXor = 4,
  RopNotXor = 5,     // d = d ^ ~s
  RopBlendMin = 20,  // 20-100: the percentage of the old destination that remains
  RopBlendMax = 100,
  RopMaskPen = 200,    // the pen colour of drawObj through the mask
  RopMaskSource = 201  // the source through the mask
};

// Results of bitBlt.
enum BltResult : int {
  BltDone = 0,
  BltNothing = 1,  // nothing to copy, or a code outside the model
  BltOutside = 2,  // the clipped corner lies outside a memory, or a memory has no buffer
  BltNoMask = 3    // a mask code without a mask
};

// Copies the w x h block at srcPt of src to dstPt of dst. Only the destination's negative side is
// clipped by moving the block; the block is then cut to both memories. Never writes or reads
// outside either memory or the mask.
int bitBlt(const VMemory& src, VMemory& dst, const VPoint& srcPt, const VPoint& dstPt, int w, int h, int rop,
           const VMemory* mask);

// The colour at step i of n from a to b: i = 0 gives a and i = n gives b.
VColor CalScaleColor(VColor a, VColor b, int i, int n, int bpp);

// Parameter record of stretching, nine words in this order.
struct VStretchInf {
  const uint8_t* srcData = nullptr;  // first source pixel
  uint8_t* dstData = nullptr;        // first destination pixel
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
  int32_t srcRowBytes = 0;
  int32_t dstRowBytes = 0;
  int32_t bytesPerPixel = 0;  // 1 or 2
};
static_assert(sizeof(void*) != 4 || sizeof(VStretchInf) == 36);

// Nearest-neighbour scaling on raw buffers, the source position rounded to the nearest sample.
void stretching(const VStretchInf* info);

// srcRect of src scaled onto dstRect of dst, both clipped to their memories first.
void stretchBlt(const VMemory& src, VMemory& dst, const VRect& srcRect, const VRect& dstRect);
