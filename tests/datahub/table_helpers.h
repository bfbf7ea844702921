// Helpers of the datahub unit tests: addresses, fresh tables and the invariants of the block lists.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "datahub/tables.h"
#include "shared/vregaddr_codec.h"

namespace datahub::testing {

// Arguments are plain ints for short test tables and are narrowed to the field widths here. A
// negative address wraps to a large unsigned value; casting it back to int32_t restores it.
inline VRegAddr addr(int port, int station, int elem, int type, int32_t a, int16_t count, int unit = 2) {
  VRegAddr r;
  r.devicePort = static_cast<uint8_t>(port);
  r.station = static_cast<uint8_t>(station);
  r.addrUnit = static_cast<uint8_t>(unit);
  r.elemBytes = static_cast<uint8_t>(elem);
  r.regType = static_cast<uint8_t>(type);
  r.address = static_cast<uint32_t>(a);
  r.count = count;
  return r;
}

// Fresh, empty tables for each test.
class TablesTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps one test's links out of the next, which tests comparing exact
  // list lengths rely on. A derived fixture that overrides these must call them too.
  void SetUp() override { links_clear(); }
  void TearDown() override { links_clear(); }

  OrgBlock* reg(const VRegAddr& a, bool* created = nullptr) {
    bool c = false;
    OrgBlock* b = find_or_register(a, &c);
    if (created != nullptr) *created = c;
    return b;
  }
};

// The head and tail are sentinels and are left out. The pointers are the list's own nodes, not
// copies.
inline std::vector<OrgBlock*> org_list() {
  std::vector<OrgBlock*> v;
  for (OrgBlock* b = ORT_link_head->next; b != ORT_link_tail; b = b->next) v.push_back(b);
  return v;
}

inline std::vector<FatEntry*> fat_list() {
  std::vector<FatEntry*> v;
  for (FatEntry* e = FAT_link_head->next; e != FAT_link_tail; e = e->next) v.push_back(e);
  return v;
}

// Checks every invariant of the two lists.
inline void expect_invariants() {
  // Back links.
  for (OrgBlock* b = ORT_link_head; b->next != nullptr; b = b->next) ASSERT_EQ(b->next->prev, b);
  for (FatEntry* e = FAT_link_head; e->next != nullptr; e = e->next) ASSERT_EQ(e->next->prev, e);
  std::vector<FatEntry*> fat = fat_list();
  auto key = [](const FatEntry* e) { return std::vector<int>{e->port, e->station, e->elem, e->type}; };
  // Keys compare field by field from the port on, and strictly, so two entries with the same key
  // fail as well.
  for (size_t i = 1; i < fat.size(); ++i) ASSERT_LT(key(fat[i - 1]), key(fat[i])) << "FAT order";
  // The ORG list is the runs of the non-empty entries in FAT order.
  OrgBlock* b = ORT_link_head->next;
  // The last block passed so far. It starts as the head sentinel, which is where an empty entry
  // ahead of every run must be anchored.
  OrgBlock* last = ORT_link_head;
  for (FatEntry* e : fat) {
    if (e->state == kFatEmpty) {
      ASSERT_EQ(e->first, last) << "empty entry anchored on the block before its place";
      continue;
    }
    ASSERT_EQ(e->first, b) << "entry points at its run";
    ASSERT_NE(b, ORT_link_tail);
    OrgBlock* prev = nullptr;
    while (b != ORT_link_tail && same_key(e, b->addr)) {
      if (prev != nullptr) {
        int32_t pa = static_cast<int32_t>(prev->addr.address), ba = static_cast<int32_t>(b->addr.address);
        // Within a run addresses rise, compared as signed, and at equal addresses the larger count
        // comes first: 100 with 10 before 100 with 4.
        ASSERT_TRUE(pa < ba || (pa == ba && prev->addr.count >= b->addr.count)) << "run order";
        ASSERT_FALSE(prev->addr == b->addr) << "duplicate block";
      }
      prev = b;
      last = b;
      b = b->next;
    }
  }
  // Each run moved b forward, so stopping short of the tail means a block whose key has no entry
  // at that place.
  ASSERT_EQ(b, ORT_link_tail) << "blocks without an entry";
}

}  // namespace datahub::testing
