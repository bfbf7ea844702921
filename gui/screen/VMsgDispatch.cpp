// Message dispatch: the main loop drains the input rings and offers each message to the windows
// from the top down until one takes it; the window hands it to its components. Main loop's thread.
#include <cstdint>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpFunction.h"
#include "gui/graphics/orientation.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VInputThreads.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VMouseKeyBoard.h"
#include "gui/screen/VSysMWin.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VUsbDev.h"

namespace {

// Settings word: the panel is mounted vertically.
constexpr size_t kSetVertical = 128;

// Kinds offered to windows and components.
enum : int32_t {
  kPress = 1,
  kRelease = 2,
  kMove = 3,
  kDblClick = 4,
  kHover = 5,
  kWheelBack = 6,
  kWheelFwd = 7,
  kKbdDropped = 265,
  kKbdKey = 266,
};

// Touch signal codes.
constexpr int kSigNone = 0;
constexpr int kSigDone = 1;
constexpr int kSigMoveRefused = 2;
constexpr int kSigNotTaken = 4;
constexpr int kSigZoom = 5;
constexpr int kSigRelease = 8;

constexpr int kFlashToggles = 2;

VLwObj& lw() { return VLwObj::Instance(); }

void setTouchPressed(uint8_t v) { lw().writeLBDat(sysreg::kLbTouchPressed, &v, 1); }

void setTouchPoint(const VMsg& m) {
  const int16_t xy[2] = {m.x, m.y};
  lw().write2LwDat(sysreg::kLwTouchX, xy);
}

// Switches the backlight on: true when the press or key only woke the screen (LB 9051 set).
bool wakeOnly() {
  if (backLight(1) != 1) return false;
  return lw().readLBDat(sysreg::kLbWakeOnly, 1) & 1;
}

// The screen saver's, the window return's and the log-out countdowns start again.
void restartCountdowns() {
  glob_append_info.initCurScrSaveTime();
  glob_append_info.initCurWinSaveTime();
  VAuthUserInf::Instance().loadLogTm();
}

// Feedback shown before the next turn: the operation's effect reaches the frame buffer at once.
void refreshNow() { KvHmiObj.invalidateScreen(); }

bool inList(const VListHead* head, const VListHead* node) {
  for (const VListHead* n = head->next; n != head; n = n->next)
    if (n == node) return true;
  return false;
}

bool inTree(const VWinLink* list, const VManageWindow* win) {
  for (const VListHead* n = list->next; n != list; n = n->next) {
    const VManageWindow* w = VWinLink::ownerOf(n);
    if (w == win || inTree(&w->childList, win)) return true;
  }
  return false;
}

}  // namespace

// ---- synthetic taps ----

int VManageWindow::MakeTrigMsg(const VWinIf* win, const VRect& r) {
  VMsg m;
  VPoint origin(0, 0);
  if (win != nullptr) {
    m.window = win->winNo();
    origin = VPoint(win->frame.left, win->frame.top);
  }
  m.x = static_cast<int16_t>(r.left + origin.x);
  m.y = static_cast<int16_t>(r.top + origin.y);
  m.x2 = static_cast<int16_t>(r.width());
  m.y2 = static_cast<int16_t>(r.height());
  // A press whose release finds no room would leave a momentary button held: both or neither.
  // The ring's one writer is this thread.
  if (trigMsgList.kSlots - 1 - trigMsgList.count() < 2) return 0;
  m.kind = kPress;
  trigMsgList.post(m);
  m.kind = kRelease;
  trigMsgList.post(m);
  return 1;
}

// ---- the touch rings ----

