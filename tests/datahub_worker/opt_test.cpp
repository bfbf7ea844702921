// Read areas built from tables of blocks, without a thread.
#include "datahub/opt.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "datahub/addr_norm.h"
#include "tests/datahub/table_helpers.h"

namespace datahub {
namespace {

using testing::addr;
using Span = std::pair<int32_t, int32_t>;  // start, count

// Checks how registered blocks become the list of areas read for a port. The first tests only
// calculate: limits per element size, and limits taken from a port record. The fixture tests
// register blocks with reg, which leaves their FAT entry changed, then call rebuild_OPT_areas,
// which brings that port's areas in list_ up to date and returns whether it had anything to do.
// FAT entries of several ports sit side by side, so a rebuild names its port. advance_cursor walks
// the areas in read order, and its position has to survive rebuilds and deletions.
PortLimits limits(uint16_t w, uint16_t b, uint8_t g, uint8_t h) {
  PortLimits l;
  l.words = w;
  l.bits = b;
  l.word_gap = g;
  l.bit_gap = h;
  return l;
}

class OptTest : public testing::TablesTest {
 protected:
  // The areas go before the base fixture's teardown, because entries and areas refer to each other
  // through first_area and first_block.
  void TearDown() override {
    list_.clear();
    TablesTest::TearDown();
  }
  // Head and tail are sentinels, not areas, so the walk starts behind the head and an empty list
  // gives an empty vector.
  std::vector<Span> areas() const {
    std::vector<Span> v;
    for (OptArea* a = list_.head()->next; a != list_.tail(); a = a->next) v.emplace_back(a->start, a->count);
    return v;
  }
  // Every area's back link, and every entry of port 0 in state 0 pointing at its first area.
  void expect_list_sound() const {
    // Starting at the head itself also covers the links to both sentinels; in an empty list it
    // checks that the tail points back to the head. A failed ASSERT leaves only this helper, and
    // the test goes on.
    for (OptArea* a = list_.head(); a != list_.tail(); a = a->next) ASSERT_EQ(a->next->prev, a);
    for (FatEntry* e : testing::fat_list()) {
      if (e->port != 0) continue;
      EXPECT_EQ(e->state, kFatUpToDate);
      ASSERT_NE(e->first_area, nullptr);
      EXPECT_TRUE(same_key(e->first_area, e));
      // The area before the first one must belong to another key or be the head, which is_area
      // rules out. Otherwise first_area would point into the middle of the entry's run.
      EXPECT_FALSE(same_key(e->first_area->prev, e) && list_.is_area(e->first_area->prev));
    }
  }
  OptList list_;
};

// M and G are the expected max_len and max_gap, in elements of the given size. Bytes double the
// word limits (W 32, g 2 give 64 and 4), double words halve them rounding up (W 31, g 3 give 16
// and 2), and bits use the port's bit limits.
TEST(AreaLimits, PerElementSize) {
  struct Case {
    PortLimits port;
    int elem;
    uint16_t M;
    uint8_t G;
  } cases[] = {
      {limits(32, 64, 2, 16), 0, 64, 16},      {limits(32, 64, 2, 16), 1, 64, 4},
      {limits(32, 64, 2, 16), 2, 32, 2},       {limits(31, 64, 3, 16), 4, 16, 2},
      {limits(32, 64, 2, 16), 3, 32, 2},        // a size without a data size: the word limits
      {limits(32, 64, 200, 16), 1, 64, 144},    // 2 g taken modulo 256
      {limits(40000, 64, 2, 16), 1, 14464, 4},  // 2 W taken modulo 65,536
      {limits(32768, 64, 2, 16), 1, 1, 4},      // ... which is 0 here: one element, never none
      {limits(65535, 64, 2, 16), 2, 32767, 2},  // the signed 16-bit count of an area
  };
  for (const Case& c : cases) {
    AreaLimits a = area_limits(c.elem, c.port);
    EXPECT_EQ(a.max_len, c.M) << "W " << c.port.words << " elem " << c.elem;
    EXPECT_EQ(a.max_gap, c.G) << "g " << int(c.port.word_gap) << " elem " << c.elem;
  }
}

TEST(AreaLimits, FromThePortRecord) {
  ComPortRecord rec;
  rec.driverNo = 7;
  rec.maxWords = 0;
  rec.maxBits = 0;
  rec.wordGap = 5;
  rec.bitGap = 9;
  PortLimits l = port_limits(rec);
  EXPECT_EQ(l.words, 1);  // 0 counts as 1
  EXPECT_EQ(l.bits, 1);
  EXPECT_EQ(l.word_gap, 5);
  EXPECT_EQ(l.bit_gap, 9);
  for (uint16_t d : {1001, 1004, 1006}) {
    rec.driverNo = d;
    // Set to 100 so that the expected 1 can't come from the earlier 0, which also counts as 1:
    // these drivers ignore the record's limits.
    rec.maxWords = 100;
    l = port_limits(rec);
    EXPECT_EQ(l.words, 1);
    EXPECT_EQ(l.bits, 16);
    EXPECT_EQ(l.word_gap, 0);
    EXPECT_EQ(l.bit_gap, 16);
  }
  // maxWords is still 100 from the loop, and this driver number takes it as it stands.
  rec.driverNo = 1007;
  EXPECT_EQ(port_limits(rec).words, 100);
}

TEST_F(OptTest, MergeTable) {
  struct Case {
    const char* what;
    PortLimits port;
    int elem;
    // Start and count of each block, in elements. With a gap limit of 2, a block ending before 110
    // joins one at 112 (gap 2), but not one at 113 (gap 3).
    std::vector<Span> blocks;
    std::vector<Span> want;
  } cases[] = {
      {"gap of 2 read along", limits(32, 64, 2, 16), 2, {{100, 10}, {112, 8}}, {{100, 20}}},
      {"gap of 3 splits", limits(32, 64, 2, 16), 2, {{100, 10}, {113, 7}}, {{100, 10}, {113, 7}}},
      {"a long block splits at W",
       limits(32, 64, 2, 16),
       2,
       {{0, 100}},
       {{0, 32}, {32, 32}, {64, 32}, {96, 4}}},
      {"double words, W 31: 16 a read", limits(31, 64, 2, 16), 4, {{0, 40}}, {{0, 16}, {16, 16}, {32, 8}}},
      {"bits, B 0: one bit an area", limits(32, 0, 2, 16), 0, {{5, 3}}, {{5, 1}, {6, 1}, {7, 1}}},
      {"bits bridge the bit gap", limits(32, 64, 2, 16), 0, {{0, 8}, {24, 8}, {49, 1}}, {{0, 32}, {49, 1}}},
      {"touching and overlapping join", limits(32, 64, 0, 16), 2, {{0, 5}, {5, 5}, {8, 4}}, {{0, 12}}},
      {"equal address, longer first", limits(32, 64, 0, 16), 2, {{10, 2}, {10, 6}}, {{10, 6}}},
      {"a block from the limit on starts anew",
       limits(10, 64, 5, 16),
       2,
       {{0, 4}, {10, 6}},
       {{0, 4}, {10, 6}}},
      {"a far block across the limit starts anew",
       limits(10, 64, 2, 16),
       2,
       {{0, 4}, {8, 6}},
       {{0, 4}, {8, 6}}},
      {"a near block across the limit: M, then the rest",
       limits(10, 64, 5, 16),
       2,
       {{0, 4}, {8, 6}},
       {{0, 10}, {10, 4}}},
      {"a block across the limit is cut there",
       limits(10, 64, 5, 16),
       2,
       {{0, 4}, {6, 12}},
       {{0, 10}, {10, 8}}},
      {"a block inside a long one",
       limits(10, 64, 0, 16),
       2,
       {{0, 25}, {3, 2}},
       {{0, 10}, {10, 10}, {20, 5}}},
      {"bytes read 2 W and bridge 2 g",
       limits(4, 64, 1, 16),
       1,
       {{0, 3}, {5, 3}, {12, 1}},
       {{0, 8}, {12, 1}}},
      {"fixed limits of driver 1001: words one by one",
       port_limits([] {
         // Only the driver number matters here: it fixes one word per area and gap 0, so three
         // adjoining words stay three areas.
         ComPortRecord r;
         r.driverNo = 1001;
         return r;
       }()),
       2,
       {{0, 3}},
       {{0, 1}, {1, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share port, station and type, so blocks left from one case could merge into the
    // areas of the next.
    links_clear();
    list_.clear();
    for (const Span& b : c.blocks)
      ASSERT_NE(reg(addr(0, 1, c.elem, 3, b.first, static_cast<int16_t>(b.second))), nullptr);
    EXPECT_TRUE(rebuild_OPT_areas(list_, 0, c.port));
    EXPECT_EQ(areas(), c.want);
    expect_list_sound();
    // Nothing changed: nothing is rebuilt.
    EXPECT_FALSE(rebuild_OPT_areas(list_, 0, c.port));
  }
}

TEST_F(OptTest, EntriesKeepFatOrderAndOtherPortsAreLeftAlone) {
  const PortLimits l = limits(32, 64, 2, 16);
  reg(addr(0, 1, 2, 3, 0, 4));
  reg(addr(0, 3, 2, 3, 0, 4));
  reg(addr(1, 1, 2, 3, 0, 4));  // another port: another worker's
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  // Two and not three: the entry of port 1 gets no area from a rebuild for port 0.
  ASSERT_EQ(list_.size(), 2);
  // A new entry between the two gets its area between theirs.
  reg(addr(0, 2, 2, 3, 50, 4));
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  std::vector<int> stations;
  // Station 2 was registered last, so the order 1, 2, 3 shows that its area was inserted in place
  // and not appended.
  for (OptArea* a = list_.head()->next; a != list_.tail(); a = a->next) stations.push_back(a->station);
  EXPECT_EQ(stations, (std::vector<int>{1, 2, 3}));
  expect_list_sound();
  FatEntry* other = check_FAT(addr(1, 1, 2, 3, 0, 4));
  EXPECT_EQ(other->state, kFatChanged);
  EXPECT_EQ(other->first_area, nullptr);
}

TEST_F(OptTest, CursorContinuesWithTheRebuiltEntrysFirstArea) {
  const PortLimits l = limits(4, 64, 0, 16);
  reg(addr(0, 1, 2, 3, 0, 8));   // station 1: areas 0-3, 4-7
  reg(addr(0, 2, 2, 3, 0, 12));  // station 2: areas 0-3, 4-7, 8-11
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  ASSERT_EQ(list_.size(), 5);
  // Read order: every area once per pass, then back to the first.
  std::vector<Span> order;
  for (int i = 0; i < 6; ++i) {
    advance_cursor(list_);
    order.emplace_back(list_.cursor->start, list_.cursor->station);
  }
  EXPECT_EQ(order, (std::vector<Span>{{0, 1}, {4, 1}, {0, 2}, {4, 2}, {8, 2}, {0, 1}}));
  // Put the cursor on station 2's second area, then let the entry change.
  advance_cursor(list_);
  advance_cursor(list_);
  advance_cursor(list_);
  ASSERT_EQ(list_.cursor->station, 2);
  ASSERT_EQ(list_.cursor->start, 4);
  reg(addr(0, 2, 2, 3, 20, 2));
  advance_cursor(list_);  // as a cycle moves it: onto station 2's third area
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  ASSERT_TRUE(list_.is_area(list_.cursor));
  EXPECT_EQ(list_.cursor->station, 2);
  EXPECT_EQ(list_.cursor->start, 0);
  EXPECT_EQ(list_.cursor, check_FAT(addr(0, 2, 2, 3, 0, 1))->first_area);
  EXPECT_EQ(list_.size(), 6);
}

TEST_F(OptTest, LastBlockGoneRemovesAreasAndEntry) {
  const PortLimits l = limits(32, 64, 2, 16);
  OrgBlock* a = reg(addr(0, 1, 2, 3, 0, 4));
  OrgBlock* b = reg(addr(0, 2, 2, 3, 0, 4));
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  advance_cursor(list_);
  ASSERT_EQ(list_.cursor->station, 1);
  // The cursor's entry loses its last block: it goes on to the next area.
  delete_ORT_FAT(check_FAT(a->addr), a);
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  EXPECT_EQ(testing::fat_list().size(), 1u);
  ASSERT_EQ(list_.size(), 1);
  // The cursor moved to the following entry's area instead of falling back to the head.
  EXPECT_EQ(list_.cursor->station, 2);
  // The last one: the list is empty, the cursor on the head, the FAT empty.
  delete_ORT_FAT(check_FAT(b->addr), b);
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  EXPECT_TRUE(list_.empty());
  EXPECT_EQ(list_.cursor, list_.head());
  EXPECT_TRUE(testing::fat_list().empty());
  // Advancing in an empty list stays on the head, so a caller has to check for that before using
  // the cursor as an area.
  advance_cursor(list_);
  EXPECT_EQ(list_.cursor, list_.head());
  // The entry comes back with a new block.
  reg(addr(0, 2, 2, 3, 7, 1));
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, l));
  EXPECT_EQ(areas(), (std::vector<Span>{{7, 1}}));
}

TEST_F(OptTest, AreaTakesKeyAndByteOffsetOfItsEntry) {
  VRegAddr d = addr(0, 4, 4, 9, 10, 1, 1);  // byte-addressed double word at byte 10
  // Converts the byte address before registration: byte 10 is 2 double words and 2 bytes, hence
  // start 2 and byte offset 2. Bytes 10-13 touch double words 2 and 3, in line with the count of 2
  // expected below.
  reg_addr_change(d);
  ASSERT_NE(reg(d), nullptr);
  ASSERT_TRUE(rebuild_OPT_areas(list_, 0, limits(32, 64, 2, 16)));
  ASSERT_EQ(list_.size(), 1);
  const OptArea* o = list_.head()->next;
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->station, 4);
  EXPECT_EQ(o->elem, 4);
  EXPECT_EQ(o->type, 9);
  EXPECT_EQ(o->byte_offset, 2);
  EXPECT_EQ(o->start, 2);
  EXPECT_EQ(o->count, 2);
}

}  // namespace
}  // namespace datahub
