// The operation confirmation: the pending press, its answer word and its time-out.
#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpInput.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

VOpConfirmCtrl OpCnfmCtrl;

int (*VOpConfirmCtrl::entryEnter)(VCmpBase*) = VCmpInput::confirmEnter;
int (*VOpConfirmCtrl::entryEsc)(VCmpBase*) = VCmpInput::confirmEsc;
int (*VOpConfirmCtrl::entryActive)(VCmpBase*) = VCmpInput::confirmActive;

namespace {

int confirmWinNo() { return glob_append_info.i32At(glob_field::kConfirmWin); }

// The recorded window is still open: a pop-up, a window of the current list or the common window.
bool windowOpen(int n) {
  const VScrIf& scr = *VScrIf::screen();
  return scr.IsPopWin(n) != 0 || scr.IsSysWin(n) != 0;
}

// The answer may come long after the press, from anywhere (another panel, the PLC): the component
// acts only when it still may be operated now.
bool mayAct(VCmpBase* c, uint32_t flags) {
  if (c->isEnable() == 0) return false;
  if ((flags & VOpConfirmCtrl::kEntry) && VOpConfirmCtrl::entryActive != nullptr)
    return VOpConfirmCtrl::entryActive(c) != 0;
  return true;
}

void escape(VCmpBase* c) {
  if (VOpConfirmCtrl::entryEsc != nullptr) VOpConfirmCtrl::entryEsc(c);
}

}  // namespace

void VOpConfirmCtrl::start(VCmpBase* c) {
  if (c == nullptr) return;
  VWinIf* const owner = c->ownerWin();
  VWinIf* const from = owner != nullptr ? owner->objOperWin() : nullptr;
  if (from == nullptr) return;
  VWinIf* const w = from->creatSubWin(confirmWinNo(), VRect::Zero());
  if (w == nullptr) return;
  w->mov2Center();
  OpCnfmCtrl = c->getOpCnfmInf();
}

void VOpConfirmCtrl::forgetWindow(const VWinIf* w) {
  if (component == nullptr || w == nullptr) return;
  VWinIf* const owner = component->ownerWin();
  if (owner == w || (owner != nullptr && owner->objOperWin() == w)) component = nullptr;
}

int VOpConfirmCtrl::finish() {
  VWinIf* const w = VScrIf::screen()->FindPopMWin(confirmWinNo());
  if (w != nullptr) postLastMsg(w, kPmCloseWin, 0, 0);
  init();
  const uint16_t zero = 0;
  VLwObj::Instance().writeLwDat(kAnswerWord, &zero);
  return w != nullptr ? 1 : 0;
}

int VOpConfirmCtrl::ent() {
  VCmpBase* const c = component;
  if (c != nullptr && windowOpen(window)) {
    if (!mayAct(c, flags)) {
      if (flags & kEntry) escape(c);
    } else if (flags & kEntry) {
      if (entryEnter != nullptr) entryEnter(c);
    } else {
      // The press that opened the confirm window, at its point; its release follows at once
      // (the finger's own release found no held button).
      const VMsg keep = curMsg;
      const VPoint p = VPoint::fromPacked(touchPoint);
      curMsg.x = static_cast<int16_t>(p.x);
      curMsg.y = static_cast<int16_t>(p.y);
      c->dealButtonDown();
      c->buttonUpingCmp();
      curMsg = keep;
      c->markRedraw();
      if (VWinIf* owner = c->ownerWin()) owner->updateInvalidRects(c);
    }
  }
  return finish();
}

int VOpConfirmCtrl::esc() {
  VCmpBase* const c = component;
  if (c != nullptr && (flags & kEntry) && windowOpen(window)) escape(c);
  return finish();
}

void VOpConfirmCtrl::polling() {
  if (remaining <= 0) return;
  const int answer = VLwObj::Instance().readLwDat(kAnswerWord);
  if (answer == kAnswerConfirm) {
    ent();
    return;
  }
  if (answer == kAnswerCancel) {
    esc();
    return;
  }
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  if (now != lastTick && lastTick > 0) remaining -= static_cast<int32_t>(now - lastTick);
  lastTick = now;
  if (remaining <= 0) esc();
}
