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

// Whether the panel model has a touch screen, and panel keys.
bool modelHasTouchReader(int model);
bool modelHasKeyReader(int model);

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
// traffic starts; read without a lock afterwards. A record the file does not hold keeps device
// number 0xFF, which names no port.
extern std::vector<VComInfo> glob_com_info;
extern int PORT_MAX;

// The task-bar block of the project (44 bytes, little-endian).
struct VTaskbarInfo {
  static constexpr size_t kSize = 44;
  static constexpr int kLampColours = 6;
  // Bits of the flag byte.
  static constexpr uint8_t kBarOn = 0x1;
  static constexpr uint8_t kTouchLed = 0x2;
  static constexpr uint8_t kCpuLed = 0x4;
  static constexpr uint8_t kAlarmLed = 0x8;
  static constexpr uint8_t kFastWin = 0x10;

  uint8_t flags = 0;       // byte 0
  uint8_t side = 0;        // byte 2: 0 work window left, LED strip right; else the reverse
  int16_t workWidth = 0;   // bytes 4-5: width of the work window
  int16_t barHeight = 0;   // bytes 6-7: height of the bar, also the side of a lamp
  uint32_t barColour = 0;  // bytes 8-11
  // Words 3-8: touch outcome 4, outcome 2, outcome 1, the touch lamp's outline, the load lamp, the
  // alarm lamp.
  uint32_t lampColours[kLampColours] = {};
  int32_t funcKeyRecords[2] = {};  // bytes 36-43: records of the work window's two function keys
  // The block as the file holds it (the unnamed bytes 1 and 3 among them).
  uint8_t raw[kSize] = {};

  bool barOn() const { return (flags & kBarOn) != 0; }
  bool fastWinOn() const { return (flags & kFastWin) != 0; }

  // The caller provides kSize bytes.
  void decode(const uint8_t* p);
};
extern VTaskbarInfo taskbar_info;

// One entry of the project's audio map (16 bytes, little-endian).
struct AudioMapEntry {
  static constexpr size_t kSize = 16;
  uint32_t length = 0;  // bytes of the sound data
  uint32_t offset = 0;  // file offset of the sound in the project file
  uint8_t spare[8] = {};

  static AudioMapEntry decode(const uint8_t* p);  // kSize bytes at p
};
// The audio map: AudioMapLen entries at pAudioMap (null and 0 when the project has none).
extern AudioMapEntry* pAudioMap;
extern int AudioMapLen;
