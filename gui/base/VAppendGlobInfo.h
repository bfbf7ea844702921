// The project's settings block: 512 little-endian bytes read at project load, whose fields the
// layers read by byte offset (32-bit words, 16-bit halves, bytes) and by 4-byte tags. The run-time
// block glob_append_info is changed by operators, the PLC and the PC link; glob_append_info_init
// keeps the block as the project file holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class AppendGlobInfo {
 public:
  static constexpr size_t kSize = 512;
  // Byte offsets of the fields that the entry and the tick read.
  static constexpr size_t kIoctTag = 500;     // "ioct": the jitter probe is on
  static constexpr size_t kIoctPeriod = 504;  // its period in 10 ms (32-bit)

  // Takes kSize bytes (the caller provides them); clear() zeroes the block.
  void load(const uint8_t* p);
  void clear() { bytes_.fill(0); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }

  // Little-endian fields; a field that would reach past the block reads as 0 and is not written.
  uint32_t u32At(size_t off) const;
  int32_t i32At(size_t off) const { return static_cast<int32_t>(u32At(off)); }
  uint16_t u16At(size_t off) const;
  uint8_t byteAt(size_t off) const { return off < kSize ? bytes_[off] : 0; }
  bool setU32(size_t off, uint32_t v);
  bool setU16(size_t off, uint16_t v);
  bool setByte(size_t off, uint8_t v);
  // Whether the bytes at off are exactly tag (false when the tag would reach past the block).
  bool hasTag(size_t off, std::string_view tag) const;
  // Writes the tag's bytes at off; false (nothing written) when it would reach past the block.
  bool setTag(size_t off, std::string_view tag);

  // Arms the jitter probe of the main loop's thread when the block glob_append_info holds "ioct"
  // (period: max(word 504, 1) x 10 ms); otherwise changes nothing. Returns 1. Defined with the
  // tick timer.
  static int initIoCtl();

  // ---- the part kept in battery SRAM, the beeper and the countdowns (VAppendGlobSettings.cpp) ----
  // Start-up: the stored form when it belongs to this project, else the project's settings stored.
  void init();
  // Stores this block as a new form (PLC mask reset, project stamp): 1, 0 when the form was not
  // written whole.
  int storeToSRam() const;
  // Takes over what other programs changed in the stored form; network changes go on to the board
  // EEPROM. 0 when the form cannot be read, else 1.
  int update();
  // The stored form into this block: 1, or 0 (nothing changed) when it cannot be read.
  int loadFromSRam();
  static void gpio_beep(int kind, int enabled);
  static void gpio_loopbeep(int n);
  void initCurScrSaveTime() const;
  void saveScreen() const;
  void initCurWinSaveTime() const;
  void saveWin() const;
  int loadSysScrBarWd() const;
  int isExRtc() const;
  int exeFtpCmd() const;
  // 1 when the upload-password block carries the default password's digest (VAppendGlobSettings.cpp).
  int isUpLdPasWdEmpty() const;

 private:
  std::array<uint8_t, kSize> bytes_{};
};

extern AppendGlobInfo glob_append_info;
extern AppendGlobInfo glob_append_info_init;
