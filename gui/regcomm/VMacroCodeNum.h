// A user-macro request word: the high 16 bits the macro's index in the macro table, the low 16 bits
// the requester's own number (0 for a component's macro on press). In memory: a 16-bit 0 (or the
// requester), then the 16-bit macro index.
#pragma once

#include <atomic>
#include <cstdint>

struct VMacroCodeNum {
  uint32_t code = 0;

  static constexpr uint32_t request(int index, int requester = 0) {
    return (static_cast<uint32_t>(index & 0xFFFF) << 16) | static_cast<uint32_t>(requester & 0xFFFF);
  }
  int index() const { return static_cast<int>(code >> 16); }

  // Queues the request for the macro control thread and starts that thread when it is not running.
  // An index at or past macro_tab_len, or a request equal to one still waiting or to the one being
  // run, is skipped. 1 when queued or skipped, 0 when the queue is full. Callable from any thread.
  int sendMacroRequest() const;
  // The project's start macro (settings bytes 26-27): the request {0, 0, macro number}.
  static void sendStartMacro(int macroNo);

  // State of the macro thread of the current run, written by it, polled by the control thread.
  static constexpr int kSignNotStarted = 0;
  static constexpr int kSignRunning = 1;
  static constexpr int kSignFinished = 3;
  static constexpr int kSignFailed = 4;
  inline static std::atomic<int> exeMacroThreadSign{kSignNotStarted};

  // Code number of the last macro that failed or timed out; 0 until one has.
  inline static std::atomic<int> execptMacroCode{0};
};
