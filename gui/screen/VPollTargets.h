// The calls through which the system-register poll reaches the screen runtime, the components and
// the layers of later waves. The poll keeps its own bookkeeping (the values last acted on, cleared
// commands) whatever a row holds; a null row is not called, so that step then does nothing more.
// Tests replace rows with recording ones. Main thread only.
#pragma once

#include <cstdint>

// The windows the hiding switches LB 9040-9043 name.
enum class PollWindow : int {
  kFastSelect = 0,
  kTaskClient = 1,
  kTaskLed = 2,
  kWork = 3,
};

// The recipe buttons' copies running into and from the PLC when a copy started or ended.
struct RecipeCopies {
  int intoPlc = 0;
  int fromPlc = 0;
};

struct PollTargets {
  // LB 9040-9043: minimize (1) or maximize (0) one window.
  void (*hideWindow)(PollWindow window, int minimize) = nullptr;
  // The recipe buttons' signal taken over (reset afterwards): false when no copy started or ended
  // since the last turn; else true with the copies running now.
  bool (*takeRecipeMarks)(RecipeCopies* running) = nullptr;
  // LW 9130: the library texts of every window in the language now in use, and the task-bar icons
  // marked for redraw.
  void (*switchLibTexts)() = nullptr;
  void (*updateTaskIcons)() = nullptr;
  // LW 9150: the page of the pinyin candidate list.
  void (*spellPage)(int16_t page) = nullptr;
  // LB 9100: pinyin input started (1) or ended (0).
  void (*spellMode)(int on) = nullptr;
  // LW 9100-9101: the register offset handed to window winNo (an open pop-up first, else the window
  // of that number in the current list); nothing when no such window is open.
  void (*offsetWindow)(int winNo, int offset) = nullptr;
  // LW 9170: the page of the text pad's caret.
  void (*caretPage)(unsigned page) = nullptr;
  // LB 9129 and LB 9142: the entry order of the base window, and of the whole screen, restarted.
  void (*restartBaseEntryOrder)() = nullptr;
  void (*restartScreenEntryOrder)() = nullptr;
  // LW 9006-9008 inside their ranges: the drawing pad's mode, pen width and pen colour.
  void (*padMode)(int mode) = nullptr;
  void (*padWidth)(int width) = nullptr;
  void (*padColour)(int colour) = nullptr;

  // ---- rows of the second half of the poll (steps from the copy job on) ----
  // After a copy job that succeeded: the open file browser window closed (nothing when none is).
  void (*closeFileBrowser)() = nullptr;
  // LB 9152: an open file browser window built again with a folder tree (1) or list (0), as a
  // sub-window of the window it was opened from. 1 when a new one opened, else 0.
  int (*reopenFileBrowser)(int tree) = nullptr;
  // LB 9162: text alpha on.
  void (*textAlphaOn)() = nullptr;
  // LB 9163: the screen's flip flag, and setting it (the whole screen then repaints).
  int (*screenFlipped)() = nullptr;
  void (*setScreenFlip)(int on) = nullptr;
};

// The rows gui runs with: those whose targets exist are filled.
PollTargets defaultPollTargets();
extern PollTargets pollTargets;
