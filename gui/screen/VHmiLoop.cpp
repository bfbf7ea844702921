// The main loop of gui and the scan cycle of a window.
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <cstdint>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpLeds.h"
#include "gui/graphics/VDrawLock.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/media/VideoCtrl.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VSysMWin.h"
#include "gui/screen/VTouch.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VBackLight.h"
#include "platform/path_check.h"

namespace {

constexpr useconds_t kTurnSleepUs = 10000;
// How often devices kept open look at their paths: a device replaced there is taken up this much
// later at most, and an idle turn pays no look of its own.
constexpr std::chrono::milliseconds kPathLookPeriod{100};

void call(void (*step)()) {
  if (step != nullptr) step();
}

}  // namespace

void VKvHmiScr::running() {
  for (;;) {
    {
      // A chart printer on the sampling thread draws between two turns.
      VMutexLock drawing(drawingLock);
      runTurn();
    }
    ::usleep(kTurnSleepUs);
  }
}

void VKvHmiScr::runTurn() {
  // The stopwatch of the turn's working time.
  VTimeCounter watch;
  watch.StartTime();
  // Devices kept open look at their paths once in a while, not at every use.
  static std::chrono::steady_clock::time_point lastLooks{};
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLooks >= kPathLookPeriod) {
    lastLooks = now;
    board::path_check_turn();
  }
  // The turn's reads of local registers (poll, windows, components, beeper) from one copy.
  const VLwObj::ReadTurn reads(VLwObj::Instance());
  turnHeapMark = tempHeapObj.used();
  // 2-5.
  aheadProcess();
  // The TrueType fonts are set up by their own thread while the first windows draw: texts drawn
  // before then showed nothing, so the first turn that finds the fonts ready draws them again.
  if (!ttfTextsRedrawn && VTtfInfo::Instance().ready()) {
    ttfTextsRedrawn = true;
    swLibText();
  }
  // Every window and component of the current list.
  scaning();
  // A remote touch from the web page while the web view is on.
  if (scrFlags & kScrWebView) getWebPos();
  // The input rings; a calibration that has just ended repaints the whole screen.
  if (touchRepaintRequest.exchange(false, std::memory_order_acq_rel)) invalidateAll();
  LookupTouchMsgQueue();
  LookupKeyMsgQueue();
  // The operation confirmation.
  OpCnfmCtrl.polling();
  disposeProcMsg();
  // The tick work, when the tick moved.
  BfTimer();
  // Painting starts: the screen memory lies on the temporary heap's free part, so whatever took
  // temporary cells during this turn must have given them back.
  assert(tempHeapObj.used() == turnHeapMark);
  update();
  // The macro drawings, onto the frame buffer until a copy covers them.
  doScrDraw();
  // The copy to the frame buffer.
  paint(&KvDispDev);
  // Whole milliseconds of work.
  const int64_t us = watch.StopTime();
  const int t = static_cast<int>(static_cast<uint64_t>(us > 0 ? us : 0) / 1000u);
  VCmpCPULed::updateCpuRate(t);
  if (videoCtl != nullptr) videoCtl->playing();
  // Repeated beeping.
  AppendGlobInfo::gpio_loopbeep(0);
  if (pendingTouchSig != 0) doTouch();
  CheckBatteryState();
  // Lost links to other panels.
  VIpMapTable::DetectConnect(0);
}

void VKvHmiScr::aheadProcess() {
  // The commands written into the system registers.
  VLwObj::Instance().disposeLocalData();
  // The background objects' register blocks.
  call(bkGrdLoopHooks.bkCmpBlockComm);
  call(bkGrdLoopHooks.refreshAlarmList);
  call(bkGrdLoopHooks.refreshEventRecord);
  call(bkGrdLoopHooks.refreshHolder);
  call(bkGrdLoopHooks.refreshPlcCtrl);
  VPLCErrInfo::examSystemInfo();
  // The cursor window's show or hide, asked for by the mouse check in the tick's context.
  VMouseMWin::Instance().applyRequest();
}

void VKvHmiScr::doTouch() {
  updateTouchLed(static_cast<int>(pendingTouchSig));
  pendingTouchSig = 0;
}

void VKvHmiScr::updateTouchLed(int sig) {
  const uint32_t lowest = static_cast<uint32_t>(sig) & (0u - static_cast<uint32_t>(sig));
  if (lowest != 0)
    AppendGlobInfo::gpio_beep(static_cast<int>(lowest), VLwObj::Instance().readLwDat(sysreg::kLwBeepOption));
  VCmpTouchLed::touchState = sig;
}

int VManageWindow::scaning() {
  // 1-2. The values received for the lent common window's rows, then for this window's own.
  blockComm();
  // Every component, whatever its flags (a blinking lamp clears its own shown bit in its scan).
  // The next link is read after the call: what a call may do is insert a window or a component.
  bool offsetCmps = false;
  bool refused = false;
  bool rebuild = false;
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    if (c->scaning() != 0) updateInvalidRects(c);
    // The input is taken between two components, so that a long scan does not delay it.
    KvHmiObj.LookupTouchMsgQueue();
    KvHmiObj.LookupKeyMsgQueue();
    if (c->flags & kRegChanged) {
      offsetCmps = true;
      if (c->canOffsetReg() == 0) refused = true;
      if (c->flags & kRegBuffered) rebuild = true;
    }
  }
  // A register offset waits until every component that asks for one is ready.
  if (!offsetCmps || refused) return 1;
  // The rows go when a buffered register moves.
  VManageWindow* const lent = attached;
  if (rebuild) {
    detachComWinInfo();
    blockWithdraw();
    freeWinComBuf();
  }
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) VCmpBase::fromNode(n)->doOffsetReg();
  // And come back with the new addresses.
  if (rebuild) {
    initWinComBuf();
    blockEnrol();
    if (lent != nullptr) attachComWinInfo(lent);
  }
  return 1;
}
