// PLC error state and the system messages of gui. This unit holds the raising half: the bits of the
// raised messages and the call that raises one from any thread.
#pragma once

#include <atomic>
#include <cstdint>

class VPLCErrInfo {
 public:
  // Bit i of word i / 32 set = system message i raised (bit 37 is the skip option of
  // non-answering PLCs, not a message).
  static constexpr int kInfoBits = 64;
  static std::atomic<uint32_t> errorInfoCode[2];

  // Raises message `index`; indexes outside 0-63 are ignored. Callable from any thread.
  static void trigErrorInfo(int index);
  // Withdraws message `index` (its cause has cleared); outside 0-63 ignored.
  static void clearErrorInfo(int index);
  // 1 while message `index` is raised.
  static int isErrorInfo(int index);
};
