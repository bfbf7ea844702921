// The block tables. Clients register the blocks they want to see; each distinct block is kept once
// for all clients in the ORG list, whose blocks stand in runs, one run per FAT entry (device port,
// station, element size, register type), in key order and within a run in address order (equal
// addresses by count descending). Blocks nobody reads age out. `rwlock` guards both lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "datahub/rwlock.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

struct OptArea;  // read area of a port worker

struct OrgBlock {
  std::atomic<int16_t> age{
      0};              // service cycles since the last client read; readers reset it under the read lock
  int16_t status = 0;  // 0 never read, 1 good, 2 no answer, 3 failed
  int16_t pending_status = 0;  // status gathered over the areas of a block that spans several
  VRegAddr addr;               // normalised address: the block's identity
  uint32_t stamp = 0;          // time of the last completely good read
  uint8_t* data = nullptr;     // zeroed buffer of data_size bytes, owned
  int32_t data_size = 0;
  int64_t charge = 0;  // bytes of the memory budget it holds
  OrgBlock* prev = nullptr;
  OrgBlock* next = nullptr;
};

enum FatState : int32_t { kFatUpToDate = 0, kFatChanged = 1, kFatEmpty = 2 };

struct FatEntry {
  uint8_t port = 0, station = 0, elem = 0, type = 0;  // the key
  int32_t state = kFatChanged;
  // The first block of the run; for an entry in state 2 the block after which its run would start.
  OrgBlock* first = nullptr;
  FatEntry* prev = nullptr;
  FatEntry* next = nullptr;
  OptArea* first_area = nullptr;
};

// Sentinels, made by links_init and never freed.
extern FatEntry* FAT_link_head;
extern FatEntry* FAT_link_tail;
extern OrgBlock* ORT_link_head;
extern OrgBlock* ORT_link_tail;

extern dh_rwlock_t rwlock;

// Creates the sentinels of the FAT, the ORG list and the real-time link list (once).
void links_init();
// Frees every entry, block and link, keeping the sentinels. For the tests, which need fresh tables.
void links_clear();

bool same_key(const FatEntry* e, const VRegAddr& a);
bool same_key(const OrgBlock* b, const VRegAddr& a);

FatEntry* check_FAT(const VRegAddr& a);
OrgBlock* check_ORG(OrgBlock* first, const VRegAddr& a);
OrgBlock* find_ORG_instert(FatEntry* e);

// Budget bytes taken ahead for a whole request, spent by its registrations; the rest goes back.
struct Prepaid {
  int64_t left = 0;
};

// Find or register: the block with the same 16 address bytes, or a new one. *created tells which.
// Null when the address has a negative data size, passes the address range (its last element
// beyond 2^31 - 1), would pass the memory budget, or memory ran out; the tables are then unchanged.
// A new block and entry are paid from `prepaid` where it holds enough, else from the budget. The
// caller holds `rwlock` for writing.
OrgBlock* find_or_register(const VRegAddr& a, bool* created, Prepaid* prepaid = nullptr);
// True when the elements of the address fit the signed 32-bit address range.
bool within_address_range(const VRegAddr& a);
// The block with the same 16 address bytes, or null. The caller holds `rwlock`.
OrgBlock* find_block(const VRegAddr& a);
// The same, where `hint` (or null) is a block the caller found under the same hold of the lock: when
// the address sorts after it in its run, the walk starts there rather than at the run's first block.
OrgBlock* find_block(const VRegAddr& a, const OrgBlock* hint);

void delete_ORT_FAT(FatEntry* e, OrgBlock* b);
FatEntry* find_FAT(const OrgBlock* b);
FatEntry* find_FAT_new(FatEntry* start, int port);
void delete_FAT(FatEntry* e);

// One ageing pass over the blocks (under `rwlock` for writing), then over the real-time links (under
// `mutex`). service_thread calls it every 2 seconds.
void service_cycle();
void* service_thread(void*);

}  // namespace datahub
