// A mode-set request: a rule that changes a register from its current value (toggle, step with
// wrap-around or limits, run up and down between two limits). Its first 36 bytes are the body of
// the read-change-write requests to a communication server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

struct VModeSetReg {
  static constexpr size_t kWireSize = VRegAddr::kSize + regpack::kRcwOpSize;  // 36
  static_assert(kWireSize == 36);

  // Modes.
  static constexpr int kModeSetConst = 0;  // the worker writes the step itself
  static constexpr int kModeToggle = 1;
  static constexpr int kModeIncWrap = 2;
  static constexpr int kModeDecLimit = 3;
  static constexpr int kModeLoop = 4;
  static constexpr int kModeIncJump = 5;
  static constexpr int kModeDecJump = 6;
  static constexpr int kModeSetConst2 = 7;
  static constexpr int kModeIncLimit = 8;
  // Loop direction of mode 4.
  static constexpr int kLoopUp = 1;
  static constexpr int kLoopDown = 0;

  VRegAddr addr;              // bytes 0-15
  regpack::RcwOp op;          // bytes 16-35: mode, step, first limit, second limit, loop direction
  void* requester = nullptr;  // the requesting component; stays in the panel

  // The new value for the current value v by the mode (first limit L1, second limit L2), worked
  // out in 64-bit arithmetic and saturated to 32 bits. Mode 4 turns its direction here.
  int modifyModeSetData(int v);
  // Mode 4: stores the loop direction (1 up, else down) in the request.
  void updateLoopDirection(int direction);
};
