#include "gui/screen/VWinKinds.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpLeds.h"
#include "gui/display/VCmpTaskBarIcon.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"

namespace {

// Record byte 24 bit 5: the base screen takes none of the common window's key bindings.
constexpr uint8_t kNoCommonKeys = 0x20;
// Component refresh state: redraw.
constexpr uint32_t kRefreshRedraw = 0x200;

// The list is a ring whose head is no window: the walk ends on coming back to the head, which for
// an empty list is at once.
bool inList(const VWinLink* list, const VManageWindow* w) {
  for (const VListHead* n = list->next; n != list; n = n->next)
    if (VWinLink::ownerOf(n) == w) return true;
  return false;
}

// Compares addresses only, so a message whose window is gone is recognised without touching it.
bool inTree(const VManageWindow* w) {
  return w == &VComMWin::Instance() || KvHmiObj.IsPopWin(w) != 0 ||
         (KvHmiObj.curWinList != nullptr && inList(KvHmiObj.curWinList, w));
}

// The frame moved to the screen origin, size kept.
void toOrigin(VManageWindow& w) {
  w.frame = VRect(0, 0, w.frame.width(), w.frame.height());
  w.replaceRect();
}

void offsetTo(VManageWindow& w, int x, int y) {
  w.frame = VRect(x, y, w.frame.width(), w.frame.height());
  w.replaceRect();
}

// The task-bar windows' common start: emptied, filled in the bar colour.
void barWindow(VManageWindow& w, const VRect& frame) {
  // These windows are singletons, so what an earlier open left must go before new content is
  // added.
  w.destroy();
  w.header.brush = VBrush(1, taskbar_info.barColour, taskbar_info.barColour);
  w.frame = frame;
  w.replaceRect();
}

}  // namespace

// ---- questions about windows ----

int VManageWindow::isWinNodeInTree() const { return inTree(this) ? 1 : 0; }
int VManageWindow::isCommWindow() const { return this == &VComMWin::Instance() ? 1 : 0; }

// The condition groups as (common or listed) ? 1 : 0, and a null curWinList counts as an empty
// list.
int VKvHmiScr::IsSysWin(const VManageWindow* w) const {
  return w == &VComMWin::Instance() || (curWinList != nullptr && inList(curWinList, w)) ? 1 : 0;
}

int VKvHmiScr::IsSysWin(int winNo) const {
  return FindSysMWin(winNo) != nullptr || VComMWin::Instance().winNo() == winNo ? 1 : 0;
}

// A window number may be open only once: the answer is 0 without a record, or when the number is
// already a pop-up, a top-level window or the common window.
int VKvHmiScr::CanAddWindow(int winNo) const {
  if (VManageWindow::GetWinDataOffset(winNo) == 0) return 0;
  return IsPopWin(winNo) == 0 && FindSysMWin(winNo) == nullptr && VComMWin::Instance().winNo() != winNo ? 1
                                                                                                        : 0;
}

// ---- switching and closing children ----

int VManageWindow::switchTo(int n) {
  // 1-2. A top-level window or the common window is never shown as a base screen.
  if (KvHmiObj.FindSysMWin(n) != nullptr) return 0;
  if (VComMWin::Instance().winNo() == n) return 0;
  // A number without a record (a wrong value in a switch register) keeps the screen as it is.
  const int32_t at = GetWinDataOffset(n);
  if (at <= 0 || !PrjBytes().holds(at, WinRecord::kHeadSize)) return 0;
  // 3.
  const int previous = winNo();
  // The refusals all stand above this call, so a wrong number never closes the screen. The old
  // number is read beforehand for the way back; 0xFFFF means there is no window to return to.
  // Bringing the old window back still answers 0.
  close();
  if (open(n) != 0) return 1;
  // The record did not build: the window shown before comes back rather than a blank screen.
  if (previous != 0xFFFF) open(previous);
  return 0;
}

// Children opened from the common window are passed over and left to closeComSubWin. The next link
// is read before close, because closing may take the child out of the list.
void VManageWindow::closeSubWin() {
  VManageWindow* const common = &VComMWin::Instance();
  for (VListHead* l = childList.next; l != &childList;) {
    VListHead* const next = l->next;
    VManageWindow* const c = VWinLink::ownerOf(l);
    if (c->opener != common) c->close();
    l = next;
  }
}

// The counterpart of closeSubWin. It works only while the loan lasts: with nothing attached it
// closes nothing.
void VManageWindow::closeComSubWin() {
  if (attached == nullptr) return;
  VManageWindow* const common = &VComMWin::Instance();
  for (VListHead* l = childList.next; l != &childList;) {
    VListHead* const next = l->next;
    VManageWindow* const c = VWinLink::ownerOf(l);
    if (c->opener == common) c->close();
    l = next;
  }
}

