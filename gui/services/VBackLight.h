// The display's backlight switch, contrast and brightness steps, the PWM drivers behind them and the
// battery check. Panel models differ in all of it; the tables below are indexed by the model code.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The panel status word. Bit 0: a contrast/backlight step thread runs; bit 1: touch calibration.
extern std::atomic<uint32_t> GlobHmiStatus;
inline constexpr uint32_t kHmiStatusLightThread = 1u << 0;
inline constexpr uint32_t kHmiStatusCalibrating = 1u << 1;

// The backlight switch line of a model and its polarity: panel::backLightLine, panel::backLightSign.
// Models 25 and 26 switch the light through the PWM driver instead.
bool backLightByPwm(int model);
// The polarity in force: models 32 and 230 switch with 1 when the board version (SRAM bytes 2-3) is
// above 140.
int backLightPolarity(int model, int boardVersion);

// Step functions, each taking the step code 0 or 1 (passed on unchanged).
using AdjustFunc = int (*)(int code);
int adjustContrastByIIC(int code);
int adjustBackLightByIIC(int code);
int adjustContrastByPwm(int code);
int adjustBackLightByPwm(int code);
int adjustBackLightByPwm0(int code);
int adjustBackLightByPwmEf0(int code);
int adjustBackLightByPwmEf1(int code);
extern const std::array<AdjustFunc, 256> adjustContrastFuncArr;
extern const std::array<AdjustFunc, 256> adjustBackLightFuncArr;

// The PWM drivers.
extern const char* const DevName_Pwm[2];
inline constexpr unsigned kPwmReadPlain = 2;
inline constexpr unsigned kPwmReadExt = 0x8002EF02u;
inline constexpr unsigned kPwmStepExt = 0xEF00u;  // + step code
inline constexpr unsigned kPwmSetDuty = 3;
inline constexpr int kPwmDutyOff = 511;
inline constexpr int kPwmFailed = -10000;

// One step on driver dev and the level read back (signed 16-bit), or kPwmFailed (system message 20).
int OperPwm(int dev, unsigned readRequest, unsigned stepRequest);
// OperPwm, then the level becomes the current brightness or contrast: 1, or 0 on failure.
int PwmCtlScrLight(int dev, unsigned readRequest, unsigned stepRequest);
int PwmCtlContrast(int dev, unsigned readRequest, unsigned stepRequest);
// The backlight duty of models 25-26 on /dev/pwm1: 1, or 0 (system message 20).
int setBackLightByPwm(int duty);

// Switches the backlight: 1 when it switched; 0 when it already was so, or for off while the touch
// calibration runs. Sets LB 9019 (on) or LB 9018 (off); switching off gives window message 203 to
// the mode-set components through modeSetWinMsgHook. Main loop's thread.
int backLight(int on);
inline constexpr int kWinMsgLightOff = 203;
using ModeSetMsgHook = void (*)(int msg);
extern std::atomic<ModeSetMsgHook> modeSetWinMsgHook;

// Thread slot 12 (detached): the request bits LB 9091-9094 (bit 0 contrast step 0, bit 1 contrast
// step 1, bit 2 brightness step 0, bit 3 brightness step 1); clears the bits, waits 1 s, then clears
// GlobHmiStatus bit 0.
void* contrastLightThreadFunc(void* bits);
// What the system-register poll does for nonzero bits: claims GlobHmiStatus bit 0 and starts the
// thread. 1 started; 2 a thread runs already; 0 no bits, or the thread could not start (the bit is
// given back, so that a later request can start one).
int startContrastLightThread(unsigned bits);

// Once per main-loop turn; on the fourth call samples the battery line (GPIO 3, low = weak) into
// LB 9134 and, on models 25-26 when LB 9134 was already set, raises "Battery Low". Always 1.
int CheckBatteryState();

// The backlight state (1 on) and the battery call count back to their start. Tests only.
int backLightState();
void resetBackLightState();
