// Panel model codes and what the board hardware of each model provides. The model code is byte 6 of
// the hardware information block (SRAM and EEPROM byte 38); every model-dependent table is indexed
// by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace panel {

// A run of model codes, first to last, in the model tables.
struct ModelRange {
  uint8_t first, last;
};
// Sets the entries of every model of the ranges to v in a table indexed by the model code.
template <typename T, size_t N>
constexpr void fillModels(std::array<T, 256>& t, const ModelRange (&ranges)[N], T v) {
  for (const ModelRange& r : ranges)
    for (int m = r.first; m <= r.last; ++m) t[size_t(m)] = v;
}

// The model a board is made for when nothing else is asked: touch screen, launcher FIFOs and
// 512 KiB of battery SRAM.
inline constexpr uint8_t kDefaultModel = 100;

// Battery SRAM size in bytes of a panel model; 0 for models without SRAM (and for codes outside
// 0-255, which no hardware block can hold).
uint32_t sramSize(int model);

// MAX_LOGO_SIZE: the largest boot logo a model writes to and reads from its logo flash ("/dev/mtd1"),
// in bytes: 2 MiB on models 110-229, 262,000 bytes on the others.
uint32_t maxLogoSize(int model);

// The backlight switch of a model: the GPIO line that switches it (0 on models without one, and for
// codes outside 0-255) and its polarity in force, 1 when the line is set to switch the light on
// (models 32 and 230 switch with 1 only from board version 141, SRAM and EEPROM bytes 2-3). Models
// 25 and 26 switch the light through the PWM driver instead.
int backLightLine(int model);
int backLightSign(int model, int boardVersion);
inline constexpr bool backLightByPwm(int model) { return model == 25 || model == 26; }

// The models whose analogue video decoder is the four-channel chip with a quad view (I2C slave 0x42,
// driver node "/dev/tw2835"); every other model with video carries the two-input chip (slave 0x5C,
// "/dev/5150a").
inline constexpr bool quadVideoDecoder(int model) {
  return (model >= 32 && model <= 35) || model == 230 || model == 231;
}

// Analogue camera inputs of a model: 2 on the two-input models, 4 on the quad-view models 35 and 231
// (the other quad-view models carry the chip without cameras), 0 on every other.
inline constexpr int analogVideoChannels(int model) {
  switch (model) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 96:
    case 97:
      return 2;
    case 35:
    case 231:
      return 4;
    default:
      return 0;
  }
}

}  // namespace panel
