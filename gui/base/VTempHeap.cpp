/*
 * Hands out cells by raising a used mark through one block and takes them back by lowering it, so
 * cells carry no record of their own and are released from the top down.
 */
#include "gui/base/VTempHeap.h"

#include "gui/base/VMemCtrl.h"

constinit VTempHeap tempHeapObj;

uint32_t VTempHeap::sizeFor(uint64_t screenBytes) {
  const uint64_t want = screenBytes + 4096;
  const uint64_t n = want > 131072 ? want : 131072;
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

int VTempHeap::create(uint32_t bytes) {
  destroy();
  void* block = VMallocSysHeap2(bytes);
  if (block == nullptr) return 0;
  base_ = static_cast<uint8_t*>(block);
  capacity_ = bytes;
  used_ = 0;
  return 1;
}

void VTempHeap::destroy() {
  VFreeSysHeap2(base_);
  base_ = nullptr;
  capacity_ = 0;
  used_ = 0;
}

void* VTempHeap::allocate(int size) {
  if (size < 0 || base_ == nullptr) return nullptr;
  const uint64_t rounded = alignHeapSize(static_cast<uint64_t>(size));
  if (used_ + rounded > capacity_) return nullptr;
  void* cell = base_ + used_;
  used_ += static_cast<uint32_t>(rounded);
  return cell;
}

void VTempHeap::freeCell(void* p) {
  const uint8_t* c = static_cast<const uint8_t*>(p);
  // The top itself is accepted, so a mark from allocate(0) can be freed even when nothing was
  // allocated after it.
  if (base_ == nullptr || c < base_ || c > base_ + used_) return;
  used_ = static_cast<uint32_t>(c - base_);
}
