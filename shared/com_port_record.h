// One device port as the launcher publishes it in the shared memory and datahub's port workers and
// gui read it: 32 bytes, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct ComPortRecord {
  static constexpr size_t kSize = 32;

  // Working modes (byte 1). 3 and below are serial ports.
  static constexpr uint8_t kModeRs232 = 0;
  static constexpr uint8_t kModeRs422 = 1;
  static constexpr uint8_t kModeRs485 = 2;
  static constexpr uint8_t kModeCan = 0x10;
  static constexpr uint8_t kModePcLink = 32;       // the PC-link port; never handed to datahub
  static constexpr uint8_t kModeFixedLine = 0x55;  // short line-settings form, never set from SRAM
  static constexpr uint8_t kModeNoWorker = 0xA0;
  static constexpr uint16_t kNoDriver = 0xFFFF;

  uint8_t deviceNo = 0;     // 0: index into the serial device tables and the driver file name
  uint8_t workingMode = 0;  // 1
  uint8_t dataBits = 0;     // 2
  uint8_t parity = 0;       // 3: 0 none, 1 odd, 2 even
  uint32_t baud = 0;        // 4-7
  uint8_t stopBits = 0;     // 8
  uint8_t slaveFlag = 0;    // 9: slave port; in a PC-link record 0 means the link runs on this serial port
  uint16_t driverNo = 0;    // 10-11
  uint32_t setting12 = 0;   // 12-15, 16-19, 20-23: passed to the driver plug-in unchanged
  uint32_t setting16 = 0;
  uint32_t setting20 = 0;
  int16_t station = 0;    // 24-25: slave station
  uint16_t maxWords = 0;  // 26-27: maximum words per read
  uint16_t maxBits = 0;   // 28-29: maximum bits per read
  uint8_t wordGap = 0;    // 30
  uint8_t bitGap = 0;     // 31

  bool isSerial() const { return workingMode <= 3; }
  bool hasDriver() const { return driverNo != kNoDriver; }

  // The record the launcher publishes for COM0 (device 0) and COM1 (device 1) when there is no
  // project: RS-232, 9600 8N1, driver 1.
  static ComPortRecord launcherDefault(uint8_t device);

  void encode(std::span<uint8_t, kSize> out) const;
  std::array<uint8_t, kSize> encode() const;
  // nullopt when fewer than 32 bytes are given.
  static std::optional<ComPortRecord> decode(std::span<const uint8_t> in);

  bool operator==(const ComPortRecord&) const = default;
};
