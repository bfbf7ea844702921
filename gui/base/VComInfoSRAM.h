// The port records kept in battery SRAM (the two 40-byte slots of the settings form) and the panel
// link served from a project port record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/base/VGlobInfo.h"

// One SRAM port record, 40 bytes little-endian:
//   0-1 link mode (record byte 1), 2-5 baud (bytes 4-7), 6-7 data bits (byte 2), 8-9 parity (byte 3),
//   10-11 stop bits (byte 8), 12-13 low 16 bits of the word at record bytes 24-27, 14-25 record
//   bytes 12-23; 26-39 are not touched here.
struct VComInfoSRAM {
  static constexpr size_t kSize = 40;
  std::array<uint8_t, kSize> bytes{};

  // Fills the record from the project's record of port: 1; 0 when the panel model keeps no port
  // records (models 32-35 and 230-231) or the port has no record, the bytes then unchanged.
  int loadComInf(int port);
};
static_assert(sizeof(VComInfoSRAM) == VComInfoSRAM::kSize);

// Models whose settings form keeps no port records.
bool modelKeepsNoPortRecords(int model);

// A record whose byte 1 is 0x20 and byte 9 is 1 names the serial link between panels.
bool isSerialLinkHmiRecord(const ComPortRecord& r);

// The serial panel link's device handling for such a record (the panel-link layer installs it;
// null: nothing is served).
using SerialLinkHandler = void (*)(const VComInfo&);
extern SerialLinkHandler serialLinkHandleDev;
