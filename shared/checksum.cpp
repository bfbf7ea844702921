/*
 * Computes byte sums cut to 8 bits or kept in 32, and a check word that crc16_ccitt_words builds
 * by feeding each step's result into the next.
 */
#include "shared/checksum.h"

uint8_t getCheckSum(const uint8_t* p, int n) {
  if (p == nullptr || n <= 0) return 0;
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += p[i];
  return static_cast<uint8_t>(sum);
}

uint8_t getCheckSum(std::span<const uint8_t> bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

uint32_t byteSum32(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

uint16_t crc16_ccitt(uint16_t c, uint16_t w) {
  unsigned v = c ^ w;
  // With c 0 and w 0x0100, seven shifts reach 0x8000 and the eighth gives 0x1021.
  for (int i = 0; i < 8; ++i) v = (v & 0x8000u) ? ((v << 1) ^ 0x1021u) & 0xFFFFu : (v << 1) & 0xFFFFu;
  return static_cast<uint16_t>(v);
}

uint16_t crc16_ccitt_words(std::span<const uint8_t> bytes, uint16_t start) {
  uint16_t c = start;
  size_t i = 0;
  // Written as i + 1 because size() - 1 would wrap for an empty range.
  for (; i + 1 < bytes.size(); i += 2)
    c = crc16_ccitt(c, static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  if (i < bytes.size()) c = crc16_ccitt(c, bytes[i]);
  return c;
}
