// The base of the register spaces that live inside this panel, and the battery-backed SRAM that
// they and the other two programs share through /dev/sram-mmap: its access rule, the check word
// that guards the stored settings, and the small accessors of the settings kept there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/registers/VComObj.h"
#include "shared/sram_map.h"

class VInComObj : public VComObj {
 public:
  // Slot 2: per address one result byte (the read result of the object TheComObj picks for it,
  // asked with code 0x13 on channel 0) and its getBytes() data bytes, records back to back. The
  // channel argument is not used. Always 1.
  int recvBlockCommDat(const VRegAddr* addrs, unsigned n, unsigned char* out, int channel) override;

  // The register access of user macros: an address of this panel (own server id, device port and
  // station 0, address unit and element bytes elementBytes, BCD when bit 0 of flags is set) read or
  // written through TheComObj with code 0 on channel 8. A type that would go to a link is refused
  // (0): channel 8 reaches no server. Arguments outside their fields' ranges are refused too.
  // They run with cancellation disabled (the macro thread is cancelled on a time-out) and touch buf
  // only while they hold no lock: the data pass through a buffer of their own.
  static int LocalRead(int type, int elementBytes, int address, int count, void* buf, int flags);
  static int LocalWrite(int type, int elementBytes, int address, int count, const void* buf, int flags);
  // Slot 4: reads element 0 of the request's register, changes it by the request's mode and writes
  // it back. 0 when the register cannot be read (nothing is written) or is wider than 4 bytes, else
  // the result of the write.
  int readChangeWriteCommDat(VModeSetReg* request, int code, int channel) override;

  // ---- battery SRAM ----
  // Size of the model's SRAM (eeHwInfo byte 6); 0 for models without SRAM.
  static int sramSize();
  // Bytes of SramMap at a byte offset: the count moved, 0 when nothing of the range lies inside the
  // SRAM or the range is negative (system message 14), -1 when the device cannot be opened
  // (system message 20). The device stays open between accesses.
  static int readSRAM(void* buf, int offset, int length);
  static int readingSRamData(void* buf, int offset, int length);
  static int writingSRamData(const void* buf, int offset, int length);
  // writingSRamData, and when the range lies wholly inside the guarded bytes 532-551 the check
  // word LW 10009 is renewed at once.
  static int writeSRAM(const void* buf, int offset, int length);
  // 1 when LW 10009 holds the check word of bytes 532-551; else the word is repaired and 0 (also
  // 0 when the bytes cannot be read).
  static int checkSram();
  // The check word of the 20 guarded bytes.
  static uint16_t settingsCheckWord(const uint8_t* guarded);
  // Opens /dev/sram-mmap read-write: five tries 10 ms apart, then system message 20 and -1.
  static int openSramFile();
  // The looks at the path of the device kept open so far (platform/path_check.h says how often).
  static uint64_t sramPathLooks();

  // ---- settings in the EEPROM shadow (bytes 0-511) ----
  static int getCurBrightness();  // unsigned 16-bit at 64
  static int getCurContrast();    // unsigned 16-bit at 70
  static int getCurAudVol();      // signed 16-bit at 72, plus 50
  // The same words written to the board EEPROM and to SramMap at one address (VInComObjSettings.cpp):
  // 1 when both writes succeeded, else 0.
  static int setCurBrightness(int value);
  static int setCurContrast(int value);
  static int setCurAudVol(int volume);  // stores volume minus 50
  // The contrast degree LW 9141 or the backlight degree LW 9140 (0-32) onto the model's PWM register
  // and stored as the current contrast or brightness (reached as VLwObj::setContrastVal and
  // setBkLightVal). 0 when the model has no such register or its limits cannot be read, else 1.
  static int setContrastVal();
  static int setBkLightVal();

  // The stored settings block, AppendGlobInfoSRAM: kAppendInfSize raw bytes at 532. The set goes
  // through writeSRAM (the check word is left to checkSram). 1 when every byte moved, else 0.
  static constexpr size_t kAppendInfSize = SramMap::kAppendInfoSize;
  static int getSramAppendInf(uint8_t* out);
  static int setSramAppendInf(const uint8_t* in);
  // The network record EE_COMM_INFO: kEeComInfSize bytes at 144. 1 when every byte moved, else 0.
  static constexpr size_t kEeComInfSize = SramMap::kNetBlockSize;
  static int getEeComInf(uint8_t* out);
  static int setEeComInf(const uint8_t* in);

  // Reads the hardware information block (SRAM byte 32) into eeHwInfo; 1 on success. The screen
  // start-up calls it first; until then the model code is 0.
  static int loadEeHwInfo();

 protected:
  VInComObj() = default;
  ~VInComObj() = default;
};

// Opens /dev/sram-mmap read-write once; the descriptor or -1.
int OpenSRam();

// PWM registers of contrast and backlight per model: indexes into GpioAddrs (0 = none).
extern const std::array<uint8_t, 256> contrastAddrIdx;
extern const std::array<uint8_t, 256> bkLightAddrIdx;
extern const std::array<uint32_t, 4> GpioAddrs;
uint32_t contrastPwmAddr(int model);
uint32_t bkLightPwmAddr(int model);
// The PWM value of a degree (clamped to 0-32) between a minimum and a maximum:
// minimum + (maximum - minimum) x degree / 32, truncated toward zero.
int pwmDegreeValue(int minimum, int maximum, int degree);
