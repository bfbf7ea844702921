#include "gui/registers/VModeSetReg.h"

#include <limits>

#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/base/VTimerSlot.h"
#include "gui/registers/VRegAddr.h"

namespace {
int saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}
}  // namespace

int VModeSetReg::modifyModeSetData(int v) {
  const int64_t cur = v;
  const int64_t step = op.step;
  const int64_t l1 = op.limit1;
  const int64_t l2 = op.limit2;
  switch (op.mode) {
    case kModeToggle:
      return v ^ 1;
    case kModeIncWrap:
      // The overshoot is dropped: with limit 10 and step 3, 8 goes to 0 and not to 1.
      return cur + step > l1 ? 0 : saturate(cur + step);
    case kModeDecLimit:
      return cur - step < l1 ? saturate(l1) : saturate(cur - step);
    case kModeLoop:
      if (op.direction == kLoopUp) {
        // Here limit1 is the upper end and limit2 the lower. With 10, 0 and step 4, 8 going up
        // becomes 10 and turns, then follow 6, 2 and 0, where it turns again. Landing exactly on a
        // limit does not turn until the next call.
        if (cur + step > l1) {
          updateLoopDirection(kLoopDown);
          return saturate(l1);
        }
        return saturate(cur + step);
      }
      if (cur - step < l2) {
        updateLoopDirection(kLoopUp);
        return saturate(l2);
      }
      return saturate(cur - step);
    case kModeIncJump:
      return cur + step > l1 ? saturate(l2) : saturate(cur + step);
    case kModeDecJump:
      return cur - step < l2 ? saturate(l1) : saturate(cur - step);
    case kModeIncLimit:
      return cur + step > l1 ? saturate(l1) : saturate(cur + step);
    case kModePulse:
      // A second pulse while one is pending leaves the register as it is.
      if (!pulseFree()) return v;
      pendingPulse = addr;
      postProcMsg(&pendingPulse, kPmResetReg, static_cast<int32_t>(timer_info.load()), 0);
      return 1;
    default:  // 0 and 7 write the step without a read; other modes change nothing
      return v;
  }
}

VRegAddr VModeSetReg::pendingPulse;

bool VModeSetReg::pulseFree() {
  const VRegAddr& a = pendingPulse;
  if (a.count <= 0) return true;
  const int64_t end = int64_t{a.address} + a.count;
  return (a.regType == kRegTypeLb && end > sysreg::kLbBits) ||
         (a.regType == kRegTypeLw && end > sysreg::kLwWords);
}

void VModeSetReg::updateLoopDirection(int direction) {
  if (op.mode != kModeLoop) return;
  op.direction = direction == kLoopUp ? kLoopUp : kLoopDown;
  VTimerSlot::writeLoopDirection(requester, requesterSerial, op.direction);
}
