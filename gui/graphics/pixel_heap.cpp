#include "gui/graphics/pixel_heap.h"

#include <cstdlib>

uint8_t* pixelAlloc(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  return static_cast<uint8_t*>(std::malloc(bytes));
}

void pixelFree(void* p, uint32_t /*bytes*/) { std::free(p); }
