// Register address operations, the element view, mode-set rules and the model tables: pure logic.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/panel_models.h"

namespace {

// SetUp makes 3 this panel's own server id, so 7 stands for another panel in the routing cases.
constexpr int kOwnId = 3;
constexpr int kOtherId = 7;

// Builds an address field by field. devicePort, station, dataKind and flags keep the defaults of
// VRegAddr, so a test that depends on one of them sets it afterwards.
VRegAddr addr(uint8_t type, uint8_t elem, uint32_t address, int16_t count, uint8_t server = kOwnId,
              uint8_t unit = 0) {
  VRegAddr a;
  a.serverId = server;
  a.regType = type;
  a.elemBytes = elem;
  a.addrUnit = unit;
  a.address = address;
  a.count = count;
  return a;
}

// The functions under test read process-wide state: the own server id, the port records and the
// error codes. The fixture resets these so that no case depends on which test ran before it.
class VRegAddrOps : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = kOwnId;
    glob_com_info.clear();
    // The BCD test first expects error 10 to be clear and then to be set, so codes left by an
    // earlier test would break it.
    VPLCErrInfo::errorInfoCode[0] = 0;
    VPLCErrInfo::errorInfoCode[1] = 0;
  }
  void TearDown() override { glob_com_info.clear(); }
};

// Bit registers (element size 0) round up to whole bytes, so 9 bits take 2 bytes and 8 bits take
// 1. Other sizes multiply: 4 x 3 = 12 bytes or 96 bits. A zero or negative count is an empty
// block, including INT16_MIN, whose negation does not fit 16 bits.
TEST_F(VRegAddrOps, SizesAndNegativeCounts) {
  struct Case {
    uint8_t elem;
    int16_t count;
    int bytes;
    int bits;
  };
  for (const Case& c : std::vector<Case>{
           {0, 9, 2, 9},
           {0, 8, 1, 8},
           {0, 1, 1, 1},
           {2, 10, 20, 160},
           {4, 3, 12, 96},
           {2, 0, 0, 0},
           {2, -1, 0, 0},
           {0, -5, 0, 0},
           {2, INT16_MIN, 0, 0},
       }) {
    const VRegAddr a = addr(kRegTypeLw, c.elem, 0, c.count);
    EXPECT_EQ(getBytes(a), c.bytes) << int(c.elem) << "/" << c.count;
    EXPECT_EQ(getBits(a), c.bits) << int(c.elem) << "/" << c.count;
  }
  const VRegAddr a = addr(kRegTypeLw, 2, 100, 5);
  EXPECT_EQ(isInclude(a, 99), 0);
  EXPECT_EQ(isInclude(a, 100), 1);
  EXPECT_EQ(isInclude(a, 104), 1);
  EXPECT_EQ(isInclude(a, 105), 0);
  EXPECT_EQ(isInclude(addr(kRegTypeLw, 2, 100, -3), 100), 0);
  // Start plus count wraps to 1 in 32 bits here. A test against that end would leave out the start
  // address itself, so the range has to be checked without the wrap.
  EXPECT_EQ(isInclude(addr(kRegTypeLw, 2, UINT32_MAX, 2), UINT32_MAX), 1);
}

