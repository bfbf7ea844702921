#include "gui/components/VRegWrCtrl.h"

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/regpack.h"

VListHead VCmpMessage::RegWrHead;
VMutex VCmpMessage::MutexWrList;

namespace {

// An order run in place gets at most this many exe calls before it is given up.
constexpr int kLocalTries = 8;
constexpr long kPassPauseNs = 20L * 1000 * 1000;
constexpr int kChan = VComObj::kChanWriteRegs;

}  // namespace

// ---- one order ----

VComObj* VRegWrCtrl::server(const VRegAddr& a) {
  // When serverFor is set, it replaces the usual lookup for every send and poll of an order.
  return serverFor != nullptr ? serverFor(a) : VComObj::TheComObj(a);
}

VRegWrCtrl::VRegWrCtrl(int k, uint32_t f, const void* component, const VRegAddr& t, const VRegAddr& n,
                       const int* d, int words)
    : kind(k), flags(f), component_(component), target(t), notify(n) {
  // The word count is limited to the size of data, and a null d copies nothing.
  const int w = std::clamp(words, 0, kWords);
  for (int i = 0; i < w && d != nullptr; ++i) data[i] = d[i];
}

int VRegWrCtrl::stepOn(int k, const VRegAddr& a, const int32_t* d, int w) {
  if (k == kWrite) {
    if (w == kPending) return server(a)->sendCommDat(a, nullptr, regpack::REALTIME_WRITE_CHECK, kChan);
    // The words as the register holds them, element by element at its width; the rest zero.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(getBytes(a), 4)));
    VRegBuf buf(a, static_cast<void*>(bytes.data()), 0);
    for (int i = 0; i < kWords; ++i) buf.set(i, d[i]);
    return server(a)->sendCommDat(a, bytes.data(), regpack::REALTIME_WRITE, kChan);
  }
  if (k == kModeSet) {
    VModeSetReg m;
    m.addr = a;
    m.op.mode = d[0];
    m.op.step = d[1];
    m.op.limit1 = d[2];
    m.op.limit2 = d[3];
    m.op.direction = d[4];
    m.requester = nullptr;
    return server(a)->readChangeWriteCommDat(
        &m, w == kPending ? regpack::READ_CHANGE_WRITE_CHECK : regpack::READ_CHANGE_WRITE, kChan);
  }
  return kFailed;
}

int VRegWrCtrl::doWrite() {
  // An order of kind 0 carries only its notify handling: nothing to write is done.
  writeState = kind == 0 ? kDone : stepOn(kind, target, data, writeState);
  return writeState;
}

bool VRegWrCtrl::useSocked() const {
  return (kind != 0 && ::useSocked(target) != 0) ||
         ((flags & VCmpExCtrl::kNotify) && ::useSocked(notify) != 0);
}

int VRegWrCtrl::doNotify() {
  if (notifyState == kPending) {
    notifyState = server(notify)->sendCommDat(notify, nullptr, regpack::REALTIME_WRITE_CHECK, kChan);
  } else {
    // The write takes the register's bytes whole: element 0, the rest zero.
    VValueBuf bytes(getBytes(notify));
    VRegBuf(notify, static_cast<void*>(bytes.data()), 0).set(0, (flags & VCmpExCtrl::kNotifyBit) ? 1 : 0);
    notifyState = server(notify)->sendCommDat(notify, bytes.data(), regpack::REALTIME_WRITE, kChan);
  }
  return 1;
}

// Returns 1 when the order needs no further call and 0 when it must be called again. A failed
// order also returns 1, so success has to be read from the states.
int VRegWrCtrl::exe() {
  if ((flags & VCmpExCtrl::kNotify) == 0) {
    doWrite();
    return finished(writeState) ? 1 : 0;
  }
  if ((flags & VCmpExCtrl::kNotifyAfter) == 0) {
    if (writeState == kDone) {
      doNotify();
      if (notifyState == kPending) return 0;
    }
    doWrite();
    return finished(writeState) ? 1 : 0;
  }
  if (notifyState == kDone) {
    doWrite();
    if (writeState == kPending) return 0;
    if (writeState != kDone) return 1;
  }
  doNotify();
  return finished(notifyState) ? 1 : 0;
}

// ---- several registers ----

VMultRegCtrl::VMultRegCtrl(uint32_t f, const void* component, const VRegAddr& n, const VRegAddr* t,
                           const int (*d)[kWords], int cnt, const int* k)
    : VRegWrCtrl(k != nullptr && cnt > 0 ? k[0] : 0, f, component, cnt > 0 ? t[0] : VRegAddr{}, n,
                 cnt > 0 && d != nullptr ? d[0] : nullptr, kWords),
      count(std::clamp(cnt, 0, kMaxRegs)) {
  // The first register is also handed to the base class, whose socket test looks at its target.
  for (int i = 0; i < count; ++i) {
    targets[i] = t[i];
    kinds[i] = k != nullptr ? k[i] : 0;
    for (int j = 0; j < kWords && d != nullptr; ++j) datas[i][j] = d[i][j];
  }
}

