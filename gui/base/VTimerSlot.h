// A timer component's place in the timer table: the 256 slots that the tick work walks once per
// tick, the lock that workers take before they write into a timer, and the statics that the worker
// threads share with the timers. The timer components themselves (gui/components/VCmpTimer.h) are
// built on it, so that the tick work and the workers below them reach the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class VTimerSlot {
 public:
  static constexpr int kQueueSlots = 256;

  // Each timer gets a serial number of its own: a timer built at the address of one that is gone
  // (a window closed and opened again builds from the same arena) is told apart by it.
  VTimerSlot() : serial(nextSerial_.fetch_add(1, std::memory_order_relaxed)) {}
  VTimerSlot(const VTimerSlot&) = delete;
  VTimerSlot& operator=(const VTimerSlot&) = delete;
  // Leaves the table first, so that no worker writes into a timer being destroyed.
  virtual ~VTimerSlot() { removeTimerQueue(); }

  // The timer's work of one tick.
  virtual void execute() = 0;

  // Enters the timer in the first free slot of timerQueueBuf: 1, or 0 with every slot taken (the
  // timer never acts on ticks). Main loop's thread.
  int insertTimerQueue() {
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    for (VTimerSlot*& slot : timerQueueBuf) {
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
    for (VTimerSlot*& slot : timerQueueBuf)
      if (slot == this) slot = nullptr;
  }
  // 1 while a slot holds this timer.
  int isInTimeQueue() const {
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    return inQueueLocked(this, serial) != nullptr ? 1 : 0;
  }

  // The tick work: execute() of every timer in the table, slots 0 to 255 in order. Main loop's
  // thread, which alone writes the slots, so it reads them without the lock.
  static void triggerTimerCmp() {
    for (int i = 0; i < kQueueSlots; ++i)
      if (VTimerSlot* t = timerQueueBuf[i]) t->execute();
  }

  // A worker's write of a new loop direction into the mode-set timer that requested it (the
  // requester of a timer's request is the timer as a VTimerSlot pointer, with its serial): done
  // under the table's lock and only while that very timer is in the table, since the main loop may
  // delete it (its window closes) at any time and build another at the same address. 1 when
  // written; 0 for a requester that is no live timer of that serial or has no direction word.
  static int writeLoopDirection(const void* requester, uint32_t requesterSerial, int direction) {
    if (requester == nullptr) return 0;
    std::lock_guard<std::mutex> lock(timerQueueMutex);
    VTimerSlot* t = inQueueLocked(requester, requesterSerial);
    if (t == nullptr || t->loopDirectionWord == nullptr) return 0;
    std::atomic_ref<int32_t>(*t->loopDirectionWord).store(direction, std::memory_order_release);
    return 1;
  }

  // The fifth mode-set word of a mode-set timer (its loop direction), null for other timers. Made
  // known under the table's lock; the timer reads the word with std::atomic_ref, since the mode-set
  // worker writes it, and a timer whose word is its own member leaves the table in its own
  // destructor, before that member goes.
  int32_t* loopDirectionWord = nullptr;
  const uint32_t serial;

  // The live timers, null where free. Written only on the main loop's thread, under the lock.
  inline static VTimerSlot* timerQueueBuf[kQueueSlots] = {};
  inline static std::mutex timerQueueMutex;

  // The macro request being run by the macro control thread with its two 16-bit halves exchanged
  // (the macro index in the low half); -1 while none runs.
  inline static std::atomic<int32_t> currMacroTimer{-1};
  // The component whose mode-set request the mode-set worker carries out, and the requester's
  // serial; null and 0 while none.
  inline static std::atomic<const void*> currOperModeSetTimer{nullptr};
  inline static std::atomic<uint32_t> currOperModeSetSerial{0};

 private:
  static VTimerSlot* inQueueLocked(const void* p, uint32_t serial) {
    for (VTimerSlot* slot : timerQueueBuf)
      if (slot != nullptr && static_cast<const void*>(slot) == p && slot->serial == serial) return slot;
    return nullptr;
  }
  // Serial 0 is no timer's.
  inline static std::atomic<uint32_t> nextSerial_{1};
};
