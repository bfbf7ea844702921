// Recipe words in battery SRAM and their indexed view.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VRwObj.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"

namespace recipe_test {
namespace {

// Recipe words and bits are written and read through the direct and the indexed object, and the
// results are compared with the raw battery SRAM bytes. Word 0 lies at byte 1024, and the space
// ends with the SRAM. The indexed object adds the 32-bit value in LW 9000-9001 to the address and
// then works on the same memory, so a value written through one object can be read through the
// other. Tests that rely on old contents fill the bytes themselves first.
class RwSpace : public RecipeBoard {};

TEST_F(RwSpace, WordsLieFromByte1024AndStopAtTheSramEnd) {
  ASSERT_EQ(VInComObj::sramSize(), 131072);
  VRwObj& rw = VRwObj::Instance();
  const uint8_t w[2] = {0x34, 0x12};
  ASSERT_EQ(rw.sendCommDat(regAddr(253, 2, 0, 1), w, 0, 0), 1);
  EXPECT_EQ(sramBytes(1024, 2), (std::vector<uint8_t>{0x34, 0x12}));
  struct Case {
    uint32_t address;
    int16_t count;
    int result;
  };
  // (131072 - 1024) / 2 gives 65024 words, so 65023 is the last and two words from there do not
  // fit. For 0x7FFFFFFF the byte position would wrap in 32 bits to 1022 and look valid.
  for (const Case& c : std::vector<Case>{{65023, 1, 1}, {65023, 2, 0}, {65024, 1, 0}, {0x7FFFFFFF, 1, 0}}) {
    VPLCErrInfo::clearErrorInfo(14);
    uint8_t buf[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    EXPECT_EQ(rw.recvCommDat(regAddr(252, 2, c.address, c.count), buf, 0, 0), c.result) << c.address;
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(14), c.result ? 0 : 1) << c.address;
    // Sends back what was just read, so the accepted row leaves the SRAM as it was.
    EXPECT_EQ(rw.sendCommDat(regAddr(252, 2, c.address, c.count), buf, 0, 0), c.result) << c.address;
  }
  // Element sizes other than bits and words are refused without a message.
  VPLCErrInfo::clearErrorInfo(14);
  uint8_t b4[4] = {};
  EXPECT_EQ(rw.recvCommDat(regAddr(253, 4, 0, 1), b4, 0, 0), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(14), 0);
}

TEST_F(RwSpace, BitsKeepTheirNeighbours) {
  putSram(1024, std::vector<uint8_t>(8, 0));
  VRwObj& rw = VRwObj::Instance();
  const uint8_t one = 1;
  ASSERT_EQ(rw.sendCommDat(regAddr(253, 0, 13, 1), &one, 0, 0), 1);
  EXPECT_EQ(sramBytes(1025, 1)[0], 0x20);  // bit 5 of byte 1025

  // Bit 30 is bit 6 of byte 1027 and bit 32 is bit 0 of byte 1028, so the write crosses a byte
  // border: 0x15 becomes 0x55 and 0xFE becomes 0xFF.
  putSram(1024, std::vector<uint8_t>{0, 0, 0, 0x15, 0xFE, 0, 0, 0});
  const uint8_t three = 0x05;  // bits 30, 32 set, bit 31 clear
  ASSERT_EQ(rw.sendCommDat(regAddr(253, 0, 30, 3), &three, 0, 0), 1);
  EXPECT_EQ(sramBytes(1027, 2), (std::vector<uint8_t>{0x55, 0xFF}));
  // Starts at 0xFF to show that the bits above the three requested ones are returned as 0.
  uint8_t back = 0xFF;
  ASSERT_EQ(rw.recvCommDat(regAddr(253, 0, 30, 3), &back, 0, 0), 1);
  EXPECT_EQ(back, 0x05);
}

TEST_F(RwSpace, IndexShiftsWordsByOneAndBitsBySixteen) {
  VRwObj& rw = VRwObj::Instance();
  VRwiObj& rwi = VRwiObj::Instance();
  setIndex(5);
  const uint8_t w[2] = {0x11, 0x22};
  ASSERT_EQ(rw.sendCommDat(regAddr(253, 2, 15, 1), w, 0, 0), 1);
  uint8_t r[2] = {};
  ASSERT_EQ(rwi.recvCommDat(regAddr(251, 2, 10, 1), r, 0, 0), 1);
  EXPECT_EQ(r[0], 0x11);
  EXPECT_EQ(r[1], 0x22);
  const uint8_t one = 1;
  // An index step is a whole word for bits too: 10 + 5 * 16 = 90.
  ASSERT_EQ(rwi.sendCommDat(regAddr(250, 0, 10, 1), &one, 0, 0), 1);
  uint8_t bit = 0;
  ASSERT_EQ(rw.recvCommDat(regAddr(253, 0, 90, 1), &bit, 0, 0), 1);
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(VRwiObj::calRealAddr(regAddr(251, 2, 10, 1)).address, 15u);
  // The index is unsigned 32-bit: the high word counts.
  setIndex(0x10000);
  EXPECT_EQ(VRwiObj::calRealAddr(regAddr(251, 2, 1, 1)).address, 0x10001u);
}

TEST_F(RwSpace, ClearingZeroesExactlyTheRequestedWords) {
  // Two words more than are cleared, so that an overrun hits the marker bytes.
  putSram(1024, std::vector<uint8_t>(2 * 5002, 0xEE));
  VRwObj::clrRw(0, 5000);
  const std::vector<uint8_t> b = sramBytes(1024, 2 * 5002);
  for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[10000], 0xEE);
  // Cut at the RW end; a start past it does nothing.
  putSram(131072 - 4, std::vector<uint8_t>(4, 0xEE));
  // Of the 100 words only 65022 and 65023 exist, which are the last four bytes.
  VRwObj::clrRw(65022, 100);
  EXPECT_EQ(sramBytes(131072 - 4, 4), std::vector<uint8_t>(4, 0));
  putSram(131072 - 2, std::vector<uint8_t>(2, 0xEE));
  VRwObj::clrRw(65024, 1);
  // A count of 0 on the last valid word must leave it alone too.
  VRwObj::clrRw(65023, 0);
  EXPECT_EQ(sramBytes(131072 - 2, 2), std::vector<uint8_t>(2, 0xEE));
}

TEST_F(RwSpace, TwoThreadsWritingBitsOfOneGroupKeepBoth) {
  putSram(1024, std::vector<uint8_t>(4, 0));
  auto run = [](uint32_t bit) {
    // The bit is toggled throughout to keep both threads busy; the write after the loop settles it
    // at 1.
    for (int i = 0; i < 10000; ++i) {
      const uint8_t v = static_cast<uint8_t>(i & 1 ? 0 : 1);
      VRwObj::writeRecipeMem(regAddr(253, 0, bit, 1), &v);
    }
    const uint8_t one = 1;
    VRwObj::writeRecipeMem(regAddr(253, 0, bit, 1), &one);
  };
  // Bits 3 and 27 lie in bytes 0 and 3 of the same four-byte group. If reading and writing back
  // the group were not one locked step, a thread could restore the other's old bit.
  std::thread a(run, 3);
  std::thread b(run, 27);
  a.join();
  b.join();
  EXPECT_EQ(sramBytes(1024, 4), (std::vector<uint8_t>{0x08, 0, 0, 0x08}));
}

}  // namespace
}  // namespace recipe_test