void VKvHmiScr::LookupTouchMsgQueue() {
  for (;;) {
    // Triggers first, looked at again before every message.
    if (trigMsgList.take(&curMsg) == 0 && touchMsgList.take(&curMsg) == 0) {
      if (mouseMsgList.take(&curMsg) == 0) break;
      // The mouse step: the cursor window follows the movement and the message's point becomes
      // the cursor's tip.
      mouseStep(&curMsg);
      backLight(1);
      restartCountdowns();
    }
    // A plain point is in panel coordinates; a message with an area is in screen ones.
    if (!(curMsg.x2 > 0 && curMsg.y2 > 0)) {
      VPoint p = curMsg.point();
      if (glob_append_info.u32At(kSetVertical) != 0) p = tranHorigToVertCoord(p);
      if (scrFlags & 1u) p = tran2FlipDisp(p);
      curMsg.x = p.x;
      curMsg.y = p.y;
    }
    switch (curMsg.kind) {
      case kPress:
      case kDblClick:
        setTouchPressed(1);
        setTouchPoint(curMsg);
        if (!wakeOnly()) DisposeMsg(curWinList);
        restartCountdowns();
        break;
      case kRelease:
        dealButtonUp();
        if (oldMovCtrMsg.kind == VHoldMsg::kMoving) {
          if (VCmpBase* c = oldMovCtrMsg.component) {
            c->display();
            if (oldMovCtrMsg.window != nullptr) oldMovCtrMsg.window->updateInvalidRects(c);
          }
          oldMovCtrMsg.clear();
        }
        oldTouchMovMsg.clear();
        VMsg::touchMoveStep.store(0, std::memory_order_relaxed);
        setTouchPressed(0);
        break;
      case kMove:
        setTouchPoint(curMsg);
        if (oldTouchMovMsg.kind == VHoldMsg::kDragging && oldTouchMovMsg.component != nullptr) {
          if (oldTouchMovMsg.component->touchMovingCmp() != 0) {
            if (oldTouchMovMsg.window != nullptr)
              oldTouchMovMsg.window->updateInvalidRects(oldTouchMovMsg.component);
            refreshNow();
          }
        } else if (oldTouchMovMsg.kind == VHoldMsg::kZooming && oldTouchMovMsg.window != nullptr) {
          if (static_cast<VManageWindow*>(oldTouchMovMsg.window)->zoom() != 0) refreshNow();
        }
        break;
      case kHover:
        if (VMouseMWin::Instance().isVisible()) UsbDev.updateMouseState(CalMouseStatus(curWinList));
        break;
      case kWheelBack:
      case kWheelFwd:
        if (VMouseMWin::Instance().isVisible()) DisposeWheel(curWinList, curMsg.kind == kWheelBack ? -1 : 1);
        break;
      default:
        break;
    }
  }
  // One keyboard record.
  VMsg k;
  if (keybdMsgList.take(&k) == 0) return;
  curMsg = k;
  if (k.kind == kKbdDropped) return;
  if (k.kind == kKbdKey) {
    VMsg pair[2] = {k, k};
    pair[0].kind = kPress;
    pair[1].kind = kRelease;
    postKeyMsgs(pair, 2);
    return;
  }
  // Other kinds feed the entry in progress.
  VCmpFunction::keyboardInput(k.kind, k.x);
}

// ---- press dispatch of one window ----

int VManageWindow::dealMsg() {
  // 1-2.
  if (!isVisible() || curMsg.isMatch2(winNo()) == 0) return 0;
  const VRect cut = calcWinCutRect();
  const VRect area = curMsg.rect();
  if (!cut.contains(curMsg.point()) && (area.isEmpty() || !area.intersects(cut))) return 0;
  int code;
  if (oldMovCtrMsg.kind == VHoldMsg::kMoveArmed) {
    const int r = onWndMovMsg();
    oldMovCtrMsg.kind = VHoldMsg::kMoving;
    code = r == 0 ? kSigMoveRefused : kSigDone;
  } else if (VManageWindow* cover = coverSubWin()) {
    // An open covering child takes the touch: it flashes.
    cover->flags |= kFlashing;
    cover->counter = kFlashToggles;
    code = kSigNone;
  } else {
    postProcMsg(this, kPmArrangeWin, 0, 0);
    code = curMsg.kind == kDblClick ? dealDblClick() : dealButtonDown();
    if (code == kSigNotTaken && readyToZoom() != 0) code = kSigZoom;
    refreshNow();
  }
  KvHmiObj.updateTouchLed(code);
  return 1;
}

// ---- keys ----

void VKvHmiScr::LookupKeyMsgQueue() {
  while (keyMsgList.take(&curMsg) != 0) {
    if (curMsg.kind == kRelease) {
      dealButtonUp();
      oldTouchMovMsg.clear();
      VMsg::keyHoldProg.invalidateKeyHold();
      continue;
    }
    if (!wakeOnly()) DisposeKeyMsg(curWinList);
    restartCountdowns();
  }
}

int VManageWindow::dealKeyMsg() {
  if (!isVisible()) return 0;
  int code;
  if (coverSubWin() != nullptr) {
    // A window under an open covering child keeps the key from the windows below.
    KvHmiObj.updateTouchLed(kSigNotTaken);
    return 2;
  }
  code = exeKeyCmpFunc();
  if (code == 0 || (code & 8) != 0) code = exeDefKeyFunc() != 0 ? kSigDone : kSigNotTaken;
  KvHmiObj.updateTouchLed(code);
  return code != 0 && code != kSigNotTaken ? 2 : 0;
}

