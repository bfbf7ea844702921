// The GPIO register file of a simulated board (dev/gpio) and the PWM drivers kept in it.
//
// On a panel /dev/gpio-mmap reaches the processor's GPIO registers by physical address and
// /dev/pwm0, /dev/pwm1 step the backlight and contrast. On a simulated board all of them are served
// from one regular file, mapped shared and locked with flock for each operation that changes it
// (reads of single words, stored whole, take no lock), so that every program of the board sees
// one state. Output changes are recorded in log/gpio.log:
//   "gpio <unit>.<line> <0|1>"        a set or clear request drove an output line (the first
//                                     kGpioLoggedDrivesPerLine drives of each line; the level
//                                     changes of every line are counted in the file)
//   "word 0x<address> 0x<value>"      a plain register word was written
//   "pwm<n> level <level>"            a PWM step request moved the level
//   "pwm<n> duty <duty>"              a PWM duty was stored
// None of this needs anything above the platform layer; servo, gui and the tools share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gpio.h"

namespace board::sim {

// The two GPIO units (platform/gpio.h).
inline constexpr const auto& kGpioUnitBase = board::gpio::kUnitBase;
inline constexpr int kGpioLinesPerUnit = board::gpio::kLines;
inline constexpr uint32_t kGpioLoggedDrivesPerLine = 256;

// Register offsets of a bank (0-3) from its unit's base.
uint32_t gpio_level_offset(int bank);
uint32_t gpio_direction_offset(int bank);
uint32_t gpio_set_offset(int bank);
uint32_t gpio_clear_offset(int bank);

// The unit that the panel model's GPIO lines belong to.
int gpio_unit_for_model(int model);
// The co-processor's busy line for a panel model (its unit is gpio_unit_for_model).
int coprocessor_busy_line(int model);

// Writes dev/gpio afresh with the defaults for the model (board.conf's model when model < 0):
// every line an output at level 0 except the inputs the board drives: battery sense (GPIO 3,
// high = battery good), the co-processor's busy line (low = free) and the two start keys (released);
// both PWM levels 16, duties 0. Meant for the board tool and test fixtures. False when the file
// cannot be written. board_dir names another board folder than the one this process runs on.
bool init_gpio_file(int model = -1, const std::string& board_dir = {});

// The GPIO lines of the two start keys of a panel model (A, B).
void start_key_lines(int model, int* a, int* b);

// An input as the board drives it: sets the level whatever the line's direction; not logged.
// board_dir names another board folder than the one this process runs on.
bool gpio_drive_line(int unit, int line, int level, const std::string& board_dir = {});
// Holds a line at level for ms milliseconds, after which it returns to the level it had. The hold
// lives in the file, so another process sees it end on time.
bool gpio_hold_line(int unit, int line, int level, int ms, const std::string& board_dir = {});
// Current level (0/1) and direction (1 = output) of a line; nullopt without a register file.
std::optional<int> gpio_line_level(int unit, int line);
std::optional<int> gpio_line_direction(int unit, int line);
// How often a program's set or clear request changed the level of an output line.
std::optional<uint32_t> gpio_line_changes(int unit, int line);

// The driver requests by physical address, as /dev/gpio-mmap serves them. Level, direction, set and
// clear registers of both units act on the lines (set and clear change output lines only; they read
// as 0); any other address is a plain word. False without a register file.
bool gpio_read_register(uint32_t address, uint32_t* value);
bool gpio_write_register(uint32_t address, uint32_t value);

// PWM state of /dev/pwm0 (dev 0) and /dev/pwm1 (dev 1).
std::optional<int> pwm_level(int dev);
std::optional<uint32_t> pwm_duty(int dev);
bool pwm_set_level(int dev, int level);

// Device requests of the simulated drivers (used by board::device_ioctl).
// /dev/gpio-mmap: request 1 reads, request 2 writes {u32 address, u32 value} at arg.
// /dev/pwmN: 0 / 0xEF00 step down, 1 / 0xEF01 step up, 2 / 0x8002EF02 read the level into the u16
// at arg, 3 store the duty given as the argument's value. Other requests: *handled = false.
int gpio_device_ioctl(unsigned long request, void* arg, bool* handled);
int pwm_device_ioctl(int dev, unsigned long request, void* arg, bool* handled);

// Host path of the register file.
const std::string& gpio_file_path();

// What this process's operations on register files cost so far: looks at a file's path (a stat;
// see platform/path_check.h for how often) and takings of a file's lock (reads of single words
// take none while no hold is pending).
struct GpioFileCosts {
  uint64_t looks = 0;
  uint64_t locks = 0;
};
GpioFileCosts gpio_file_costs();

}  // namespace board::sim
