#include "gui/services/VPrintItem.h"

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

RingList<VPrintJob, VPrintItem::kRecords> printList[VPrintItem::kQueues];
ThreadFunc VPrintItem::printThread = nullptr;

void VPrintItem::freePrintDat() {
  if (printDat != nullptr) VFreeSysHeap2(printDat);
  printDat = nullptr;
}

int VPrintItem::sendPrintRequest(const VPrintItem& item, int queue) {
  if (queue < 0 || queue >= kQueues) return 0;
  // 1.
  if (VLwObj::Instance().readLBDat(sysreg::kLbPrintRefused, 1) == 1 ||
      glob_append_info.i32At(4 * kPrinterModelWord) == -1)
    return 0;
  RingList<VPrintJob, kRecords>& ring = printList[queue];
  const bool wasEmpty = ring.empty();
  // 2-3. A full ring refuses the job.
  if (ring.post(static_cast<const VPrintJob&>(item)) == 0) return 0;
  // 4.
  if (wasEmpty && printThread != nullptr && threadGroup[kSlotPrint].load() == 0)
    createSlotThread(kSlotPrint, printThread, nullptr, 0);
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