int VManageWindow::exeKeyCmpFunc() {
  const int key = curMsg.key1();
  int code = 0;
  for (VListHead* n = cmpList.next; n != &cmpList; n = n->next) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    if (c->isKeyMatch(key) == 0 || c->buttonDowningCmp(code) == 0) continue;
    if ((c->flags & kFocusable) && focus != c) {
      if (focus != nullptr) {
        focus->flags &= ~kFocused;
        updateInvalidRects(focus);
      }
      c->flags |= kFocused;
      focus = c;
    }
    updateInvalidRects(c);
  }
  refreshNow();
  return code;
}

int VManageWindow::exeDefKeyFunc() {
  const int key = curMsg.key1();
  using Op = int (VManageWindow::*)();
  static constexpr Op kOps[6] = {&VManageWindow::doPrev, &VManageWindow::doNext, &VManageWindow::doExe,
                                 &VManageWindow::doEsc,  &VManageWindow::doUp,   &VManageWindow::doDown};
  // Key code 0 has no entry: the table starts at code 1.
  if (key >= 1 && key <= kKeyTabSize) {
    const uint32_t v = defKeyTab[key - 1];
    if (v >= 1 && v <= 6 && (v & kKeyFuncBlocked) == 0 && (this->*kOps[v - 1])() != 0) {
      refreshNow();
      return 1;
    }
  }
  const int model = panelModel();
  if ((model == 233 || model == 234) && key >= 100 && key <= 102 && (this->*kOps[key - 100])() != 0) {
    refreshNow();
    return 1;
  }
  return 0;
}

// ---- held buttons ----

namespace {

bool isHeld(const VHoldMsg& s) {
  return s.kind >= VHoldMsg::kButtonHeld && s.kind <= VHoldMsg::kButtonHeldLast;
}

// The press of a held slot ends; the component is redrawn in its operating window when it asks.
void release(VHoldMsg& s) {
  VCmpBase* const c = s.component;
  VWinIf* const w = s.window;
  s.clear();
  if (c != nullptr && c->buttonUpingCmp() != 0 && w != nullptr) w->objOperWin()->updateInvalidRects(c);
}

}  // namespace

int VKvHmiScr::doObjButtonUp(VCmpBase* cmp) {
  for (VHoldMsg& s : buttSlots)
    if (isHeld(s) && s.component == cmp) {
      release(s);
      return 1;
    }
  return 0;
}

int VKvHmiScr::dealButtonUp() {
  int any = 0;
  for (VHoldMsg& s : buttSlots)
    if (isHeld(s)) {
      any = 1;
      release(s);
    }
  ClrPressTime(curWinList);
  updateTouchLed(kSigRelease);
  return any;
}

// ---- process messages ----

bool VKvHmiScr::isInWinTree(const VManageWindow* win) const {
  for (const VWinLink& t : manageWinTrees)
    if (inTree(&t, win)) return true;
  return false;
}

void VKvHmiScr::connectMsgRows() {
  ProcMsgRow raise;
  raise.action = [](const VProcMsg& m) {
    auto* w = static_cast<VManageWindow*>(m.target);
    if (w != nullptr && KvHmiObj.isInWinTree(w)) KvHmiObj.ArrangeWinLists(w);
  };
  setProcMsgRow(kPmArrangeWin, raise);
  ProcMsgRow press;
  press.action = [](const VProcMsg& m) {
    VManageWindow* w = KvHmiObj.FindSysMWin(m.arg1);
    if (w == nullptr) w = KvHmiObj.FindPopMWin(m.arg1);
    const auto* node = static_cast<const VListHead*>(m.target);
    // The link is used only while it is still one of the window's components: one deleted since
    // the post must not be pressed.
    if (w == nullptr || node == nullptr || !inList(&w->cmpList, node)) return;
    VCmpBase* const c = VCmpBase::fromNode(node);
    if (modelHasKeyReader(panelModel())) w->shiftCmpFocus(const_cast<VListHead*>(node));
    int beep = 0;
    c->buttonDowningCmp(beep);
    KvHmiObj.doObjButtonUp(c);
  };
  setProcMsgRow(kPmPressCmp, press);
}