// A word block moves the address by element bytes x count / address unit. With 2-byte elements,
// count 10 and unit 1, that is 20. LW is switched to unit 2 first and moves 20 / 2 = 10, while RWI
// with 4-byte elements moves 40 / 2 = 20.
TEST_F(VRegAddrOps, StepsThroughBlocks) {
  struct Case {
    uint8_t type, elem, unit;
    int16_t count;
    uint32_t after;
    uint8_t unitAfter;
  };
  for (const Case& c : std::vector<Case>{
           {kRegTypeLb, 0, 0, 9, 1009, 0},   // bits advance by count
           {kRegTypeLw, 2, 1, 10, 1010, 2},  // LW gets unit 2 first
           {253, 2, 1, 10, 1010, 2},         // RW likewise
           {251, 4, 1, 10, 1020, 2},         // RWI likewise
           {10, 2, 1, 10, 1020, 1},          // a PLC type keeps its unit
           {10, 2, 0, 10, 1010, 0},          // unit 0 counts as the element bytes
           {10, 4, 0, 3, 1003, 0},           //
           {10, 2, 4, 3, 1001, 4},           // 6 / 4 truncates
           {10, 2, 1, -4, 1000, 1},          // no block, no step
       }) {
    VRegAddr a = addr(c.type, c.elem, 1000, c.count, kOwnId, c.unit);
    VRegAddr& r = ++a;
    EXPECT_EQ(&r, &a);
    EXPECT_EQ(a.address, c.after) << int(c.type) << " unit " << int(c.unit);
    EXPECT_EQ(a.addrUnit, c.unitAfter);
    // The step back runs with the unit that the step forward left behind. Both directions must use
    // the same distance, or the address would not return to 1000.
    --a;
    EXPECT_EQ(a.address, 1000u);
  }
  // Element 3 of a block at 50 with unit 0 lies three addresses on, and the result covers that
  // single element instead of the block's eight.
  const VRegAddr e = regElement(addr(10, 2, 50, 8), 3);
  EXPECT_EQ(e.address, 53u);
  EXPECT_EQ(e.count, 1);
  VRegAddr m = addr(10, 2, 50, 8);
  chgPlcAddr(m, -20);
  EXPECT_EQ(m.address, 30u);
}

// The limits are tested on both sides. For another panel's id, LW and LB below 9000 need the link
// and from 9000 on they do not. LWB counts bits, so its limit is 9000 x 16 = 144000.
TEST_F(VRegAddrOps, RoutingByServerIdAndLimits) {
  struct Case {
    uint8_t type;
    uint32_t address;
    uint8_t server;
    int sock;
  };
  for (const Case& c : std::vector<Case>{
           {kRegTypeLw, 100, kOtherId, 1},   // another panel's LW goes over the link
           {kRegTypeLw, 9100, kOtherId, 0},  // its system registers mean this panel's own
           {kRegTypeLw, 8999, kOtherId, 1},  //
           {kRegTypeLw, 9000, kOtherId, 0},  //
           {kRegTypeLw, 100, kOwnId, 0},     // native
           {kRegTypeLb, 8999, kOtherId, 1},  //
           {kRegTypeLb, 9000, kOtherId, 0},  //
           {kRegTypeLwb, 143999, kOtherId, 1},
           {kRegTypeLwb, 144000, kOtherId, 0},
           {kRegTypeLwb, 143999, kOwnId, 0},
           {252, 0x7FFFFFFF, kOtherId, 1},  // no limit
           {12, 0, kOwnId, 1},              // PLC types always go through a link
           {231, 0, kOwnId, 1},
       }) {
    const VRegAddr a = addr(c.type, c.type == kRegTypeLw ? 2 : 0, c.address, 1, c.server);
    EXPECT_EQ(useSocked(a), c.sock) << int(c.type) << " " << c.address << " id " << int(c.server);
    // 256 is the tag for an access that needs no link. It lies outside the 8-bit range of server
    // ids, so it cannot be mistaken for one.
    EXPECT_EQ(getCommServerIDTag(a), c.sock ? c.server : 256);
  }
  // This check goes by the server id alone: a PLC register with the own id counts as native,
  // although useSocked sends PLC types through a link.
  EXPECT_EQ(isNativeCommserver(addr(10, 2, 0, 1, kOwnId)), 1);
  EXPECT_EQ(isNativeCommserver(addr(10, 2, 0, 1, kOtherId)), 0);
}

// The key packs the server id into the lowest byte, the device port into the next and the station
// into the third. The simulation key has 0x45 in place of the server id, which is register type
// 0xC5 without its top bit.
TEST_F(VRegAddrOps, PlcKeys) {
  VRegAddr a = addr(0xC5, 2, 0, 1, 0x11);
  a.devicePort = 0x22;
  a.station = 0x33;
  EXPECT_EQ(getPLCInfo(a).getPLCKeyVal(), 0x00332211u);
  EXPECT_EQ(getSimulatePLCInfo(a).getPLCKeyVal(), 0x00332245u);
}

