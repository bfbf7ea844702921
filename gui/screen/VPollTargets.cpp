#include "gui/screen/VPollTargets.h"

#include "gui/base/VAppendGlobInfo.h"
#include "gui/components/VAlphaInf.h"
#include "gui/components/VCmpMsgBoard.h"
#include "gui/components/VCmpRP.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWinKinds.h"
#include "gui/screen/VWindow.h"

namespace {

VManageWindow& windowOf(PollWindow w) {
  switch (w) {
    case PollWindow::kFastSelect:
      return VFastMWin::Instance();
    case PollWindow::kTaskClient:
      return VTaskClientMWin::Instance();
    case PollWindow::kTaskLed:
      return VTaskLedMWin::Instance();
    // Leaves the switch for the final return, so a value outside the enum also gets the work
    // window and the reference is always valid.
    case PollWindow::kWork:
      break;
  }
  return VWorkMWin::Instance();
}

void hideWindow(PollWindow w, int minimize) {
  if (minimize != 0)
    windowOf(w).minimize();
  else
    windowOf(w).maximize();
}

void offsetWindow(int winNo, int offset) {
  VManageWindow* w = KvHmiObj.FindPopMWin(winNo);
  if (w == nullptr) w = KvHmiObj.FindSysMWin(winNo);
  if (w != nullptr) w->offsetPlcAddr(offset);
}

// ---- the file browser rows ----
constexpr size_t kBrowserWin = 53 * 4;  // settings word 53: the file browser's window

void closeFileBrowser() {
  VManageWindow* const w = VManageWindow::FileBrwsMWin(nullptr, 0);
  if (w != nullptr) w->close();
}

int reopenFileBrowser(int /*tree: the folder component reads LB 9152 when it is built*/) {
  VManageWindow* const old = VManageWindow::FileBrwsMWin(nullptr, 0);
  // Read before old->close(), which destroys the old window. A browser without a parent is left
  // open.
  VManageWindow* const from = old != nullptr ? old->parentWin() : nullptr;
  if (from == nullptr) return 0;
  old->close();
  // The empty rectangle requests no position, so replaceRect() leaves the frame as it is. If
  // creation is refused here the old browser is already closed, and the result is 0.
  VManageWindow* const w = from->creatSubWin(glob_append_info.i32At(kBrowserWin), VRect::Zero());
  if (w == nullptr) return 0;
  VManageWindow::FileBrwsMWin(w, 1);
  return 1;
}

bool takeRecipeMarks(RecipeCopies* running) {
  if (VCmpRP::curRpSign == 0) return false;
  running->intoPlc = VCmpRP::copiesIntoPlc;
  running->fromPlc = VCmpRP::copiesFromPlc;
  VCmpRP::curRpSign = 0;
  return true;
}

}  // namespace

PollTargets defaultPollTargets() {
  PollTargets t;
  t.hideWindow = hideWindow;
  t.takeRecipeMarks = takeRecipeMarks;
  t.switchLibTexts = [] { KvHmiObj.swLibText(); };
  t.updateTaskIcons = [] { VTaskClientMWin::Instance().updateIcons(); };
  t.spellPage = [](int16_t page) { hzkSpellInfo.updateSpellHzkCode(page); };
  t.spellMode = [](int on) {
    if (on != 0)
      hzkSpellInfo.startSpellMode();
    else
      hzkSpellInfo.endSpellMode();
  };
  t.offsetWindow = offsetWindow;
  t.caretPage = [](unsigned page) { cursor_info.turnOverPage(page); };
  t.padMode = [](int mode) { msgBdInfo.setMode(mode); };
  t.padWidth = [](int width) { msgBdInfo.setWidth(width); };
  t.padColour = [](int colour) { msgBdInfo.setColour(colour); };
  t.restartBaseEntryOrder = [] { VBaseMWin::Instance().initEnterInput(); };
  t.restartScreenEntryOrder = [] { KvHmiObj.initEnterInput(); };
  t.textAlphaOn = [] { VTxtAlphaInf::flag |= 1u; };
  t.screenFlipped = [] { return (KvHmiObj.scrFlags & VKvHmiScr::kScrFlipped) != 0 ? 1 : 0; };
  t.setScreenFlip = [](int on) {
    if (on != 0)
      KvHmiObj.scrFlags |= VKvHmiScr::kScrFlipped;
    else
      KvHmiObj.scrFlags &= ~VKvHmiScr::kScrFlipped;
    KvHmiObj.invalidateAll();
  };
  t.closeFileBrowser = closeFileBrowser;
  t.reopenFileBrowser = reopenFileBrowser;
  return t;
}

// Filled during static initialisation. Only function addresses are stored, so no window singleton
// is touched before a row is called.
PollTargets pollTargets = defaultPollTargets();
