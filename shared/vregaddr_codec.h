// VRegAddr: the 16-byte register address that gui stores in project records, carries inside every
// RegPack request and datahub keys its blocks by. One little-endian layout in files, in memory
// records and on the wire; this is its field-by-field codec.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct VRegAddr {
  static constexpr size_t kSize = 16;

  uint8_t serverId = 0;    // byte 0: panel whose communication server owns the register
  uint8_t devicePort = 0;  // byte 1
  uint8_t station = 0;     // byte 2
  uint8_t addrUnit = 0;    // byte 3: bytes that one address step covers
  uint8_t elemBytes = 0;   // byte 4: bytes per element, 0 = bit register
  uint8_t regType = 0;     // byte 5: below 232 PLC types, 232-255 the panel's own spaces
  int16_t byteOffset = 0;  // bytes 6-7: 0 from gui; datahub's normalisation keeps a byte offset here
  uint32_t address = 0;    // bytes 8-11: element or bit address (datahub reads it signed)
  int16_t count = 0;       // bytes 12-13: elements, or bits of a bit register
  uint8_t dataKind = 0;    // byte 14: bits 0-2 conversion kind, bits 4-7 data-type bytes
  uint8_t flags = 0;       // byte 15: bit 6 station from the PLC-id table, bit 7 unsigned values

  bool operator==(const VRegAddr&) const = default;

  // Writes the 16 bytes at out (the caller provides kSize bytes).
  void encode(uint8_t* out) const;
  std::array<uint8_t, kSize> toBytes() const;
  // Reads 16 bytes at p (the caller has checked they are there).
  static VRegAddr decode(const uint8_t* p);
  // nullopt when fewer than 16 bytes are given.
  static std::optional<VRegAddr> fromBytes(std::span<const uint8_t> bytes);
};

// The element-bytes rule: the data bytes of `count` (0 or more) elements of `elemBytes` bytes each,
// a bit register's (element bytes 0) bits rounded up to whole bytes.
constexpr int32_t elementBytes(int elemBytes, int32_t count) {
  return elemBytes == 0 ? (count + 7) / 8 : elemBytes * count;
}
// The element sizes a PLC register has: bits, bytes, words and double words.
constexpr bool isElementSize(int elemBytes) {
  return elemBytes == 0 || elemBytes == 1 || elemBytes == 2 || elemBytes == 4;
}