TEST_F(VRegAddrOps, PackMaxFromPortRecord) {
  VComInfo p0;
  p0.deviceNo = 0;
  p0.driverNo = 1001;
  p0.maxWords = 100;
  p0.maxBits = 10;
  VComInfo p1;
  p1.deviceNo = 1;
  p1.driverNo = 5;
  p1.maxWords = 60;
  p1.maxBits = 0;
  VComInfo p1b = p1;  // a second record of port 1 is never found
  p1b.maxWords = 1;
  // The order matters: the lookup takes the first record with a matching deviceNo, so p1 hides
  // p1b.
  glob_com_info = {p0, p1, p1b};

  VRegAddr w = addr(10, 2, 0, 1);
  // The byte budget replaces the record's maxWords of 100: 32 / 2 = 16 registers, 32 / 4 = 8, and
  // 32 / 64 = 0, which is raised to 1. A caller that splits a write into packets thus gets a
  // usable size.
  EXPECT_EQ(writePackMaxRegs(w), 16);  // driver above 1000: 32 bytes
  w.elemBytes = 4;
  EXPECT_EQ(writePackMaxRegs(w), 8);
  w.elemBytes = 64;
  EXPECT_EQ(writePackMaxRegs(w), 1);  // never less than 1
  VRegAddr b = addr(10, 0, 0, 1);
  EXPECT_EQ(writePackMaxRegs(b), 16);  // 10 bits rounded up to 16
  // Port 1 has a driver number below 1000, so its own limits apply: 60 words, and for bits the 0
  // is raised to 1.
  w.devicePort = 1;
  w.elemBytes = 2;
  EXPECT_EQ(writePackMaxRegs(w), 60);
  b.devicePort = 1;
  EXPECT_EQ(writePackMaxRegs(b), 1);
  w.devicePort = 9;  // no record
  EXPECT_EQ(writePackMaxRegs(w), 1);
  EXPECT_EQ(VComInfo::FindItem(1)->maxWords, 60);
  EXPECT_EQ(VComInfo::FindItem(9), nullptr);
}

TEST_F(VRegAddrOps, BcdRoundTripAndOverflow) {
  VRegAddr a = addr(10, 2, 0, 2);
  a.dataKind = kDataKindBcd;
  // Little-endian registers 0x1234 and 0x9999. Their hex digits are read as decimal digits, giving
  // 1234 and 9999, the largest value four digits can hold.
  uint8_t buf[6] = {0x34, 0x12, 0x99, 0x99, 0xEE, 0xEE};  // guard bytes behind the data
  cvtDataBcds2Bins(a, buf);
  EXPECT_EQ(buf[0] | (buf[1] << 8), 1234);
  EXPECT_EQ(buf[2] | (buf[3] << 8), 9999);
  cvtDataBins2Bcds(a, buf);
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(buf[1], 0x12);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(10), 0);
  buf[0] = 12345 & 0xFF;  // 12345 has five digits
  buf[1] = 12345 >> 8;
  // The overflowing value is not refused: it keeps its low four digits, 2345, and the call records
  // error 10.
  cvtDataBins2Bcds(a, buf);
  EXPECT_EQ(buf[0] | (buf[1] << 8), 0x2345);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(10), 1);
  EXPECT_EQ(buf[4], 0xEE);
  EXPECT_EQ(buf[5], 0xEE);

  // Data-type bytes: only for BCD word registers, capped at 4; 0 means the element bytes.
  VRegAddr d = addr(10, 2, 0, 1);
  // dataKind holds two things: the kind in its low three bits and the data-type size from bit 4
  // up. Setting the size must leave the kind intact, and an address that is not BCD keeps its
  // dataKind unchanged.
  d.dataKind = kDataKindBcd;
  EXPECT_EQ(getDataTypeBytes(d), 2);
  setDataTypeBytes(d, 9);
  EXPECT_EQ(getDataTypeBytes(d), 4);
  EXPECT_EQ(d.dataKind & 7, kDataKindBcd);
  VRegAddr plain = addr(10, 2, 0, 1);
  setDataTypeBytes(plain, 1);
  EXPECT_EQ(plain.dataKind, 0);
  // A 4-byte data type over two words converts one 8-digit value.
  VRegAddr w2 = addr(10, 2, 0, 2);
  w2.dataKind = kDataKindBcd | (4 << 4);
  // Read little-endian, the two registers form 0x12345678. Converting each register by itself
  // would give 1234 x 65536 + 5678 = 80877102 instead of 12345678.
  uint8_t v[4] = {0x78, 0x56, 0x34, 0x12};
  cvtDataBcds2Bins(w2, v);
  EXPECT_EQ(v[0] | (v[1] << 8) | (v[2] << 16) | (uint32_t(v[3]) << 24), 12345678u);
  // A data type wider than BCD allows leaves the data alone.
  VRegAddr wide = addr(10, 2, 0, 4);
  // The size is written into dataKind directly because setDataTypeBytes would cap the 8 at 4. If a
  // 2-byte conversion ran after all, 0x1111 would become 1111 = 0x0457 and the first byte would
  // read 0x57.
  wide.dataKind = kDataKindBcd | (8 << 4);
  uint8_t w[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  cvtDataBcds2Bins(wide, w);
  EXPECT_EQ(w[0], 0x11);
}

