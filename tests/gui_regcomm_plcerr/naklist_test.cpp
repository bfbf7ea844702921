// The list of non-answering PLCs: 32 slots, a cursor, keys compared on their low 24 bits.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gui/regcomm/VPlcMask.h"

namespace {

// Exercises the list through adding, looking up, deleting and stepping its cursor, with keys built
// from server, port, station and a fourth byte. Occupancy is a 32-bit mask with one bit per slot,
// and the cursor is a slot number that can be checked against it. Each test starts with its own
// empty list, so no state passes between them.
VPLCInfo key(int server, int port, int station, int zero = 0) {
  return VPLCInfo{static_cast<uint8_t>(server), static_cast<uint8_t>(port), static_cast<uint8_t>(station),
                  static_cast<uint8_t>(zero)};
}

TEST(VNakPlcs, ThirtyTwoKeysFillItAndAThirtyThirdChangesNothing) {
  VNakPlcs l;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(l.add(key(1, 0, i)), 1) << i;
  EXPECT_EQ(l.occupancy(), 0xFFFFFFFFu);
  for (int i = 0; i < 32; ++i) EXPECT_GE(l.lookup(key(1, 0, i)), 0) << i;
  const int cursor = l.cursor();
  const VPLCInfo cur = l.curItem();
  // A full list refuses the key with 0 and must leave the mask, the cursor and the current item as
  // they were.
  EXPECT_EQ(l.add(key(1, 0, 200)), 0);
  EXPECT_EQ(l.lookup(key(1, 0, 200)), -1);
  EXPECT_EQ(l.occupancy(), 0xFFFFFFFFu);
  EXPECT_EQ(l.cursor(), cursor);
  EXPECT_EQ(l.curItem(), cur);
  // A freed slot takes the next key.
  EXPECT_EQ(l.del(key(1, 0, 17)), 1);
  EXPECT_EQ(l.add(key(1, 0, 200)), 1);
  EXPECT_EQ(l.occupancy(), 0xFFFFFFFFu);
}

TEST(VNakPlcs, DeletingAnAbsentKeyReturnsZero) {
  VNakPlcs l;
  EXPECT_EQ(l.del(key(1, 0, 5)), 0);
  l.add(key(1, 0, 5));
  // Each of these three keys differs from the stored one in a single field, so station, server and
  // port must all take part in the comparison.
  EXPECT_EQ(l.del(key(1, 0, 6)), 0);
  EXPECT_EQ(l.del(key(2, 0, 5)), 0);
  EXPECT_EQ(l.del(key(1, 1, 5)), 0);
  EXPECT_EQ(l.del(key(1, 0, 5)), 1);
  EXPECT_EQ(l.del(key(1, 0, 5)), 0);
  EXPECT_TRUE(l.empty());
}

TEST(VNakPlcs, CursorWalksTheOccupiedSlots) {
  VNakPlcs l;
  const std::vector<VPLCInfo> keys{key(1, 0, 5), key(1, 1, 7), key(2, 0, 9)};
  for (auto& k : keys) l.add(k);
  // Deleting and adding again leaves three keys. The checks below do not depend on which slot the
  // new key gets.
  l.del(key(1, 1, 7));
  l.add(key(3, 0, 1));
  // Every occupied slot once per round, in slot order, and only those.
  std::vector<int> walk;
  // Six steps make two rounds of three, so entry i must equal entry i + 3.
  for (int i = 0; i < 6; ++i) {
    const int c = l.cursor();
    ASSERT_TRUE((l.occupancy() >> c) & 1u) << "cursor on a free slot " << c;
    walk.push_back(c);
    l.go2Next();
  }
  EXPECT_EQ(std::set<int>(walk.begin(), walk.begin() + 3).size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(walk[i], walk[i + 3]);
  std::set<uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    seen.insert(l.curItem().getPLCKeyVal());
    l.go2Next();
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{key(1, 0, 5).getPLCKeyVal(), key(2, 0, 9).getPLCKeyVal(),
                                      key(3, 0, 1).getPLCKeyVal()}));
  // Deleting moves the cursor on to an occupied slot; the last one leaves the cursor where it is.
  l.del(l.curItem());
  EXPECT_TRUE((l.occupancy() >> l.cursor()) & 1u);
  l.del(l.curItem());
  EXPECT_TRUE((l.occupancy() >> l.cursor()) & 1u);
  const int last = l.cursor();
  l.del(l.curItem());
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.cursor(), last);
  // With no occupied slot to find, the step must still return and leave the cursor alone.
  l.go2Next();
  EXPECT_EQ(l.cursor(), last);
}

TEST(VNakPlcs, KeysDifferingOnlyInByteThreeAreOneKey) {
  VNakPlcs l;
  EXPECT_EQ(l.add(key(1, 0, 5, 0)), 1);
  // The result is 0 for a key already present as well as for a full list. The single delete below
  // empties the list, which shows that no second slot was used.
  EXPECT_EQ(l.add(key(1, 0, 5, 9)), 0);
  EXPECT_EQ(l.lookup(key(1, 0, 5, 0xFF)), l.lookup(key(1, 0, 5)));
  EXPECT_EQ(l.del(key(1, 0, 5, 7)), 1);
  EXPECT_TRUE(l.empty());
}

}  // namespace
