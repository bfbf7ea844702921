/*
 * Tests the queue of realtime links: how many it takes, which duplicates it refuses, how a link is
 * found again and when a finished one leaves. Tests queue links through the fixture, then set a
 * link's status by hand to play the part of whoever carries out the transfer. The list and its
 * length are shared state, emptied around each test by the base fixture. Inserting and finding are
 * done with the mutex held, while check_realtime_link and age_realtime_links are called with it
 * free.
 */
#include "datahub/realtime.h"

#include <gtest/gtest.h>

#include <cstring>

#include "table_helpers.h"

namespace datahub {
namespace {

using testing::addr;

class RealtimeTest : public testing::TablesTest {
 protected:
  // Returns what the insert returns: 1 when the link was queued, 0 when it was refused. It takes
  // the mutex itself, so a test must not call it while holding that lock.
  int queue(const VRegAddr& a, int kind, const uint8_t* op = nullptr) {
    RealLink* l = new_realtime_link(2);
    if (op != nullptr) memcpy(l->op, op, kOpRecordSize);
    std::lock_guard<std::mutex> lock(mutex);
    return insert_realtime_link(l, a, kind);
  }
};

TEST_F(RealtimeTest, TheThousandAndFirstLinkIsAcceptedTheNextRefused) {
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(queue(addr(0, 1, 2, 3, i, 1), kLinkWrite), 1) << i;
  EXPECT_EQ(real_link_len, 1001);
  EXPECT_EQ(queue(addr(0, 1, 2, 3, 5000, 1), kLinkWrite), 0);
  EXPECT_EQ(real_link_len, 1001);
  std::lock_guard<std::mutex> lock(mutex);
  // The refused link must not have entered the list either, which the length alone would not show.
  EXPECT_EQ(find_realtime_link(addr(0, 1, 2, 3, 5000, 1), nullptr, kLinkWrite), nullptr);
}

TEST_F(RealtimeTest, OnlyOnePendingReadOfAnAddress) {
  VRegAddr a = addr(0, 1, 2, 3, 100, 1);
  EXPECT_EQ(queue(a, kLinkRead), 1);
  EXPECT_EQ(queue(a, kLinkRead), 0);
  // Writes of the same address queue in order, the older is found first.
  EXPECT_EQ(queue(a, kLinkWrite), 1);
  EXPECT_EQ(queue(a, kLinkWrite), 1);
  std::lock_guard<std::mutex> lock(mutex);
  RealLink* r = find_realtime_link(a, nullptr, kLinkRead);
  ASSERT_NE(r, nullptr);
  RealLink* w1 = find_realtime_link(a, nullptr, kLinkWrite);
  ASSERT_NE(w1, nullptr);
  // Shows that the older write was found: it directly follows the read, whereas the newer write
  // would have the first write before it.
  EXPECT_EQ(w1->prev, r);
  // Once the read is done, a new read may queue.
  r->status = 1;
  // Inserted directly because the lock is already held here and queue() would lock the same mutex
  // again. The finished read stays in the list, hence a length of 4: two reads and two writes.
  RealLink* l = new_realtime_link(2);
  EXPECT_EQ(insert_realtime_link(l, a, kLinkRead), 1);
  EXPECT_EQ(real_link_len, 4);
}

TEST_F(RealtimeTest, ReadChangeWriteLinksMatchTheirOperation) {
  VRegAddr a = addr(0, 1, 2, 3, 100, 1);
  uint8_t op1[kOpRecordSize] = {1}, op2[kOpRecordSize] = {2};
  uint8_t op1_other_state[kOpRecordSize] = {1};
  op1_other_state[16] = 9;  // the state is not part of the match
  ASSERT_EQ(queue(a, kLinkReadChangeWrite, op1), 1);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_NE(find_realtime_link(a, op1_other_state, kLinkReadChangeWrite), nullptr);
  EXPECT_EQ(find_realtime_link(a, op2, kLinkReadChangeWrite), nullptr);
  EXPECT_EQ(find_realtime_link(a, op1, kLinkRead), nullptr);
}

TEST_F(RealtimeTest, CheckFindsTheOldestPendingLinkOfAPort) {
  // The link of port 1 is queued first, so a search for port 0 that ignored the port would return
  // address 1 instead of 2.
  ASSERT_EQ(queue(addr(1, 1, 2, 3, 1, 1), kLinkWrite), 1);
  ASSERT_EQ(queue(addr(0, 1, 2, 3, 2, 1), kLinkWrite), 1);
  ASSERT_EQ(queue(addr(0, 1, 2, 3, 3, 1), kLinkWrite), 1);
  RealLink* l = check_realtime_link(0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(static_cast<int32_t>(l->addr.address), 2);
  {
    std::lock_guard<std::mutex> lock(mutex);
    l->status = 1;
  }
  l = check_realtime_link(0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(static_cast<int32_t>(l->addr.address), 3);
  EXPECT_EQ(check_realtime_link(2), nullptr);
}

TEST_F(RealtimeTest, FinishedLinkGoesInItsFourthCyclePendingNever) {
  VRegAddr done = addr(0, 1, 2, 3, 1, 1), pending = addr(0, 1, 2, 3, 2, 1);
  ASSERT_EQ(queue(done, kLinkWrite), 1);
  ASSERT_EQ(queue(pending, kLinkWrite), 1);
  {
    std::lock_guard<std::mutex> lock(mutex);
    find_realtime_link(done, nullptr, kLinkWrite)->status = 2;
  }
  // The guard ends with each pass, so the next ageing call finds the mutex free. Three calls leave
  // the finished link in place and the fourth removes it.
  for (int cycle = 1; cycle <= 3; ++cycle) {
    age_realtime_links();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_NE(find_realtime_link(done, nullptr, kLinkWrite), nullptr) << cycle;
  }
  age_realtime_links();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(find_realtime_link(done, nullptr, kLinkWrite), nullptr);
  RealLink* p = find_realtime_link(pending, nullptr, kLinkWrite);
  ASSERT_NE(p, nullptr);
  // A pending link does not age at all, so the four calls have brought it no nearer to removal.
  EXPECT_EQ(p->age, 0);
  EXPECT_EQ(real_link_len, 1);
}

}  // namespace
}  // namespace datahub