// ---- base screen ----

VBaseMWin& VBaseMWin::Instance() {
  static VBaseMWin w;
  return w;
}

// The common window is detached during the shift, so that the offset is applied to this screen
// without what it has on loan. The pointer is kept in lent to renew the loan afterwards.
int VBaseMWin::offsetPlcAddr(int offset) {
  VManageWindow* const lent = attached;
  detachComWinInfo();
  const int r = VManageWindow::offsetPlcAddr(offset);
  if (lent != nullptr) attachComWinInfo(lent);
  return r;
}

int VBaseMWin::open(int n) {
  // 1.
  if (VManageWindow::open(n) == 0) return 0;
  // 2.
  toOrigin(*this);
  // 3.
  VComMWin& common = VComMWin::Instance();
  // The screen's own keys win: own entries {5, 0} and common entries {7, 9} give {5, 9}. The copy
  // is made only here, so a common window opened later brings no keys to this screen.
  if ((header.frameByte & kNoCommonKeys) == 0)
    for (int i = 0; i < kKeyTabSize; ++i)
      if (defKeyTab[i] == 0) defKeyTab[i] = common.defKeyTab[i];
  // 4.
  VLwObj::Instance().setBaseWinNum(winNo());
  VPlcCtrlObj::plcCtlSign |= 1u;
  // 5.
  if ((VLwObj::Instance().readLBDat(sysreg::kLbWinOpenNotify, 1) & 1) != 0) initEnterInput();
  // 6.
  attachComWinInfo(&common);
  appendSelfRect();
  return 1;
}

// The number is saved while the window is still open. The loan ends before the inherited close,
// and the closed bit is set last, when the closing is done.
void VBaseMWin::close() {
  // 1.
  KvHmiObj.startBaseWinNo = winNo();
  // 2-3.
  closeSubWin();
  detachComWinInfo();
  // 4.
  VManageWindow::close();
  // 5.
  VLwObj::Instance().setLBDat(sysreg::kLbBaseWinClosed, 1);
}

// Fixed answers: the base screen is neither minimized nor maximized.
int VBaseMWin::minimize() { return 2; }
int VBaseMWin::maximize() { return 0; }

// ---- common window ----

VComMWin& VComMWin::Instance() {
  static VComMWin w;
  return w;
}

void VComMWin::initObjMem() {}

// Mirrors VBaseMWin::offsetPlcAddr from the other side: the loan is suspended, and later renewed,
// only if this window is the one attached.
int VComMWin::offsetPlcAddr(int offset) {
  VBaseMWin& base = VBaseMWin::Instance();
  const bool lent = base.attached == this;
  if (lent) base.detachComWinInfo();
  const int r = VManageWindow::offsetPlcAddr(offset);
  if (lent) base.attachComWinInfo(this);
  return r;
}

// The window to operate on is the base screen, to which the common window is lent.
VManageWindow* VComMWin::objOperWin() { return &VBaseMWin::Instance(); }

// The repaint is asked of the base screen, not of this window, because the common window is shown
// through it.
int VComMWin::open(int n) {
  if (VManageWindow::open(n) == 0) return 0;
  toOrigin(*this);
  VBaseMWin& base = VBaseMWin::Instance();
  base.attachComWinInfo(this);
  base.invalidCount = kInvalidMax;
  base.appendSelfRect();
  return 1;
}

void VComMWin::close() {
  VBaseMWin& base = VBaseMWin::Instance();
  // The order matters: closeComSubWin does nothing once the window is detached, so the pop-ups
  // must be closed first.
  if (base.attached == this) {
    // The pop-ups opened from the common components.
    base.closeComSubWin();
    // 2.
    base.detachComWinInfo();
  }
  // 3.
  VManageWindow::close();
}

int VComMWin::minimize() { return 2; }
int VComMWin::maximize() { return 0; }

// ---- fast-select window ----

VFastMWin& VFastMWin::Instance() {
  static VFastMWin w;
  return w;
}

int VFastMWin::open(int n) {
  if (VManageWindow::open(n) == 0) return 0;
  if (findCtlBar() != nullptr) flags |= kHasCtrlBar;
  const int h = taskbar_info.barHeight;
  // Places the window directly above the bar: on a 480-row screen with a bar of 40 and a window of
  // 100 rows, top = 480 - 40 - 1 - 99 = 340, and rows 340 to 439 end where the bar begins.
  const int top = system_info.lcdHeight - h - 1 - (frame.height() - 1);
  const int left = taskbar_info.side == 0 ? 0 : system_info.lcdWidth - frame.width();
  offsetTo(*this, left, top);
  appendSelfRect();
  return 1;
}

