// The registers of the demo's panel: PLC bits of station 1 on device port 0 and the panel's own LB
// and LW registers, each naming this panel's server id. Shared by the demo's screens and the tests
// that drive them.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace demo {

// This panel's server id: every register of the demo names it.
inline constexpr uint8_t kPanelId = 1;

// Bit registers have no address unit and no element size: datahub scales the address of any unit
// 1, 2 or 4 by the element size, and complains of a bit address that has one.
inline VRegAddr plcBit(uint32_t bit) {
  VRegAddr a;
  a.serverId = kPanelId;
  a.devicePort = 0;
  a.station = 1;
  a.addrUnit = 0;
  a.elemBytes = 0;
  a.regType = 1;
  a.address = bit;
  a.count = 1;
  return a;
}
inline VRegAddr localBit(uint8_t type, uint32_t address) {
  VRegAddr a;
  a.serverId = kPanelId;
  a.addrUnit = 0;
  a.elemBytes = 0;
  a.regType = type;
  a.address = address;
  a.count = 1;
  return a;
}
inline VRegAddr lbBit(uint32_t address) { return localBit(254, address); }
inline VRegAddr lwBit(uint32_t word, uint32_t bit) { return localBit(249, word * 16 + bit); }
inline VRegAddr lwWord(uint32_t word) {
  VRegAddr a;
  a.serverId = kPanelId;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = word;
  a.count = 1;
  return a;
}

}  // namespace demo