// One direction turns a set bit into its number, 0x0008 to 3; the other turns a number into that
// bit, 3 to 0x0008. A number at or past the register's width gives 0.
TEST_F(VRegAddrOps, BitNumberConversionsStayInsideTheData) {
  struct Case {
    uint8_t elem;
    uint32_t in;
    bool toNumber;  // Bins2Lsbs, else Lsbs2Bins
    uint32_t out;
  };
  for (const Case& c : std::vector<Case>{
           {2, 0x0008, true, 3},
           {2, 0x0000, true, 16},  // no bit set: the register's bit count
           {2, 0x8000, true, 15},
           {4, 0, true, 32},
           {4, 0x80000000u, true, 31},
           {2, 3, false, 8},
           {2, 40, false, 0},
           {2, 15, false, 0x8000},
           {2, 16, false, 0},  // 1 << 16 does not fit two bytes
           {4, 31, false, 0x80000000u},
           {4, 32, false, 0},
           {1, 7, false, 0x80},
       }) {
    VRegAddr a = addr(10, c.elem, 0, 1);
    a.dataKind = kDataKindBitNo;
    std::array<uint8_t, 8> buf;
    buf.fill(0xA5);  // guard behind the data
    // Only the element's own bytes are loaded, low byte first. The rest keep 0xA5, so a store
    // wider than the element shows up in the guard check below.
    for (int i = 0; i < c.elem; ++i) buf[i] = static_cast<uint8_t>(c.in >> (8 * i));
    if (c.toNumber)
      cvtDataBins2Lsbs(a, buf.data());
    else
      cvtDataLsbs2Bins(a, buf.data());
    uint32_t got = 0;
    for (int i = 0; i < c.elem; ++i) got |= uint32_t(buf[i]) << (8 * i);
    EXPECT_EQ(got, c.out) << int(c.elem) << " " << c.in << (c.toNumber ? " ->n" : " ->bit");
    for (size_t i = c.elem; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xA5) << "guard byte " << i;
  }
  // Another data kind: untouched.
  VRegAddr none = addr(10, 2, 0, 1);
  // With the conversion active, 8 would become 3; an unchanged 8 shows that the data kind was
  // respected.
  uint8_t b[2] = {8, 0};
  cvtDataBins2Lsbs(none, b);
  EXPECT_EQ(b[0], 8);
}

