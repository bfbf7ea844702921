// Read-change-write operations on one value (toggle, step up and down with limits, ping-pong) and
// the packed BCD they may work through. The port worker applies them to PLC values, the local
// register service to the panel's own.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace datahub {

// 1, 10, ... 10^9.
extern const int32_t power10_X[10];

// Packed BCD of n bytes, two digits a byte, the least significant digit in the low nibble of the
// first byte. Digits above 9 are taken as they stand.
uint32_t cvtBcdToBin(const uint8_t* p, int n);
void cvtBinToBcd(uint32_t v, uint8_t* p, int n);

// Operation record (20 bytes, little-endian): code, step, first limit, second limit, state.
inline constexpr int kRwOpSize = 20;
struct RwOperation {
  int32_t code = 0, step = 0, limit1 = 0, limit2 = 0, state = 0;
  static RwOperation decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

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
