// The two checks that close the records the programs exchange: the 8-bit byte sum of every
// RegPack, panel link frame, PC-link frame and FIFO message, and the CRC step that guards the
// settings kept in battery SRAM. gui, datahub and servo all call this one code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Sum of the n bytes modulo 256; 0 for n <= 0.
uint8_t getCheckSum(const uint8_t* p, int n);
uint8_t getCheckSum(std::span<const uint8_t> bytes);

// The sum of the bytes as unsigned values in 32 bits (wrapping): the check of a whole file that the
// PC link's download and upload carry.
uint32_t byteSum32(std::span<const uint8_t> bytes);

// The same sum under the names datahub and servo use.
inline uint8_t check_sum(const uint8_t* p, int n) { return getCheckSum(p, n); }
inline uint8_t GetCheckSum(const uint8_t* p, int n) { return getCheckSum(p, n); }

// One step of the battery-SRAM check word: c ^= w, then eight shifts with polynomial 0x1021
// (no reflection, no final XOR). The word is fed whole but only eight shifts follow, so this is not
// the usual sixteen-shift word CRC; fed with a byte in the high half it is the common byte step.
uint16_t crc16_ccitt(uint16_t c, uint16_t w);

// The check word over a byte range read as little-endian 16-bit words (start value 0 unless
// given). An odd last byte is fed as a word whose high half is 0.
uint16_t crc16_ccitt_words(std::span<const uint8_t> bytes, uint16_t start = 0);
