#include "datahub/addr_norm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "table_helpers.h"

namespace datahub {
namespace {

using testing::addr;

struct NormCase {
  int unit, elem;
  int32_t address;
  int16_t count;
  int32_t want_address;
  int16_t want_count, want_offset;
};

TEST(AddrNorm, RequestNormalisation) {
  const NormCase cases[] = {
      {2, 2, 7, 1, 7, 1, 0},           // word units stay
      {1, 2, 7, 1, 3, 1, 0},           // byte address of words
      {1, 4, 8, 3, 2, 3, 0},           // byte address of double words on a boundary
      {1, 4, 10, 1, 2, 2, 2},          // between: the block grows by one to reach the value's last bytes
      {1, 4, -5, 1, -1, 2, -1},        // signed division, truncating
      {4, 2, 3, 1, 6, 1, 0},           // double-word units of words
      {2, 0, 7, 1, 7, 1, 0},           // bit register: reported and left
      {3, 2, 7, 1, 7, 1, 0},           // other units: unchanged
      {4, 1, 0x40000000, 1, 0, 1, 0},  // scaled in 64 bits, then cut to 32
  };
  for (const NormCase& c : cases) {
    VRegAddr a = addr(0, 1, c.elem, 3, c.address, c.count, c.unit);
    reg_addr_change(a);
    EXPECT_EQ(addr_of(a), c.want_address) << c.unit << "/" << c.elem << "/" << c.address;
    EXPECT_EQ(a.count, c.want_count) << c.address;
    EXPECT_EQ(a.byteOffset, c.want_offset) << c.address;
  }
}

TEST(AddrNorm, ZeroElementSizeIsReported) {
  VRegAddr a = addr(0, 1, 0, 3, 7, 1, 2);
  ::testing::internal::CaptureStdout();
  reg_addr_change(a);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "datahub: reg_addr_change org_reg_addr->reg_type should not be zero!");
  VRegAddr w = addr(0, 1, 0, 3, 7, 1, 2);
  ::testing::internal::CaptureStdout();
  write_reg_addr_change(w);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(addr_of(w), 7);
}

TEST(AddrNorm, WriteNormalisationKeepsTheCount) {
  VRegAddr a = addr(0, 1, 4, 3, 10, 1, 1);
  write_reg_addr_change(a);
  EXPECT_EQ(addr_of(a), 2);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.byteOffset, 2);
}

TEST(AddrNorm, DataSize) {
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 0, 3, 0, 9)), 2);
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 0, 3, 0, 0)), 0);
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 1, 3, 0, 5)), 5);
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 2, 3, 0, 5)), 10);
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 4, 3, 0, 32767)), 131068);  // no 16-bit wrap
  EXPECT_EQ(cal_commbuf_size(addr(0, 1, 3, 3, 0, 5)), 0);
  EXPECT_LT(cal_commbuf_size(addr(0, 1, 2, 3, 0, -1)), 0);
  EXPECT_LT(cal_commbuf_size(addr(0, 1, 0, 3, 0, -1)), 0);
}

TEST(AddrNorm, ModbusBitBlock) {
  VRegAddr a = addr(0, 1, 0, 5, 37, 20, 1);
  EXPECT_TRUE(is_modbus_bit_block(a, 50));
  EXPECT_FALSE(is_modbus_bit_block(a, 51));
  EXPECT_FALSE(is_modbus_bit_block(addr(0, 1, 0, 4, 37, 20), 50));
  change_REG_ADDR_temp_to_Modbus_Extend(a);
  EXPECT_EQ(a.regType, 3);
  EXPECT_EQ(a.elemBytes, 2);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(addr_of(a), 2);
  VRegAddr b = addr(0, 1, 0, 6, 16, 16, 1);
  change_REG_ADDR_temp_to_Modbus_Extend(b);
  EXPECT_EQ(b.regType, 4);
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(addr_of(b), 1);
}

TEST(AddrNorm, ModbusSubAnswerStartsAtTheBitOffset) {
  // Words 2 and 3 of the block; bit 37 is bit 5 of word 2.
  const uint8_t words[4] = {0xE0, 0xFF, 0x0F, 0x00};  // bits 5.. of word 2 set, word 3 low 4 bits
  uint8_t out[16];
  memset(out, 0xAA, sizeof out);
  int n = produce_sub_read_ack_pack_Modbus_Extend(out, 20, words, 2, 5);
  EXPECT_EQ(n, 7);
  // {01, bit count 20, bits}: 11 bits from word 2, then 4 of word 3, then zeros.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7),
            (std::vector<uint8_t>{0x01, 20, 0x00, 0xFF, 0x7F, 0x00, 0x00}));
  EXPECT_EQ(out[7], 0xAA);
}

TEST(AddrNorm, HalfWordExchange) {
  uint8_t d[8] = {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4};
  simens_change(d, 2);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x22, 3, 4, 1, 2}));
}

TEST(AddrNorm, BitCopies) {
  const uint8_t src[2] = {0b10110100, 0b00000011};
  uint8_t dst[2] = {0xFF, 0xFF};
  bit_cpy(dst, src, 6, 2);  // bits 2..7 -> 0..5: 101101
  EXPECT_EQ(dst[0], 0b11101101);
  EXPECT_EQ(dst[1], 0xFF);
  bit_cpy(dst, src, 4, 6);  // across the byte: bits 6..9 = 0,1,1,1 -> 1110
  EXPECT_EQ(dst[0] & 0x0F, 0b1110);
  uint8_t d2[2] = {0x00, 0xF0};
  const uint8_t one[1] = {0b101};
  michael_bit_cpy(d2, one, 3, 7);  // to bits 7, 8, 9
  EXPECT_EQ(d2[0], 0x80);
  EXPECT_EQ(d2[1], 0xF2);
}

TEST(AddrNorm, DriverSets) {
  for (int d : {1, 21, 450, 452, 454, 456, 550}) EXPECT_TRUE(is_exchange_driver(d)) << d;
  for (int d : {38, 39, 57}) EXPECT_TRUE(is_offset_driver(d)) << d;
  for (int d : {0, 2, 50, 451, 551, -1}) {
    EXPECT_FALSE(is_exchange_driver(d)) << d;
    EXPECT_FALSE(is_offset_driver(d)) << d;
  }
}

}  // namespace
}  // namespace datahub
