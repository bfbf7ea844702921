/*
 * Carries out a function key's press: the code is offered first to keyboardInput and, when that
 * answers 0, dispatched by perform to the screen object, the panel registers or a posted window
 * message. dealButtonDown then gives the pressed look, sound, macro and log whatever the action
 * returned. Every code that opens or switches to a numbered window passes gradeRefused first. Some
 * work spans press and release: a title bar arms oldMovCtrMsg at the press and dealButtonUp reads
 * it, while calibration is only accepted at the press and starts at the release.
 */
#include "gui/components/VCmpFunction.h"

#include <algorithm>
#include <cctype>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCmpMsgBoard.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VPrintItem.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

namespace {

constexpr int kBuffered = 1;
constexpr uint32_t kMovable = VKvWidget::kHasCtrlBar;  // a window with a title bar moves
constexpr size_t kBrowserWin = 53 * 4;                 // settings word 53: the file browser's window
constexpr int kUsbNameBytes = 64;

VLwObj& lw() { return VLwObj::Instance(); }

bool hasTouchThread() { return modelHasTouchReader(panelModel()); }

VScrIf& scr() { return *VScrIf::screen(); }
VWinIf& kindWin(VScrIf::Kind k) { return *scr().kindWin(k); }

// Shows the window when it was hidden, else hides it.
void toggleShown(VWinIf& w) {
  // A 0 from maximize is taken to mean the window was already shown, so the order of the two calls
  // makes the toggle.
  if (w.maximize() == 0) w.minimize();
}

}  // namespace

VCmpFunction::VCmpFunction(int recordOffset) : VCmpBitmode(recordOffset) {
  // From here the record holds the code at +0, the parameter at +4, and the sound record and
  // control block from +8.
  const int at = kindFieldsAt();
  // The enable bit is read at each press, never through the window buffer.
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const PrjBytes f;
  // Code 0 matches no case in perform, so a key whose code cannot be read is refused when pressed.
  if (!f.i32(at, &code)) code = 0;
  if (!f.i32(int64_t{at} + 4, &param)) param = 0;
  initSoundAndControl(at + 8);
  // This code takes effect once, as the key is built; it takes no key focus, and a press only
  // answers kNoSignal.
  if (code == kFnKeyTable) {
    if (VWinIf* w = ownerWin()) w->setDefKeyFuncTab(param);
  } else {
    takeKeyFocusOnModel();
  }
  markRedraw();
}

int VCmpFunction::maxConfirmTime() const {
  const int own = VCmpBitmode::maxConfirmTime();
  const VCmpInput* const e = code == kKeyEnter ? VCmpInput::current() : nullptr;
  const int entry = e != nullptr ? e->entryConfirmTime() : 0;
  // The entry's time wins only when above 0: entry 30 and own 50 give 30, entry 0 and own 50 give
  // 50.
  return entry > 0 ? entry : own;
}

int VCmpFunction::dealButtonDown() {
  // The enable bit, read now; a failed read counts as 0.
  if (const VCommParts* e = theReg(); e != nullptr && e->addr.elemBytes == 0 && getBits(e->addr) > 0) {
    // The read fills the register's bytes whole: room for all of them.
    VValueBuf v(getBytes(e->addr));
    if (VComObj::finishRecvPackData(e->addr, v.data(), VComObj::kChanMain) != 1) v.data()[0] = 0;
    if ((v.data()[0] & 1) == 0) return kNotTaken;
  }
  int r = keyboardInput(code, param);
  if (r == 0) r = perform();
  // 3-5. Refused actions still show, sound, notify, run the macro and log.
  dispState(1);
  playAudio();
  // The key has no value of its own to write, so the item is built on the null register with no
  // data.
  AddWrRegItem(getWrRegInf(VRegAddrNullObj(), nullptr, 0, 0));
  exeMacro();
  recOper();
  return r;
}

int VCmpFunction::dealButtonUp() {
  // The title bar keeps its pressed look until the armed move ends.
  if (code != kFnTitleBar || oldMovCtrMsg.kind != VHoldMsg::kMoveArmed) dispState(0);
  if (code == kFnCalibrate && hasTouchThread()) {
    GlobHmiStatus.fetch_or(kHmiStatusCalibrating);
    scr().readyToCalibrateTouch();
  }
  return 1;
}

