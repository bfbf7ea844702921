#include "datahub/addr_norm.h"

#include <cstdio>

#include "shared/byteio.h"

namespace datahub {

bool is_exchange_driver(int d) {
  return d == 1 || d == 21 || d == 450 || d == 452 || d == 454 || d == 456 || d == 550;
}

bool is_offset_driver(int d) { return d == 38 || d == 39 || d == 57; }

int32_t cal_commbuf_size(const VRegAddr& a) {
  if (!isElementSize(a.elemBytes)) return 0;
  // A negative bit count stays negative (refused by every caller).
  if (a.elemBytes == 0 && a.count < 0) return a.count;
  return elementBytes(a.elemBytes, a.count);
}

namespace {

void scale_address(VRegAddr& a, bool report) {
  if (a.addrUnit != 1 && a.addrUnit != 2 && a.addrUnit != 4) return;
  if (a.elemBytes == 0) {
    if (report) printf("datahub: reg_addr_change org_reg_addr->reg_type should not be zero!");
    return;
  }
  // The product is formed in 64 bits because a 32-bit address times 4 can overflow; the division
  // drops the remainder.
  int64_t scaled = static_cast<int64_t>(addr_of(a)) * a.addrUnit / a.elemBytes;
  set_addr(a, static_cast<int32_t>(scaled));
}

}  // namespace

// With byte addresses and 4-byte elements, address 10 and count 3 become byteOffset 2, count 4 and
// address 2. The offset has to be read before scaling, which loses it.
void reg_addr_change(VRegAddr& a) {
  if (a.addrUnit == 1 && a.elemBytes == 4) {
    a.byteOffset = static_cast<int16_t>(addr_of(a) % 4);
    // The block must reach the value's last bytes.
    if (a.byteOffset != 0) a.count = static_cast<int16_t>(a.count + 1);
  }
  scale_address(a, true);
}

void write_reg_addr_change(VRegAddr& a) {
  if (a.addrUnit == 1 && a.elemBytes == 4) a.byteOffset = static_cast<int16_t>(addr_of(a) % 4);
  scale_address(a, false);
}

bool is_modbus_bit_block(const VRegAddr& a, int driver) {
  return driver == kModbusDriver && (a.regType == 5 || a.regType == 6);
}

// Address 20 with 30 bits gives (4 + 30 + 15) / 16 = 3 words from word 1, covering bits 16 to 63.
void change_REG_ADDR_temp_to_Modbus_Extend(VRegAddr& a) {
  int32_t addr = addr_of(a);
  a.regType = static_cast<uint8_t>(a.regType - 2);
  a.elemBytes = 2;
  a.count = static_cast<int16_t>((addr % 16 + a.count + 15) / 16);
  set_addr(a, addr / 16);
}

int produce_sub_read_ack_pack_Modbus_Extend(uint8_t* out, int bit_count, const uint8_t* words, int nwords,
                                            int bit_offset) {
  int size = modbus_sub_answer_size(nwords);
  // bit_cpy leaves the unused bits of its last byte as they were, so the padding must be cleared
  // beforehand.
  for (int i = 0; i < size; ++i) out[i] = 0;
  out[0] = 1;
  byteio::put_u16le(out + 1, static_cast<uint16_t>(bit_count));
  // Every bit taken lies inside the nwords words: o + count <= 16 x nwords by the conversion.
  int avail = 16 * nwords - bit_offset;
  int n = bit_count < avail ? bit_count : avail;
  if (n > 0) bit_cpy(out + 3, words, n, bit_offset);
  return size;
}

void simens_change(uint8_t* data, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t* g = data + 4 * i;
    uint8_t b0 = g[0], b1 = g[1];
    g[0] = g[2];
    g[1] = g[3];
    g[2] = b0;
    g[3] = b1;
  }
}

void bit_cpy(uint8_t* dst, const uint8_t* src, int n, int src_bit) {
  for (int i = 0; i < n; ++i) {
    int s = src_bit + i;
    bool on = (src[s / 8] >> (s % 8)) & 1;
    if (on)
      dst[i / 8] = static_cast<uint8_t>(dst[i / 8] | (1u << (i % 8)));
    else
      dst[i / 8] = static_cast<uint8_t>(dst[i / 8] & ~(1u << (i % 8)));
  }
}

// Bits outside the range keep their values: 4 bits at dst_bit 6 change bits 6 and 7 of byte 0 and
// bits 0 and 1 of byte 1.
void michael_bit_cpy(uint8_t* dst, const uint8_t* src, int n, int dst_bit) {
  for (int i = 0; i < n; ++i) {
    int d = dst_bit + i;
    bool on = (src[i / 8] >> (i % 8)) & 1;
    if (on)
      dst[d / 8] = static_cast<uint8_t>(dst[d / 8] | (1u << (d % 8)));
    else
      dst[d / 8] = static_cast<uint8_t>(dst[d / 8] & ~(1u << (d % 8)));
  }
}

}  // namespace datahub
