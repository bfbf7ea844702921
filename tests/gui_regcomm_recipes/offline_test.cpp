// The simulated PLC memory of offline work.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VOffLineObj.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"

namespace recipe_test {
namespace {

// A PLC register of port 1 at a station.
VRegAddr plcReg(uint8_t type, uint8_t elem, uint8_t unit, uint32_t address, int16_t count, uint8_t station) {
  VRegAddr a = regAddr(type, elem, address, count);
  a.addrUnit = unit;
  a.devicePort = 1;
  a.station = station;
  return a;
}

// Uses the same port as plcReg, so a lookup with equal type and station finds what was written
// through it.
VPLCInfo keyOf(uint8_t type, uint8_t station) {
  VPLCInfo k;
  k.serverId = type;
  k.devicePort = 1;
  k.station = station;
  return k;
}

TEST(OffLine, WordsLiveInTheirStationsSpace) {
  const uint8_t w[2] = {0x34, 0x12};
  ASSERT_EQ(VOffLineObj::writePlcBuf(plcReg(4, 2, 2, 100, 1, 3), w), 1);
  // The byte offset is address times unit, here 100 * 2 = 200.
  uint8_t* p = VOffLineObj::findPlcMemPtr(keyOf(4, 3), 200);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0x34);
  EXPECT_EQ(p[1], 0x12);
  uint8_t r[2] = {9, 9};
  // Another station has its own space: untouched memory reads as zeros, which must replace the 9s
  // in the buffer.
  ASSERT_EQ(VOffLineObj::readPlcBuf(plcReg(4, 2, 2, 100, 1, 4), r), 1);
  EXPECT_EQ(r[0] | r[1], 0);
  // Types that differ only in bit 7 share a space; unit 0 counts as the element bytes.
  ASSERT_EQ(VOffLineObj::readPlcBuf(plcReg(0x84, 2, 0, 100, 1, 3), r), 1);
  EXPECT_EQ(r[0], 0x34);
  // A word across offset 4096 comes from two pages.
  const uint8_t x[4] = {1, 2, 3, 4};
  ASSERT_EQ(VOffLineObj::writePlcBuf(plcReg(5, 4, 1, 4094, 1, 3), x), 1);
  // Looked up separately on both sides of 4096, because a pointer into one page must not be
  // stepped into the next.
  EXPECT_EQ(VOffLineObj::findPlcMemPtr(keyOf(5, 3), 4095)[0], 2);
  EXPECT_EQ(VOffLineObj::findPlcMemPtr(keyOf(5, 3), 4096)[0], 3);
  uint8_t y[4] = {};
  ASSERT_EQ(VOffLineObj::readPlcBuf(plcReg(5, 4, 1, 4094, 1, 3), y), 1);
  EXPECT_EQ((std::vector<uint8_t>(y, y + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
  // The top of the 32-bit space is reachable, beyond it is refused.
  ASSERT_EQ(VOffLineObj::writePlcBuf(plcReg(5, 2, 1, 0xFFFFFFFEu, 1, 3), w), 1);
  // 0x80000000 * 2 is 2^32, one past the last offset. Cut to 32 bits it would become 0 and land at
  // the start of the space.
  EXPECT_EQ(VOffLineObj::writePlcBuf(plcReg(5, 2, 2, 0x80000000u, 1, 3), w), 0);
}

TEST(OffLine, BitsTouchOnlyTheirOwnBits) {
  const VPLCInfo k = keyOf(6, 1);
  uint8_t* b0 = VOffLineObj::findPlcMemPtr(k, 0);
  // Bits 6 and 8 start clear: setting them turns 0x15 into 0x55 and 0xFE into 0xFF, while bit 7
  // stays 0.
  b0[0] = 0x15;
  b0[1] = 0xFE;
  const uint8_t v = 0x05;  // bits 6 and 8 set, bit 7 clear
  ASSERT_EQ(VOffLineObj::writePlcBuf(plcReg(6, 0, 0, 6, 3, 1), &v), 1);
  EXPECT_EQ(b0[0], 0x55);
  EXPECT_EQ(b0[1], 0xFF);
  const uint8_t one = 1;
  // Bit 13 is bit 5 of byte 1, hence 0x20.
  ASSERT_EQ(VOffLineObj::writePlcBuf(plcReg(6, 0, 0, 13, 1, 2), &one), 1);
  EXPECT_EQ(VOffLineObj::findPlcMemPtr(keyOf(6, 2), 1)[0], 0x20);
  // Five bits at bit 6: bits 5-7 of the result are 0.
  b0[0] = 0xFF;
  b0[1] = 0xFF;
  // Filled beforehand so that leftover upper bits would show in the result.
  uint8_t r = 0xAA;
  ASSERT_EQ(VOffLineObj::readPlcBuf(plcReg(6, 0, 0, 6, 5, 1), &r), 1);
  EXPECT_EQ(r, 0x1F);
}

TEST(OffLine, EightThreadsFirstTouchingOneKey) {
  std::atomic<int> go{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&go, t] {
      go.fetch_add(1);
      // Holds the threads until all eight have arrived, so that their first accesses collide. The
      // spin limit keeps the test from hanging if one never arrives.
      for (int spin = 0; go.load() < 8 && spin < 10000000; ++spin) {
      }
      const uint8_t v[2] = {static_cast<uint8_t>(t + 1), 0};
      // The words differ but share one key, so the threads compete for creating the memory and not
      // for the data.
      VOffLineObj::writePlcBuf(plcReg(7, 2, 2, 5000 + static_cast<uint32_t>(t), 1, 9), v);
    });
  for (std::thread& t : ts) t.join();
  for (int t = 0; t < 8; ++t) {
    uint8_t r[2] = {};
    ASSERT_EQ(VOffLineObj::readPlcBuf(plcReg(7, 2, 2, 5000 + static_cast<uint32_t>(t), 1, 9), r), 1);
    EXPECT_EQ(r[0], t + 1) << t;
  }
  // A second node for the key would split the space, and words written through one would be missed
  // through the other. The chain is picked by key modulo 17 and may hold other keys, so nodes are
  // compared on their low 24 bits.
  int nodes = 0;
  const uint32_t want = keyOf(7, 9).getPLCKeyVal();
  for (VPlcMemTabNode* n = VPlcMemTabNode::plcTabHashs[want % 17]; n != nullptr; n = n->next)
    if ((n->key & 0xFFFFFF) == want) ++nodes;
  EXPECT_EQ(nodes, 1);
}

class OffLineRouting : public RecipeBoard {
 protected:
  void TearDown() override {
    // The mode is static and outlives the fixture; left at 16 it would send PLC traffic of later
    // tests to the simulated memory.
    VLwObj::mode = 0;
    RecipeBoard::TearDown();
  }
};

TEST_F(OffLineRouting, ModeSixteenServesPlcWordsHere) {
  VLwObj::mode = 16;
  const VRegAddr a = plcReg(3, 2, 2, 42, 1, 5);
  VComObj* obj = VComObj::TheComObj(a);
  ASSERT_EQ(obj, &VOffLineObj::Instance());
  const uint8_t w[2] = {0xEF, 0xBE};
  ASSERT_EQ(VComObj::sendDataDividePacks(a, w, VComObj::kChanMain), 1);
  uint8_t r[2] = {};
  ASSERT_EQ(VComObj::recvDataDividePacks(a, r, VComObj::kChanMain), 1);
  EXPECT_EQ(r[0], 0xEF);
  EXPECT_EQ(r[1], 0xBE);
  // Word 42 is byte 84. Looking there directly shows that the transfer went through the offline
  // memory.
  EXPECT_EQ(VOffLineObj::findPlcMemPtr(keyOf(3, 5), 84)[0], 0xEF);
}

}  // namespace
}  // namespace recipe_test