// Only children with the follow attribute go along, by the same dx and dy; the others stay where
// they are.
void VFastMWin::move(int dx, int dy) {
  moving(dx, dy);
  for (VListHead* l = childList.next; l != &childList; l = l->next) {
    VManageWindow* const c = VWinLink::ownerOf(l);
    if (c->attributes() & kAttrFollowParent) c->move(dx, dy);
  }
}

void VFastMWin::close() {
  closeSubWin();
  VManageWindow::close();
}

// ---- task bar ----

VWorkMWin& VWorkMWin::Instance() {
  static VWorkMWin w;
  return w;
}

int VWorkMWin::open(int) {
  const int W = system_info.lcdWidth, H = system_info.lcdHeight;
  const int w = taskbar_info.workWidth, h = taskbar_info.barHeight;
  // Side 0 puts this part at the left end, any other value at the right: with a screen of 800 x
  // 480, a width of 160 and a bar of 40 it starts at (0, 440) or (640, 440).
  barWindow(*this, VRect(taskbar_info.side == 0 ? 0 : W - w, H - h, w, h));
  header.cmpCount = 2;
  CurOperMWin(this);
  for (const int32_t record : taskbar_info.funcKeyRecords) addCmpt(new VCmpFunction(record));
  initObjMem();
  return 1;
}

int VWorkMWin::onWndMovMsg() { return 0; }

VTaskLedMWin& VTaskLedMWin::Instance() {
  static VTaskLedMWin w;
  return w;
}

// The width depends on how many LEDs are enabled, so the frame starts empty and is set after the
// loop. Each LED is a square of the bar's height: two on a bar of 40 stand at x = 0 and 40 and
// make the window 80 wide. It takes the end of the bar opposite VWorkMWin.
int VTaskLedMWin::open(int) {
  const int W = system_info.lcdWidth, H = system_info.lcdHeight, h = taskbar_info.barHeight;
  barWindow(*this, VRect::Zero());
  CurOperMWin(this);
  int n = 0;
  for (const uint8_t bit : {VTaskbarInfo::kTouchLed, VTaskbarInfo::kCpuLed, VTaskbarInfo::kAlarmLed}) {
    if ((taskbar_info.flags & bit) == 0) continue;
    VCmpBase* c = nullptr;
    if (bit == VTaskbarInfo::kTouchLed)
      c = new VCmpTouchLed();
    else if (bit == VTaskbarInfo::kCpuLed)
      c = new VCmpCPULed();
    else
      c = new VCmpAlarmLed();
    c->frame = VRect(n * h, 0, h, h);
    c->localRect = VRect(0, 0, h, h);
    c->initObjMem();
    c->insert(&cmpList);
    ++n;
  }
  header.cmpCount = static_cast<int16_t>(n);
  frame = taskbar_info.side != 0 ? VRect(0, H - h, n * h, h) : VRect(W - n * h, H - h, n * h, h);
  replaceRect();
  initObjMem();
  // Without an enabled LED the window has no width, and VTaskClientMWin gets that room.
  return n > 0 ? 1 : 0;
}

int VTaskLedMWin::onWndMovMsg() { return 0; }

VTaskClientMWin& VTaskClientMWin::Instance() {
  static VTaskClientMWin w;
  return w;
}

// Reads the frames of VWorkMWin and VTaskLedMWin, so both must be open by now. On 800 columns with
// 80 for LEDs and 160 for the work part, w is 560; with the work part at the right, left = 640 - 1
// - 559 = 80, just past the LEDs.
int VTaskClientMWin::open(int) {
  const VRect work = VWorkMWin::Instance().frame;
  const int w = system_info.lcdWidth - VTaskLedMWin::Instance().frame.width() - taskbar_info.workWidth;
  const int h = taskbar_info.barHeight;
  const int left = taskbar_info.side == 0 ? work.right + 1 : work.left - 1 - (w - 1);
  barWindow(*this, VRect(left, work.top, w, h));
  header.cmpCount = 0;
  initObjMem();
  return 1;
}

int VTaskClientMWin::onWndMovMsg() { return 0; }

void VTaskClientMWin::redrawIcons() {
  for (VListHead* l = cmpList.next; l != &cmpList; l = l->next) {
    VCmpBase* const c = VCmpBase::fromNode(l);
    // Only the refresh bits are replaced; the icon's other flags stay.
    c->flags = (c->flags & ~kRefreshMask) | kRefreshRedraw;
  }
  invalidCount = kInvalidMax;
  appendSelfRect();
}

