// gui, the panel run time. servo starts it in the work folder with "mode shmid semid".
#include "gui/VGuiEntry.h"
#include "gui/display/VCmpStatic.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/history/VPrintThread.h"
#include "gui/screen/VKvHmiScr.h"

namespace {

void startUp() {
  // Services from outside the screen runtime (component kinds, vector maps, background objects)
  // install their hooks here, before start-up reads the project.
  registerShapeMakers();
  installPrintThread();
  installBkGrdHooks();
  KvHmiObj.globalInit();
}

void mainLoop() { KvHmiObj.running(); }

}  // namespace

int main(int argc, char** argv) {
  GuiScreenSteps steps;
  steps.globalInit = startUp;
  steps.running = mainLoop;
  return guiMain(argc, argv, steps);
}