TEST_F(VRegAddrOps, ElementView) {
  VRegAddr s = addr(10, 2, 0, 2);
  uint8_t d[4] = {0xFF, 0xFF, 0x02, 0x00};
  // Elements are signed unless the address carries the unsigned flag: the same bytes FF FF read as
  // -1 here and as 65535 below.
  EXPECT_EQ(VRegBuf(s, static_cast<const void*>(d), 0)[0], -1);
  VRegAddr u = s;
  u.flags = kRegFlagUnsigned;
  VRegBuf uv(u, d, 0);
  EXPECT_EQ(uv[0], 65535);
  EXPECT_EQ(uv[1], 2);
  EXPECT_EQ(uv[2], 0);  // beyond the data
  EXPECT_EQ(uv[-1], 0);
  EXPECT_EQ(uv.count(), 2u);
  // The value is cut to the element's width: 0x12345 is stored as 0x2345, low byte first.
  EXPECT_EQ(uv.set(1, 0x12345), 2);
  EXPECT_EQ(d[2], 0x45);
  EXPECT_EQ(d[3], 0x23);
  // Index 2 lies just behind the four data bytes, so the write must be refused instead of landing
  // past the end of d.
  EXPECT_EQ(uv.set(2, 7), 0);
  // A bit register views bytes; a const view refuses writes.
  VRegAddr bits = addr(kRegTypeLb, 0, 0, 12);
  const uint8_t bd[2] = {0x81, 0x0F};
  VRegBuf bv(bits, bd, 0);
  EXPECT_EQ(bv.elementSize(), 1u);
  // Bytes of a bit register read as 129 here, not -127, even without the unsigned flag.
  EXPECT_EQ(bv[0], 0x81);
  EXPECT_EQ(bv.set(0, 1), 0);
  EXPECT_EQ(bd[0], 0x81);
  // 4-byte elements read little-endian.
  VRegAddr dw = addr(10, 4, 0, 1);
  const uint8_t dd[4] = {1, 2, 3, 0x84};
  // The top bit is set, so the int result is negative; the cast compares the bit pattern.
  EXPECT_EQ(static_cast<uint32_t>(VRegBuf(dw, dd, 0)[0]), 0x84030201u);
  EXPECT_EQ(VRegAddrNullObj(), VRegAddr{});
}

// Mode 1 toggles. Modes 2 and 5 add the step and, once past l1, restart at 0 or at l2. Mode 3
// subtracts and stops at l1, mode 8 adds and stops at l1, and mode 6 subtracts and jumps to l1
// once below l2. Mode 4 swings between 0 and l1. Other modes return the value unchanged.
TEST(VModeSetRule, ModesInSixtyFourBits) {
  struct Case {
    int mode, step, l1, l2, dir;
    int from;
    std::vector<int> seq;
  };
  for (const Case& c : std::vector<Case>{
           {1, 0, 0, 0, 0, 0, {1, 0, 1}},
           {2, 1, 9, 0, 0, 7, {8, 9, 0, 1}},
           {3, 3, 2, 0, 0, 9, {6, 3, 2, 2}},
           {4, 2, 10, 0, 1, 8, {10, 10, 8, 6, 4, 2, 0, 0, 2}},
           {5, 5, 100, 10, 0, 90, {95, 100, 10, 15}},
           {6, 5, 100, 10, 0, 20, {15, 10, 100, 95}},
           {8, 4, 10, 0, 0, 3, {7, 10, 10}},
           {0, 5, 0, 0, 0, 3, {3}},
           {7, 5, 0, 0, 0, 3, {3}},
           {99, 5, 0, 0, 0, 3, {3}},
           // No overflow at the ends of the 32-bit range.
           {2, 1, INT32_MAX, 0, 0, INT32_MAX, {0}},
           {8, 10, INT32_MAX, 0, 0, INT32_MAX - 5, {INT32_MAX}},
           {3, 10, INT32_MIN, 0, 0, INT32_MIN + 5, {INT32_MIN}},
           {6, 10, 0, INT32_MIN, 0, INT32_MIN + 5, {0}},
       }) {
    // Each case needs a fresh object, because mode 4 stores its current direction in op and would
    // carry it into the next case.
    VModeSetReg r;
    r.op = {c.mode, c.step, c.l1, c.l2, c.dir};
    int v = c.from;
    for (size_t i = 0; i < c.seq.size(); ++i) {
      // Each result is the next input. In mode 4, 8 + 2 = 10 still fits; the next call would reach
      // 12, so it returns 10 again and turns downward. The same repeat happens at 0.
      v = r.modifyModeSetData(v);
      EXPECT_EQ(v, c.seq[i]) << "mode " << c.mode << " step " << i;
    }
  }
  VModeSetReg loop;
  loop.op = {4, 2, 10, 0, 1};
  EXPECT_EQ(loop.modifyModeSetData(10), 10);
  EXPECT_EQ(loop.op.direction, VModeSetReg::kLoopDown);
  loop.updateLoopDirection(1);
  EXPECT_EQ(loop.op.direction, VModeSetReg::kLoopUp);
  VModeSetReg other;
  // Mode 2 has no direction to keep, so the update leaves the field at 0.
  other.op = {2, 1, 9, 0, 0};
  other.updateLoopDirection(1);
  EXPECT_EQ(other.op.direction, 0);
}

