#include "gui/services/VBackLight.h"

#include <fcntl.h>
#include <unistd.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/panel_models.h"
#include "shared/sram_map.h"

std::atomic<uint32_t> GlobHmiStatus{0};
std::atomic<ModeSetMsgHook> modeSetWinMsgHook{nullptr};

namespace {

constexpr int kBatteryGpio = 3;
constexpr int kBatterySampleCall = 4;
constexpr int kBatteryCountLimit = 16;
constexpr int kMsgDeviceError = VSysMsg::kMsgDeviceError;

using Range = panel::ModelRange;

constexpr Range kContrastIic[] = {{0, 6}, {11, 15}};
constexpr Range kContrastPwm[] = {{16, 31}, {36, 51}, {56, 71}, {76, 89}};
constexpr Range kContrastEf1[] = {{233, 234}};
constexpr Range kLightIic[] = {{0, 6}, {11, 15}};
constexpr Range kLightPwm0[] = {{7, 10}};
constexpr Range kLightPwm[] = {{16, 51}, {56, 71}, {76, 89}, {230, 231}};
constexpr Range kLightEf0[] = {{90, 109}, {233, 237}};
constexpr Range kLightEf1[] = {{110, 129}};

constexpr std::array<AdjustFunc, 256> contrastTable() {
  std::array<AdjustFunc, 256> t{};
  panel::fillModels<AdjustFunc>(t, kContrastIic, adjustContrastByIIC);
  panel::fillModels<AdjustFunc>(t, kContrastPwm, adjustContrastByPwm);
  panel::fillModels<AdjustFunc>(t, kContrastEf1, adjustBackLightByPwmEf1);
  return t;
}
constexpr std::array<AdjustFunc, 256> lightTable() {
  std::array<AdjustFunc, 256> t{};
  panel::fillModels<AdjustFunc>(t, kLightIic, adjustBackLightByIIC);
  panel::fillModels<AdjustFunc>(t, kLightPwm0, adjustBackLightByPwm0);
  panel::fillModels<AdjustFunc>(t, kLightPwm, adjustBackLightByPwm);
  panel::fillModels<AdjustFunc>(t, kLightEf0, adjustBackLightByPwmEf0);
  panel::fillModels<AdjustFunc>(t, kLightEf1, adjustBackLightByPwmEf1);
  return t;
}

// Starts as on, so a first backLight(1) returns 0 without touching the line.
std::atomic<int> curState{1};
std::atomic<int> batteryCalls{0};

VLwObj& lw() { return VLwObj::Instance(); }

// A code outside 0 to 255 counts as model 0, so the result can index the tables unchecked.
int modelIndex() {
  const int m = panelModel();
  return m < 0 || m > 255 ? 0 : m;
}

// A co-processor step frame in one transaction; the co-processor gives no answer to it.
int coprocessorStep(int (*send)(int), int code) {
  // Held from the readiness check to the close, so another holder of mutex_i2c cannot come in
  // between. When the bus is not ready the step is dropped and the result is still 1.
  VMutexLock lock(mutex_i2c);
  if (VI2cReady()) {
    send(code);
    close_i2c_device();
  }
  return 1;
}

}  // namespace

const std::array<AdjustFunc, 256> adjustContrastFuncArr = contrastTable();
const std::array<AdjustFunc, 256> adjustBackLightFuncArr = lightTable();
const char* const DevName_Pwm[2] = {"/dev/pwm0", "/dev/pwm1"};

bool backLightByPwm(int model) { return panel::backLightByPwm(model); }

int backLightPolarity(int model, int boardVersion) { return panel::backLightSign(model, boardVersion); }

// ---- PWM ----

int OperPwm(int dev, unsigned readRequest, unsigned stepRequest) {
  if (dev < 0 || dev > 1) return kPwmFailed;
  const char* name = DevName_Pwm[dev];
  const int fd = board::open_device(name, O_RDWR);
  if (fd < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return kPwmFailed;
  }
  // The step is in the request number itself. The level is read into a zeroed 32-bit word: a
  // driver that stores an int instead of the 16 bits asked for stays inside it.
  uint32_t level = 0;
  // The step goes first so that the level read is the one after it; if the step fails, the read is
  // skipped.
  if (board::device_ioctl(fd, name, stepRequest, nullptr) < 0 ||
      board::device_ioctl(fd, name, readRequest, &level) < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    board::close_device(fd);
    return kPwmFailed;
  }
  board::close_device(fd);
  // The low 16 bits are taken as signed: 0xFFFF gives -1.
  return static_cast<int16_t>(level & 0xFFFFu);
}

// A failed step leaves the stored brightness as it was. backLight asks VInComObj for the
// brightness as the duty when it switches models 25 and 26 on.
int PwmCtlScrLight(int dev, unsigned readRequest, unsigned stepRequest) {
  const int level = OperPwm(dev, readRequest, stepRequest);
  if (level == kPwmFailed) return 0;
  VInComObj::setCurBrightness(level);
  return 1;
}

int PwmCtlContrast(int dev, unsigned readRequest, unsigned stepRequest) {
  const int level = OperPwm(dev, readRequest, stepRequest);
  if (level == kPwmFailed) return 0;
  VInComObj::setCurContrast(level);
  return 1;
}

