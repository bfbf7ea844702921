#include "gui/services/VPrintItem.h"

#include <condition_variable>
#include <mutex>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

RingList<VPrintJob, VPrintItem::kRecords> printList[VPrintItem::kQueues];
ThreadFunc VPrintItem::printThread = nullptr;

namespace {

// The print thread sleeps here while both queues are empty. Never destroyed: the thread may still
// wait on it while the process exits.
struct PrintWake {
  std::mutex m;
  std::condition_variable cv;
};
PrintWake& printWake() {
  static PrintWake* w = new PrintWake;
  return *w;
}

bool anyJobWaits() {
  for (const auto& ring : printList) {
    if (!ring.empty()) return true;
  }
  return false;
}

}  // namespace

void VPrintItem::waitForJob(const std::atomic<bool>& stop) {
  PrintWake& w = printWake();
  std::unique_lock<std::mutex> lock(w.m);
  // The rings are published before the producer takes the mutex to notify, so a job posted after
  // this test cannot be missed.
  w.cv.wait(lock, [&] { return stop.load(std::memory_order_acquire) || anyJobWaits(); });
}

void VPrintItem::wakePrintThread() {
  PrintWake& w = printWake();
  std::lock_guard<std::mutex> lock(w.m);
  w.cv.notify_all();
}

void VPrintItem::freePrintDat() {
  if (printDat != nullptr) VFreeSysHeap2(printDat);
  printDat = nullptr;
}

int VPrintItem::sendPrintRequest(const VPrintItem& item, int queue) {
  if (queue < 0 || queue >= kQueues) return 0;
  if (VLwObj::Instance().readLBDat(sysreg::kLbPrintRefused, 1) == 1 ||
      glob_append_info.i32At(4 * kPrinterModelWord) == -1)
    return 0;
  RingList<VPrintJob, kRecords>& ring = printList[queue];
  const bool wasEmpty = ring.empty();
  // 2-3. A full ring refuses the job.
  if (ring.post(static_cast<const VPrintJob&>(item)) == 0) return 0;
  if (wasEmpty && printThread != nullptr && threadGroup[kSlotPrint].load() == 0)
    createSlotThread(kSlotPrint, printThread, nullptr, 0);
  wakePrintThread();
  return 1;
}

int VPrintItem::takePrintRequest(int queue, VPrintItem* out) {
  if (queue < 0 || queue >= kQueues || out == nullptr) return 0;
  VPrintJob job;
  if (printList[queue].take(&job) == 0) return 0;
  out->freePrintDat();
  static_cast<VPrintJob&>(*out) = job;
  return 1;
}
