#include "gui/history/VPrintThread.h"

#include <atomic>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysMsg.h"
#include "gui/history/VPrintCvt.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrintPort.h"

namespace {

std::atomic<bool> g_stop{false};

void setLb(int addr, bool on) {
  VLwObj& lw = VLwObj::Instance();
  if (on)
    lw.setLBDat(addr, 1);
  else
    lw.clrLBDat(addr, 1);
}

// Steps 3-8 of a job: true when it printed. The port and the plug-in are released whatever
// happened once they were had.
bool printAtPort(VPrintItem& job, int port) {
  TmpPrintInfo ctx;
  if (loadPrintMode(&ctx, port) != 1) return false;
  // A plug-in that gives no block cannot be the configured printer.
  if (ctx.pDrvInfo == nullptr || ctx.pDrvInfo->_id != glob_append_info.i32At(4 * kPrinterModelWord)) {
    releasePrintMode(&ctx);
    return false;
  }
  setLb(sysreg::kLbPrinting, true);
  // 6-7. The feed after printing does not change the outcome.
  bool printed = false;
  if (doFeeding(ctx, job, 1)) {
    printed = doPrinting(job, ctx);
    doFeeding(ctx, job, 4);
  }
  setLb(sysreg::kLbPrinting, false);
  releasePrintMode(&ctx);
  return printed;
}

}  // namespace

int printPortOfProject() {
  if (glob_start_area.formatVersion() < kPrintPortFromVersion) return 0;
  return glob_append_info.i32At(4 * kPrintPortWord);
}

int takeNextPrintJob(VPrintItem* out) {
  return VPrintItem::takePrintRequest(VPrintItem::kMainQueue, out) == 1 ||
                 VPrintItem::takePrintRequest(VPrintItem::kChartQueue, out) == 1
             ? 1
             : 0;
}

bool printOneJob(VPrintItem& job) {
  // 2-8.
  const bool printed = printAtPort(job, printPortOfProject());
  if (printed) {
    setLb(sysreg::kLbPrintError, false);
  } else {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgPrintError);
    setLb(sysreg::kLbPrintError, true);
  }
  job.freePrintDat();
  return printed;
}

void* printThreadFunc(void*) {
  while (!g_stop.load(std::memory_order_acquire)) {
    // Nothing waits: block until a request comes (never a timed look).
    VPrintItem job;
    if (takeNextPrintJob(&job) == 0) {
      VPrintItem::waitForJob(g_stop);
      continue;
    }
    printOneJob(job);
  }
  return nullptr;
}

void installPrintThread() { VPrintItem::printThread = printThreadFunc; }

int stopPrintThread(int timeoutMs) {
  g_stop.store(true, std::memory_order_release);
  VPrintItem::wakePrintThread();
  return stopSlotThread(kSlotPrint, g_stop, timeoutMs);
}
