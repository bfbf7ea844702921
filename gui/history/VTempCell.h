// A cell of the temporary heap for one drawing step, given back when the scope ends: null when the
// heap cannot hold it (the caller then draws nothing for that piece).
#pragma once

#include <cstdint>

#include "gui/base/VTempHeap.h"

class VTempCell {
 public:
  explicit VTempCell(int64_t bytes)
      : p_(bytes > 0 && bytes <= INT32_MAX ? tempHeapObj.allocate(static_cast<int>(bytes)) : nullptr) {}
  ~VTempCell() {
    if (p_ != nullptr) tempHeapObj.freeCell(p_);
  }
  VTempCell(const VTempCell&) = delete;
  VTempCell& operator=(const VTempCell&) = delete;
  uint8_t* get() const { return static_cast<uint8_t*>(p_); }

 private:
  void* p_;
};
