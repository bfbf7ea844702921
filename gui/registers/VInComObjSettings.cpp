// The setters of the settings kept in the EEPROM shadow: each value goes to the board EEPROM and to
// its SRAM copy at the same address.
#include "gui/base/VGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace {

// Both writes are made even when the first one fails, and 1 needs both: the EEPROM write reporting
// 1 and the SRAM write reporting its 2 bytes. The value is cut to 16 bits, low byte first, so -30
// is stored as E2 FF.
int storeWord(uint32_t address, int value) {
  uint8_t b[2];
  byteio::put_u16le(b, static_cast<uint16_t>(value));
  const int ee = VI2cWrite(b, static_cast<int>(address), 2);
  const int sram = VInComObj::writingSRamData(b, static_cast<int>(address), 2);
  return ee == 1 && sram == 2 ? 1 : 0;
}

// The PWM value is derived from the two limits in SRAM and the degree word. A zero address or a
// limit that cannot be read returns 0 before the output register or the stored value is touched.
int applyDegree(uint32_t pwmAddress, uint32_t minAt, uint32_t maxAt, int degreeLw, int (*store)(int)) {
  if (pwmAddress == 0) return 0;
  uint8_t lim[4];
  if (VInComObj::readingSRamData(lim, static_cast<int>(minAt), 2) != 2 ||
      VInComObj::readingSRamData(lim + 2, static_cast<int>(maxAt), 2) != 2)
    return 0;
  const int degree = static_cast<int16_t>(VLwObj::Instance().readLwDat(degreeLw));
  const int value = pwmDegreeValue(byteio::get_i16le(lim), byteio::get_i16le(lim + 2), degree);
  SetGpioRegVal(pwmAddress, static_cast<unsigned>(value));
  store(value);
  return 1;
}

}  // namespace

int VInComObj::setCurBrightness(int value) { return storeWord(SramMap::kBacklightCur, value); }

int VInComObj::setCurContrast(int value) { return storeWord(SramMap::kContrastCur, value); }

// The stored word is the distance from 50: volume 80 is kept as 30, volume 20 as -30.
int VInComObj::setCurAudVol(int volume) { return storeWord(SramMap::kAudioVolume, volume - 50); }

int VInComObj::setContrastVal() {
  return applyDegree(contrastPwmAddr(panelModel()), SramMap::kContrastMin, SramMap::kContrastMax,
                     sysreg::kLwContrastDegree, setCurContrast);
}

int VInComObj::setBkLightVal() {
  return applyDegree(bkLightPwmAddr(panelModel()), SramMap::kBacklightMin, SramMap::kBacklightMax,
                     sysreg::kLwBacklightDegree, setCurBrightness);
}