bool VCmpFunction::gradeRefused(int winNo) {
  lw().checkSafeGrade();
  // Equal grades pass: with operator grade 2, a window of grade 2 opens and one of grade 3 sets
  // the bit and is refused. The bit is not cleared here.
  if (scr().winSafeGrade(winNo) <= globSafeGrade.load()) return false;
  lw().setLBDat(sysreg::kLbGradeRefused, 1);
  return true;
}

int VCmpFunction::exeSwBaseWin(int current, int target) {
  // Tested before the grade, so a missing or already shown window does not raise the grade-refused
  // bit.
  if (scr().winRecordOffset(target) == 0 || target == current) return kRefused;
  if (gradeRefused(target)) return kRefused;
  // The switch is only queued: kDone does not mean that the new window is already showing.
  postLastMsg(&kindWin(VScrIf::Kind::kBase), kPmSwitchWin, target, 0);
  return kDone;
}

void VCmpFunction::connectSettingsHooks() {
  // -1 while no base screen is open.
  settingsHooks.currentBaseWin = [] {
    const int n = kindWin(VScrIf::Kind::kBase).winNo();
    return n == 0xFFFF ? -1 : n;
  };
  // The settings block's window return thus gets the same record and grade tests as a key press.
  settingsHooks.switchBaseWin = exeSwBaseWin;
}

int VCmpFunction::openBrowser() {
  const int winNo = glob_append_info.i32At(kBrowserWin);
  if (gradeRefused(winNo)) return kRefused;
  VWinIf* const owner = ownerWin();
  VWinIf* const w = owner != nullptr ? owner->creatSubWin(winNo, VRect::Zero()) : nullptr;
  // Registers are changed only once the window exists, so a failed opening leaves the current
  // directory, file and filter as they were.
  if (w == nullptr) return kRefused;
  const uint8_t none[kUsbNameBytes] = {};
  lw().writeCurUsbDir(none);
  lw().writeCurUsbFile(none);
  // The filter counts from 1: code 1330 gives 1330 - 1328 = 2.
  const int16_t filter = static_cast<int16_t>(code - (kFnBrowserFirst - 1));
  lw().writeLwDat(sysreg::kLwBrowserFunction, &filter);
  // Cleared at every opening so that an earlier lock does not linger; only the second browser code
  // with an upload password set locks again.
  lw().clrLBDat(sysreg::kLbUploadLocked, 1);
  if (code == kFnBrowserFirst + 1 && glob_append_info.isUpLdPasWdEmpty() == 0)
    lw().setLBDat(sysreg::kLbUploadLocked, 1);
  scr().setFileBrwsWin(w);
  return kDone;
}

