// Byte offsets of the battery-backed SRAM (/dev/sram-mmap) that all three programs open. Bytes
// 0-511 are the launcher's (0-255 the image of the board EEPROM, offsets equal EEPROM addresses);
// bytes 512-1023 hold LW 10000-10255; the recipe area runs from 1024 to the SRAM size. All values
// little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace SramMap {

// ---- bytes 0-255: EEPROM image ----
inline constexpr uint32_t kEepromImage = 0;
inline constexpr uint32_t kEepromImageSize = 256;

// Version block (EeVersionBlock, 20 bytes at 0), 16-bit words.
inline constexpr uint32_t kVersionBlock = 0;
inline constexpr uint32_t kVersionBlockSize = 20;
inline constexpr uint32_t kHardwareId = 0;
inline constexpr uint32_t kBoardVersion = 2;  // also selects the backlight polarity of some models
inline constexpr uint32_t kGuiVersion = 4;
inline constexpr uint32_t kDatahubVersion = 6;
inline constexpr uint32_t kServoVersion = 8;
inline constexpr uint32_t kProjectDataVersion = 10;
// Byte 21: 0x55 shows PLC communication errors as system message 29 instead of 1.
inline constexpr uint32_t kCommErrorStyle = 21;

// Hardware information block (28 bytes at 32); see HwInfoBlock.
inline constexpr uint32_t kHwInfo = 32;
inline constexpr uint32_t kHwInfoSize = 28;
inline constexpr uint32_t kModelCode = kHwInfo + 6;    // 38
inline constexpr uint32_t kHwSramSize = kHwInfo + 16;  // 48

// Board settings, 16-bit words.
inline constexpr uint32_t kBacklightMin = 60;
inline constexpr uint32_t kBacklightMax = 62;
inline constexpr uint32_t kBacklightCur = 64;
inline constexpr uint32_t kContrastMin = 66;
inline constexpr uint32_t kContrastMax = 68;
inline constexpr uint32_t kContrastCur = 70;
inline constexpr uint32_t kAudioVolume = 72;  // signed: volume minus 50

// Touch calibration (EeTouchBlock).
inline constexpr uint32_t kTouchBlock = 96;
inline constexpr uint32_t kTouchBlockSize = 44;

// Network record (EeNetBlock / EE_COMM_INFO, 36 bytes at 144); offsets inside the record.
inline constexpr uint32_t kNetBlock = 144;
inline constexpr uint32_t kNetBlockSize = 36;
inline constexpr uint32_t kNetMac = 0;           // 6 bytes
inline constexpr uint32_t kNetIp = 20;           // 32-bit, first octet in the lowest byte
inline constexpr uint32_t kNetGateway = 24;      // 32-bit, likewise
inline constexpr uint32_t kNetMask = 28;         // 32-bit, likewise
inline constexpr uint32_t kNetDatahubPort = 32;  // 16-bit: TCP port of this panel's datahub
inline constexpr uint32_t kNetPcLinkPort = 34;   // 16-bit: UDP port of the PC link

// Display record (EeDisplayBlock, 28 bytes at 192); offsets inside the record.
inline constexpr uint32_t kDisplayBlock = 192;
inline constexpr uint32_t kDisplayBlockSize = 28;
inline constexpr uint32_t kDisplayVersion1 = 8;     // 32-bit
inline constexpr uint32_t kDisplayVersion2 = 12;    // 32-bit
inline constexpr uint32_t kDisplayKernelSize = 16;  // 32-bit size of the last kernel image
inline constexpr uint32_t kDisplayKernelSum = 20;   // 32-bit sum of its words; 0xFFFFFFFF while writing
inline constexpr uint32_t kDisplayOption = 26;      // 16-bit

// ---- bytes 256-511 ----
// 16-bit start-mode word of panels without start keys: 1 starts the setup project.
inline constexpr uint32_t kStartModeWord = 256;
inline constexpr uint32_t kLauncherAreaEnd = 512;

// ---- bytes 512-1023: LW 10000-10255 ----
inline constexpr int kFirstSramLw = 10000;
inline constexpr int kLastSramLw = 10255;
// Byte offset of LW n (n * 2 - 19488), nullopt outside 10000-10255.
constexpr std::optional<uint32_t> lwOffset(int n) {
  if (n < kFirstSramLw || n > kLastSramLw) return std::nullopt;
  return static_cast<uint32_t>(n * 2 - 19488);
}

