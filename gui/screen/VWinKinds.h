// The top-level window kinds that live as long as the program, one object each: the base screen
// the operator works in (switched by number), the common window whose components are lent to every
// base screen, the fast-select window above the task bar, and the task bar's work area, LED strip
// and client area with one icon per pop-up that carries a control bar.
#pragma once

#include "gui/screen/VWindow.h"

class VCmpFunction;

class VBaseMWin : public VManageWindow {
 public:
  static VBaseMWin& Instance();

  // The own components only: the common window's are never shifted by a base screen's offset.
  int offsetPlcAddr(int offset) override;
  // The record's window moved to the screen origin, the common key bindings taken where the own
  // table has none (unless record byte 24 bit 5), LW 9050, the first entry started with LB 9131,
  // the common components lent. 1, or 0 without a usable record.
  int open(int winNo) override;
  // startBaseWinNo := this number, the children closed (those opened from the common window
  // stay), the common components given back, the window emptied, LB 9139 := 1.
  void close() override;
  int minimize() override;  // 2: the base screen is never minimised
  int maximize() override;  // 0

 private:
  VBaseMWin() = default;
};

class VComMWin : public VManageWindow {
 public:
  static VComMWin& Instance();

  void initObjMem() override;  // nothing: the base screen draws the common components
  int offsetPlcAddr(int offset) override;
  VManageWindow* objOperWin() override;  // the base screen
  // Opened at the origin and lent to the base screen, which is redrawn whole.
  int open(int winNo) override;
  // The pop-ups opened from its components closed, its components taken back, emptied.
  void close() override;
  int minimize() override;  // 2
  int maximize() override;  // 0

 private:
  VComMWin() = default;
};

class VFastMWin : public VManageWindow {
 public:
  static VFastMWin& Instance();

  // Opened on the row above the task bar, at the work window's side.
  int open(int winNo) override;
  void close() override;
  // Moves with its children that follow it (record byte 25 bit 0).
  void move(int dx, int dy) override;

 private:
  VFastMWin() = default;
};

// The task bar's windows are built without a record (open(-1)), filled in the task-bar colour.
class VWorkMWin : public VManageWindow {
 public:
  static VWorkMWin& Instance();
  // The work area with its two function keys at the bar's side. 1.
  int open(int winNo) override;
  int onWndMovMsg() override;  // 0: not dragged

 private:
  VWorkMWin() = default;
};

class VTaskLedMWin : public VManageWindow {
 public:
  static VTaskLedMWin& Instance();
  // One square lamp per task-bar bit 1-3 in the corner opposite the work window: 1, or 0 without
  // a lamp (the strip is then left out of the screen list).
  int open(int winNo) override;
  int onWndMovMsg() override;

 private:
  VTaskLedMWin() = default;
};

class VTaskClientMWin : public VManageWindow {
 public:
  static VTaskClientMWin& Instance();
  // The rest of the bar between the work window and the LED strip (opened after both). 1.
  int open(int winNo) override;
  int onWndMovMsg() override;

  // An icon for pop-up win showing the function key of its control bar: 1.
  int newItem(VManageWindow* win, VCmpFunction* ctlBar);
  // The icon of win removed: 1, or 0 when win has none.
  int rmvItem(VManageWindow* win);
  // Up to four icons a quarter of the width each, more share it evenly; from the work window's
  // side.
  void adjustWinCtrRect();
  // Every icon redrawn.
  void updateIcons();

 private:
  VTaskClientMWin() = default;
  void redrawIcons();
};

// The process-message rows of the window kinds: arrange (0x101), close (0x103, waits while the
// window is locked), switch (0x104, likewise) and minimise (0x106). Once at start-up.
void setWinProcMsgRows();
