// Local words and bits in the launcher's segment: bounds, bit layout, side effects of the special
// words, the word order of watched values, and the spaces' shared block read and read-change-write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "gui/regcomm/VModeSet.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace regcomm_test {
namespace {

class VLwObjSpace : public RegcommBoard {};

TEST_F(VLwObjSpace, BoundsOfEachArea) {
  struct Case {
    uint8_t type;
    uint8_t elem;
    uint32_t address;
    int16_t count;
    int result;
  };
  const std::vector<Case> cases = {
      {254, 0, 9999, 1, 1},       {254, 0, 9999, 2, 0},     // LB
      {255, 2, 10255, 1, 1},      {255, 2, 10250, 7, 0},    // LW in SRAM
      {255, 2, 10000, 256, 1},    {255, 2, 10000, 257, 0},  //
      {255, 2, 9999, 1, 1},       {255, 2, 9999, 2, 0},     // a block never crosses into SRAM
      {255, 2, 0, 0, 0},          {255, 2, 0, -1, 0},       // no block
      {254, 0, 0, INT16_MIN, 0},                            //
      {249, 0, 159999, 1, 1},     {249, 0, 159999, 2, 0},   // LWB: the bits of LW 0-9999
      {249, 0, 0xFFFFFFFF, 2, 0},                           // no wrap-around
      {255, 0, 9999, 1, 1},       {255, 0, 10000, 1, 0},    // bits of another type: the LB area
      {254, 2, 9999, 1, 1},       {249, 2, 10000, 1, 0},    // words of another type: the segment
      {255, 4, 100, 1, 0},        {255, 1, 100, 1, 0},      // element sizes without a space
  };
  std::vector<uint8_t> before(board_.seg().bytes().begin(), board_.seg().bytes().end());
  for (const Case& c : cases) {
    uint8_t buf[1024] = {};
    const VRegAddr a = regAddr(c.type, c.elem, c.address, c.count);
    EXPECT_EQ(lw().readShareMem(a, buf), c.result)
        << "read type " << int(c.type) << "/" << int(c.elem) << " at " << c.address << " x" << c.count;
    if (c.result == 0) {
      std::memset(buf, 0xFF, sizeof buf);
      EXPECT_EQ(lw().writeShareMem(a, buf), 0) << "write type " << int(c.type) << " at " << c.address;
    }
  }
  // Refused writes touched nothing (the accepted reads read only).
  EXPECT_TRUE(std::equal(before.begin(), before.end(), board_.seg().bytes().begin()));
  EXPECT_EQ(board_.sem().value(), 1);  // every access gave the semaphore back
}

TEST_F(VLwObjSpace, BitLayoutSharedWithTheOtherPrograms) {
  const uint8_t bits[2] = {0b101, 0};
  ASSERT_EQ(lw().writeLBDat(1001, bits, 3), 1);
  EXPECT_EQ(lw().readLBDat(1001, 3), 5);
  EXPECT_EQ(lw().readLBDat(1001, 1), 1);
  EXPECT_EQ(lw().readLBDat(1002, 1), 0);
  // LB n is bit n mod 8 of byte n / 8.
  EXPECT_EQ(lbArea()[1001 / 8], (1 << (1001 % 8)) | (1 << (1003 % 8)));
  EXPECT_TRUE(board_.seg().lb(1001));
  EXPECT_TRUE(board_.seg().lb(1003));

  ASSERT_EQ(lw().setLBDat(2000, 100), 1);
  EXPECT_EQ(lw().readLBDat(2000, 32), -1);
  EXPECT_TRUE(board_.seg().lb(2099));
  EXPECT_FALSE(board_.seg().lb(2100));
  EXPECT_FALSE(board_.seg().lb(1999));
  ASSERT_EQ(lw().clrLBDat(2001, 98), 1);
  EXPECT_EQ(lw().readLBDat(2000, 32), 1);
  EXPECT_TRUE(board_.seg().lb(2099));

  // LWB n is bit n mod 16 of LW n / 16.
  const uint8_t on = 1;
  ASSERT_EQ(lw().writeShareMem(regAddr(249, 0, 500 * 16 + 13, 1), &on), 1);
  EXPECT_EQ(board_.seg().lw(500), 1 << 13);
  // Bits of the buffer past the count keep their value on a read.
  uint8_t in = 0xF0;
  ASSERT_EQ(lw().readShareMem(regAddr(249, 0, 500 * 16 + 12, 2), &in), 1);
  EXPECT_EQ(in, 0xF2);
}

TEST_F(VLwObjSpace, WatchedWordsAreAnnounced) {
  const uint8_t on = 1;
  const uint8_t words[4] = {1, 2, 3, 4};
  ASSERT_EQ(lw().writeShareMem(regAddr(249, 0, 8000 * 16 + 3, 1), &on), 1);
  EXPECT_EQ(board_.seg().lw(8000), 1 << 3);
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 8000, 2), words), 1);
  ASSERT_EQ(lw().writeShareMem(regAddr(254, 0, 8000, 1), &on), 1);  // LB: nothing
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 7999, 1), words), 1);
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 8999, 1), words), 1);
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 9000, 1), words), 1);
  const std::vector<MemWordInf> posts = drainPosts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].address, 8000);
  EXPECT_EQ(posts[0].count, 1);
  EXPECT_EQ(posts[0].bit, 3);
  EXPECT_EQ(posts[1].address, 8000);
  EXPECT_EQ(posts[1].count, 2);
  EXPECT_EQ(posts[1].bit, 16);
  EXPECT_EQ(posts[2].address, 8999);
  for (const MemWordInf& p : posts) EXPECT_EQ(p.reserved, 0);
  // A full ring drops further posts; the writes still succeed.
  for (int i = 0; i < 70; ++i) ASSERT_EQ(lw().writeLwDat(8100, words), 1);
  EXPECT_EQ(drainPosts().size(), 63u);
}

