// The function key: a two-state button that performs one panel function chosen by its function
// code with one parameter (switching screens, opening, closing, moving and minimising windows,
// keypad keys for the entry in progress, printing and capture, drawing-pad settings, macros, the
// touch calibration, the file browser, the task bar). Its static keyboardInput also takes the
// keyboard's keys for the entry in progress, and exeSwBaseWin switches the base screen for the
// settings block's window return as well.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBitmode.h"

// The function codes (the press results are touch-signal codes: 1 done, 2 refused, 4 not taken,
// 8 no signal).
enum FunctionKeyCode : int32_t {
  kFnKeypadFirst = 257,  // 257-264: keypad keys for the entry in progress (KeypadKeyCode)
  kFnKeypadLast = 264,
  kFnSwitchBase = 513,
  kFnSwitchBack = 514,
  kFnCommonWin = 515,
  kFnFastWin = 516,
  kFnPopUp = 517,
  kFnClosePopUp = 518,
  kFnTitleBar = 519,
  kFnMinimize = 520,
  kFnPrint = 769,
  kFnCapture = 770,
  kFnPadMode = 1025,
  kFnPadPenWidth = 1026,
  kFnPadPenColour = 1027,
  kFnPadClear = 1028,
  kFnMacro = 1281,
  kFnKeyTable = 1297,
  kFnCalibrate = 1313,
  kFnBrowserFirst = 1329,  // 1329-1332: the file browser with filter 1-4
  kFnBrowserLast = 1332,
  kFnClearEvents = 1344,
  kFnFastWinToggle = 1537,
  kFnTaskBarToggle = 1538,
  kFnNothing = 1539,
  kFnMainTree = 1540,
};

// The keypad keys of keyboardInput.
enum KeypadKeyCode : int32_t {
  kKeyEnter = 257,
  kKeyBackspace = 258,
  kKeyClear = 259,
  kKeyEsc = 260,
  kKeyChar = 261,       // p: the character
  kKeyCaret = 262,      // p: 0 up, 1 down, 2 left, 3 right, 4 line start, 5 line end, 6 text start, 7 end
  kKeySelect = 263,     // p: 0 starts a selection, other values end it
  kKeyClipboard = 264,  // p: 0 copy, 1 cut, 2 paste
};

class VCmpFunction : public VCmpBitmode {
 public:
  // Press results.
  static constexpr int kDone = 1, kRefused = 2, kNotTaken = 4, kNoSignal = 8;

  // The record part behind BitModeRecord: code, parameter, the sound record (format 24 on), the
  // control block. Code 1297 gives the key's window p as its default key table.
  explicit VCmpFunction(int recordOffset);

  void display() override { dispState(0); }
  int swLibText() override {
    display();
    return 1;
  }
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, 0); }
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  int isRefreshCmp() override { return 1; }
  int isWinCtlBar() const override { return code == kFnTitleBar ? 1 : 0; }
  // For Enter while an entry is in progress the entry's confirmation time when it has one: the
  // press confirmation then asks before the entry takes the value.
  int maxConfirmTime() const override;
  // Enable bit, action, pressed look, sound, the notify order, macro and log: the action's result;
  // 4 and nothing else while the enable bit is 0.
  int dealButtonDown() override;
  // The released look (a title bar keeps the pressed one while its move is armed); the touch
  // calibration starts here. 1.
  int dealButtonUp() override;

  // The face of state (state & 1) stretched onto a task-bar icon, the state's text unscaled in
  // its top-left corner. Nothing when the temporary heap has no room.
  void outputToTaskBar(VMemory& icon, int state);

  // A keypad key for the entry in progress: the key's result, or 0 when no entry is in progress
  // or the code is no keypad key.
  static int keyboardInput(int code, int p);
  // Switches the base screen from window current to window target: 2 when target has no record,
  // is current or needs a higher grade than the operator's (LB 9046 set then); else the switch is
  // posted to the base screen, 1.
  static int exeSwBaseWin(int current, int target);
  // The settings block's window return goes through exeSwBaseWin. Once at start-up.
  static void connectSettingsHooks();
  // The caps-lock form of a typed character: its shifted character, else its upper case.
  static int capsChar(int c);
  // The clear of the event history (code 1344), filled by the events; the key is refused while
  // it is null.
  inline static int (*clearEvents)() = nullptr;

  int32_t code = 0;
  int32_t param = 0;

 private:
  int perform();
  // The grade test of every code that opens a window: true (LB 9046 set) when window winNo needs
  // a higher grade than the operator has.
  static bool gradeRefused(int winNo);
  int openBrowser();
};
