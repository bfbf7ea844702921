// Read-change-write operations and their BCD.
#include "datahub/rw_op.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shared/byteio.h"
#include "tests/datahub/table_helpers.h"

namespace datahub {
namespace {

using testing::addr;

struct Result {
  int32_t value;
  int32_t state;
};

// Applies an operation to a word (or to `elem` x `count` bytes) holding v.
Result apply(int32_t code, int32_t step, int32_t l1, int32_t l2, int32_t state, int32_t v, int elem = 2,
             int16_t count = 1, uint8_t kind = 0) {
  VRegAddr a = addr(0, 1, elem, 3, 0, count);
  a.dataKind = kind;
  uint8_t buf[4] = {};
  byteio::put_i32le(buf, v);
  RwOperation op{code, step, l1, l2, state};
  uint8_t rec[kRwOpSize];
  op.encode(rec);
  process_rw_operation(a, buf, sizeof buf, rec);
  const int w = rw_value_width(a);
  int32_t out = w == 1 ? buf[0] : w == 2 ? byteio::get_i16le(buf) : byteio::get_i32le(buf);
  return {out, RwOperation::decode(rec).direction};
}

TEST(RwOperation, Table) {
  struct Case {
    const char* what;
    int32_t code, step, l1, l2, state, v;
    int32_t want, want_state;
  } cases[] = {
      {"toggle", 1, 0, 0, 0, 7, 1, 0, 2},
      {"step up past L1 wraps to 0", 2, 1, 9, 0, 7, 9, 0, 2},
      {"step up within L1", 2, 1, 9, 0, 7, 8, 9, 2},
      {"step down below L1 stops at L1", 3, 5, 2, 0, 7, 4, 2, 2},
      {"ping-pong up to L1 turns", 4, 5, 10, 0, 1, 8, 10, 0},
      {"ping-pong down", 4, 5, 10, 0, 0, 10, 5, 0},
      {"ping-pong down to L2 turns", 4, 5, 10, 2, 0, 5, 2, 1},
      {"step up past L1 goes to L2", 5, 3, 10, -4, 7, 9, -4, 2},
      {"step down below L2 goes to L1", 6, 3, 10, 0, 7, 2, 10, 2},
      {"step up stops at L1, state kept", 8, 3, 10, 0, 7, 9, 10, 7},
      {"unknown code: unchanged", 7, 3, 10, 0, 9, 4, 4, 9},
      {"comparisons are signed", 3, 1, -5, 0, 0, -5, -5, 2},
  };
  for (const Case& c : cases) {
    Result r = apply(c.code, c.step, c.l1, c.l2, c.state, c.v);
    EXPECT_EQ(r.value, c.want) << c.what;
    EXPECT_EQ(r.state, c.want_state) << c.what;
  }
}

TEST(RwOperation, ValueWidthFromElementSizeTimesCount) {
  // A word is signed: 0x7FFF + 1 wraps to -32768, the low 16 bits stored.
  EXPECT_EQ(apply(8, 1, 40000, 0, 0, 0x7FFF).value, -32768);
  // Two words make one 32-bit value.
  EXPECT_EQ(apply(2, 1, 0x7FFFFFFF, 0, 0, 0xFFFF, 2, 2).value, 0x10000);
  // A byte is unsigned.
  EXPECT_EQ(apply(8, 1, 1000, 0, 0, 0xFF, 1, 1).value, 0x100 & 0xFF);
  // Wrapping 32-bit arithmetic.
  EXPECT_EQ(apply(8, 1, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF, 4, 1).value, static_cast<int32_t>(0x80000000));
}

TEST(RwOperation, OtherSizesCountAsZeroAndTakeTheResultAsFourBytes) {
  struct Case {
    const char* what;
    int elem;
    int16_t count;
    uint8_t kind;
    RwOperation op;
    std::vector<uint8_t> before, after;
    int32_t state;
  } cases[] = {
      {"three words, step up", 2, 3, 0, {2, 7, 100, 0, 5}, {9, 9, 9, 9, 9, 9}, {7, 0, 0, 0, 9, 9}, 2},
      {"three words, toggle",
       2,
       3,
       0,
       {1, 0, 0, 0, 0},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {1, 0, 0, 0, 0xFF, 0xFF},
       2},
      {"three words, negative",
       2,
       3,
       0,
       {3, 2, -10, 0, 0},
       {1, 2, 3, 4, 5, 6},
       {0xFE, 0xFF, 0xFF, 0xFF, 5, 6},
       2},
      {"ping-pong from 0 up", 2, 3, 0, {4, 5, 10, 0, 1}, {9, 9, 9, 9, 9, 9}, {5, 0, 0, 0, 9, 9}, 1},
      {"two double words", 4, 2, 0, {8, 3, 10, 0, 6}, {1, 1, 1, 1, 1, 1, 1, 1}, {3, 0, 0, 0, 1, 1, 1, 1}, 6},
      {"BCD, eight digits",
       2,
       3,
       1,
       {2, 12, 99, 0, 0},
       {0x99, 0x99, 0x99, 0x99, 7, 7},
       {0x12, 0, 0, 0, 7, 7},
       2},
      {"three bytes: as far as they reach", 1, 3, 0, {2, 1, 100, 0, 0}, {9, 9, 9}, {1, 0, 0}, 2},
      {"unknown code: 0 written", 2, 3, 0, {7, 3, 10, 0, 4}, {9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 9, 9}, 4},
  };
  for (const Case& c : cases) {
    VRegAddr a = addr(0, 1, c.elem, 3, 0, c.count);
    a.dataKind = c.kind;
    std::vector<uint8_t> buf = c.before;
    uint8_t rec[kRwOpSize];
    c.op.encode(rec);
    process_rw_operation(a, buf.data(), static_cast<int32_t>(buf.size()), rec);
    EXPECT_EQ(buf, c.after) << c.what;
    EXPECT_EQ(RwOperation::decode(rec).direction, c.state) << c.what;
  }
}

TEST(RwOperation, OneByteValueKeepsItsNeighbours) {
  // A bit link owns a buffer of exactly one byte: only that byte is read and written.
  auto buf = std::make_unique<uint8_t[]>(1);
  buf[0] = 0xA4;
  uint8_t rec[kRwOpSize];
  RwOperation{1, 0, 0, 0, 0}.encode(rec);
  process_rw_operation(addr(0, 1, 0, 3, 2, 1), buf.get(), 1, rec);
  EXPECT_EQ(buf[0], 0xA5);
  // A buffer shorter than the value is left alone.
  RwOperation{2, 1, 100, 0, 0}.encode(rec);
  process_rw_operation(addr(0, 1, 2, 3, 0, 1), buf.get(), 1, rec);
  EXPECT_EQ(buf[0], 0xA5);
}

TEST(RwOperation, Bcd) {
  EXPECT_EQ(power10_X[0], 1);
  EXPECT_EQ(power10_X[9], 1000000000);
  uint8_t p[4] = {0x21, 0x43, 0x65, 0x87};
  EXPECT_EQ(cvtBcdToBin(p, 4), 87654321u);
  EXPECT_EQ(cvtBcdToBin(p, 1), 21u);
  uint8_t q[2];
  cvtBinToBcd(1234, q, 2);
  EXPECT_EQ(q[0], 0x34);
  EXPECT_EQ(q[1], 0x12);
  cvtBinToBcd(123456, q, 2);  // only the digits that fit
  EXPECT_EQ(q[0], 0x56);
  EXPECT_EQ(q[1], 0x34);
  // A BCD word 0x0099 stepped up to L1 99 stays 0x0099.
  EXPECT_EQ(apply(8, 1, 99, 0, 0, 0x0099, 2, 1, 1).value, 0x0099);
  // BCD 0x0019 + 1 = 0x0020.
  EXPECT_EQ(apply(2, 1, 99, 0, 0, 0x0019, 2, 1, 1).value, 0x0020);
  // The data-type bits (4-7) do not matter, the conversion kind (bits 0-2) does: kind 2 is a bit
  // number, not BCD.
  EXPECT_EQ(apply(2, 1, 99, 0, 0, 0x0019, 2, 1, 0x21).value, 0x0020);
  EXPECT_EQ(apply(2, 1, 99, 0, 0, 0x0019, 2, 1, 2).value, 0x001A);
  // A BCD byte, 2 digits.
  EXPECT_EQ(apply(2, 1, 99, 0, 0, 0x98, 1, 1, 1).value, 0x99);
  // A BCD double word, 8 digits.
  EXPECT_EQ(apply(2, 1, 99999999, 0, 0, 0x09999999, 4, 1, 1).value, 0x10000000);
}

}  // namespace
}  // namespace datahub
