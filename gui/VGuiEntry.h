// The entry of gui: what its main does, with the screen start-up and the main loop handed in.
#pragma once

#include <cstdint>

// The two steps of the screen object that the entry hands over to.
struct GuiScreenSteps {
  void (*globalInit)() = nullptr;  // the start-up; returns when it is done
  void (*running)() = nullptr;     // the main loop; does not return
};

// Exit status of the entry when the command line cannot be used.
constexpr int kGuiExitBadStart = 2;

// Exit status after a crash in the main loop: this plus the signal number.
constexpr int kGuiExitCrash = 128;

// main of gui. Blocks the tick signal in the calling thread before anything else, so that every
// thread started later inherits the block and only the tick thread takes the signal. Then joins the
// panel through VLwObj::parseCmdInfo: when that fails, prints why on stderr and returns
// kGuiExitBadStart. Otherwise runs the start-up and the main loop; returns 0 should the loop end.
// Around the main loop the crash handlers are armed (buffer 0): a fatal signal paints the crash
// screen into the display's frame and ends the process with kGuiExitCrash + the signal number.
int guiMain(int argc, char** argv, const GuiScreenSteps& steps);
