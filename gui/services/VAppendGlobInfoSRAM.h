// The part of the project's settings block that survives a power cycle: the 344-byte form
// AppendGlobInfoSRAM at battery SRAM byte 532 (LW 10010-10181), little-endian, encoded field by
// field. Operators, the PLC, servo and the PC link change it; AppendGlobInfo takes it over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VComInfoSRAM.h"

struct AppendGlobInfoSRAM {
  static constexpr size_t kSize = 344;
  // Byte offsets of the fields.
  static constexpr size_t kStartBaseWin = 0;
  static constexpr size_t kSaverMinutes = 2;
  static constexpr size_t kBeepOption = 4;  // LW 10012
  static constexpr size_t kPopupWinFlag = 6;
  static constexpr size_t kCommonWinFlag = 8;
  static constexpr size_t kEventCount = 10;  // LW 10015
  static constexpr size_t kClockSource = 12;
  static constexpr size_t kLanguage = 14;   // LW 10017
  static constexpr size_t kEventNext = 16;  // LW 10018
  static constexpr size_t kSpare18 = 18;    // 6 bytes (LW 10019 the COM swap word)
  static constexpr size_t kGradePasswords = 24;
  static constexpr size_t kSpare36 = 36;        // 4 bytes
  static constexpr size_t kIpWords = 40;        // LW 10030-10033
  static constexpr size_t kDownloadPort = 48;   // LW 10034
  static constexpr size_t kSpare50 = 50;        // 2 bytes
  static constexpr size_t kPortRecords = 52;    // two VComInfoSRAM
  static constexpr size_t kStationMasks = 132;  // LW 10076-10107
  static constexpr size_t kSpare196 = 196;      // 4 bytes
  static constexpr size_t kGatewayWords = 200;  // LW 10110-10113
  static constexpr size_t kMaskWords = 208;     // LW 10114-10117
  static constexpr size_t kExtra = 216;         // settings bytes 260-311
  static constexpr size_t kSpare268 = 268;      // 12 bytes
  static constexpr size_t kPanelMasks = 280;    // LW 10150-10181
  static constexpr size_t kExtraSize = 52;
  static constexpr size_t kStationMasksSize = 64;
  static constexpr size_t kPanelMasksSize = 64;

  uint16_t startBaseWin = 0;
  uint16_t saverMinutes = 0;
  int16_t beepOption = 0;
  uint16_t popupWinFlag = 0;
  uint16_t commonWinFlag = 0;
  uint16_t eventCount = 0;
  uint16_t clockSource = 0;
  uint16_t language = 0;
  uint16_t eventNext = 0;
  std::array<uint8_t, 6> spare18{};
  std::array<uint32_t, 3> gradePasswords{};
  std::array<uint8_t, 4> spare36{};
  std::array<int16_t, 4> ipWords{};  // one address byte per word, least significant first
  uint16_t downloadPort = 0;
  std::array<uint8_t, 2> spare50{};
  std::array<VComInfoSRAM, 2> ports{};
  std::array<uint8_t, kStationMasksSize> stationMasks{};
  std::array<uint8_t, 4> spare196{};
  std::array<int16_t, 4> gatewayWords{};
  std::array<int16_t, 4> maskWords{};
  std::array<uint8_t, kExtraSize> extra{};
  std::array<uint8_t, 12> spare268{};
  std::array<uint8_t, kPanelMasksSize> panelMasks{};

  void encode(uint8_t* out) const;  // kSize bytes
  void decode(const uint8_t* in);   // kSize bytes

  // The form read from / written to SRAM (VInComObj::getSramAppendInf / setSramAppendInf): 1 when
  // every byte moved, else 0 (a failed read leaves the form unchanged).
  int read();
  int write() const;

  // Fills this form from the settings block: the listed fields, the port records of device ports 0
  // and 1 (the previous form's records where a port has none), address, gateway and mask from
  // local_ip_info and the download port of the previous form. Every other byte is 0. previous null:
  // the form now in SRAM (all zero when it cannot be read).
  void save(const AppendGlobInfo& settings, const AppendGlobInfoSRAM* previous = nullptr);
};

static_assert(AppendGlobInfoSRAM::kPanelMasks + AppendGlobInfoSRAM::kPanelMasksSize ==
              AppendGlobInfoSRAM::kSize);
static_assert(AppendGlobInfoSRAM::kPortRecords + 2 * VComInfoSRAM::kSize ==
              AppendGlobInfoSRAM::kStationMasks);
static_assert(AppendGlobInfoSRAM::kExtra + AppendGlobInfoSRAM::kExtraSize == AppendGlobInfoSRAM::kSpare268);
