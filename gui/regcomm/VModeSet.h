// The mode-set worker: the requests (VModeSetReg) wait in a ring for one worker thread that carries
// them out through the serving objects.
#pragma once

#include "gui/base/RingList.h"
#include "gui/registers/VModeSetReg.h"

// The requests waiting for the mode-set worker.
extern WakeRing<VModeSetReg, 64> modesetList;
