// Where pixel buffers, alpha tables and grey work copies come from: the accounted system heap
// (VMallocSysHeap / VFreeSysHeap), so every pixel buffer counts against the heap marks. A block is
// released with the size it was taken with.
#pragma once

#include <cstdint>

// A block of `bytes` bytes, or null for 0 bytes or when the heap refuses it.
uint8_t* pixelAlloc(uint32_t bytes);
// Gives back a block of pixelAlloc with the same size; null is ignored.
void pixelFree(void* p, uint32_t bytes);