inline constexpr uint32_t kClockCopy = 512;  // seven 16-bit words: s, min, h, day, month, year, weekday
inline constexpr uint32_t kClockCopyWords = 7;
inline constexpr uint32_t kProjectStamp = 526;  // LW 10007-10008: 32-bit copy of start-area word 4
inline constexpr uint32_t kCheckWord = 530;     // LW 10009: check word over bytes 532-551
inline constexpr uint32_t kCheckedFirst = 532;
inline constexpr uint32_t kCheckedEnd = 552;  // one past the last checked byte
inline constexpr uint32_t kAppendInfo = 532;  // AppendGlobInfoSRAM, the stored settings block
inline constexpr uint32_t kAppendInfoSize = 344;
inline constexpr uint32_t kComSwapWord = 550;     // LW 10019: 1 swaps COM0 and COM1
inline constexpr uint32_t kIpOctets = 572;        // LW 10030-10033: one octet per word, fourth first
inline constexpr uint32_t kPcLinkPortWord = 580;  // LW 10034
inline constexpr uint32_t kPortSettings = 584;    // LW 10036: device d at 584 + 40 * d (d = 0, 1)
inline constexpr uint32_t kPortSettingsStride = 40;
inline constexpr uint32_t kPlcMask = 664;  // LW 10076-10107, 64 bytes
inline constexpr uint32_t kPlcMaskSize = 64;
inline constexpr uint32_t kGatewayOctets = 732;  // LW 10110-10113
inline constexpr uint32_t kNetmaskOctets = 740;  // LW 10114-10117
inline constexpr uint32_t kPanelMask = 812;      // LW 10150-10165, 32 bytes
inline constexpr uint32_t kPanelMaskSize = 32;
inline constexpr uint32_t kPlcIdTable = 844;  // LW 10166-10181, 32 bytes
inline constexpr uint32_t kPlcIdTableSize = 32;
inline constexpr uint32_t kFreeWords = 876;       // LW 10182-10254: no fixed role
inline constexpr uint32_t kProjectMedium = 1022;  // LW 10255: 0 flash, 1 SD, 2 USB 1, 3 USB 2

// ---- from byte 1024: recipe words RW 0.. up to the SRAM size ----
inline constexpr uint32_t kRecipeArea = 1024;
// Byte offset of recipe word i, nullopt when the word does not lie wholly inside an SRAM of
// sram_size bytes.
constexpr std::optional<uint32_t> recipeOffset(uint32_t word, uint32_t sram_size) {
  if (sram_size < kRecipeArea + 2 || word > (sram_size - kRecipeArea - 2) / 2) return std::nullopt;
  return kRecipeArea + 2 * word;
}
constexpr uint32_t recipeAreaSize(uint32_t sram_size) {
  return sram_size > kRecipeArea ? sram_size - kRecipeArea : 0;
}

static_assert(kLauncherAreaEnd == *lwOffset(kFirstSramLw));
static_assert(kProjectMedium == *lwOffset(kLastSramLw));
static_assert(kComSwapWord == *lwOffset(10019) && kPortSettings == *lwOffset(10036));
static_assert(kAppendInfo + kAppendInfoSize == kFreeWords);

}  // namespace SramMap

// The 28-byte hardware information block (SRAM and EEPROM byte 32): byte 6 the panel model code,
// the 32-bit value at 16 the battery SRAM size. The other bytes belong to the board and are kept as
// they are.
struct HwInfoBlock {
  static constexpr size_t kSize = SramMap::kHwInfoSize;
  static constexpr size_t kModelCode = 6;
  static constexpr size_t kSramSize = 16;

  std::array<uint8_t, kSize> bytes{};

  uint8_t modelCode() const { return bytes[kModelCode]; }
  void setModelCode(uint8_t model) { bytes[kModelCode] = model; }
  uint32_t sramSize() const;
  void setSramSize(uint32_t size);

  // The block a board of this model carries: the model code and the model's SRAM size.
  static HwInfoBlock forModel(uint8_t model);

  void encode(std::span<uint8_t, kSize> out) const;
  static std::optional<HwInfoBlock> decode(std::span<const uint8_t> in);

  bool operator==(const HwInfoBlock&) const = default;
};
