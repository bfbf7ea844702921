// The one state record of the launcher. Its main loop owns it; every procedure of the launcher works
// on it, so nothing of the launcher hides in globals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shared/sharemem.h"

namespace servo {

// main_status: the state of the launcher's loop.
enum MainStatus : int32_t {
  MAIN_LAUNCH = 0,
  MAIN_SERVE = 1,
  MAIN_DOWNLOAD = 2,
  MAIN_SIMULATION = 3,
  MAIN_ADJUST_TP = 4,
  MAIN_SETUP = 5,
  MAIN_LDPRJ = 6,
  MAIN_VERSION_ILLEGAL = 7,
  MAIN_STRAIGHT = 8,
};

inline constexpr uint32_t kLoopIdleUsec = 500000;  // loop_usleep_time while no PC is connected
inline constexpr uint32_t kLoopBusyUsec = 100;     // while the PC is connected
inline constexpr int kEepromSize = 256;

// What the panel model decides at start.
struct ModelConstants {
  int start_key_a = 29;
  int start_key_b = 31;
  int gpio_i2c_busy = 8;  // GPIO_I2C_BUSY: high while the co-processor is busy
  uint32_t max_logo_size = 262000;
  std::array<int, 2> cleared_at_start{9, 17};
};
ModelConstants model_constants(int model);

struct ServoState {
  int32_t main_status = MAIN_LAUNCH;
  uint32_t loop_usleep_time = kLoopIdleUsec;
  int IsSerialCom = 0;
  int pc_com_fd = -1;  // PC-link serial descriptor

  int model = 0;  // panel model code, byte 6 of the hardware block
  ModelConstants consts;

  // Image of the board EEPROM; kept equal to SramMap 0-255 and the EEPROM itself.
  std::array<uint8_t, kEepromSize> eeprom_shadow{};

  int i2c_fd = -1;           // the bus, open for one transaction at a time
  int sock_descriptor = -1;  // PC-link UDP socket
  int usb_fd = -1;           // USB device link

  // is_suspend: the controller's frame number seen last.
  bool ufnr_known = false;
  std::array<char, 5> ufnr{};
  uint32_t oper_usb_calls = 0;  // IsOperUsb

  // The shared memory and semaphore.
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> shm_attach;
  std::optional<ShareMemSeg> seg;
  uint8_t* shmbuff() const { return shm_attach ? shm_attach->bytes().data() : nullptr; }
};

// Takes the model code and sets the model's constants.
void set_panel_model(ServoState& st, int model);

// Console output of the launcher: printed and flushed at once, so that lines from the launcher and
// the programs it starts keep their order.
void console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The system error of the last call, with a prefix (as perror).
void console_error(const char* prefix);

}  // namespace servo
