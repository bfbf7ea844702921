// The data-transfer button: copies a block of registers from a source to a destination through
// the panel's data-transfer service when it is pressed and, when its options ask, when a trigger
// bit turns on or off. Source, destination and count may come at each transfer from a parameter
// register.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBitmode.h"

class VCmpDataTranEx : public VCmpBitmode {
 public:
  // Option word bits.
  static constexpr uint32_t kParamFourBytes = 0x2;
  static constexpr uint32_t kOnRising = 0x4;
  static constexpr uint32_t kOnFalling = 0x8;
  static constexpr uint32_t kParamSource = 0x10;
  static constexpr uint32_t kParamDest = 0x20;
  static constexpr uint32_t kParamCount = 0x40;
  static constexpr uint32_t kResetTrigger = 0x10000;
  static constexpr uint32_t kParamAny = kParamSource | kParamDest | kParamCount;
  // Register groups.
  static constexpr int kGroupDest = 1;
  static constexpr int kGroupTrigger = 10;
  static constexpr int kGroupParam = 13;
  // Press results.
  static constexpr int kDone = 1, kRefused = 2;

  // Option word, destination, parameter and trigger registers (the last two only when the options
  // use them), the sound record (format 24 on), the control block.
  explicit VCmpDataTranEx(int recordOffset);

  void display() override { dispState(0); }
  int swLibText() override {
    display();
    return 1;
  }
  // exe(): 1 when the transfer was done or queued, else 2.
  int dealButtonDown() override;
  int dealButtonUp() override {
    dispState(0);
    return 1;
  }
  // The trigger: an edge the options name transfers (and resets the trigger first). 1.
  int isRefreshCmp() override;

  // The request built (from the parameter register when the options ask) and handed to the
  // data-transfer service: its result; 0 when the parameters are not valid or a count from them
  // does not fit the 16-bit element count.
  int exe();

  uint32_t options = 0;
};
