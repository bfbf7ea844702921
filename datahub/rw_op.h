// Read-change-write operations on one value (toggle, step up and down with limits, ping-pong) and
// the packed BCD they may work through. The port worker applies them to PLC values, the local
// register service to the panel's own.
#pragma once

#include <cstdint>

#include "shared/bcd.h"
#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

// The BCD digit weights 1, 10, ... 10^9, as the worker's signed arithmetic takes them.
struct Power10 {
  constexpr int32_t operator[](int i) const { return static_cast<int32_t>(bcd::power10[i]); }
};
inline constexpr Power10 power10_X{};

using bcd::cvtBcdToBin;
using bcd::cvtBinToBcd;

// Operation record: operation code (mode), step, first limit, second limit, state (direction).
inline constexpr int kRwOpSize = static_cast<int>(regpack::kRcwOpSize);
using RwOperation = regpack::RcwOp;

// The value's width in bytes for an address: element size x count of 0 or 1 one byte, 2 a signed
// word, 4 a 32-bit word; 0 for any other product (the value is then 0, and the result is written
// as 4 bytes at the start of the data).
int rw_value_width(const VRegAddr& a);
// BCD only for the BCD conversion kind (data kind bits 0-2 equal to 1).
inline bool rw_is_bcd(const VRegAddr& a) { return (a.dataKind & 7) == 1; }

// Applies the operation `op` (20 bytes, its state updated in place) to the value at the start of
// buf. Only the value's own bytes are read and written (4 bytes for a value of another size), and
// never beyond buf_len; a buffer shorter than a bit, byte, word or double word is left alone.
void process_rw_operation(const VRegAddr& a, uint8_t* buf, int32_t buf_len, uint8_t* op);

}  // namespace datahub
