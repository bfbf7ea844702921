// A board with a 131,072-byte SRAM (model 24) for the recipe and offline spaces, and small helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/registers/VRwObj.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace recipe_test {

using regcomm_test::regAddr;

class RecipeBoard : public regcomm_test::RegcommBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 24;
    return o;
  }
  // LW 9000-9001 as one 32-bit value, low half first.
  void setIndex(uint32_t v) {
    uint8_t* lw = lwArea() + 2 * 9000;
    for (int i = 0; i < 4; ++i) lw[i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

inline std::vector<uint8_t> le16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

}  // namespace recipe_test
