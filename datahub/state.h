// Process-wide state of the communication server, set up once by the start-up and read by every
// thread afterwards.
#pragma once

#include <optional>
#include <vector>

#include "shared/com_port_record.h"
#include "shared/sharemem.h"

namespace datahub {

extern int mode;   // 0 real driver plug-ins, anything else the simulation plug-ins
extern int semid;  // ShareMemSem
extern ShareMemSem share_sem;
extern std::optional<ShareMemSeg> share_mem;  // the attached segment (LW and LB areas through it)
// Copies of the device ports' records; the index is the device port number of register addresses.
extern std::vector<ComPortRecord> com_info;

// Driver number of a device port, -1 for a port without a record.
inline int port_driver(int port) {
  if (port < 0 || static_cast<size_t>(port) >= com_info.size()) return -1;
  return com_info[port].driverNo;
}

// True when the device port has a worker: its record has a driver and a working mode that starts
// one. Nothing ever serves the links of other ports, nor rebuilds or removes their FAT entries.
bool port_has_worker(int port);
// A worker that could not start (its plug-in is missing) says so before it ends: its port's links
// stay pending as those of a silent PLC do, but nobody removes its port's empty entries.
void mark_worker_ended(int port);
bool port_worker_ended(int port);

}  // namespace datahub
