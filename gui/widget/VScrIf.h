// The screen object as the components see it: the screen's windows and lists, the held buttons and
// touch signals, printing, the screen capture and the touch calibration. The screen object (on the
// screen floor) implements it and makes itself known when it is made, so that components reach the
// screen through this and never through the screen's own classes.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/widget/VWidget.h"

class VCmpBase;
class VWinIf;

// Which of the three top-level lists is current (0, 1 or 2).
extern int curScreenWinType;
// The print groups asked for by the print in progress.
extern int32_t curPrintFunc;

class VScrIf : public VKvWidget {
 public:
  // The windows of the runtime that the function keys name.
  enum class Kind : int { kBase, kFast, kCommon, kTaskClient, kTaskLed };

  // The screen object; null before it is made.
  static VScrIf* screen() { return screen_; }

  // ---- the screen's windows ----
  virtual VWinIf* FindPopMWin(int winNo) const = 0;
  virtual int IsPopWin(int winNo) const = 0;
  virtual int IsPopWin(const VWinIf* win) const = 0;
  virtual int IsSysWin(int winNo) const = 0;
  virtual int CanAddWindow(int winNo) const = 0;
  // curWinList := the list curScreenWinType names.
  virtual void setCurManageWinTree() = 0;
  // The window of a kind.
  virtual VWinIf* kindWin(Kind k) = 0;
  // The window being opened, whose components are being built (VManageWindow::CurOperMWin).
  virtual VWinIf* openingWin() = 0;
  // The record offset of window winNo, 0 when it has none.
  virtual int winRecordOffset(int winNo) const = 0;
  // The frame of window winNo's record: false without a record.
  virtual bool winRecordFrame(int winNo, VRect* frame) const = 0;
  // Security grade 0-3 of window winNo.
  virtual int winSafeGrade(int winNo) const = 0;
  // The file-browser window is w.
  virtual void setFileBrwsWin(VWinIf* w) = 0;
  // The number of the base screen the project starts with (-1 before).
  virtual int startBaseWin() const = 0;

  // ---- presses ----
  // Records a pressed component in a free button slot: 1, or 0 when all slots are in use.
  virtual int addButtDownMsg(VCmpBase* cmp, VWinIf* win) = 0;
  // Touch signal bits for the next pulse.
  virtual void addTouchSig(uint32_t sig) = 0;

  // ---- printing and devices ----
  // Prints window winNo, or the whole screen for -1 (VKvHmiScr::print).
  virtual void print(int mode, int winNo) = 0;
  // The screen as a BMP file under "/scr/" of the capture medium: 1 written.
  virtual int captureScreen() = 0;
  // The touch calibration's first cross on the frame buffer.
  virtual void readyToCalibrateTouch() = 0;

 protected:
  // The one screen object makes itself known; it lives as long as the program.
  VScrIf() { screen_ = this; }

 private:
  inline static VScrIf* screen_ = nullptr;
};
