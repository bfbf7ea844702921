/*
 * Checks how a peer's address is classed against the panel's own address and an IP map, how that
 * map is read out of a project file, and which register ranges touch secret words. The file tests
 * build a good image in memory, write it to a scratch directory and read it back through
 * read_ip_map. To test refusals, chain_of locates the offsets inside the good image, so that one
 * word at a time can be spoiled before the file is written again.
 */
#include "datahub/peers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "table_helpers.h"
#include "tests/support/board_dir.h"
#include "tools/projectbuilder/project_builder.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::addr;

// Puts the first octet in the top byte, so ip(192, 168, 1, 20) is 0xC0A80114. The cast on a comes
// before the shift because 192 << 24 does not fit a signed int.
constexpr uint32_t ip(int a, int b, int c, int d) {
  return (static_cast<uint32_t>(a) << 24) | (b << 16) | (c << 8) | static_cast<uint32_t>(d);
}

TEST(Peers, Classes) {
  const std::vector<uint32_t> map{ip(192, 168, 1, 20), ip(192, 168, 1, 21)};
  const uint32_t self = ip(192, 168, 1, 10);
  EXPECT_EQ(classify_peer(ip(127, 0, 0, 1), self, map), PeerClass::kLoopback);
  EXPECT_EQ(classify_peer(ip(127, 5, 6, 7), self, map), PeerClass::kLoopback);
  EXPECT_EQ(classify_peer(self, self, map), PeerClass::kSelf);
  EXPECT_EQ(classify_peer(ip(192, 168, 1, 21), self, map), PeerClass::kMapped);
  EXPECT_EQ(classify_peer(ip(192, 168, 1, 22), self, map), PeerClass::kRefused);
  // With an empty map there is no peer to admit, so a foreign address is refused rather than let
  // through.
  EXPECT_EQ(classify_peer(ip(192, 168, 1, 22), self, {}), PeerClass::kRefused);
  EXPECT_TRUE(is_remote(PeerClass::kMapped));
  EXPECT_FALSE(is_remote(PeerClass::kSelf));
  EXPECT_FALSE(is_remote(PeerClass::kLoopback));
}

// A project file with an IP map, from the project builder.
Bytes project_with_map(const std::vector<uint32_t>& ips) {
  project_builder::Project p;
  for (size_t i = 0; i < ips.size(); ++i) {
    project_builder::IpMapRow row;
    row.serverId = static_cast<uint8_t>(i + 1);
    row.port = 4660;
    row.ip = ips[i];
    p.ipMap.push_back(row);
  }
  std::optional<Bytes> b = p.build();
  // EXPECT and not ASSERT, since a fatal assertion can only return from a void function; a failed
  // build is reported and yields an empty image.
  EXPECT_TRUE(b);
  return b ? *b : Bytes{};
}

// Where the chain's links lie in a built file.
struct Chain {
  size_t seg_tab, map_dir, ip_map;
};
// Follows three little-endian offsets, each counted from the start of the file: the word at 20
// gives the segment table, the word 16 bytes into that gives the map directory, and the
// directory's first word gives the IP map. The offsets are used unchecked, so pass only an intact
// image.
Chain chain_of(const Bytes& f) {
  Chain c;
  c.seg_tab = static_cast<size_t>(byteio::get_i32le(f.data() + 20));
  c.map_dir = static_cast<size_t>(byteio::get_i32le(f.data() + c.seg_tab + 16));
  c.ip_map = static_cast<size_t>(byteio::get_i32le(f.data() + c.map_dir));
  return c;
}

class IpMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    file_ = dir_ / "HMI0.hmi";
  }
  // Opening truncates the file, so a short image keeps no tail of a longer one before it. The
  // temporary stream closes at the end of the statement, which flushes the bytes before
  // read_ip_map opens the file.
  void write(const Bytes& b) {
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }

  test_support::BoardDir dir_{"dh_ipmap"};
  std::string file_;
};

