// The memory the programs share: ShareMemSeg and ShareMemSem, created once by the launcher, and the
// process information block that it fills from the project before every launch.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "servo/servo_state.h"
#include "shared/com_port_record.h"

namespace servo {

// The datahub port and the records published when there is no project.
inline constexpr uint16_t kDefaultDatahubPort = 4660;
std::vector<ComPortRecord> default_ports();

// Creates ShareMemSeg private to the launcher (mode 0600), attaches it, zeroes it and writes the
// header ("shmid=%d"). 1, or 0 after the system error ("shmget", "shmat").
int create_shared_memory(ServoState& st);
// Creates ShareMemSem (mode 0600) and sets it to 1 ("semid=%d"). 1, or 0 after the system error
// ("semget", "semop").
int create_semaphore(ServoState& st);

// Local bits and words; no semaphore (single-byte and single-word accesses). SetLB and ClrLB change
// the bit with one atomic operation on its byte.
void SetLB(ServoState& st, int n);
void ClrLB(ServoState& st, int n);
int ReadLB(const ServoState& st, int n);
void SetLW(ServoState& st, int n, uint16_t value);
uint32_t Read2LW(const ServoState& st, int n);

// Publishes the datahub port and the records under the semaphore: records of working mode 32 are
// skipped, the others laid one after another from byte 48 (at most seven; each one cut is named on
// the console) and the unused slots cleared, and COM0's and COM1's line drivers switched by their
// records. Returns the count published, or -1 when the semaphore could not be taken.
int publish_ports(ServoState& st, uint16_t datahub_port, std::span<const ComPortRecord> records);

// Fills the process information block from the project: mode 0 HMI0.hmi on the load target's
// medium, mode 1 the setup project gui runs. Without a project (or with one whose chain leaves the
// file) "dat file not find!use default instead" and the defaults; a project whose datahub port is 0
// publishes the default port. 1, or 0 when the semaphore could not be taken.
int init_shared_info_area(ServoState& st, int mode);

}  // namespace servo
