#include "datahub/rw_op.h"

#include <algorithm>
#include <cstring>

#include "shared/byteio.h"

namespace datahub {

// The product decides, so two 2-byte elements count as one 32-bit value, while three give 6 and so
// 0. Bit elements have size 0 and use one byte.
int rw_value_width(const VRegAddr& a) {
  const int32_t product = int32_t{a.elemBytes} * a.count;
  switch (product) {
    case 0:
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 4;
    default:
      return 0;
  }
}

namespace {

// Signed 32-bit arithmetic that wraps as the panel's does, without undefined overflow.
int32_t add(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
int32_t sub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

}  // namespace

void process_rw_operation(const VRegAddr& a, uint8_t* buf, int32_t buf_len, uint8_t* op_bytes) {
  int width = rw_value_width(a);
  // A register of any other size counts as 0; the result goes back as a 32-bit value at the start
  // of its data, as far as the data reach.
  const bool other_size = width == 0;
  if (width > buf_len) width = 0;
  const bool bcd = rw_is_bcd(a);
  int32_t v = 0;
  if (width != 0) {
    if (bcd)
      v = static_cast<int32_t>(cvtBcdToBin(buf, width));
    else if (width == 1)
      v = buf[0];
    else if (width == 2)
      v = byteio::get_i16le(buf);
    else
      v = byteio::get_i32le(buf);
  }
  RwOperation op = RwOperation::decode(op_bytes);
  const int32_t s = op.step, L1 = op.limit1, L2 = op.limit2;
  switch (op.mode) {
    case 1:
      v ^= 1;
      op.direction = 2;
      break;
    case 2:
      v = add(v, s);
      if (v > L1) v = 0;
      op.direction = 2;
      break;
    case 3:
      v = sub(v, s);
      if (v < L1) v = L1;
      op.direction = 2;
      break;
    case 4:
      if (op.direction == 1) {
        v = add(v, s);
        if (v > L1) {
          v = L1;
          op.direction = 0;
        }
      } else {
        v = sub(v, s);
        if (v < L2) {
          v = L2;
          op.direction = 1;
        }
      }
      break;
    case 5:
      v = add(v, s);
      if (v > L1) v = L2;
      op.direction = 2;
      break;
    case 6:
      v = sub(v, s);
      if (v < L2) v = L1;
      op.direction = 2;
      break;
    case 8:
      v = add(v, s);
      if (v > L1) v = L1;
      break;
    default:
      break;
  }
  if (other_size) {
    uint8_t out[4];
    if (bcd)
      cvtBinToBcd(static_cast<uint32_t>(v), out, 4);
    else
      byteio::put_i32le(out, v);
    memcpy(buf, out, static_cast<size_t>(std::clamp<int32_t>(buf_len, 0, 4)));
  } else if (width != 0) {
    if (bcd) {
      cvtBinToBcd(static_cast<uint32_t>(v), buf, width);
    } else if (width == 1) {
      buf[0] = static_cast<uint8_t>(v);
    } else if (width == 2) {
      byteio::put_u16le(buf, static_cast<uint16_t>(v));
    } else {
      byteio::put_i32le(buf, v);
    }
  }
  op.encode(op_bytes);
}

}  // namespace datahub
