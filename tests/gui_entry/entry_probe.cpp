// A gui built for the tests from the entry: its start-up starts the tick thread (and the jitter
// probe when the settings block would ask for it), its main loop runs the per-tick gate every
// 10 ms. Started by the launcher fixture with "mode shmid semid".
#include <unistd.h>

#include <cstdio>

#include "gui/VGuiEntry.h"
#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VInComObj.h"

namespace {

void startUp() {
  VInComObj::loadEeHwInfo();
  VSysHeapRecord::init();
  createSlotThread(kSlotTimer, Timer, nullptr, 0);
  AppendGlobInfo::initIoCtl();
  std::printf("started\n");
  std::fflush(stdout);
}

void mainLoop() {
  for (;;) {
    BfTimer();
    ::usleep(10000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuiScreenSteps steps;
  steps.globalInit = startUp;
  steps.running = mainLoop;
  return guiMain(argc, argv, steps);
}
