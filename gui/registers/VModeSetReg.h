// A mode-set request: a rule that changes a register from its current value (toggle, step with
// wrap-around or limits, run up and down between two limits). Its first 36 bytes are the body of
// the read-change-write requests to a communication server. The rule is the register spaces' own;
// the worker that carries requests out comes with the request client (VModeSet.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
  static constexpr int kModePulse = 256;  // 1 now, 0 again in the main loop a tick later
  // Loop direction of mode 4.
  static constexpr int kLoopUp = 1;
  static constexpr int kLoopDown = 0;

  VRegAddr addr;              // bytes 0-15
  regpack::RcwOp op;          // bytes 16-35: mode, step, first limit, second limit, loop direction
  void* requester = nullptr;  // the requesting component; stays in the panel
  // The requesting timer's serial (VTimerSlot::serial): a timer built where one was is another.
  uint32_t requesterSerial = 0;

  // Follow-ups of a read-change-write that the server has not finished, 1 ms apart.
  static constexpr int kFollowUps = 20;
  static constexpr int kFollowUpGapUs = 1000;

  // The new value for the current value v by the mode (first limit L1, second limit L2), worked
  // out in 64-bit arithmetic and saturated to 32 bits. Mode 4 turns its direction here.
  int modifyModeSetData(int v);
  // Mode 256: the address of the pulse now pending in the main loop; free when its count is 0 or
  // less or it lies beyond the panel's local bits or words.
  static VRegAddr pendingPulse;
  static bool pulseFree();
  // Adds the main loop's row for the pulse's reset message: in the first turn of a later tick it
  // writes 0 to the pending address and frees it.
  static void connectPulseReset();
  // Mode 4: stores the loop direction (1 up, else down) in the request, and in the requesting
  // timer's loop direction word while that timer is in the timer table.
  void updateLoopDirection(int direction);

  // Queues the whole request for the mode-set worker (threadGroup slot 3), started on the first
  // request. A request of a component whose request still waits or is being carried out is
  // skipped. 1 when queued or skipped, 0 when the queue is full. Main loop's thread.
  int sendModeSetRequest() const;
  // The worker: one request at a time on channel 3; modes 0 and 7 write the step, the others go to
  // the serving object as a read-change-write, followed up while the server is still at it.
  static void* modesetThreadFunc(void*);
  // Carries one request out (the worker's step): the serving object's result.
  int exeModeSet();
  // Ends the worker once its ring is empty (the next request starts it again); 1 when it ended
  // within the time-out.
  static int stopWorker(int timeoutMs = 5000);
};
static_assert(std::is_trivially_copyable_v<VModeSetReg>);
