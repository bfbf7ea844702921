#include "gui/regcomm/VModeSet.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "gui/base/VBackLight.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpTimer.h"
#include "gui/regcomm/VComObj.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VRegAddr.h"
#include "shared/byteio.h"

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
      return cur + step > l1 ? 0 : saturate(cur + step);
    case kModeDecLimit:
      return cur - step < l1 ? saturate(l1) : saturate(cur - step);
    case kModeLoop:
      if (op.direction == kLoopUp) {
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

void VModeSetReg::connectPulseReset() {
  ProcMsgRow row;
  // Waits for the first main-loop turn whose tick differs from the one posted.
  row.deferred = [](const VProcMsg& m) { return static_cast<int32_t>(timer_info.load()) == m.arg1; };
  row.action = [](const VProcMsg& m) {
    auto* a = static_cast<VRegAddr*>(m.target);
    if (a == nullptr || a->count <= 0) return;
    VRegAddr one = *a;
    one.count = 1;
    uint8_t zero[4] = {};
    VComObj::TheComObj(one)->sendCommDat(one, zero, regpack::REALTIME_WRITE, VComObj::kChanMain);
    a->count = 0;
  };
  setProcMsgRow(kPmResetReg, row);
}

void VModeSetReg::updateLoopDirection(int direction) {
  if (op.mode != kModeLoop) return;
  op.direction = direction == kLoopUp ? kLoopUp : kLoopDown;
  VCmpTimer::writeLoopDirection(requester, op.direction);
}

// ---- the mode-set worker ----

RingList<VModeSetReg, 64> modesetList;

namespace {
std::atomic<bool> g_stopWorker{false};
}  // namespace

int VModeSetReg::stopWorker(int timeoutMs) { return stopSlotThread(kSlotModeSet, g_stopWorker, timeoutMs); }

int VModeSetReg::sendModeSetRequest() const {
  // The queue first, then the request being carried out: the worker marks a request as being
  // carried out before it takes it out of the queue.
  if (requester != nullptr) {
    for (int32_t i = modesetList.tail(), head = modesetList.head(); i != head;
         i = (i + 1) % modesetList.kSlots)
      if (modesetList.slot(i).requester == requester) return 1;
    if (VCmpTimer::currOperModeSetTimer.load(std::memory_order_acquire) == requester) return 1;
  }
  if (modesetList.post(*this) != 1) return 0;
  createSlotThreadOnce(kSlotModeSet, modesetThreadFunc, nullptr, 1);
  return 1;
}

int VModeSetReg::exeModeSet() {
  if (op.mode == kModeSetConst || op.mode == kModeSetConst2) {
    // The step is the value: element 0 gets it, as a 32-bit value over the first four bytes.
    const int bytes = getBytes(addr);
    if (bytes <= 0) return VComObj::kFailed;
    std::vector<uint8_t> value(static_cast<size_t>(std::max(bytes, 4)), 0);
    byteio::put_i32le(value.data(), op.step);
    return VComObj::finishSendPackData(addr, value.data(), VComObj::kChanModeSet);
  }
  VComObj* obj = VComObj::TheComObj(addr);
  int r = obj->readChangeWriteCommDat(this, regpack::READ_CHANGE_WRITE, VComObj::kChanModeSet);
  for (int i = 0; i < kFollowUps && r == VComObj::kWritePending; ++i) {
    ::usleep(kFollowUpGapUs);
    r = obj->readChangeWriteCommDat(this, regpack::READ_CHANGE_WRITE_CHECK, VComObj::kChanModeSet);
  }
  return r;
}

void* VModeSetReg::modesetThreadFunc(void*) {
  for (;;) {
    VModeSetReg request;
    if (modesetList.peek(&request) == 0) {
      if (g_stopWorker.load(std::memory_order_acquire)) return nullptr;
      VIpMapTable::DetectConnect(VComObj::kChanModeSet);
      ::usleep(1000);
      continue;
    }
    VCmpTimer::currOperModeSetTimer.store(request.requester, std::memory_order_release);
    modesetList.take(nullptr);
    request.exeModeSet();
    VCmpTimer::currOperModeSetTimer.store(nullptr, std::memory_order_release);
  }
  return nullptr;
}

ModeSetCmpWinRecord ModeSetCmpWinRecord::CmpWinRec[ModeSetCmpWinRecord::kSlots];

namespace {

ModeSetCmpWinRecord::Handler kindHandlers[3] = {};

// The backlight's switch-off event reaches the table through the hook of the backlight service.
const bool hookedToBackLight = [] {
  modeSetWinMsgHook.store([](int msg) { ModeSetCmpWinRecord::dealMsgFromWin(nullptr, msg); },
                          std::memory_order_release);
  return true;
}();

}  // namespace

void ModeSetCmpWinRecord::appendItemToRec(const VManageWindow* win, void* component, int kind, int event) {
  for (ModeSetCmpWinRecord& s : CmpWinRec) {
    if (s.kind != kFree) continue;
    s.window = win;
    s.component = component;
    s.kind = static_cast<uint16_t>(kind);
    s.event = static_cast<uint16_t>(event);
    return;
  }
}

void ModeSetCmpWinRecord::removeItemFromRec(const VManageWindow* win) {
  for (ModeSetCmpWinRecord& s : CmpWinRec)
    if (s.kind != kFree && s.window == win) s = ModeSetCmpWinRecord{};
}

void ModeSetCmpWinRecord::dealMsgFromWin(const VManageWindow* win, int event) {
  // By index: a handler may record or free slots meanwhile.
  for (int i = 0; i < kSlots; ++i) {
    const ModeSetCmpWinRecord s = CmpWinRec[i];
    if (s.kind == kFree || s.event != event) continue;
    if (event != kEventAllWindows && s.window != win) continue;
    if (s.kind < std::size(kindHandlers) && kindHandlers[s.kind] != nullptr)
      kindHandlers[s.kind](s.component);
  }
}

void ModeSetCmpWinRecord::setKindHandler(int kind, Handler h) {
  if (kind == kBitmodeSet || kind == kMultimodeSet) kindHandlers[kind] = h;
}
