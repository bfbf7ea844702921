// The panel's own registers as the demo's components name them: LB bits, bits of LW words and LW
// words of this panel (server id kPanelId), served by the panel itself.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace demo {

// This panel's server id: every register of the demo names it.
inline constexpr uint8_t kPanelId = 1;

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
