// Where pixel buffers, alpha tables and grey work copies come from. The one seam between the
// graphics layer and the accounted system heap: point these two at VMallocSysHeap / VFreeSysHeap
// and every pixel buffer is accounted. A block is released with the size it was taken with.
#pragma once

#include <cstdint>

// A block of `bytes` bytes, or null for 0 bytes or when memory is short.
uint8_t* pixelAlloc(uint32_t bytes);
// Gives back a block of pixelAlloc with the same size; null is ignored.
void pixelFree(void* p, uint32_t bytes);