// The value is min + (max - min) x degree / 32, with the degree limited to 0 to 32. For 900 down
// to 100 at degree 1 that is 900 - 800 / 32 = 875. The last case tells truncation from rounding
// down: -100 / 32 must give -3, not -4.
TEST(PwmDegreeRule, DegreeRuleAndRegisters) {
  struct Case {
    int min, max, degree, value;
  };
  for (const Case& c : std::vector<Case>{
           {100, 900, 40, 900},  // above 32 acts as 32
           {100, 900, -3, 100},  // negative acts as 0
           {300, 300, 17, 300},  // maximum = minimum gives the minimum
           {0, 100, 16, 50},
           {0, 100, 1, 3},      // 100 / 32 truncates
           {900, 100, 1, 875},  // a falling range truncates toward zero
           {0, -100, 1, -3},
       }) {
    EXPECT_EQ(pwmDegreeValue(c.min, c.max, c.degree), c.value) << c.min << " " << c.max << " " << c.degree;
  }
  EXPECT_EQ(contrastPwmAddr(16), 0x40B00004u);
  EXPECT_EQ(contrastPwmAddr(100), 0u);
  EXPECT_EQ(bkLightPwmAddr(16), 0x40C00004u);
  EXPECT_EQ(bkLightPwmAddr(231), 0x40C00004u);
  EXPECT_EQ(bkLightPwmAddr(7), 0x40B00004u);
  EXPECT_EQ(bkLightPwmAddr(100), 0x40B00004u);
  EXPECT_EQ(bkLightPwmAddr(129), 0xD401A004u);
  // 0 means that there is no register for the argument, so a caller has to test for it before
  // using the result as an address. A negative argument gets the same answer.
  EXPECT_EQ(bkLightPwmAddr(130), 0u);
  EXPECT_EQ(bkLightPwmAddr(32), 0u);
  EXPECT_EQ(bkLightPwmAddr(-1), 0u);
  EXPECT_EQ(contrastAddrIdx[72], 0);
  EXPECT_EQ(contrastAddrIdx[76], 2);
}

// The table pins both ends of each run of equal sizes, so a boundary moved by one fails. Size 0
// stands for codes without an entry, such as 130 and 255.
TEST(SramModelTable, SizesAtTheBorders) {
  struct Case {
    int model;
    int size;
  };
  for (const Case& c : std::vector<Case>{
           {0, 524288},   {15, 524288}, {16, 262144}, {23, 262144},  {24, 131072},  {25, 262144},
           {33, 262144},  {34, 524288}, {35, 524288}, {36, 262144},  {51, 262144},  {52, 32768},
           {55, 32768},   {56, 262144}, {89, 262144}, {90, 524288},  {109, 524288}, {110, 131072},
           {129, 131072}, {130, 0},     {229, 0},     {230, 262144}, {231, 524288}, {232, 32768},
           {234, 32768},  {235, 0},     {255, 0},
       }) {
    // sramSize takes no argument and reads the model from the global eeHwInfo, so the code must be
    // set before each call.
    eeHwInfo.setModelCode(static_cast<uint8_t>(c.model));
    EXPECT_EQ(VInComObj::sramSize(), c.size) << "model " << c.model;
  }
  // There is no fixture to restore the model, and later tests in the same process share eeHwInfo.
  eeHwInfo.setModelCode(0);
}

TEST(SramCheckWord, TwentyBytes) {
  uint8_t g[20] = {};
  // A block of zeros gives 0, so the values expected below come entirely from the bytes that are
  // set.
  EXPECT_EQ(VInComObj::settingsCheckWord(g), 0);
  g[0] = 1;  // words fed whole, eight shifts each
  EXPECT_EQ(VInComObj::settingsCheckWord(g), 0xEB23);
  // The first word is cleared again so that the next result depends on the third word alone, which
  // holds 0x1234 in little-endian order.
  g[0] = 0;
  g[4] = 0x34;
  g[5] = 0x12;
  EXPECT_EQ(VInComObj::settingsCheckWord(g), 0x2A59);
}

}  // namespace
