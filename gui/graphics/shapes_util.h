// Small helpers shared by the shape files.
#pragma once

#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VDraw.h"

namespace shapes {

// The pen width as the rasterisers draw it: negative thin, above 8 as 8.
inline int drawnWidth(const VDraw& d) {
  const int w = d.pen.width;
  return w < 0 ? 1 : (w > 8 ? 8 : w);
}

// The pen style as drawn: styles 6-15 draw solid.
inline int drawnKind(const VDraw& d) {
  const int s = d.pen.style & 15;
  return s > 5 ? 1 : s;
}

// n elements of T from the accounted heap, freed with the scope; data is null when refused.
template <typename T>
struct HeapList {
  T* data = nullptr;
  unsigned bytes = 0;
  explicit HeapList(int64_t n) {
    if (n <= 0 || n > (1 << 24)) return;
    bytes = static_cast<unsigned>(n * static_cast<int64_t>(sizeof(T)));
    data = static_cast<T*>(VMallocSysHeap(bytes));
  }
  ~HeapList() {
    if (data != nullptr) VFreeSysHeap(data, bytes);
  }
  HeapList(const HeapList&) = delete;
  HeapList& operator=(const HeapList&) = delete;
};

}  // namespace shapes
