// Placeholder body of the CAN worker entry; `main` does not start it while kCanWorkerBuilt is false.
// The port worker's entry is in port_worker.cpp.
#include "datahub/workers.h"

namespace datahub {

void* can_process_thread(void*) { return nullptr; }

}  // namespace datahub
