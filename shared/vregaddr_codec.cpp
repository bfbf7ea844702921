/*
 * Packs a register address into its 16-byte record and back, one field at a time, so the bytes do
 * not depend on struct padding. Both directions share one table of positions, which keeps them
 * inverse to each other. Values are not checked for range or meaning.
 */
#include "shared/vregaddr_codec.h"

#include "shared/byteio.h"

namespace {
// Byte positions of the record.
constexpr size_t kServerId = 0, kDevicePort = 1, kStation = 2, kAddrUnit = 3, kElemBytes = 4, kRegType = 5,
                 kByteOffset = 6, kAddress = 8, kCount = 12, kDataKind = 14, kFlags = 15;
// Flags is the last byte, so changing the record size without moving it stops the build.
static_assert(kFlags + 1 == VRegAddr::kSize);
}  // namespace

void VRegAddr::encode(uint8_t* out) const {
  out[kServerId] = serverId;
  out[kDevicePort] = devicePort;
  out[kStation] = station;
  out[kAddrUnit] = addrUnit;
  out[kElemBytes] = elemBytes;
  out[kRegType] = regType;
  byteio::put_i16le(out + kByteOffset, byteOffset);
  byteio::put_u32le(out + kAddress, address);
  byteio::put_i16le(out + kCount, count);
  out[kDataKind] = dataKind;
  out[kFlags] = flags;
}

std::array<uint8_t, VRegAddr::kSize> VRegAddr::toBytes() const {
  std::array<uint8_t, kSize> b{};
  encode(b.data());
  return b;
}

VRegAddr VRegAddr::decode(const uint8_t* p) {
  VRegAddr a;
  a.serverId = p[kServerId];
  a.devicePort = p[kDevicePort];
  a.station = p[kStation];
  a.addrUnit = p[kAddrUnit];
  a.elemBytes = p[kElemBytes];
  a.regType = p[kRegType];
  a.byteOffset = byteio::get_i16le(p + kByteOffset);
  a.address = byteio::get_u32le(p + kAddress);
  a.count = byteio::get_i16le(p + kCount);
  a.dataKind = p[kDataKind];
  a.flags = p[kFlags];
  return a;
}

std::optional<VRegAddr> VRegAddr::fromBytes(std::span<const uint8_t> bytes) {
  // The length check that decode leaves to its caller; bytes after the sixteenth are ignored.
  if (bytes.size() < kSize) return std::nullopt;
  return decode(bytes.data());
}