int VMultRegCtrl::doWrite() {
  if (count <= 0) return writeState = kFailed;
  // Registers that finish at once are worked through in a single call. At a pending one the loop
  // returns with index unchanged, so the next call polls that same register. The reported state is
  // that of the last register tried.
  for (;;) {
    writeState = stepOn(kinds[index], targets[index], datas[index], writeState);
    if (!finished(writeState)) return writeState;
    if (index >= count - 1) return writeState;
    if ((flags & VCmpExCtrl::kStopAtFailure) && writeState != kDone) return writeState;
    ++index;
  }
}

// A single target that needs a socket sends the whole order to the queue.
bool VMultRegCtrl::useSocked() const {
  for (int i = 0; i < count; ++i)
    if (kinds[i] != 0 && ::useSocked(targets[i]) != 0) return true;
  return VRegWrCtrl::useSocked();
}

// ---- the queue ----

VRegWrCtrl* VCmpMessage::getWrRegInf(const VRegAddr& t, const int* d, int words, int kind) const {
  // The component pointer stored in the order lets IncludeWrRegItem find the component's queued
  // orders.
  const uint32_t f = exCtrl != nullptr ? exCtrl->flags : 0;
  const VCommParts* n = regs[kGroupNotify].part;
  return new VRegWrCtrl(kind, f, this, t, n != nullptr ? n->addr : VRegAddrNullObj(), d, words);
}

VMultRegCtrl* VCmpMessage::getWrRegInf(const VRegAddr* t, const int (*d)[8], int n, int* kinds,
                                       int extraFlags) const {
  const uint32_t f = (exCtrl != nullptr ? exCtrl->flags : 0) | static_cast<uint32_t>(extraFlags);
  const VCommParts* np = regs[kGroupNotify].part;
  return new VMultRegCtrl(f, this, np != nullptr ? np->addr : VRegAddrNullObj(), t, d, n, kinds);
}

// Takes over the order: it is queued or deleted, so the caller must not use it afterwards. For a
// queued order, 1 means accepted, not yet written.
int VCmpMessage::AddWrRegItem(VRegWrCtrl* order) {
  if (order == nullptr) return 0;
  if (order->useSocked()) {
    {
      VMutexLock hold(MutexWrList);
      // Oldest first: an operator's later order for a register lands after the earlier one.
      RegWrHead.addBack(&order->node);
    }
    createThreadOnce(&threadGroup[kSlotWriteRegs], LoopWriteRegs, nullptr, 1);
    return 1;
  }
  int done = 0;
  for (int i = 0; i < kLocalTries && done == 0; ++i) done = order->exe();
  // Checked separately because exe reports a failed order as finished too.
  const bool failed = order->writeState == VRegWrCtrl::kFailed ||
                      ((order->flags & VCmpExCtrl::kNotify) && order->notifyState == VRegWrCtrl::kFailed);
  delete order;
  return done == 1 && !failed ? 1 : 0;
}

int VCmpMessage::IncludeWrRegItem(const void* component) {
  // An order counts as included while it runs as well, since it is unlinked after its last exe.
  VMutexLock hold(MutexWrList);
  for (VListHead* n = RegWrHead.next; n != &RegWrHead; n = n->next)
    if (VRegWrCtrl::fromNode(n)->equal(component)) return 1;
  return 0;
}

void VCmpMessage::writeRegsPass() {
  VIpMapTable::DetectConnect(VComObj::kChanWriteRegs);
  // Only this thread unlinks, so the order in hand stays linked while it runs unlocked; orders
  // added meanwhile are linked behind it.
  MutexWrList.lock();
  VListHead* n = RegWrHead.next;
  MutexWrList.unlock();
  while (n != &RegWrHead) {
    VRegWrCtrl* o = VRegWrCtrl::fromNode(n);
    // Runs without the lock, so adding orders does not wait for communication.
    const int done = o->exe();
    MutexWrList.lock();
    // The successor is read before unlinking and deleting, because the node lies inside the order.
    // Reading it after exe also picks up orders added meanwhile.
    n = n->next;
    if (done == 1) o->node.unlink();
    MutexWrList.unlock();
    if (done == 1) delete o;
  }
}

void* VCmpMessage::LoopWriteRegs(void*) {
  for (;;) {
    writeRegsPass();
    timespec pause{0, kPassPauseNs};
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}
