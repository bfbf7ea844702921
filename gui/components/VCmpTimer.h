// Timer components: invisible components that run an action periodically. For now the static that
// the macro control shares with them.
#pragma once

#include <atomic>
#include <cstdint>

class VCmpTimer {
 public:
  // The macro request being run by the macro control thread with its two 16-bit halves exchanged
  // (the macro index in the low half); -1 while none runs.
  inline static std::atomic<int32_t> currMacroTimer{-1};
};
