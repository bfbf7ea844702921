// The screen-runtime calls of the poll's file, alpha and flip steps. An empty row does nothing.
#pragma once

struct VPollFileTargets {
  int (*fileBrowserOpen)() = nullptr;       // 1 while a file browser window is open
  void (*closeFileBrowser)() = nullptr;     // closes the open file browser window
  int (*reopenFileBrowser)() = nullptr;     // 1 when the browser was opened again
  void (*textAlphaOn)() = nullptr;          // VTxtAlphaInf::flag bit 0
  int (*screenFlipped)() = nullptr;         // the screen's flip flag
  void (*setScreenFlip)(int on) = nullptr;  // the flag set or cleared and the whole screen repainted
};

extern VPollFileTargets pollFileTargets;
