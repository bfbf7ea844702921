#include "gui/VGuiEntry.h"

#include <setjmp.h>
#include <unistd.h>

#include <cstdio>

#include "gui/base/VTimer.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"

int guiMain(int argc, char** argv, const GuiScreenSteps& steps) {
  // Before any thread exists: every thread inherits the block (the tick thread takes the signal).
  blockTickSignal();
  VLwObj& lw = VLwObj::Instance();
  const int r = lw.parseCmdInfo(argc, argv);
  if (r != VLwObj::kCmdDone) {
    std::fprintf(stderr, "gui: %s\n", VLwObj::cmdInfoText(r));
    return kGuiExitBadStart;
  }
  if (steps.globalInit != nullptr) steps.globalInit();
  // A crash in the main loop comes back here with its signal number: the crash screen stays on
  // the display and the process ends at once, without static destructors (other threads still
  // run and the abandoned frames may hold locks). servo's watchdog decides about a restart.
  VExcpSigInf::useDisplayFrame();
  VExcpSigInf::RegExcepFuns(0);
  const int sig = sigsetjmp(VExcpSigInf::Instance(0), 1);
  if (sig != 0) {
    VPLCErrInfo::dispCrashError(sig);
    ::_exit(kGuiExitCrash + sig);
  }
  if (steps.running != nullptr) steps.running();
  VExcpSigInf::Disarm();
  VExcpSigInf::releaseDisplayFrame();
  return 0;
}
