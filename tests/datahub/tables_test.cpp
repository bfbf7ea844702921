/*
 * Exercises the registry of blocks, which is kept as two ordered lists: the blocks themselves, and
 * entries that each stand for the blocks sharing port, station, unit and register type. A test
 * registers addresses, sometimes deletes blocks or runs service cycles, then compares both lists
 * with the expected order and lets expect_invariants check that they agree. An entry's first
 * pointer leads to its leading block while it has one, and to the block or list head before its
 * place once it is empty. Its state tells a port worker whether the entry has changed.
 */
#include "datahub/tables.h"

#include <gtest/gtest.h>

#include <random>

#include "datahub/realtime.h"
#include "datahub/state.h"
#include "table_helpers.h"

namespace datahub {
namespace {

using testing::addr;
using testing::expect_invariants;
using testing::fat_list;
using testing::org_list;
using testing::TablesTest;

TEST_F(TablesTest, LongerBlockOfTheSameAddressComesFirst) {
  VRegAddr a = addr(0, 1, 2, 3, 100, 10), b = addr(0, 1, 2, 3, 100, 20);
  bool created;
  OrgBlock* ba = reg(a, &created);
  EXPECT_TRUE(created);
  OrgBlock* bb = reg(b, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(org_list(), (std::vector<OrgBlock*>{bb, ba}));
  ASSERT_EQ(fat_list().size(), 1u);
  EXPECT_EQ(fat_list()[0]->first, bb);
  // Registering A again changes nothing.
  fat_list()[0]->state = kFatUpToDate;
  // Registration would have to leave both marks alone to pass: a reset age or an entry set back to
  // changed shows below.
  ba->age = 7;
  EXPECT_EQ(reg(a, &created), ba);
  EXPECT_FALSE(created);
  EXPECT_EQ(fat_list()[0]->state, kFatUpToDate);
  EXPECT_EQ(ba->age, 7);
  EXPECT_EQ(org_list().size(), 2u);
  expect_invariants();
}

TEST_F(TablesTest, BlockIdentityIsAllSixteenBytes) {
  VRegAddr a = addr(0, 1, 4, 3, 2, 2, 1);
  VRegAddr b = a;
  b.byteOffset = 2;  // data starting at another byte is another block
  VRegAddr c = a;
  c.dataKind = 1;
  OrgBlock* ba = reg(a);
  OrgBlock* bb = reg(b);
  OrgBlock* bc = reg(c);
  EXPECT_NE(ba, bb);
  EXPECT_NE(ba, bc);
  EXPECT_NE(bb, bc);
  EXPECT_EQ(org_list().size(), 3u);
  expect_invariants();
}

// Ports arrive as 0, 2, 1, so the third has to go between two others. Station outranks address:
// station 0 at address 50 still precedes station 1 at address 10.
TEST_F(TablesTest, NewPortTakesItsPlaceInPortOrder) {
  OrgBlock* p0 = reg(addr(0, 1, 2, 3, 10, 1));
  OrgBlock* p2 = reg(addr(2, 1, 2, 3, 10, 1));
  OrgBlock* p1 = reg(addr(1, 1, 2, 3, 10, 1));
  OrgBlock* p1s0 = reg(addr(1, 0, 2, 3, 50, 1));
  EXPECT_EQ(org_list(), (std::vector<OrgBlock*>{p0, p1s0, p1, p2}));
  std::vector<FatEntry*> fat = fat_list();
  ASSERT_EQ(fat.size(), 4u);
  EXPECT_EQ(fat[1]->port, 1);
  EXPECT_EQ(fat[1]->station, 0);
  EXPECT_EQ(fat[1]->state, kFatChanged);
  expect_invariants();
}

TEST_F(TablesTest, EmptyEntryIsReusedAfterItsAnchor) {
  OrgBlock* first = reg(addr(0, 1, 2, 3, 10, 1));
  OrgBlock* mid = reg(addr(0, 2, 2, 3, 10, 1));
  OrgBlock* last = reg(addr(0, 3, 2, 3, 10, 1));
  FatEntry* e = fat_list()[1];
  delete_ORT_FAT(e, mid);
  EXPECT_EQ(e->state, kFatEmpty);
  // An empty entry has no block of its own, so first holds the anchor, the block after which its
  // next block is linked.
  EXPECT_EQ(e->first, first);
  expect_invariants();
  bool created;
  // Address and count differ from the deleted block, but port, station, unit and type match, so
  // the same entry takes it.
  OrgBlock* again = reg(addr(0, 2, 2, 3, 20, 5), &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(fat_list().size(), 3u);
  EXPECT_EQ(e->state, kFatChanged);
  EXPECT_EQ(e->first, again);
  EXPECT_EQ(org_list(), (std::vector<OrgBlock*>{first, again, last}));
  expect_invariants();
}

TEST_F(TablesTest, EmptyEntryIsReanchoredWhenItsAnchorGoes) {
  OrgBlock* a1 = reg(addr(0, 1, 2, 3, 10, 1));
  OrgBlock* a2 = reg(addr(0, 1, 2, 3, 20, 1));
  OrgBlock* b = reg(addr(0, 2, 2, 3, 10, 1));
  reg(addr(0, 3, 2, 3, 10, 1));
  FatEntry* ea = fat_list()[0];
  FatEntry* eb = fat_list()[1];
  delete_ORT_FAT(eb, b);
  // The anchor is the last block of the preceding entry, here address 20 and not address 10.
  EXPECT_EQ(eb->first, a2);
  // The anchor goes: the empty entry moves to its predecessor.
  delete_ORT_FAT(ea, a2);
  EXPECT_EQ(ea->state, kFatChanged);
  EXPECT_EQ(eb->first, a1);
  expect_invariants();
  // And once more down to the list head.
  delete_ORT_FAT(ea, a1);
  EXPECT_EQ(ea->state, kFatEmpty);
  EXPECT_EQ(ea->first, ORT_link_head);
  EXPECT_EQ(eb->first, ORT_link_head);
  expect_invariants();
  // A new key between two empty entries lands in the right place.
  OrgBlock* n = reg(addr(0, 1, 2, 4, 0, 1));
  // Type 4 sorts after the empty type 3 entry and before the empty station 2 entry, so the block
  // precedes the remaining one of station 3.
  EXPECT_EQ(org_list().front(), n);
  expect_invariants();
}

TEST_F(TablesTest, DeletingTheFirstOfSeveralMovesTheEntry) {
  OrgBlock* a = reg(addr(0, 1, 2, 3, 10, 1));
  OrgBlock* b = reg(addr(0, 1, 2, 3, 20, 1));
  FatEntry* e = fat_list()[0];
  // Registration leaves the entry changed, so without this the check after the deletion would
  // prove nothing.
  e->state = kFatUpToDate;
  delete_ORT_FAT(e, a);
  EXPECT_EQ(e->first, b);
  EXPECT_EQ(e->state, kFatChanged);
  expect_invariants();
}

TEST_F(TablesTest, FindFatNewWalksTheChangedEntriesOfAPort) {
  reg(addr(0, 1, 2, 3, 10, 1));
  reg(addr(1, 1, 2, 3, 10, 1));
  reg(addr(1, 2, 2, 3, 10, 1));
  std::vector<FatEntry*> fat = fat_list();
  fat[1]->state = kFatUpToDate;
  // The search starts at the given entry and skips the up-to-date one of port 1; passing the next
  // link of a hit continues the walk until null.
  EXPECT_EQ(find_FAT_new(FAT_link_head, 1), fat[2]);
  EXPECT_EQ(find_FAT_new(fat[2]->next, 1), nullptr);
  EXPECT_EQ(find_FAT_new(FAT_link_head, 0), fat[0]);
  EXPECT_EQ(find_FAT(org_list()[1]), fat[1]);
}

TEST_F(TablesTest, NegativeCountIsNotRegistered) {
  // Starts as true so that the refused call has to write false itself.
  bool created = true;
  EXPECT_EQ(reg(addr(0, 1, 2, 3, 10, -1), &created), nullptr);
  EXPECT_FALSE(created);
  EXPECT_TRUE(org_list().empty());
  EXPECT_TRUE(fat_list().empty());
}

TEST_F(TablesTest, SixteenCyclesKeepABlockTheSeventeenthDeletesIt) {
  // Port 0 has a worker, which removes the entries it empties; port 1 has none.
  com_info.assign(1, ComPortRecord{});
  com_info[0].driverNo = 7;
  reg(addr(1, 1, 2, 3, 10, 1));
  OrgBlock* kept = reg(addr(0, 1, 2, 3, 10, 1));
  reg(addr(0, 1, 2, 3, 20, 1));
  for (int i = 0; i < 16; ++i) {
    service_cycle();
    kept->age = 0;  // read by a client every cycle
  }
  EXPECT_EQ(org_list().size(), 3u);
  // Only the block whose age was put back to 0 survives; the other two have now gone seventeen
  // cycles unread.
  service_cycle();
  ASSERT_EQ(org_list().size(), 1u);
  EXPECT_EQ(org_list()[0], kept);
  // The entry of port 1 has no worker to remove it: the cycle does, and gives its memory back.
  ASSERT_EQ(fat_list().size(), 1u);
  EXPECT_EQ(fat_list()[0]->port, 0);
  expect_invariants();
  for (int i = 0; i < 17; ++i) service_cycle();
  EXPECT_TRUE(org_list().empty());
  ASSERT_EQ(fat_list().size(), 1u);
  EXPECT_EQ(fat_list()[0]->state, kFatEmpty);  // left for its port worker
  expect_invariants();
  // Emptied so that the port record does not carry over into later tests.
  com_info.clear();
}

// Random registrations and deletions keep every invariant.
TEST_F(TablesTest, RandomOperationsKeepTheInvariants) {
  // The fixed seed repeats the sequence, so a reported step can be reached again.
  std::mt19937 rng(12345);
  std::vector<VRegAddr> pool;
  for (int i = 0; i < 60; ++i)
    pool.push_back(addr(rng() % 3, rng() % 2, (rng() % 2) * 2, 3 + rng() % 2, static_cast<int32_t>(rng() % 8),
                        static_cast<int16_t>(1 + rng() % 3)));
  for (int step = 0; step < 3000; ++step) {
    const VRegAddr& a = pool[rng() % pool.size()];
    // About two steps in three register, often an address already present; the others delete the
    // block if it is there.
    if (rng() % 3 != 0) {
      bool created;
      OrgBlock* b = find_or_register(a, &created);
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(b->addr == a);
    } else if (OrgBlock* b = find_block(a)) {
      delete_ORT_FAT(find_FAT(b), b);
      ASSERT_EQ(find_block(a), nullptr);
    }
    if (step % 500 == 499) {
      // The port workers remove empty entries now and then.
      for (FatEntry* e : fat_list())
        if (e->state == kFatEmpty) delete_FAT(e);
    }
    expect_invariants();
    // A fatal failure inside a helper only returns from that helper, so the loop has to stop
    // itself.
    if (HasFatalFailure()) FAIL() << "at step " << step;
  }
}

}  // namespace
}  // namespace datahub
