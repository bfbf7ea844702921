#include "datahub/state.h"

namespace datahub {

int mode = 0;
int semid = -1;
ShareMemSem share_sem;
std::optional<ShareMemSeg> share_mem;
std::vector<ComPortRecord> com_info;

int port_driver(int port) {
  if (port < 0 || static_cast<size_t>(port) >= com_info.size()) return -1;
  return com_info[port].driverNo;
}

}  // namespace datahub