TEST_F(IpMapTest, TwoRows) {
  write(project_with_map({ip(10, 0, 0, 2), ip(10, 0, 0, 3)}));
  std::optional<std::vector<uint32_t>> map = read_ip_map(file_);
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (std::vector<uint32_t>{ip(10, 0, 0, 2), ip(10, 0, 0, 3)}));
}

TEST_F(IpMapTest, NoFileOrABrokenChain) {
  EXPECT_FALSE(read_ip_map(file_));  // no file
  Bytes good = project_with_map({ip(10, 0, 0, 2), ip(10, 0, 0, 3)});
  const Chain c = chain_of(good);
  const int32_t size = static_cast<int32_t>(good.size());
  struct Break {
    const char* what;
    size_t at;
    int32_t value;
  };
  // Each case overwrites one 32-bit word of a fresh copy. At size - 2 only two bytes remain, too
  // few for an offset. The last count is one row too many: with 40 bytes left from the IP map on,
  // 40 / 8 + 1 = 6 rows would need 48.
  const Break breaks[] = {
      {"segment table offset 0", 20, 0},
      {"segment table past the end", 20, size},
      {"negative segment table", 20, -4},
      {"map directory 0", c.seg_tab + 16, 0},
      {"map directory past the end", c.seg_tab + 16, size - 2},
      {"IP map 0", c.map_dir, 0},
      {"negative count", c.ip_map, -1},
      {"rows past the end", c.ip_map, (size - static_cast<int32_t>(c.ip_map)) / 8 + 1},
  };
  for (const Break& b : breaks) {
    Bytes f = good;
    byteio::put_i32le(f.data() + b.at, b.value);
    write(f);
    EXPECT_FALSE(read_ip_map(file_)) << b.what;
  }
  write(Bytes(10, 0));  // shorter than the start area
  EXPECT_FALSE(read_ip_map(file_));
  // A map without rows is a valid result, distinct from the missing value that a broken file
  // gives.
  write(project_with_map({}));
  ASSERT_TRUE(read_ip_map(file_));
  EXPECT_TRUE(read_ip_map(file_)->empty());
}

TEST(Peers, SecretWords) {
  struct Case {
    VRegAddr a;
    bool secret;
  };
  // A range covers address to address + count - 1, so 9396 with 90 ends at 9485 and 91 reaches
  // 9486. Bit addresses are word * 16 + bit: 9039 * 16 with 17 bits runs one bit into word 9040.
  const Case cases[] = {
      {addr(0, 0, 2, 254, 9059, 1), false},  // next to the typed text
      {addr(0, 0, 2, 254, 9059, 2), true},   // reaches LW 9060
      {addr(0, 0, 2, 255, 9040, 1), true},
      {addr(0, 0, 2, 254, 9042, 18), false},  // 9042-9059
      {addr(0, 0, 2, 254, 9396, 90), false},  // 9396-9485
      {addr(0, 0, 2, 254, 9396, 91), true},
      {addr(0, 0, 2, 254, 9511, 1), true},
      {addr(0, 0, 2, 254, 9512, 100), false},
      {addr(0, 0, 2, 254, 10021, 1), false},
      {addr(0, 0, 2, 254, 10027, 1), true},
      {addr(0, 0, 2, 249, 9390, 1), true},            // LW words through type 249
      {addr(0, 0, 0, 249, 9041 * 16 + 15, 1), true},  // the last bit of LW 9041
      {addr(0, 0, 0, 249, 9042 * 16, 16), false},
      {addr(0, 0, 0, 249, 9039 * 16, 17), true},
      {addr(0, 0, 0, 254, 9040, 100), false},  // LB bits hold no secret
      {addr(0, 0, 2, 253, 9040, 1), false},    // recipe words neither
      {addr(0, 0, 2, 254, 9040, 0), false},
      {addr(0, 0, 2, 254, 9040, -3), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(touches_secret(c.a), c.secret) << int(c.a.regType) << " " << c.a.address << " " << c.a.count;
}

}  // namespace
}  // namespace datahub
