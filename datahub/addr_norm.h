// Register address normalisation and the byte and bit handling of answers and stores. Addresses
// arrive in the PLC's own units (byte, word, double-word or bit-in-word addresses); the tables,
// read areas and plug-in requests count in elements of the register's element size.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace datahub {

// Driver sets by the driver number of the address's device port.
bool is_exchange_driver(int driver);  // 1, 21, 450, 452, 454, 456, 550: 16-bit halves exchanged
bool is_offset_driver(int driver);    // 38, 39, 57: data from the byte offset, unchanged
inline constexpr int kModbusDriver = 50;

inline int32_t addr_of(const VRegAddr& a) { return static_cast<int32_t>(a.address); }
inline void set_addr(VRegAddr& a, int32_t v) { a.address = static_cast<uint32_t>(v); }

// Data size of an address in bytes: bits (count + 7) / 8, element size 1, 2, 4 count x size, any
// other element size 0. Negative for a negative count. Computed in 32 bits: a 16-bit result would
// wrap for large counts of words and double words.
int32_t cal_commbuf_size(const VRegAddr& a);

// Request normalisation, in place.
void reg_addr_change(VRegAddr& a);
// Write normalisation: the same without the growth of the count and without the message.
void write_reg_addr_change(VRegAddr& a);

// Driver 50, register types 5 and 6: a bit block becomes the word block that holds its bits.
bool is_modbus_bit_block(const VRegAddr& a, int driver);
void change_REG_ADDR_temp_to_Modbus_Extend(VRegAddr& a);
// The block-read sub-answer of such a block at out: {01, bit count, the bits}, padded with zeros to
// 3 + 2 x words bytes, which is what it occupies and returns. `words` holds `nwords` words of block
// data, `bit_offset` is the unconverted address mod 16.
int produce_sub_read_ack_pack_Modbus_Extend(uint8_t* out, int bit_count, const uint8_t* words, int nwords,
                                            int bit_offset);
// Bytes the sub-answer above occupies.
inline int modbus_sub_answer_size(int nwords) { return 3 + 2 * nwords; }

// Exchanges the 16-bit halves of each of n 4-byte groups: b0 b1 b2 b3 -> b2 b3 b0 b1.
void simens_change(uint8_t* data, int n);

// n bits from src (from bit src_bit) to dst from bit 0; bits least significant first in bytes.
void bit_cpy(uint8_t* dst, const uint8_t* src, int n, int src_bit);
// n bits from src bit 0 to dst from bit dst_bit.
void michael_bit_cpy(uint8_t* dst, const uint8_t* src, int n, int dst_bit);

}  // namespace datahub