TEST_F(VLwObjSpace, ClockBlockSetsTheClocksOnce) {
  const int16_t clock[7] = {0, 30, 12, 15, 6, 2020, 1};
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 10000, 7), clock), 1);
  EXPECT_EQ(logLines("clock.log"), std::vector<std::string>{"2020-06-15 12:30:00"});
  const auto cmds = logLines("commands.log");
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "hwclock -w"), 1);

  // One word alone is stored; the copy it leaves (month 13) is no time.
  const int16_t month = 13;
  ASSERT_EQ(lw().writeLwDat(10004, &month), 1);
  EXPECT_EQ(sramBytes(*SramMap::lwOffset(10004), 2), (std::vector<uint8_t>{13, 0}));
  const int16_t stamp = 77;
  ASSERT_EQ(lw().writeLwDat(10007, &stamp), 1);
  EXPECT_EQ(logLines("clock.log").size(), 1u);
  const auto after = logLines("commands.log");
  EXPECT_EQ(std::count(after.begin(), after.end(), "hwclock -w"), 1);
  // Another panel's server id reaches the same SRAM words.
  const int16_t v = 4321;
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 10200, 1, kOtherId), &v), 1);
  EXPECT_EQ(lw().readLwDat(10200), 4321);
}

TEST_F(VLwObjSpace, Lw9020RaisesLb9122AndPasswordFlag) {
  const int16_t w[3] = {1, 2, 3};
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 9021, 1), w), 1);
  EXPECT_EQ(lw().readLBDat(9122, 1), 0);
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 9019, 3), w), 1);
  EXPECT_EQ(lw().readLBDat(9122, 1), 1);
  EXPECT_EQ(board_.sem().value(), 1);

  EXPECT_EQ(VLwObj::GlobLwStatus.load(), 0u);
  ASSERT_EQ(lw().writeLwDat(9042, w), 1);
  EXPECT_EQ(VLwObj::GlobLwStatus.load(), 0u);
  ASSERT_EQ(lw().writeLwDat(9041, w), 1);
  EXPECT_EQ(VLwObj::GlobLwStatus.load(), VLwObj::kPasswordWritten);
}

