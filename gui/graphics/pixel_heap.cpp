#include "gui/graphics/pixel_heap.h"

#include "gui/base/VMemCtrl.h"

// Pixel buffers are accounted like every other block of gui: a large screen or picture buffer
// counts against the marks that decide when the caches are reaped. A refused block raises its
// system message in the heap and comes back null; every memory treats a null buffer as empty.
uint8_t* pixelAlloc(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  return static_cast<uint8_t*>(VMallocSysHeap(bytes));
}

// Small blocks go back to the slab class of their size, so the size must be the one they were
// taken with.
void pixelFree(void* p, uint32_t bytes) { VFreeSysHeap(p, bytes); }
