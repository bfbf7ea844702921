#include "gui/regcomm/VOffLineObj.h"

// The simulated memory has no tables yet: every read and write is refused and touches nothing.

VOffLineObj& VOffLineObj::Instance() {
  static VOffLineObj obj;
  return obj;
}

int VOffLineObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VOffLineObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }
