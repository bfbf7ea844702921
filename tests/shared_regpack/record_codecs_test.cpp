// The small codecs both ends of the register protocol share: the read-change-write operation
// record, packed BCD and the element-bytes rule. The cases are those of the request client, of the
// server's request handlers and of its port worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_util.h"
#include "shared/bcd.h"
#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

namespace {

TEST(RcwOpRecord, EncodesFieldByFieldAndBack) {
  struct Case {
    const char* what;
    regpack::RcwOp op;
    std::string bytes;
  } cases[] = {
      {"all zero", {}, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"toggle", {1, 0, 0, 0, 0}, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"loop down with negative step",
       {1, -1, 10, 10000, 1},
       "01 00 00 00 FF FF FF FF 0A 00 00 00 10 27 00 00 01 00 00 00"},
      {"step up to a limit",
       {2, 7, 100, 0, 5},
       "02 00 00 00 07 00 00 00 64 00 00 00 00 00 00 00 05 00 00 00"},
      {"ping-pong, negative second limit",
       {4, 5, 10, -3, 0},
       "04 00 00 00 05 00 00 00 0A 00 00 00 FD FF FF FF 00 00 00 00"},
      {"largest limit",
       {8, 1, 0x7FFFFFFF, 0, 0},
       "08 00 00 00 01 00 00 00 FF FF FF 7F 00 00 00 00 00 00 00 00"},
      {"an operation code no worker knows",
       {300, 0, 0, 0, 0},
       "2C 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> want = hexBytes(c.bytes);
    ASSERT_EQ(want.size(), regpack::kRcwOpSize) << c.what;
    std::vector<uint8_t> got(regpack::kRcwOpSize, 0xEE);
    c.op.encode(got.data());
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(regpack::RcwOp::decode(want.data()), c.op) << c.what;
  }
}

TEST(RcwOpRecord, IsTheOperationOfARequestFrame) {
  VRegAddr a;
  a.elemBytes = 2;
  a.regType = 255;
  a.count = 1;
  const regpack::RcwOp op{5, 5, 10, 3, 0};
  const std::vector<uint8_t> frame =
      regpack::encodeRequest(regpack::Request::rcw(regpack::READ_CHANGE_WRITE, a, op));
  ASSERT_EQ(frame.size(), regpack::kRcwRequestSize);
  EXPECT_EQ(regpack::RcwOp::decode(frame.data() + regpack::kBodyPos), op);
  EXPECT_EQ(VRegAddr::decode(frame.data() + regpack::kAddrPos), a);
}

TEST(PackedBcd, BytesToValue) {
  struct Case {
    std::string bytes;
    int n;
    uint32_t value;
  } cases[] = {
      {"21 43 65 87", 4, 87654321u},
      {"21 43 65 87", 1, 21u},
      {"45 23", 2, 2345u},
      {"07 00", 2, 7u},
      {"FA 00", 2, 160u},  // nibbles above 9 weighted as they stand: 15 x 10 + 10
      {"78 56 34 12", 4, 12345678u},
      {"99 99 99 99", 4, 99999999u},
      {"56 34 12", 3, 123456u},
      {"00", 1, 0u},
      {"21 43 65 87 09", 5, 987654321u},
      {"21 43 65 87 09 11", 6, 987654321u},  // no more than the ten digits a 32-bit value holds
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = hexBytes(c.bytes);
    EXPECT_EQ(bcd::cvtBcdToBin(b.data(), c.n), c.value) << c.bytes << " / " << c.n;
  }
}

TEST(PackedBcd, ValueToBytesWithWhatIsLeft) {
  struct Case {
    uint32_t value;
    int n;
    std::string bytes;
    uint32_t left;
  } cases[] = {
      {1234, 2, "34 12", 0},
      {123456, 2, "56 34", 12},  // only the digits that fit
      {12345, 2, "45 23", 1},
      {9999, 2, "99 99", 0},
      {99, 1, "99", 0},
      {100, 1, "00", 1},
      {0, 4, "00 00 00 00", 0},
      {99999999, 4, "99 99 99 99", 0},
      {4294967295u, 4, "95 72 96 94", 42},
      {123456, 3, "56 34 12", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got(static_cast<size_t>(c.n), 0xEE);
    EXPECT_EQ(bcd::cvtBinToBcd(c.value, got.data(), c.n), c.left) << c.value;
    EXPECT_EQ(got, hexBytes(c.bytes)) << c.value;
    if (c.left == 0) {
      EXPECT_EQ(bcd::cvtBcdToBin(got.data(), c.n), c.value) << c.value;
    }
  }
  EXPECT_EQ(bcd::power10[0], 1u);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(bcd::power10[i], 10 * bcd::power10[i - 1]) << i;
}

TEST(ElementBytes, BitsRoundUpElementsMultiply) {
  struct Case {
    int elem;
    int32_t count;
    int32_t bytes;
    bool registerSize;
  } cases[] = {
      {0, 9, 2, true},   {0, 8, 1, true},          {0, 1, 1, true},   {0, 0, 0, true},
      {1, 5, 5, true},   {2, 5, 10, true},         {2, 10, 20, true}, {4, 3, 12, true},
      {2, 0, 0, true},   {4, 32767, 131068, true},  // no 16-bit wrap
      {3, 5, 15, false},                            // a size no register has: its product
      {8, 2, 16, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(elementBytes(c.elem, c.count), c.bytes) << c.elem << "/" << c.count;
    EXPECT_EQ(isElementSize(c.elem), c.registerSize) << c.elem;
  }
}

}  // namespace
