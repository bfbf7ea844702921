// The launcher's own access to the board: GPIO lines through the register driver, the battery SRAM,
// the beeper and backlight, the real-time clock and the USB device link. Each device is opened for
// one operation and closed again; the USB link stays open once it opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gpio.h"
#include "servo/servo_state.h"

namespace servo {

// Physical register addresses by GPIO number / 32, plus 4 on models 112 and 113 (second bank).
inline constexpr const std::array<uint32_t, 8>& GPLR = board::gpio::kLevel;
inline constexpr const std::array<uint32_t, 8>& GPDR = board::gpio::kDirection;
inline constexpr const std::array<uint32_t, 8>& GPSR = board::gpio::kSet;
inline constexpr const std::array<uint32_t, 8>& GPCR = board::gpio::kClear;

// Beeper GPIOs: BeepIdx by model selects an entry of both tables.
extern const std::array<int, 6> LongBeepGpio;
extern const std::array<int, 6> ShortBeepGpio;
int BeepIdx(int model);
// Backlight line by model, and 1 when that line is active high (board version from EEPROM 2-3).
int backLightGpioCtl(int model);
int backLightSign(int model, int board_version);

// The table entry (0-7) of GPIO n on this model; -1 for n outside 0-127.
int gpio_bank(const ServoState& st, int n);

// 1 when the line is high, 0 low; -1 when the driver does not open ("Cann't open file ") or n is
// outside 0-127.
int read_gpio(const ServoState& st, int n);
// Write 1 << (n mod 32) to the set or clear register: 1, or 0 when the driver does not open.
int set_gpio(const ServoState& st, int n);
int clr_gpio(const ServoState& st, int n);
// Raw register access. read_reg gives 1 with *value filled, write_reg 1; 0 when the driver does not
// open or refuses.
int read_reg(uint32_t address, uint32_t* value);
int write_reg(uint32_t address, uint32_t value);

// The model's long or short beeper line set for 1 ms.
void gpio_beep(const ServoState& st);
void gpio_beep_short(const ServoState& st);

// Battery SRAM by byte offset: 1 when all n bytes moved, 0 when the device does not open ("Cann't
// open file sram-mmap ") or the transfer falls short.
// An SRAM that is a regular file shorter than the model's SRAM (on a simulated board, a battery
// that lost its charge) is reported on the console and extended with zeros to the model's size, so
// that the recipe words at its end exist. 1 when the SRAM has the model's size (or is a device).
int extend_short_sram(int model);
int read_sram(void* buffer, uint32_t offset, size_t n);
int write_sram(const void* data, uint32_t offset, size_t n);
// 16-bit little-endian words of SRAM; read_sram_u16 gives 0 when the word cannot be read.
uint16_t read_sram_u16(uint32_t offset);
int write_sram_u16(uint32_t offset, uint16_t value);

// The backlight: PWM level through /dev/pwm1 (request 3), and on or off for the model (models 25 and
// 26 by PWM level, the others by their backlight line). 1, or 0 when the device did not open.
int setBackLightByPwm(int level);
int back_light(const ServoState& st, bool on, int model);

// Opens the clock, reads it and, on models 0-15, sets the clock chip with request 0x40047011 and 9.
// 1, or 0 when /dev/rtc does not open ("open rtc file error!check ds1302").
int SetRtcDev(const ServoState& st);

// The USB device link "/dev/ttygserial", raw like a serial port; the descriptor goes to st.usb_fd.
int init_usb(ServoState& st);
// 1 when the USB controller's frame number has not moved since the last call (the host stopped
// the link); the first call only takes it.
int is_suspend(ServoState& st);
// Whether to try opening the USB link in this loop turn.
int IsOperUsb(ServoState& st);

}  // namespace servo
