// The store heads the history targets give their stores, shared with their seeds: a seed's image
// must open with the head of the store that reads it.
#pragma once

#include <cstdint>
#include <cstring>

#include "gui/services/VUsbMem.h"

namespace fuzz {

inline constexpr uint32_t kStoreStamp = 0x5A17E0C1;

// A hold file's store on the SD card (medium 1).
inline VFileStoreHead holdHead(const char* tag) {
  VFileStoreHead h;
  std::memcpy(h.tag, tag, 4);
  h.owner = 3;
  h.stamp = kStoreStamp;
  h.medium = 1;
  return h;
}

// A trend store in battery SRAM.
inline VFileStoreHead sramTrendHead() {
  VFileStoreHead h;
  std::memcpy(h.tag, ".trd", 4);
  h.owner = 5;
  h.stamp = kStoreStamp;
  return h;
}

}  // namespace fuzz
