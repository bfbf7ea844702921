#include "gui/base/VMsg.h"

#include <algorithm>

#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"

// Repeat intervals and repeat counts per key class (rows) and stage (columns).
const int32_t VMsg::keyHoldTimes[kKeyClasses][kKeyStages] = {{0, 0, 0, 0}, {1, 2, 3, 5}, {3, 3, 3, 3}};
const int32_t VMsg::keyHoldRuns[kKeyClasses][kKeyStages] = {{0, 0, 0, 0}, {32, 8, 6, 4}, {32, 8, 6, 4}};
constinit VMsg::VKeyHold VMsg::keyHoldProg{};
constinit std::atomic<int32_t> VMsg::touchMoveStep{0};

void VMsg::VKeyHold::validateKeyHold(int cls) {
  if (cls == keyClass.load(std::memory_order_relaxed)) return;
  stage.store(3, std::memory_order_relaxed);
  runs.store(0, std::memory_order_relaxed);
  last.store(timer_info.load(std::memory_order_acquire), std::memory_order_relaxed);
  keyClass.store(cls, std::memory_order_release);
}

void VMsg::VKeyHold::invalidateKeyHold() {
  keyClass.store(0, std::memory_order_release);
  stage.store(0, std::memory_order_relaxed);
}

int VMsg::VKeyHold::isKeepDoing() {
  const int32_t cls = keyClass.load(std::memory_order_acquire);
  const int32_t st = stage.load(std::memory_order_relaxed);
  if (cls <= 0 || cls >= kKeyClasses || st < 0 || st >= kKeyStages) return 0;
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  // Unsigned difference: right across a wrap of the tick counter.
  if (now - last.load(std::memory_order_relaxed) < static_cast<uint32_t>(keyHoldTimes[cls][st])) return 0;
  const int32_t left = runs.load(std::memory_order_relaxed);
  if (left - 1 < 0) {
    runs.store(keyHoldRuns[cls][st], std::memory_order_relaxed);
    stage.store(std::max(st - 1, 0), std::memory_order_relaxed);
  } else {
    runs.store(left - 1, std::memory_order_relaxed);
  }
  last.store(now, std::memory_order_relaxed);
  return 1;
}

constinit RingList<VProcMsg, 16> procMsgList;
constinit RingList<VProcMsg, 32> lastMsgList;
// VMsg's own start values (target window -1) fill every slot.
constinit RingList<VMsg, 64> trigMsgList;
constinit RingList<VMsg, 256> touchMsgList;
constinit RingList<VMsg, 256> mouseMsgList;
constinit RingList<VMsg, 64> keybdMsgList;
constinit RingList<VMsg, 64> keyMsgList;
constinit RingList<MemWordInf, 64> memWdInfList;
constinit WakeRing<int32_t, 64> macroList;

namespace {

// Posts to the process-message queues come from the main loop and from workers (the mode-set
// worker's register reset), so claiming the slot and moving head is serialised.
constinit VMutex g_postLock;

// The key ring's two writers: the key reader and the keyboard dispatch on the main loop.
constinit VMutex g_keyPostLock;

constexpr int kProcMsgRows = 32;
struct RowEntry {
  int32_t kind = 0;
  ProcMsgRow row;
};
constinit RowEntry g_rows[kProcMsgRows]{};

const ProcMsgRow* findRow(int kind) {
  for (const auto& e : g_rows) {
    if (e.row.action && e.kind == kind) return &e.row;
  }
  return nullptr;
}

}  // namespace

int postProcMsg(void* target, int kind, int a1, int a2) {
  VMutexLock lock(g_postLock);
  return procMsgList.post(VProcMsg{target, kind, a1, a2});
}

int postLastMsg(void* target, int kind, int a1, int a2) {
  VMutexLock lock(g_postLock);
  return lastMsgList.post(VProcMsg{target, kind, a1, a2});
}

int postKeyMsgs(const VMsg* msgs, int n) {
  if (n <= 0) return 0;
  VMutexLock lock(g_keyPostLock);
  // Free places seen by a writer: the reader only ever adds to them meanwhile.
  if (keyMsgList.kSlots - 1 - keyMsgList.count() < n) return 0;
  for (int i = 0; i < n; ++i) keyMsgList.post(msgs[i]);
  return 1;
}

void processMsg(const VProcMsg& msg) {
  const ProcMsgRow* row = findRow(msg.kind);
  if (!row) return;
  if (row->deferred && row->deferred(msg)) {
    postLastMsg(msg.target, msg.kind, msg.arg1, msg.arg2);
    return;
  }
  row->action(msg);
}

void disposeProcMsg() {
  VProcMsg msg;
  while (procMsgList.take(&msg)) processMsg(msg);
  // Only what waited when this step began: messages deferred now wait for the next turn.
  const int32_t n = lastMsgList.count();
  for (int32_t i = 0; i < n && lastMsgList.take(&msg); ++i) processMsg(msg);
}

int setProcMsgRow(int kind, ProcMsgRow row) {
  if (!row.action) return 0;
  for (auto& e : g_rows) {
    if (e.row.action && e.kind == kind) {
      e.row = row;
      return 1;
    }
  }
  for (auto& e : g_rows) {
    if (!e.row.action) {
      e.kind = kind;
      e.row = row;
      return 1;
    }
  }
  return 0;
}

void clearProcMsgRow(int kind) {
  for (auto& e : g_rows) {
    if (e.row.action && e.kind == kind) e = RowEntry{};
  }
}