TEST_F(VLwObjSpace, WordOrderOfWatchedValues) {
  const uint32_t value = 0xAAAA5555u;  // high half H = 0xAAAA, low half L = 0x5555
  uint8_t le[4];
  byteio::put_u32le(le, value);
  const VRegAddr pair = regAddr(255, 2, 8100, 2);

  const int16_t one = 1;
  ASSERT_EQ(lw().writeLwDat(sysreg::kLwWordOrder, &one), 1);
  ASSERT_EQ(lw().sendCommDat(pair, le, 5, 0), 1);
  EXPECT_EQ(board_.seg().lw(8100), 0xAAAA);  // high word first
  EXPECT_EQ(board_.seg().lw(8101), 0x5555);
  EXPECT_EQ(byteio::get_u32le(le), value);  // the caller's data is not changed
  uint8_t back[4] = {};
  ASSERT_EQ(lw().recvCommDat(pair, back, 4, 0), 1);
  EXPECT_EQ(byteio::get_u32le(back), value);
  // The accessors store and read unswapped.
  ASSERT_EQ(lw().write2LwDat(8100, le), 1);
  EXPECT_EQ(board_.seg().lw(8100), 0x5555);
  EXPECT_EQ(static_cast<uint32_t>(lw().read2LwDat(8100)), value);
  // Only 4-byte transfers in LW 8000-8999, and only while LW 9148 is 1.
  uint8_t d[4] = {1, 2, 3, 4};
  EXPECT_EQ(lw().doExCvt(pair, d), 1);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(lw().doExCvt(regAddr(255, 2, 9000, 2), d), 0);
  EXPECT_EQ(lw().doExCvt(regAddr(255, 2, 8100, 1), d), 0);
  const int16_t zero = 0;
  ASSERT_EQ(lw().writeLwDat(sysreg::kLwWordOrder, &zero), 1);
  EXPECT_EQ(lw().doExCvt(pair, d), 0);
  ASSERT_EQ(lw().sendCommDat(pair, le, 5, 0), 1);
  EXPECT_EQ(board_.seg().lw(8100), 0x5555);
}

TEST_F(VLwObjSpace, ConversionsOfTheDataKind) {
  VRegAddr bcd = regAddr(255, 2, 300, 1);
  bcd.dataKind = kDataKindBcd;
  const uint16_t v = 1234;
  ASSERT_EQ(lw().writeShareMem(bcd, &v), 1);
  EXPECT_EQ(board_.seg().lw(300), 0x1234);  // stored as BCD
  uint16_t back = 0;
  ASSERT_EQ(lw().readShareMem(bcd, &back), 1);
  EXPECT_EQ(back, 1234);
  VRegAddr bitno = regAddr(255, 2, 301, 1);
  bitno.dataKind = kDataKindBitNo;
  const uint16_t n = 3;
  ASSERT_EQ(lw().writeShareMem(bitno, &n), 1);
  EXPECT_EQ(board_.seg().lw(301), 8);
  // SRAM words get no conversion.
  VRegAddr sram = regAddr(255, 2, 10100, 1);
  sram.dataKind = kDataKindBcd;
  ASSERT_EQ(lw().writeShareMem(sram, &v), 1);
  EXPECT_EQ(sramBytes(*SramMap::lwOffset(10100), 2), (std::vector<uint8_t>{0xD2, 0x04}));
}

TEST_F(VLwObjSpace, MissingSramDeviceFailsOnlyTheSramWords) {
  ASSERT_EQ(std::remove(sramPath().c_str()), 0);
  uint8_t b[2] = {0xA5, 0xA5};
  EXPECT_EQ(lw().readShareMem(regAddr(255, 2, 10010, 1), b), 0);
  EXPECT_EQ(b[0], 0xA5);  // a failed read leaves the buffer as it was
  EXPECT_EQ(lw().writeShareMem(regAddr(255, 2, 10010, 1), b), 0);
  EXPECT_EQ(lw().writeShareMem(regAddr(255, 2, 10, 1), b), 1);
}

TEST_F(VLwObjSpace, NullSegmentRefusesEveryAccess) {
  EXPECT_EQ(board_.seg().guiPid(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(lw().mapShareMem(nullptr), 0);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(0), 1);
  uint8_t b[2] = {1, 0};
  EXPECT_EQ(lw().writeShareMem(regAddr(255, 2, 10, 1), b), 0);
  EXPECT_EQ(lw().readShareMem(regAddr(255, 2, 10, 1), b), 0);
  EXPECT_EQ(lw().readShareMem(regAddr(255, 2, 10100, 1), b), 0);
  EXPECT_EQ(board_.seg().lw(10), 0);
}

TEST_F(VLwObjSpace, TwoThreadsKeepTheCheckWordTrue) {
  // Both words lie in the guarded bytes, so every write runs the check-word upkeep.
  auto writer = [](int lwAddr) {
    for (int i = 0; i < 10000; ++i) {
      const int16_t v = static_cast<int16_t>(i * 31 + lwAddr);
      if (VLwObj::Instance().writeLwDat(lwAddr, &v) != 1) ADD_FAILURE() << "write of LW " << lwAddr;
    }
  };
  std::thread a(writer, sysreg::kLwEventCount);
  std::thread b(writer, sysreg::kLwLibLanguage);
  a.join();
  b.join();
  EXPECT_EQ(VInComObj::checkSram(), 1);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwEventCount), static_cast<int16_t>(9999 * 31 + sysreg::kLwEventCount));
  EXPECT_EQ(lw().readLwDat(sysreg::kLwLibLanguage), static_cast<int16_t>(9999 * 31 + sysreg::kLwLibLanguage));
}