// The count is raised before adjustWinCtrRect, which derives the icon width from it. The list
// keeps the new icon until rmvItem deletes it.
int VTaskClientMWin::newItem(VManageWindow* win, VCmpFunction* ctlBar) {
  VCmpBase* const icon =
      new VCmpTaskBarIcon(this, VRect(0, 0, frame.width() / 4, frame.height()), win, ctlBar);
  icon->insert(&cmpList);
  header.cmpCount = static_cast<int16_t>(header.cmpCount + 1);
  adjustWinCtrRect();
  redrawIcons();
  return 1;
}

// Finds the icon by position, so it must run while win is still in popWinList with its kHasCtrlBar
// flag set. With pop-ups one and three having a control bar and two having none, the third gets i
// = 1, the second icon.
int VTaskClientMWin::rmvItem(VManageWindow* win) {
  // The icons stand in the order of the pop-ups that have one; a window that is none of them has
  // no icon.
  int i = 0;
  bool found = false;
  for (const VListHead* l = KvHmiObj.popWinList.next; l != &KvHmiObj.popWinList && !found; l = l->next) {
    const VManageWindow* const p = VWinLink::ownerOf(l);
    if ((p->flags & kHasCtrlBar) == 0) continue;
    if (p == win)
      found = true;
    else
      ++i;
  }
  if (!found || i >= header.cmpCount) return 0;
  VListHead* l = cmpList.next;
  for (int k = 0; k < i && l != &cmpList; ++k) l = l->next;
  if (l == &cmpList) return 0;
  // The icon has to be out of cmpList once it is deleted, since both calls below walk that list.
  delete VCmpBase::fromNode(l);
  header.cmpCount = static_cast<int16_t>(header.cmpCount - 1);
  adjustWinCtrRect();
  redrawIcons();
  return 1;
}

// Up to four icons take a quarter of the width each, more share it evenly: at 560, three icons are
// 140 wide and five are 112. With six the width is 93 and 2 columns stay unused. When side is not
// 0 they run from the right, the first at 560 - 140 = 420. No icons means no division by zero, as
// the quarter is used.
void VTaskClientMWin::adjustWinCtrRect() {
  const int n = header.cmpCount;
  const int w = frame.width(), h = frame.height();
  const int iw = n > 4 ? w / n : w / 4;
  int k = 0;
  for (VListHead* l = cmpList.next; l != &cmpList; l = l->next, ++k) {
    VCmpBase* const c = VCmpBase::fromNode(l);
    const int x = taskbar_info.side == 0 ? k * iw : w - (k + 1) * iw;
    const bool resized = c->frame.width() != iw || c->frame.height() != h;
    c->frame = VRect(x, 0, iw, h);
    c->localRect = VRect(0, 0, iw, h);
    // An icon without a loaded picture needs only its new rectangles. Otherwise the old picture is
    // freed before its record is replaced, or its memory could no longer be reached.
    if (resized && c->image.width > 0) {
      // The picture is drawn at the icon's size.
      c->image.freeMem();
      c->image = VMemory();
      c->initObjMem();
    }
  }
}

void VTaskClientMWin::updateIcons() { redrawIcons(); }

// ---- process messages ----

void setWinProcMsgRows() {
  // A window that left the tree is not asked whether it is locked: it may be gone.
  static constexpr auto locked = [](const VProcMsg& m) {
    auto* w = static_cast<VManageWindow*>(m.target);
    // inTree must come first: it compares addresses, whereas isLocking reads the window. A window
    // that is gone counts as not locked, and the handler then ignores the message.
    return inTree(w) && w->isLocking() != 0;
  };
  // The target is checked when the message is handled, not when it was posted, because the window
  // may have closed in between. Arranging and minimizing do not ask for the lock; closing and
  // switching do.
  setProcMsgRow(kPmArrangeWin, {nullptr, [](const VProcMsg& m) {
                                  auto* w = static_cast<VManageWindow*>(m.target);
                                  if (inTree(w)) KvHmiObj.ArrangeWinLists(w);
                                }});
  setProcMsgRow(kPmCloseWin, {locked, [](const VProcMsg& m) {
                                auto* w = static_cast<VManageWindow*>(m.target);
                                if (inTree(w)) w->close();
                              }});
  setProcMsgRow(kPmSwitchWin, {locked, [](const VProcMsg& m) {
                                 auto* w = static_cast<VManageWindow*>(m.target);
                                 // arg1 is the number of the window to show; switchTo itself
                                 // refuses unsuitable numbers.
                                 if (inTree(w)) w->switchTo(m.arg1);
                               }});
  setProcMsgRow(kPmMinimizeWin, {nullptr, [](const VProcMsg& m) {
                                   auto* w = static_cast<VManageWindow*>(m.target);
                                   if (inTree(w)) w->minimize();
                                 }});
}
