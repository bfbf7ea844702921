// Placeholder bodies of the worker entries; `main` does not start them while the flags in workers.h
// are false.
#include "datahub/workers.h"

namespace datahub {

void* process_thread(void* record) {
  delete[] static_cast<uint8_t*>(record);
  return nullptr;
}

void* can_process_thread(void*) { return nullptr; }

}  // namespace datahub