int adjustContrastByIIC(int code) { return coprocessorStep(i2c_contrast, code); }
int adjustBackLightByIIC(int code) { return coprocessorStep(i2c_brightness, code); }
int adjustContrastByPwm(int code) {
  return PwmCtlContrast(0, kPwmReadPlain, static_cast<unsigned>(code)) ? 1 : kPwmFailed;
}
int adjustBackLightByPwm(int code) { return PwmCtlScrLight(1, kPwmReadPlain, static_cast<unsigned>(code)); }
int adjustBackLightByPwm0(int code) { return PwmCtlScrLight(0, kPwmReadPlain, static_cast<unsigned>(code)); }
// The step code is added to a base here: code 1 is sent as request 0xEF01.
int adjustBackLightByPwmEf0(int code) {
  return PwmCtlScrLight(0, kPwmReadExt, kPwmStepExt + static_cast<unsigned>(code));
}
int adjustBackLightByPwmEf1(int code) {
  return PwmCtlScrLight(1, kPwmReadExt, kPwmStepExt + static_cast<unsigned>(code));
}

int setBackLightByPwm(int duty) {
  const char* name = DevName_Pwm[1];
  const int fd = board::open_device(name, O_RDWR);
  if (fd < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return 0;
  }
  // The duty travels as the request's argument value.
  const int rc = board::device_ioctl(
      fd, name, kPwmSetDuty, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(duty))));
  board::close_device(fd);
  if (rc < 0) {
    VSysMsg::trigErrorInfo(kMsgDeviceError);
    return 0;
  }
  return 1;
}

// ---- the switch ----

int backLight(int on) {
  on = on != 0 ? 1 : 0;
  if (on == 0 && (GlobHmiStatus.load(std::memory_order_acquire) & kHmiStatusCalibrating) != 0) return 0;
  if (on == curState.load(std::memory_order_acquire)) return 0;
  const int model = modelIndex();
  uint8_t shadow[24] = {};
  int version = 0;
  if (VInComObj::readingSRamData(shadow, 0, sizeof shadow) == static_cast<int>(sizeof shadow))
    version = byteio::get_u16le(shadow + SramMap::kBoardVersion);
  const int polarity = backLightPolarity(model, version);
  const int line = panel::backLightLine(model);
  if (on) {
    if (backLightByPwm(model)) {
      setBackLightByPwm(VInComObj::getCurBrightness());
    } else if (polarity) {
      set_gpio(line);
    } else {
      clr_gpio(line);
    }
    lw().setLBDat(sysreg::kLbBacklightOn, 1);
    lw().clrLBDat(sysreg::kLbBacklightOff, 1);
  } else {
    if (backLightByPwm(model)) {
      setBackLightByPwm(kPwmDutyOff);
    } else if (polarity) {
      clr_gpio(line);
    } else {
      set_gpio(line);
    }
    lw().setLBDat(sysreg::kLbBacklightOff, 1);
    lw().clrLBDat(sysreg::kLbBacklightOn, 1);
    if (ModeSetMsgHook hook = modeSetWinMsgHook.load(std::memory_order_acquire)) hook(kWinMsgLightOff);
  }
  curState.store(on, std::memory_order_release);
  return 1;
}

// ---- the step thread ----

void* contrastLightThreadFunc(void* arg) {
  const unsigned bits = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
  const int model = modelIndex();
  if (AdjustFunc f = adjustContrastFuncArr[size_t(model)]) {
    // Step 0 wins when both contrast bits are set: bits 3 calls f(0) alone. Brightness follows the
    // same rule, and one request can do a contrast step and then a brightness step.
    if (bits & 1u) {
      f(0);
    } else if (bits & 2u) {
      f(1);
    }
  }
  if (AdjustFunc f = adjustBackLightFuncArr[size_t(model)]) {
    if (bits & 4u) {
      f(0);
    } else if (bits & 8u) {
      f(1);
    }
  }
  // The request bits are cleared before the status bit; otherwise a poll could find them still set
  // and start the same step again.
  lw().clrLBDat(sysreg::kLbLightStepFirst, sysreg::kLbLightStepLast - sysreg::kLbLightStepFirst + 1);
  // The status bit stays claimed meanwhile, so new requests get 2 and the steps of two requests
  // stay about a second apart.
  sleep(1);
  GlobHmiStatus.fetch_and(~kHmiStatusLightThread, std::memory_order_acq_rel);
  return nullptr;
}

int startContrastLightThread(unsigned bits) {
  bits &= 0xFu;
  if (bits == 0) return 0;
  // fetch_or sets the bit and reports its old value in one operation, so of two callers at once
  // just one goes on.
  if (GlobHmiStatus.fetch_or(kHmiStatusLightThread, std::memory_order_acq_rel) & kHmiStatusLightThread)
    return 2;
  if (createSlotThread(kSlotContrastLight, contrastLightThreadFunc, reinterpret_cast<void*>(uintptr_t{bits}),
                       1) != 1) {
    GlobHmiStatus.fetch_and(~kHmiStatusLightThread, std::memory_order_acq_rel);
    return 0;
  }
  return 1;
}

// ---- the battery ----

int CheckBatteryState() {
  int n = batteryCalls.load(std::memory_order_relaxed);
  if (n >= kBatteryCountLimit) return 1;
  batteryCalls.store(++n, std::memory_order_relaxed);
  if (n != kBatterySampleCall) return 1;
  const bool low = read_gpio(kBatteryGpio) == 0;
  const int model = modelIndex();
  // LB 9134 of the run before: the battery was already weak then.
  if ((lw().readLBDat(sysreg::kLbBatteryLow, 1) & 1) != 0 && low && (model == 25 || model == 26))
    VSysMsg::trigErrorInfo(VSysMsg::kMsgBatteryLow);
  // The bit is overwritten after the test above, which needs the value from before.
  if (low) {
    lw().setLBDat(sysreg::kLbBatteryLow, 1);
  } else {
    lw().clrLBDat(sysreg::kLbBatteryLow, 1);
  }
  return 1;
}

int backLightState() { return curState.load(); }

void resetBackLightState() {
  curState = 1;
  batteryCalls = 0;
}