int VCmpFunction::perform() {
  VWinIf* const own = ownerWin();
  VWinIf& base = kindWin(VScrIf::Kind::kBase);
  switch (code) {
    case kFnSwitchBase:
      return exeSwBaseWin(base.winNo(), param);
    case kFnSwitchBack:
      // Goes to the start base window, not to the one shown before.
      return exeSwBaseWin(base.winNo(), scr().startBaseWin());
    case kFnCommonWin:
    case kFnFastWin: {
      if (gradeRefused(param) || scr().CanAddWindow(param) == 0) return kRefused;
      VWinIf* target = &kindWin(VScrIf::Kind::kFast);
      if (code == kFnCommonWin) {
        glob_append_info.setU32(glob_field::kComWinNo, static_cast<uint32_t>(param));
        target = &kindWin(VScrIf::Kind::kCommon);
      }
      postProcMsg(target, kPmSwitchWin, param, 0);
      return kDone;
    }
    case kFnPopUp:
      if (gradeRefused(param) || own == nullptr) return kRefused;
      return own->creatSubWin(param, VRect::Zero()) != nullptr ? kDone : kRefused;
    case kFnClosePopUp:
      if (own == nullptr || scr().IsPopWin(own) == 0) return kRefused;
      // Posted rather than closed at once, because dealButtonDown still uses this key, which
      // belongs to that window, after perform returns.
      postLastMsg(own, kPmCloseWin, 0, 0);
      return kDone;
    case kFnTitleBar:
      if (own == nullptr || (own->flags & kMovable) == 0) return kRefused;
      // Cleared first so nothing of an earlier hold remains; the armed kind then makes
      // dealButtonUp keep the pressed look.
      oldMovCtrMsg.clear();
      oldMovCtrMsg.kind = VHoldMsg::kMoveArmed;
      oldMovCtrMsg.window = own;
      oldMovCtrMsg.component = this;
      oldMovCtrMsg.point = curMsg.point();
      return kDone;
    case kFnMinimize:
      if (own == nullptr || (own->flags & kMovable) == 0) return kRefused;
      return own->minimize();
    case kFnPrint:
      // One screen print at a time: a press while one is queued is refused.
      if (!printList[VPrintItem::kMainQueue].empty()) return kRefused;
      scr().print(param, -1);
      return kDone;
    case kFnCapture:
      return scr().captureScreen() == 1 ? kDone : kRefused;
    case kFnPadMode:
      lw().setMsgMode(param);
      return kDone;
    case kFnPadPenWidth:
      lw().setMsgPenWidth(param);
      return kDone;
    case kFnPadPenColour:
      lw().setMsgPenColor(param);
      return kDone;
    case kFnPadClear:
      return msgBdInfo.clear();
    case kFnMacro:
      VMacroCodeNum{VMacroCodeNum::request(param & 0xFFFF)}.sendMacroRequest();
      return kDone;
    case kFnKeyTable:
      return kNoSignal;
    case kFnCalibrate:
      return hasTouchThread() ? kDone : kRefused;
    case kFnFastWinToggle:
      if (!taskbar_info.barOn() || !taskbar_info.fastWinOn()) return kRefused;
      toggleShown(kindWin(VScrIf::Kind::kFast));
      return kDone;
    case kFnTaskBarToggle:
      if (!taskbar_info.barOn()) return kRefused;
      toggleShown(kindWin(VScrIf::Kind::kTaskClient));
      toggleShown(kindWin(VScrIf::Kind::kTaskLed));
      return kDone;
    case kFnNothing:
      return 0;
    case kFnClearEvents:
      if (clearEvents == nullptr) return kRefused;
      clearEvents();
      return kDone;
    case kFnMainTree:
      curScreenWinType = 0;
      scr().setCurManageWinTree();
      return kDone;
    default:
      // The browser window opens for 1329-1332.
      if (code >= kFnBrowserFirst && code <= kFnBrowserLast) return openBrowser();
      return kRefused;
  }
}

void VCmpFunction::outputToTaskBar(VMemory& icon, int state) {
  const int s = state & 1;
  const int w = frame.width(), h = frame.height();
  if (w <= 0 || h <= 0 || icon.width <= 0 || icon.height <= 0) return;
  const int depth = system_info.colorBits;
  // Has no pixels; it serves only to work out the row bytes at this colour depth before the cell
  // is allocated.
  VMemory probe(0, 0, nullptr, depth);
  const int bytes = probe.rowBytesFor(w) * h;
  auto* const cell = static_cast<uint8_t*>(tempHeapObj.allocate(bytes));
  if (cell == nullptr) return;  // no room: nothing drawn
  VMemory tmp(w, h, cell, depth);
  tmp.clrMemory();
  // The face and text are drawn into drawObj.curMem, so it is pointed at the temporary picture and
  // must be restored on every way out after this.
  VMemory* const kept = drawObj.curMem;
  drawObj.curMem = &tmp;
  doImgDisp(getImageBuf(s), VSize(w, h), s, s);
  vectmaps[s].show();
  stretchBlt(tmp, icon, VRect(0, 0, w, h), VRect(0, 0, icon.width, icon.height));
  if (VText* t = texts[s]) {
    // The face is already on the icon, so the picture is reused for the text alone, which can then
    // be copied unscaled over it.
    tmp.clrMemory();
    t->output(VRect(0, 0, w, h), 0, 0, 1);
    const VRect r = t->rect & VRect(0, 0, w, h);
    // Cut to the icon, not shrunk: a 50x20 text on a 32x32 icon copies its left 32x20 pixels.
    const int cw = std::min(r.width(), icon.width), ch = std::min(r.height(), icon.height);
    if (cw > 0 && ch > 0)
      bitBlt(tmp, icon, VPoint(r.left, r.top), VPoint(0, 0), cw, ch, RopTransparent, nullptr);
  }
  // Restored before the cell is freed, so that drawObj never points at released memory.
  drawObj.curMem = kept;
  tempHeapObj.freeCell(cell);
}
