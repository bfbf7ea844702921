// The temporary heap: one block carved from the bottom up and released back to a mark, for the
// short-lived work of building windows, background objects, lists and print data. One thread at a
// time uses it (no lock). Cells are aligned to kHeapAlign so that objects built there keep the
// alignment operator new would give them.
#pragma once

#include <cstdint>

class VTempHeap {
 public:
  constexpr VTempHeap() = default;

  // max(one screen's bytes + 4,096, 131,072).
  static uint32_t sizeFor(uint64_t screenBytes);

  // Takes one accounted block of `bytes` for the heap (its earlier block, if any, goes back). 1 on
  // success; 0 leaves the heap without a block.
  int create(uint32_t bytes);
  // Gives the block back.
  void destroy();

  // A cell of `size` bytes rounded up to the unit, or 0 when it does not fit or size is negative
  // (nothing changes then). 0 bytes give the current top, a mark to free back to.
  void* allocate(int size);
  // Releases p and every cell allocated after it. An address below the base or above the used
  // part is refused.
  void freeCell(void* p);

  uint32_t used() const { return used_; }
  uint32_t capacity() const { return capacity_; }
  uint8_t* base() const { return base_; }

 private:
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  uint8_t* base_ = nullptr;
};

extern VTempHeap tempHeapObj;