TEST_F(VLwObjSpace, ReadChangeWriteOnLw100) {
  struct Case {
    int mode, step, l1, l2, dir;
    int16_t start;
    std::vector<int> seq;
  };
  for (const Case& c : std::vector<Case>{
           {1, 0, 0, 0, 0, 0, {1, 0}},
           {2, 1, 9, 0, 0, 8, {9, 0, 1}},
           {4, 2, 10, 0, 1, 8, {10, 10, 8}},
       }) {
    ASSERT_EQ(lw().writeLwDat(100, &c.start), 1);
    VModeSetReg r;
    r.addr = regAddr(255, 2, 100, 4);  // element 0 only
    r.op = {c.mode, c.step, c.l1, c.l2, c.dir};
    for (size_t i = 0; i < c.seq.size(); ++i) {
      ASSERT_EQ(lw().readChangeWriteCommDat(&r, 9, 3), 1);
      EXPECT_EQ(lw().readLwDat(100), c.seq[i]) << "mode " << c.mode << " turn " << i;
    }
    EXPECT_EQ(board_.seg().lw(101), 0);
    if (c.mode == 4) {
      EXPECT_EQ(r.op.direction, VModeSetReg::kLoopDown);
    }
  }
  // A read that fails writes nothing.
  VModeSetReg bad;
  bad.addr = regAddr(254, 0, 10000, 1);  // beyond LB 9999
  bad.op = {1, 0, 0, 0, 0};
  EXPECT_EQ(lw().readChangeWriteCommDat(&bad, 9, 3), 0);
  ASSERT_EQ(std::remove(sramPath().c_str()), 0);
  VModeSetReg gone;
  gone.addr = regAddr(255, 2, 10100, 1);
  gone.op = {1, 0, 0, 0, 0};
  EXPECT_EQ(lw().readChangeWriteCommDat(&gone, 9, 3), 0);
}

// A space whose reads fail: the read-change-write must not write.
class FailingSpace : public VInComObj {
 public:
  int recvCommDat(const VRegAddr&, void*, int, int) override { return 0; }
  int sendCommDat(const VRegAddr&, const void*, int, int) override {
    ++writes;
    return 1;
  }
  int writes = 0;
};

TEST(VInComObjRcw, FailedReadWritesNothing) {
  FailingSpace s;
  VModeSetReg r;
  r.addr.regType = 255;
  r.addr.elemBytes = 2;
  r.addr.count = 1;
  r.op.mode = 1;
  EXPECT_EQ(s.readChangeWriteCommDat(&r, 9, 3), 0);
  EXPECT_EQ(s.writes, 0);
  r.addr.elemBytes = 8;  // wider than the 4-byte value
  EXPECT_EQ(s.readChangeWriteCommDat(&r, 9, 3), 0);
  EXPECT_EQ(s.readChangeWriteCommDat(nullptr, 9, 3), 0);
}

TEST_F(VLwObjSpace, BlockReadOfSeveralAddresses) {
  const int16_t w[2] = {0x0102, 0x0304};
  ASSERT_EQ(lw().writeShareMem(regAddr(255, 2, 100, 2), w), 1);
  const uint8_t bits = 0b110;
  ASSERT_EQ(lw().writeLBDat(5, &bits, 3), 1);
  const VRegAddr addrs[] = {
      regAddr(255, 2, 100, 2),             // LW: 4 bytes
      regAddr(254, 0, 5, 3),               // LB: 1 byte
      regAddr(12, 2, 0, 1),                // a PLC register: no space here
      regAddr(255, 2, 9100, 1, kOtherId),  // system words are this panel's own
      regAddr(255, 2, 100, 1, kOtherId),   // another panel's LW goes over the link
  };
  std::vector<uint8_t> out(64, 0xEE);
  ASSERT_EQ(lw().recvBlockCommDat(addrs, 5, out.data(), 5), 1);
  const std::vector<uint8_t> want = {1, 0x02, 0x01, 0x04, 0x03, 1, 0b110, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
  EXPECT_EQ(out[want.size()], 0xEE);
  EXPECT_EQ(lw().recvBlockCommDat(addrs, 0, out.data(), 5), 1);
}

}  // namespace
}  // namespace regcomm_test
