// Read areas: what a port worker actually asks the PLC for. The blocks of each FAT entry of the
// port are merged into as few areas as the port's limits allow (touching and overlapping blocks
// joined, small gaps read along, no area longer than the limit), kept in one list per worker in FAT
// order, and read one per cycle in turn. Areas point into the block list, so they are built, read
// and deleted only under `rwlock` held for writing, by their own worker.
#pragma once

#include <cstdint>

#include "datahub/tables.h"
#include "shared/com_port_record.h"

namespace datahub {

struct OptArea {
  // Key and byte offset as in a register address: bytes 1, 2, 4, 5 from the entry, the offset from
  // the entry's first block at build time.
  uint8_t port = 0, station = 0, elem = 0, type = 0;
  int16_t byte_offset = 0;
  int32_t start = 0;  // element address
  int32_t count = 0;  // elements; never above kMaxAreaCount
  // Block at which the area started when it was built. Only meaningful under the lock of that
  // rebuild: ageing may delete it as soon as the lock is released, so stores never follow it.
  OrgBlock* first_block = nullptr;
  OptArea* prev = nullptr;
  OptArea* next = nullptr;
};

// An area's count travels in a signed 16-bit field of the register-address layout.
inline constexpr int32_t kMaxAreaCount = 32767;

// The port's read limits (record bytes 26-31): words and bits per read, word gap and bit gap.
struct PortLimits {
  uint16_t words = 1;
  uint16_t bits = 1;
  uint8_t word_gap = 0;
  uint8_t bit_gap = 0;
};
// Per element size: the longest area M and the largest gap G that is read along, in elements.
struct AreaLimits {
  uint16_t max_len = 1;
  uint8_t max_gap = 0;
};

bool is_fixed_limit_driver(int driver);  // 1001-1006 read 1 word, 16 bits, gaps 0 and 16
// From the record; a maximum of 0 counts as 1.
PortLimits port_limits(const ComPortRecord& rec);
// M and G for an element size; M is kept within 1 .. kMaxAreaCount.
AreaLimits area_limits(int elem, const PortLimits& lim);

// One worker's list between two sentinels, with its read cursor (the head while the list is empty).
class OptList {
 public:
  OptList();
  ~OptList();
  OptList(const OptList&) = delete;
  OptList& operator=(const OptList&) = delete;

  OptArea* head() const { return head_; }
  OptArea* tail() const { return tail_; }
  bool empty() const { return head_->next == tail_; }
  bool is_area(const OptArea* a) const { return a != nullptr && a != head_ && a != tail_; }
  int size() const;
  // Frees every area (the tests' fresh start; entries pointing at them must go as well).
  void clear();

  OptArea* cursor = nullptr;

 private:
  OptArea* head_;
  OptArea* tail_;
};

bool same_key(const OptArea* o, const FatEntry* e);

// Fills a new area from the entry's key, the first block's byte offset, start and count, and links
// it after `pos`. Null when memory ran out.
OptArea* build_one_opt(int32_t start, int32_t count, const FatEntry* e, OrgBlock* first, OptArea* pos);
// Builds the areas of the entry's run after `pos` and points the entry at the first of them. False
// when memory ran out; the areas built so far are then deleted again and the entry is unchanged.
bool build_OPT_area(FatEntry* e, OptArea* pos, const AreaLimits& lim);
// Deletes the areas after `pos` as long as they have the entry's key.
void delete_OPT_area(OptArea* pos, const FatEntry* e, OptArea* tail);
// Where the areas of an entry that has none go: before the first area of the next entry of the port
// that has areas, else after the last area (the head when the list is empty).
OptArea* find_OPT_delete_start(const FatEntry* e, OptArea* head, OptArea* tail, int port);

// In each cycle, after the link: the cursor moves to the next area, from the last back to the first.
void advance_cursor(OptList& list);
// In each cycle, after the cursor moved, taking `rwlock` for writing: rebuilds the areas of every changed
// entry of the port and removes its empty entries, keeping the cursor on the rebuilt entry's first new area.
// True when anything changed.
bool rebuild_OPT_areas(OptList& list, int port, const PortLimits& lim);

}  // namespace datahub
