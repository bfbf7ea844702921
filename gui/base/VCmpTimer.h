// Timer components: invisible components that run an action periodically. For now the timer table
// with the lock that workers take before they write into a timer, and the statics that the worker
// threads share with the timers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class VCmpTimer {
 public:
  static constexpr int kQueueSlots = 256;

  VCmpTimer() = default;
  VCmpTimer(const VCmpTimer&) = delete;
  VCmpTimer& operator=(const VCmpTimer&) = delete;
  // Leaves the table first, so that no worker writes into a timer being destroyed.
  virtual ~VCmpTimer() { removeTimerQueue(); }

  // Enters the timer in the first free slot of timerQueueBuf: 1, or 0 with every slot taken (the
  // timer never acts on ticks). Main loop's thread.
  int insertTimerQueue() {
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    for (VCmpTimer*& slot : timerQueueBuf) {
      if (slot == this) return 1;
      if (slot == nullptr) {
        slot = this;
        return 1;
      }
    }
    return 0;
  }
  // Frees the slot that holds the timer; nothing when none does. Main loop's thread.
  void removeTimerQueue() {
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    for (VCmpTimer*& slot : timerQueueBuf)
      if (slot == this) slot = nullptr;
  }
  // 1 while a slot holds this timer.
  int isInTimeQueue() const {
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    return inQueueLocked(this) != nullptr ? 1 : 0;
  }

  // A worker's write of a new loop direction into the mode-set timer that requested it (the
  // requester of a timer's request is the timer as a VCmpTimer pointer): done under
  // the table's lock and only while the timer is in the table, since the main loop may delete it
  // (its window closes) at any time. 1 when written; 0 for a requester that is no live timer or has
  // no direction word.
  static int writeLoopDirection(const void* requester, int direction) {
    if (requester == nullptr) return 0;
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    VCmpTimer* t = inQueueLocked(requester);
    if (t == nullptr || t->loopDirectionWord == nullptr) return 0;
    std::atomic_ref<int32_t>(*t->loopDirectionWord).store(direction, std::memory_order_release);
    return 1;
  }

  // The fifth mode-set word of a mode-set timer (its loop direction), null for other timers. Set
  // before the timer enters the table; the timer reads the word with std::atomic_ref, since the
  // mode-set worker writes it, and a timer whose word is its own member leaves the table in its
  // own destructor, before that member goes.
  int32_t* loopDirectionWord = nullptr;

  // The live timers, null where free. Written only on the main loop's thread, under the lock.
  inline static VCmpTimer* timerQueueBuf[kQueueSlots] = {};
  inline static std::mutex timerQueueMutex;

  // The macro request being run by the macro control thread with its two 16-bit halves exchanged
  // (the macro index in the low half); -1 while none runs.
  inline static std::atomic<int32_t> currMacroTimer{-1};
  // The component whose mode-set request the mode-set worker carries out; null while none.
  inline static std::atomic<const void*> currOperModeSetTimer{nullptr};

 private:
  static VCmpTimer* inQueueLocked(const void* p) {
    for (VCmpTimer* slot : timerQueueBuf)
      if (slot != nullptr && static_cast<const void*>(slot) == p) return slot;
    return nullptr;
  }
};
