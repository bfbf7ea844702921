// Global records of gui that many layers read: the hardware information block of the board, the
// panel's network settings and the project's device port records. They are filled once at start
// (the hardware block by the screen start-up, the other two by the project reader) and only read
// afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/com_port_record.h"
#include "shared/sram_map.h"

// The hardware information block of the board (SRAM and EEPROM bytes 32-59), read from SRAM at
// start; byte 6 is the panel model code that every model table is indexed by.
extern HwInfoBlock eeHwInfo;

// The panel model code (eeHwInfo byte 6); 0 until the block is loaded.
inline int panelModel() { return eeHwInfo.modelCode(); }

// The network block of the project (16 bytes): IPv4 address, gateway and mask as 32-bit words whose
// most significant byte is the first dotted number, then the panel's own server id as a signed
// 16-bit value at bytes 14-15.
struct VLocalIPInfo {
  static constexpr size_t kSize = 16;

  uint32_t ipAddr = 0;   // bytes 0-3
  uint32_t gateway = 0;  // bytes 4-7
  uint32_t netMask = 0;  // bytes 8-11
  uint16_t spare = 0;    // bytes 12-13, carried unchanged
  int16_t ownId = 0;     // bytes 14-15: this panel's own server id (its station number)

  // Little-endian field by field; the caller provides kSize bytes.
  void decode(const uint8_t* p);
  void encode(uint8_t* out) const;

  // Applies the address to the network interface (defined with the network set-up).
  void setNet() const;
};
extern VLocalIPInfo local_ip_info;

// This panel's own server id, the id that makes a register address native.
inline int ownServerId() { return local_ip_info.ownId; }

// One device port record of the project (layout in ComPortRecord).
struct VComInfo : ComPortRecord {
  VComInfo() = default;
  explicit VComInfo(const ComPortRecord& r) : ComPortRecord(r) {}

  // The first record of glob_com_info whose device port number (byte 0) is port, or null.
  static const VComInfo* FindItem(unsigned port);

  // Serves the serial link between panels when this record names it (defined with the panel links).
  void doSerialLinkHmis() const;
};

// The project's port records (PORT_MAX of them). Filled by the project reader before any register
// traffic starts; read without a lock afterwards.
extern std::vector<VComInfo> glob_com_info;
