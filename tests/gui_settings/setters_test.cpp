// The setters of the EEPROM-shadow settings and the degree rules of contrast and backlight.
#include "gui/registers/VInComObj.h"
#include "tests/gui_settings/settings_board.h"

namespace settings_test {
namespace {

// Sets volume, brightness and contrast on the simulated board and checks that the SRAM word and
// the EEPROM word at the same offset agree. The degree test goes one step further: an LW word is
// scaled between the limits held in SRAM, written to the PWM register of the current model and
// saved in both copies.
class Setters : public SettingsBoard {};

TEST_F(Setters, AudioVolumeStoredMinusFiftyInBothCopies) {
  ASSERT_EQ(VInComObj::setCurAudVol(30), 1);
  // 30 - 50 = -20, which is 0xFFEC as a 16-bit word and lies in the EEPROM as EC FF; the getter
  // adds the 50 back.
  EXPECT_EQ(sramU16(SramMap::kAudioVolume), 0xFFEC);
  EXPECT_EQ(eeprom(SramMap::kAudioVolume, 2), (std::vector<uint8_t>{0xEC, 0xFF}));
  EXPECT_EQ(VInComObj::getCurAudVol(), 30);
}

TEST_F(Setters, BrightnessAndContrastInBothCopies) {
  ASSERT_EQ(VInComObj::setCurBrightness(0x0123), 1);
  ASSERT_EQ(VInComObj::setCurContrast(0x0456), 1);
  EXPECT_EQ(VInComObj::getCurBrightness(), 0x0123);
  EXPECT_EQ(VInComObj::getCurContrast(), 0x0456);
  EXPECT_EQ(eeprom(SramMap::kBacklightCur, 2), (std::vector<uint8_t>{0x23, 0x01}));
  EXPECT_EQ(eeprom(SramMap::kContrastCur, 2), (std::vector<uint8_t>{0x56, 0x04}));
}

TEST_F(Setters, DegreeOntoTheModelsPwmRegister) {
  struct Row {
    int model;
    bool contrast;
    int degree;
    uint32_t reg;  // 0: the model has none
    int value;
  };
  // Limits: backlight 100-500, contrast 40-20 (a falling range).
  for (const Row& r : {Row{20, false, 16, 0x40C00004u, 300}, Row{100, false, 16, 0x40B00004u, 300},
                       Row{120, false, 40, 0xD401A004u, 500}, Row{20, true, -3, 0x40B00004u, 40},
                       Row{20, true, 16, 0x40B00004u, 30}, Row{20, true, 33, 0x40B00004u, 20},
                       Row{100, true, 16, 0, 0}, Row{200, false, 16, 0, 0}}) {
    useModel(r.model);
    // Four bytes fill the minimum and the maximum word behind it, low byte first: F4 01 is 500.
    putSram(SramMap::kBacklightMin, {100, 0, 0xF4, 0x01});
    putSram(SramMap::kContrastMin, {40, 0, 20, 0});
    // Cleared so that a value left by the previous row cannot pass for this one's.
    putSram(SramMap::kBacklightCur, {0, 0});
    putSram(SramMap::kContrastCur, {0, 0});
    // -3 is stored as 0xFFFD and must be read back as signed, or it would end at the wrong limit.
    setLw(r.contrast ? sysreg::kLwContrastDegree : sysreg::kLwBacklightDegree,
          static_cast<uint16_t>(r.degree));
    clearLog("gpio.log");
    const int done = r.contrast ? VLwObj::setContrastVal() : VLwObj::setBkLightVal();
    const size_t cur = r.contrast ? SramMap::kContrastCur : SramMap::kBacklightCur;
    // Without a register the call must report 0 and leave both the GPIO and the stored value
    // alone.
    if (r.reg == 0) {
      EXPECT_EQ(done, 0) << r.model;
      EXPECT_TRUE(logLines("gpio.log").empty()) << r.model;
      EXPECT_EQ(sramU16(cur), 0) << r.model;
      continue;
    }
    EXPECT_EQ(done, 1) << r.model;
    uint32_t reg = 0;
    ASSERT_TRUE(board::sim::gpio_read_register(r.reg, &reg));
    EXPECT_EQ(reg, static_cast<uint32_t>(r.value)) << r.model << " degree " << r.degree;
    EXPECT_EQ(sramU16(cur), r.value) << r.model;
    EXPECT_EQ(byteio::get_u16le(eeprom(cur, 2).data()), r.value) << r.model;
  }
}

}  // namespace
}  // namespace settings_test
