// The backlight switch per model, the contrast/brightness step thread and the battery check.
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui/base/VMutex.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VInComObj.h"
#include "tests/gui_settings/settings_board.h"

namespace settings_test {
namespace {

using board::sim::gpio_line_level;
using board::sim::pwm_duty;
using board::sim::pwm_level;

class BackLight : public SettingsBoard {};

TEST_F(BackLight, SwitchesOnlyOnAChange) {
  clearLog("gpio.log");
  // The result is 1 when the light was switched and 0 when it already had that state, so the four
  // calls write just two GPIO lines.
  EXPECT_EQ(backLight(1), 0);  // on at start
  EXPECT_EQ(backLight(0), 1);
  EXPECT_EQ(backLight(1), 1);
  EXPECT_EQ(backLight(1), 0);
  // Model 100: GPIO 89, set for on.
  EXPECT_EQ(logLines("gpio.log"), (std::vector<std::string>{"gpio 0.89 0", "gpio 0.89 1"}));
  EXPECT_EQ(lb(sysreg::kLbBacklightOn), 1);
  EXPECT_EQ(lb(sysreg::kLbBacklightOff), 0);
}

TEST_F(BackLight, OffRefusedWhileCalibrating) {
  GlobHmiStatus = kHmiStatusCalibrating;
  EXPECT_EQ(backLight(0), 0);
  // The refused call must leave the remembered state on; otherwise the call after calibration
  // would see no change and return 0.
  EXPECT_EQ(backLightState(), 1);
  GlobHmiStatus = 0;
  EXPECT_EQ(backLight(0), 1);
  EXPECT_EQ(lb(sysreg::kLbBacklightOff), 1);
  EXPECT_EQ(lb(sysreg::kLbBacklightOn), 0);
}

TEST_F(BackLight, LineAndPolarityPerModel) {
  struct Row {
    int model, unit, line, onLevel, boardVersion;
  };
  // Model 32 shows that polarity can depend on the board version: 140 lights at level 0, 141 at
  // level 1. Version 141 alone does not decide it, since model 31 stays at 0.
  for (const Row& r :
       {Row{0, 0, 14, 1, 100}, Row{1, 0, 14, 0, 100}, Row{7, 0, 27, 0, 100}, Row{90, 0, 89, 1, 100},
        Row{110, 0, 20, 1, 100}, Row{112, 1, 78, 1, 100}, Row{113, 1, 78, 1, 100}, Row{130, 0, 0, 0, 100},
        Row{232, 0, 14, 1, 100}, Row{32, 0, 14, 0, 140}, Row{32, 0, 14, 1, 141}, Row{230, 0, 14, 1, 141},
        Row{31, 0, 14, 0, 141}}) {
    useModel(r.model);
    // The state is remembered between calls, so it is reset for each model before the off and on
    // switches are checked.
    resetBackLightState();
    // The version is stored low byte first and has to be in place before the first switch, which
    // depends on it.
    putSram(SramMap::kBoardVersion, {uint8_t(r.boardVersion), uint8_t(r.boardVersion >> 8)});
    ASSERT_EQ(backLight(0), 1);
    EXPECT_EQ(gpio_line_level(r.unit, r.line), 1 - r.onLevel) << "model " << r.model << " off";
    ASSERT_EQ(backLight(1), 1);
    EXPECT_EQ(gpio_line_level(r.unit, r.line), r.onLevel) << "model " << r.model << " on";
  }
}

TEST_F(BackLight, Models25And26SwitchByDuty) {
  for (int model : {25, 26}) {
    useModel(model);
    resetBackLightState();
    putSram(SramMap::kBacklightCur, {0x2C, 0x01});  // 300
    ASSERT_EQ(backLight(0), 1);
    // Off is a duty of 511 here, and on takes the level stored in SRAM, 0x012C = 300, instead of a
    // fixed value.
    EXPECT_EQ(pwm_duty(1), 511u);
    ASSERT_EQ(backLight(1), 1);
    EXPECT_EQ(pwm_duty(1), 300u);
  }
}

TEST_F(BackLight, MessageTwoHundredThreeOncePerSwitchOff) {
  backLight(0);
  backLight(0);
  backLight(1);
  // The second call finds the light already off and sends nothing; only after switching on again
  // does another off add a second message.
  EXPECT_EQ(hookLog.modeSetMsgs, std::vector<int>{kWinMsgLightOff});
  backLight(0);
  EXPECT_EQ(hookLog.modeSetMsgs, (std::vector<int>{kWinMsgLightOff, kWinMsgLightOff}));
}

// ---- the step thread ----

class StepThread : public SettingsBoard {
 protected:
  // Starts the thread as the poll does and waits for it to end; its run time.
  std::chrono::milliseconds step(unsigned bits) {
    // Bit b of the mask stands for the b-th of four consecutive LB bits: 1 and 2 step contrast
    // down and up, 4 and 8 brightness down and up.
    for (int b = 0; b < 4; ++b)
      if (bits & (1u << b)) setLb(sysreg::kLbLightStepFirst + b, true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(startContrastLightThread(bits), 1);
    EXPECT_EQ(startContrastLightThread(bits), 2);  // one at a time
    // The wait ends after 10 seconds at the latest, so a thread that hangs fails the time check
    // instead of blocking the run.
    while ((GlobHmiStatus.load() & kHmiStatusLightThread) != 0 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The time is taken before the wait for the slot, so that wait does not count.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The thread itself has to clear all four step bits before it drops its status flag.
    EXPECT_EQ(lw().readLBDat(sysreg::kLbLightStepFirst, 4), 0);
    // The slot is given back once the thread function has returned.
    for (int i = 0; i < 200 && isSlotBusy(kSlotContrastLight); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return took;
  }
  void expectAboutOneSecond(std::chrono::milliseconds took) {
    // The lower bound shows that the thread really waits; the upper one is wide so that a busy
    // machine does not fail the test.
    EXPECT_GE(took.count(), 950);
    EXPECT_LT(took.count(), 5000);
  }
};

TEST_F(StepThread, CoprocessorModelsSendTheStepFrames) {
  useModel(3);
  clearLog("i2c.log");
  expectAboutOneSecond(step(1u | 8u));
  expectAboutOneSecond(step(2u | 4u));
  std::vector<std::string> frames;
  // Other traffic may share the log, so only the step frames are kept. In them 0 means down and 1
  // up, and contrast goes before brightness.
  for (const std::string& l : logLines("i2c.log"))
    if (l.rfind("contrast", 0) == 0 || l.rfind("brightness", 0) == 0) frames.push_back(l);
  EXPECT_EQ(frames, (std::vector<std::string>{"contrast 0", "brightness 1", "contrast 1", "brightness 0"}));
}

TEST_F(StepThread, PwmModelsStepAndStoreTheLevel) {
  struct Row {
    int model;
    unsigned bits;
    int contrastDev;  // -1 none
    int lightDev;
    bool contrastIsLight;  // 233-234 step contrast with the brightness function
  };
  for (const Row& r : {Row{20, 2u | 8u, 0, 1, false}, Row{8, 8u, -1, 0, false}, Row{95, 4u, -1, 0, false},
                       Row{120, 8u, -1, 1, false}, Row{233, 2u, 1, -1, true}}) {
    useModel(r.model);
    // The two devices start at different levels, so a step on the wrong one cannot pass by chance.
    ASSERT_TRUE(board::sim::pwm_set_level(0, 100));
    ASSERT_TRUE(board::sim::pwm_set_level(1, 200));
    expectAboutOneSecond(step(r.bits));
    // For model 20 with bits 2 and 8 both steps are +1: device 0 goes from 100 to 101 and device 1
    // from 200 to 201.
    const int contrastStep = (r.bits & 1u) ? -1 : (r.bits & 2u) ? 1 : 0;
    const int lightStep = (r.bits & 4u) ? -1 : (r.bits & 8u) ? 1 : 0;
    const int start[2] = {100, 200};
    if (r.contrastDev >= 0) {
      const int level = start[r.contrastDev] + contrastStep;
      EXPECT_EQ(pwm_level(r.contrastDev), level) << r.model;
      // Model 233 steps contrast through the brightness function, so its new level is stored in
      // the brightness place. SRAM and EEPROM use the same offset and must agree.
      const size_t at = r.contrastIsLight ? SramMap::kBacklightCur : SramMap::kContrastCur;
      EXPECT_EQ(sramU16(at), level) << r.model;
      EXPECT_EQ(byteio::get_u16le(eeprom(at, 2).data()), level) << r.model;
    }
    if (r.lightDev >= 0) {
      const int level = start[r.lightDev] + lightStep;
      EXPECT_EQ(pwm_level(r.lightDev), level) << r.model;
      EXPECT_EQ(sramU16(SramMap::kBacklightCur), level) << r.model;
      EXPECT_EQ(byteio::get_u16le(eeprom(SramMap::kBacklightCur, 2).data()), level) << r.model;
    }
  }
}

TEST_F(StepThread, ModelWithoutStepFunctionsStillClearsAndWaits) {
  useModel(200);
  ASSERT_TRUE(board::sim::pwm_set_level(0, 100));
  ASSERT_TRUE(board::sim::pwm_set_level(1, 100));
  clearLog("i2c.log");
  expectAboutOneSecond(step(0xFu));
  EXPECT_EQ(pwm_level(0), 100);
  EXPECT_EQ(pwm_level(1), 100);
  EXPECT_TRUE(logLines("i2c.log").empty());
  // Without a step bit no thread is started and the result is 0.
  EXPECT_EQ(startContrastLightThread(0), 0);
}

class PwmDriver : public SettingsBoard {};

TEST_F(PwmDriver, LevelSignedAndFailureLeavesStoredLevels) {
  ASSERT_TRUE(board::sim::pwm_set_level(1, 0xFFFF));
  EXPECT_EQ(OperPwm(1, kPwmReadExt, kPwmStepExt + 1), -1);  // clamped at 0xFFFF, read signed
  putSram(SramMap::kBacklightCur, {7, 0});
  // Without the simulated GPIO file the driver calls fail. The error is cleared next, so the one
  // found later comes from the two calls below.
  std::filesystem::remove(board::sim::gpio_file_path());
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgDeviceError);
  // The two functions report the failure differently, 0 for brightness and kPwmFailed for
  // contrast; in both cases the stored level 7 must survive.
  EXPECT_EQ(adjustBackLightByPwm(1), 0);
  EXPECT_EQ(adjustContrastByPwm(1), kPwmFailed);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgDeviceError), 1);
  EXPECT_EQ(sramU16(SramMap::kBacklightCur), 7);
}

// ---- battery ----

class Battery : public SettingsBoard {
 protected:
  // Calls with the battery line at level; the calls on which "Battery Low" was raised.
  std::vector<int> turns(int level, int n) {
    EXPECT_TRUE(board::sim::gpio_drive_line(0, 3, level));
    std::vector<int> raised;
    for (int i = 1; i <= n; ++i) {
      // Clearing before each call makes the list hold exactly the calls that raised the message,
      // counted from 1.
      VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgBatteryLow);
      EXPECT_EQ(CheckBatteryState(), 1);
      if (VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgBatteryLow)) raised.push_back(i);
    }
    return raised;
  }
};

TEST_F(Battery, LowOnModel25WithEarlierLowRaisesOnTheFourthTurnOnly) {
  useModel(25);
  // The bit stands for a low found earlier; with it set, the message comes on the fourth call and
  // not again in the remaining 16.
  setLb(sysreg::kLbBatteryLow, true);
  EXPECT_EQ(turns(0, 20), std::vector<int>{4});
  EXPECT_EQ(lb(sysreg::kLbBatteryLow), 1);
}

TEST_F(Battery, FirstLowOnlySetsTheBitAndOtherModelsStaySilent) {
  struct Row {
    int model, level;
    bool earlier;
    int bitAfter;
  };
  for (const Row& r : {Row{25, 0, false, 1}, Row{100, 0, true, 1}, Row{26, 1, true, 0}}) {
    useModel(r.model);
    resetBackLightState();
    setLb(sysreg::kLbBatteryLow, r.earlier);
    // Six calls go past the fourth, on which model 25 raises the message when the bit was set
    // before. The last row has a good level, which clears the bit again.
    EXPECT_TRUE(turns(r.level, 6).empty()) << r.model;
    EXPECT_EQ(lb(sysreg::kLbBatteryLow), r.bitAfter) << r.model;
  }
}

}  // namespace
}  // namespace settings_test
