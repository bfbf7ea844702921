// A user-macro request word: the high 16 bits the macro's index, the low 16 bits the requester's
// number. The macro control sets execptMacroCode when a macro fails or runs out of time; the
// system messages 6 and 11 show it.
#pragma once

#include <atomic>
#include <cstdint>

struct VMacroCodeNum {
  uint32_t code = 0;

  // Code number of the last macro that failed or timed out; 0 until one has.
  inline static std::atomic<int> execptMacroCode{0};
};
