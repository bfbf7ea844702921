#include "gui/regcomm/VWinCommBuf.h"

#include "gui/regcomm/VComObj.h"

int VWinCommBuf::syncComBuf(int key) const {
  if (filled == 0 || addrs == nullptr || data == nullptr) return 0;
  return VComObj::TheComObj(addrs[0])->recvBlockCommDat(addrs, filled, data, key);
}
