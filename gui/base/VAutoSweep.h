// Sweep arenas: memory handed out from 8,000-byte blocks from the top down and freed all at once.
// Blocks are accounted large blocks; each is one unit holding the link to the previous block,
// then its data. Requests are rounded up to kHeapAlign so objects built here keep their alignment.
// An arena is used by one thread at a time (no lock).
#pragma once

#include <cstddef>
#include <cstdint>

class VAutoSweep {
 public:
  static constexpr unsigned kBlockData = 8000;

  constexpr VAutoSweep() = default;
  ~VAutoSweep() { clear(); }
  VAutoSweep(const VAutoSweep&) = delete;
  VAutoSweep& operator=(const VAutoSweep&) = delete;

  // n bytes from this arena; 0 for n = 0 and when a block could not be had (the arena is then as
  // it was).
  void* alloc(unsigned n);
  // Gives back every block; the arena is empty afterwards.
  void clear();
  bool isEmpty() const { return start_ == nullptr; }
  // Blocks held now.
  int blockCount() const;
  // Free bytes of the current block.
  size_t freeBytes() const { return static_cast<size_t>(limit_ - start_); }

  // The program-wide arena, and the one autoAlloc serves instead while not null.
  static VAutoSweep globAutoSweep;
  static VAutoSweep* pCurAutoSweep;
  static void* autoAlloc(unsigned n);
  // Sweeps the arena that pCurAutoSweep names (nothing when it is null).
  static void autoFree();

 private:
  // The link word of the block whose data starts at `data`.
  static uint8_t** linkOf(uint8_t* data);

  // Both null: the empty arena. Otherwise start_ is the current block's data and limit_ the
  // lowest address handed out from it.
  uint8_t* start_ = nullptr;
  uint8_t* limit_ = nullptr;
};

// Base class of objects allocated from the current arena and freed only with it.
class VKvGuiAutoSweep {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete(void*) noexcept {}
  static void operator delete[](void*) noexcept {}
};
