// Stores of area reads and of written values into the blocks.
#include "datahub/store.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "tests/datahub/table_helpers.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::addr;

class StoreTest : public testing::TablesTest {
 protected:
  static OptArea area(int elem, int32_t start, int32_t count, int station = 1) {
    OptArea o;
    o.port = 0;
    o.station = static_cast<uint8_t>(station);
    o.elem = static_cast<uint8_t>(elem);
    o.type = 3;
    o.start = start;
    o.count = count;
    return o;
  }
  // Words start, start + 1, ... of an area of n words.
  static Bytes words(int first, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) {
      b.push_back(static_cast<uint8_t>(first + i));
      b.push_back(0x10);
    }
    return b;
  }
  static int word_at(const OrgBlock* b, int i) { return b->data[2 * i] | (b->data[2 * i + 1] << 8); }
  void store(const OptArea& a, const Bytes& d, int status) {
    refresh_ORG_buff(a, d.data(), static_cast<int32_t>(d.size()), status);
  }
};

TEST_F(StoreTest, AreaOverTheEndsOfTwoBlocksAndTheStartOfAThird) {
  OrgBlock* A = reg(addr(0, 1, 2, 3, 0, 10));
  OrgBlock* B = reg(addr(0, 1, 2, 3, 4, 8));
  OrgBlock* C = reg(addr(0, 1, 2, 3, 10, 10));
  A->pending_status = 1;  // its earlier parts were read well
  B->pending_status = 2;  // an earlier part got no answer
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  store(area(2, 8, 6), words(0x80, 6), 1);
  // A and B end inside the area: final statuses from their pending ones.
  EXPECT_EQ(A->status, 1);
  EXPECT_GE(A->stamp, before);
  EXPECT_EQ(B->status, 2);
  EXPECT_EQ(B->stamp, 0u);
  // C only starts in it: a pending status, nothing final yet.
  EXPECT_EQ(C->status, 0);
  EXPECT_EQ(C->pending_status, 1);
  // Data: each block gets the elements it shares with the area.
  EXPECT_EQ(word_at(A, 8), 0x1080);
  EXPECT_EQ(word_at(A, 9), 0x1081);
  EXPECT_EQ(word_at(A, 7), 0);
  EXPECT_EQ(word_at(B, 4), 0x1080);
  EXPECT_EQ(word_at(B, 7), 0x1083);
  EXPECT_EQ(word_at(B, 3), 0);
  EXPECT_EQ(word_at(C, 0), 0x1082);
  EXPECT_EQ(word_at(C, 3), 0x1085);
  EXPECT_EQ(word_at(C, 4), 0);
}

TEST_F(StoreTest, FailedReadKeepsDataAndTheNextGoodOneRestoresStatusAndStamp) {
  OrgBlock* b = reg(addr(0, 1, 2, 3, 100, 4));
  store(area(2, 100, 4), words(1, 4), 1);
  ASSERT_EQ(b->status, 1);
  b->stamp = 5;  // an old stamp, to see it renewed
  for (int failed : {2, 3}) {
    store(area(2, 100, 4), words(0x40, 4), failed);
    EXPECT_EQ(b->status, failed);
    EXPECT_EQ(word_at(b, 0), 0x1001);
    EXPECT_EQ(word_at(b, 3), 0x1004);
    EXPECT_EQ(b->stamp, 5u);
  }
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  store(area(2, 100, 4), words(0x40, 4), 1);
  EXPECT_EQ(b->status, 1);
  EXPECT_GE(b->stamp, before);
  EXPECT_EQ(word_at(b, 0), 0x1040);
}

TEST_F(StoreTest, BlockSplitOverAreasIsGoodOnlyWhenEveryPartIs) {
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 12));
  const OptArea parts[] = {area(2, 0, 4), area(2, 4, 4), area(2, 8, 4)};
  struct Pass {
    int s0, s1, s2, want;
  } passes[] = {// a later failed part overrides the pending status of an earlier one
                {1, 1, 1, 1}, {2, 1, 1, 2}, {1, 3, 1, 3}, {1, 1, 2, 2}, {1, 1, 1, 1}, {3, 2, 1, 2}};
  for (const Pass& p : passes) {
    store(parts[0], words(0, 4), p.s0);
    store(parts[1], words(4, 4), p.s1);
    store(parts[2], words(8, 4), p.s2);
    EXPECT_EQ(b->status, p.want) << p.s0 << p.s1 << p.s2;
  }
}

