#include "gui/regcomm/VModeSet.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/base/VTimerSlot.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

void VModeSetReg::connectPulseReset() {
  ProcMsgRow row;
  // Waits for the first main-loop turn whose tick differs from the one posted.
  row.deferred = [](const VProcMsg& m) { return static_cast<int32_t>(timer_info.load()) == m.arg1; };
  row.action = [](const VProcMsg& m) {
    auto* a = static_cast<VRegAddr*>(m.target);
    if (a == nullptr || a->count <= 0) return;
    VRegAddr one = *a;
    one.count = 1;
    // One element of zeros, as wide as the record makes it.
    const std::vector<uint8_t> zero(static_cast<size_t>(std::max(getBytes(one), 1)), 0);
    VComObj::TheComObj(one)->sendCommDat(one, zero.data(), regpack::REALTIME_WRITE, VComObj::kChanMain);
    a->count = 0;
  };
  setProcMsgRow(kPmResetReg, row);
}

// ---- the mode-set worker ----

WakeRing<VModeSetReg, 64> modesetList;

namespace {
std::atomic<bool> g_stopWorker{false};
}  // namespace

int VModeSetReg::stopWorker(int timeoutMs) {
  // The flag before the wake: the worker tests it under the ring's wake mutex.
  g_stopWorker.store(true, std::memory_order_release);
  modesetList.wakeAll();
  return stopSlotThread(kSlotModeSet, g_stopWorker, timeoutMs);
}

int VModeSetReg::sendModeSetRequest() const {
  // The queue first, then the request being carried out: the worker marks a request as being
  // carried out before it takes it out of the queue.
  if (requester != nullptr) {
    for (int32_t i = modesetList.tail(), head = modesetList.head(); i != head;
         i = (i + 1) % modesetList.kSlots)
      if (modesetList.slot(i).requester == requester &&
          modesetList.slot(i).requesterSerial == requesterSerial)
        return 1;
    // The pointer first: the worker sets the serial before it and clears it after.
    if (VTimerSlot::currOperModeSetTimer.load(std::memory_order_acquire) == requester &&
        VTimerSlot::currOperModeSetSerial.load(std::memory_order_acquire) == requesterSerial)
      return 1;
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
      modesetList.waitForRecord([] { return g_stopWorker.load(std::memory_order_acquire); },
                                VIpMapTable::KeepAliveWait(VComObj::kChanModeSet));
      continue;
    }
    VTimerSlot::currOperModeSetSerial.store(request.requesterSerial, std::memory_order_release);
    VTimerSlot::currOperModeSetTimer.store(request.requester, std::memory_order_release);
    modesetList.take(nullptr);
    request.exeModeSet();
    VTimerSlot::currOperModeSetTimer.store(nullptr, std::memory_order_release);
    VTimerSlot::currOperModeSetSerial.store(0, std::memory_order_release);
  }
  return nullptr;
}
