// GPIO lines of the board, reached register by register through the GPIO driver (/dev/gpio-mmap),
// and the reset line of the board co-processor.
#pragma once

#include <cstdint>

#include "gui/base/VMutex.h"
#include "platform/gpio.h"

// Physical register addresses: level (read), direction (1 = output), set and clear (write 1 bits).
// Entries 0-3 are banks 0-3 of the GPIO unit at 0x40E00000, entries 4-7 the same banks of the unit at
// 0xD4019000 that panel models 112 and 113 use. Line n uses bank n / 32 and bit n mod 32.
inline constexpr const std::array<uint32_t, 8>& GPLR = board::gpio::kLevel;
inline constexpr const std::array<uint32_t, 8>& GPDR = board::gpio::kDirection;
inline constexpr const std::array<uint32_t, 8>& GPSR = board::gpio::kSet;
inline constexpr const std::array<uint32_t, 8>& GPCR = board::gpio::kClear;

// The reset line of the co-processor.
constexpr int kAvrResetGpio = 11;

// Guards the read-modify-write of the direction registers, so that two threads changing lines of
// one bank never lose each other's bit.
extern VMutex& mutex_gpio;

// The table entry (0-7) of line n on this panel model; -1 for a line outside 0-127.
int gpioBankIndex(int n);

// 1 or 0 for the level of line n; -1 when the driver cannot be opened (system message 20) or does
// not answer, and for a line outside 0-127.
int read_gpio(int n);
// Set or clear bit n mod 32 of the bank's direction register: 1, or 0 when the driver cannot be
// opened (message 20) or the request fails.
int set_gpio_direction_out(int n);
int set_gpio_direction_in(int n);
// Write 1 << (n mod 32) to the bank's set or clear register: 1 or 0 as above.
int set_gpio(int n);
int clr_gpio(int n);
// Writes any register: the driver call's result (0 done), -1 when the driver does not open.
int SetGpioRegVal(unsigned address, unsigned value);
// Reads any register into *value: the driver call's result, -1 when the driver does not open.
int GetGpioRegVal(unsigned address, unsigned* value);
// Drives the co-processor's reset line low for 10 ms, then high.
void reset_avr();