TEST_F(StoreTest, BitsAreCopiedAtTheirBitPositions) {
  OrgBlock* b = reg(addr(0, 1, 0, 3, 5, 10));  // bits 5-14
  b->data[0] = 0xFF;
  b->data[1] = 0xFF;
  // Area bits 3-12: 1 0 1 0 ... from the area's bit 0.
  store(area(0, 3, 10), Bytes{0x55, 0x01}, 1);
  // Block bit i is area bit i + 2: 1 0 1 0 1 0 1 0 and area bits 10 and 11 are outside the area.
  EXPECT_EQ(b->data[0], 0x55);
  EXPECT_EQ(b->data[1] & 0x03, 0x03);  // bits 8, 9: block addresses 13, 14 lie beyond the area
  EXPECT_EQ(b->pending_status, 1);     // the area does not reach the block's end
}

TEST_F(StoreTest, StoreAfterAgeingFindsItsBlocksAgain) {
  OrgBlock* gone = reg(addr(0, 1, 2, 3, 0, 4));
  OrgBlock* kept = reg(addr(0, 1, 2, 3, 4, 4));
  OptArea a = area(2, 0, 8);
  a.first_block = gone;  // what the rebuild saw; the store must not use it
  delete_ORT_FAT(check_FAT(gone->addr), gone);
  store(a, words(1, 8), 1);
  EXPECT_EQ(kept->status, 1);
  EXPECT_EQ(word_at(kept, 0), 0x1005);
  // Every block of the key gone: the store finds nothing and changes nothing.
  delete_ORT_FAT(check_FAT(kept->addr), kept);
  store(a, words(1, 8), 1);
  testing::expect_invariants();
}

TEST_F(StoreTest, OtherKeysAndStationsAreNotTouched) {
  OrgBlock* other_station = reg(addr(0, 2, 2, 3, 0, 4));
  OrgBlock* other_type = reg(addr(0, 1, 2, 4, 0, 4));
  store(area(2, 0, 4), words(1, 4), 1);
  EXPECT_EQ(other_station->status, 0);
  EXPECT_EQ(other_type->status, 0);
  EXPECT_EQ(word_at(other_type, 0), 0);
}

TEST_F(StoreTest, WrittenValuesGoIntoBlocksThatHoldTheFirstElement) {
  OrgBlock* whole = reg(addr(0, 1, 2, 3, 0, 10));
  OrgBlock* inner = reg(addr(0, 1, 2, 3, 5, 1));
  OrgBlock* later = reg(addr(0, 1, 2, 3, 6, 4));  // holds only later elements of the write
  VRegAddr bcd = addr(0, 1, 2, 3, 4, 4);
  bcd.dataKind = 1;
  OrgBlock* other_kind = reg(bcd);
  const Bytes data = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33};
  refresh_writeOK_ORG(addr(0, 1, 2, 3, 5, 3), data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(word_at(whole, 5), 0x1111);
  EXPECT_EQ(word_at(whole, 6), 0x2222);
  EXPECT_EQ(word_at(whole, 7), 0x3333);
  EXPECT_EQ(word_at(whole, 8), 0);
  EXPECT_EQ(word_at(inner, 0), 0x1111);
  EXPECT_EQ(word_at(later, 0), 0);
  // Found from the first block of the write's data kind on, later blocks that hold the element are
  // written whatever their kind.
  EXPECT_EQ(word_at(other_kind, 1), 0x1111);
  EXPECT_EQ(word_at(other_kind, 3), 0x3333);
  // Statuses are the reads' business.
  EXPECT_EQ(whole->status, 0);
}

TEST_F(StoreTest, WrittenValuesBySize) {
  OrgBlock* bits = reg(addr(0, 1, 0, 3, 0, 16));
  OrgBlock* dwords = reg(addr(0, 1, 4, 3, 0, 4));
  OrgBlock* bytes = reg(addr(0, 1, 1, 3, 0, 4));
  const Bytes one_bits = {0x05};  // bits 1, 0, 1
  refresh_writeOK_ORG(addr(0, 1, 0, 3, 6, 3), one_bits.data(), 1);
  EXPECT_EQ(bits->data[0], 0x40);
  EXPECT_EQ(bits->data[1], 0x01);
  const Bytes dw = {1, 2, 3, 4};
  refresh_writeOK_ORG(addr(0, 1, 4, 3, 3, 1), dw.data(), 4);
  EXPECT_EQ(Bytes(dwords->data + 12, dwords->data + 16), dw);
  refresh_writeOK_ORG(addr(0, 1, 1, 3, 1, 1), dw.data(), 1);
  EXPECT_EQ(bytes->data[1], 0);  // byte elements wait for their next read
  // No block holds the element: nothing to do.
  refresh_writeOK_ORG(addr(0, 1, 2, 3, 0, 1), dw.data(), 2);
  testing::expect_invariants();
}

}  // namespace
}  // namespace datahub
