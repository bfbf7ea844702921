// The project-file builder's raw records at chosen offsets behind the chain.
#include "shared/byteio.h"
#include "tools/projectbuilder/raw_records.h"

#include <gtest/gtest.h>

namespace prjfile_test {
namespace {

using namespace project_builder;

TEST(RawRecords, PlacedBehindTheChainWithZeroGaps) {
  Project p;
  p.formatVersion = 23;
  p.setSetting32(220, 9600);
  const uint32_t end = *chainEnd(p);
  // The records are given out of order on purpose. The later one ends the file: 2 bytes at end +
  // 100 make end + 102 bytes.
  auto file = buildWithRecords(p, {{end + 100, {7, 8}}, {end + 8, leWords({-5, 0x01020304})}});
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), end + 102u);
  EXPECT_EQ(byteio::get_i32le(file->data() + end + 8), -5);
  EXPECT_EQ(byteio::get_i32le(file->data() + end + 12), 0x01020304);
  for (uint32_t i = end; i < end + 8; ++i) EXPECT_EQ((*file)[i], 0) << i;
  EXPECT_EQ((*file)[end + 100], 7);

  // The chain leads to the settings block with its fields.
  auto chain = readChain(*file);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->formatVersion, 23);
  EXPECT_EQ(byteio::get_u32le(file->data() + chain->settings + 220), 9600u);

  // The stamp covers the records too.
  auto other = buildWithRecords(p, {{end + 100, {7, 9}}, {end + 8, leWords({-5, 0x01020304})}});
  ASSERT_TRUE(other);
  // The two files differ in one record byte, 8 against 9, so the word at offset 16 must differ as
  // well.
  EXPECT_NE(byteio::get_u32le(file->data() + 16), byteio::get_u32le(other->data() + 16));
}

TEST(RawRecords, RefusesRecordsInsideTheChainOrOverlapping) {
  Project p;
  const uint32_t end = *chainEnd(p);
  EXPECT_FALSE(buildWithRecords(p, {{end - 1, {1}}}));
  // The first record covers end to end + 3, so a start at end + 3 overlaps by one byte, while end
  // + 4 below only touches it and is accepted.
  EXPECT_FALSE(buildWithRecords(p, {{end, {1, 2, 3, 4}}, {end + 3, {1}}}));
  // 0x7FFFFFFE plus 2 bytes ends at 0x80000000, one more than a signed 32-bit offset can hold.
  EXPECT_FALSE(buildWithRecords(p, {{0x7FFFFFFE, {1, 2}}}));
  EXPECT_TRUE(buildWithRecords(p, {{end, {1, 2, 3, 4}}, {end + 4, {1}}}));
  EXPECT_FALSE(readChain(std::vector<uint8_t>(10)));
}

}  // namespace
}  // namespace prjfile_test
