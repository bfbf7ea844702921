/*
 * Converts a port record to and from its 32 bytes, field by field at fixed offsets, so the layout
 * does not depend on how the compiler pads the struct. encode and decode must keep the same
 * offsets.
 */
#include "shared/com_port_record.h"

#include "shared/byteio.h"

using namespace byteio;

// setting16, setting20 and station are not set here and keep their zero defaults.
ComPortRecord ComPortRecord::launcherDefault(uint8_t device) {
  ComPortRecord r;
  r.deviceNo = device;
  r.workingMode = kModeRs232;
  r.dataBits = 8;
  r.parity = 0;
  r.baud = 9600;
  r.stopBits = 1;
  r.slaveFlag = 0;
  r.driverNo = 1;
  r.setting12 = 5;
  r.maxWords = 120;
  r.maxBits = 1000;
  r.wordGap = 4;
  r.bitGap = 32;
  return r;
}

// The fields cover all 32 bytes without a gap, so out needs no clearing beforehand.
void ComPortRecord::encode(std::span<uint8_t, kSize> out) const {
  uint8_t* p = out.data();
  p[0] = deviceNo;
  p[1] = workingMode;
  p[2] = dataBits;
  p[3] = parity;
  put_u32le(p + 4, baud);
  p[8] = stopBits;
  p[9] = slaveFlag;
  put_u16le(p + 10, driverNo);
  put_u32le(p + 12, setting12);
  put_u32le(p + 16, setting16);
  put_u32le(p + 20, setting20);
  put_i16le(p + 24, station);
  put_u16le(p + 26, maxWords);
  put_u16le(p + 28, maxBits);
  p[30] = wordGap;
  p[31] = bitGap;
}

std::array<uint8_t, ComPortRecord::kSize> ComPortRecord::encode() const {
  std::array<uint8_t, kSize> out{};
  encode(std::span<uint8_t, kSize>(out));
  return out;
}

std::optional<ComPortRecord> ComPortRecord::decode(std::span<const uint8_t> in) {
  // This one check covers the unchecked pointer reads below. Longer input is accepted and the
  // bytes after the 32nd are ignored.
  if (in.size() < kSize) return std::nullopt;
  const uint8_t* p = in.data();
  ComPortRecord r;
  r.deviceNo = p[0];
  r.workingMode = p[1];
  r.dataBits = p[2];
  r.parity = p[3];
  r.baud = get_u32le(p + 4);
  r.stopBits = p[8];
  r.slaveFlag = p[9];
  r.driverNo = get_u16le(p + 10);
  r.setting12 = get_u32le(p + 12);
  r.setting16 = get_u32le(p + 16);
  r.setting20 = get_u32le(p + 20);
  r.station = get_i16le(p + 24);
  r.maxWords = get_u16le(p + 26);
  r.maxBits = get_u16le(p + 28);
  r.wordGap = p[30];
  r.bitGap = p[31];
  return r;
}
