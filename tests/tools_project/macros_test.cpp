// Macro records of the project builder, byte for byte, behind the macro directory.
#include <gtest/gtest.h>

#include "shared/byteio.h"
#include "tools/projectbuilder/macros.h"

namespace pb = project_builder;

namespace {

// One elem value fills both addrUnit and elemBytes, and the server number is fixed, so the tests
// vary only what is passed in.
VRegAddr reg(uint8_t type, uint8_t elem, uint32_t address, int16_t count) {
  return VRegAddr{.serverId = 2,
                  .addrUnit = elem,
                  .elemBytes = elem,
                  .regType = type,
                  .address = address,
                  .count = count};
}

TEST(MacroRecords, TheTableAndEachRecordAsTheFileHoldsThem) {
  pb::MacroRecord m;
  m.code = 0x01020304;
  m.in[2] = pb::MacroEntry{2, {reg(255, 2, 100, 2)}, {}};
  m.out[0] = pb::MacroEntry{3, {reg(254, 0, 50, 3)}, {}};
  m.out[3] = pb::MacroEntry{7, {}, int16_t{-1}};  // a count that says otherwise
  pb::Project p;
  // Place 0 has no record and must become offset 0 in the table; the record sits at place 1.
  pb::setMacroTable(p, {std::nullopt, m});
  auto built = p.build();
  ASSERT_TRUE(built.has_value());
  const std::vector<uint8_t>& f = *built;
  auto word = [&](uint32_t at) { return byteio::get_i32le(f.data() + at); };
  // Follows the stored offsets: file byte 20 leads to the segment table, its byte 12 to the macro
  // directory, and the directory's first word to the table.
  const uint32_t seg = static_cast<uint32_t>(word(20));
  const uint32_t table = static_cast<uint32_t>(word(static_cast<uint32_t>(word(seg + 12))));
  ASSERT_EQ(word(table), 2);
  EXPECT_EQ(word(table + 4), 0);
  const uint32_t rec = static_cast<uint32_t>(word(table + 8));

  // The expected record is built by hand: the code in little-endian order, then eight entries,
  // in[0] to in[3] and out[0] to out[3]. Each has a 16-bit size and a 16-bit count before its
  // addresses, and unused entries still take their four bytes.
  std::vector<uint8_t> want = {0x04, 0x03, 0x02, 0x01};
  auto head = [&](uint16_t size, int16_t n) {
    want.push_back(static_cast<uint8_t>(size));
    want.push_back(static_cast<uint8_t>(size >> 8));
    want.push_back(static_cast<uint8_t>(n));
    want.push_back(static_cast<uint8_t>(static_cast<uint16_t>(n) >> 8));
  };
  auto addr = [&](const VRegAddr& a) {
    const auto b = a.toBytes();
    want.insert(want.end(), b.begin(), b.end());
  };
  head(0, 0);
  head(0, 0);
  head(2, 1);
  addr(reg(255, 2, 100, 2));
  head(0, 0);
  head(3, 1);
  addr(reg(254, 0, 50, 3));
  head(0, 0);
  head(0, 0);
  head(7, -1);
  // Fatal, because the iterators below must not run past the end of the file.
  ASSERT_LE(rec + want.size(), f.size());
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + rec, f.begin() + rec + want.size()), want);
  EXPECT_EQ(pb::encodeMacroRecord(m), want);
}

}  // namespace
