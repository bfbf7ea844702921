#include "gui/base/VAutoSweep.h"

#include <climits>

#include "gui/base/VMemCtrl.h"

constinit VAutoSweep VAutoSweep::globAutoSweep;
constinit VAutoSweep* VAutoSweep::pCurAutoSweep = nullptr;

namespace {
constexpr size_t kLink = kHeapAlign;  // the link word, padded so the data stays aligned
}

uint8_t** VAutoSweep::linkOf(uint8_t* data) { return reinterpret_cast<uint8_t**>(data - kLink); }

void* VAutoSweep::alloc(unsigned n) {
  // Checked before rounding: on a 32-bit board rounding UINT_MAX up would wrap to 0.
  if (n == 0 || n > UINT_MAX - kLink - kHeapAlign) return nullptr;
  const size_t want = alignHeapSize(n);
  if (start_ != nullptr && freeBytes() >= want) {
    limit_ -= want;
    return limit_;
  }
  if (n < kBlockData) {
    auto* block = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(kLink + kBlockData)));
    if (block == nullptr) return nullptr;
    uint8_t* data = block + kLink;
    // The new block heads the chain: its link names the old head's link word.
    *linkOf(data) = start_ != nullptr ? reinterpret_cast<uint8_t*>(linkOf(start_)) : nullptr;
    start_ = data;
    limit_ = data + kBlockData - want;
    return limit_;
  }
  auto* block = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(kLink + want)));
  if (block == nullptr) return nullptr;
  uint8_t* data = block + kLink;
  if (start_ != nullptr) {
    // Behind the current block, which stays the one being filled.
    *linkOf(data) = *linkOf(start_);
    *linkOf(start_) = reinterpret_cast<uint8_t*>(linkOf(data));
  } else {
    *linkOf(data) = nullptr;
    start_ = limit_ = data;  // current, with no free space
  }
  return data;
}

void VAutoSweep::clear() {
  if (start_ == nullptr) return;
  uint8_t* link = reinterpret_cast<uint8_t*>(linkOf(start_));
  while (link != nullptr) {
    uint8_t* prev = *reinterpret_cast<uint8_t**>(link);
    VFreeSysHeap2(link);  // the link word is the block's start
    link = prev;
  }
  start_ = limit_ = nullptr;
}

int VAutoSweep::blockCount() const {
  if (start_ == nullptr) return 0;
  int n = 0;
  for (uint8_t* link = reinterpret_cast<uint8_t*>(linkOf(start_)); link != nullptr;
       link = *reinterpret_cast<uint8_t**>(link))
    ++n;
  return n;
}

void* VAutoSweep::autoAlloc(unsigned n) {
  VAutoSweep* arena = pCurAutoSweep != nullptr ? pCurAutoSweep : &globAutoSweep;
  return arena->alloc(n);
}

void VAutoSweep::autoFree() {
  if (pCurAutoSweep != nullptr) pCurAutoSweep->clear();
}

void* VKvGuiAutoSweep::operator new(std::size_t size) noexcept {
  if (size > UINT_MAX) return nullptr;
  return VAutoSweep::autoAlloc(static_cast<unsigned>(size));
}

void* VKvGuiAutoSweep::operator new[](std::size_t size) noexcept {
  if (size > UINT_MAX) return nullptr;
  return VAutoSweep::autoAlloc(static_cast<unsigned>(size));
}
