#include "gui/regcomm/VRwObj.h"

// The recipe area has no access routines yet: every read and write is refused and touches nothing.

VRwObj& VRwObj::Instance() {
  static VRwObj obj;
  return obj;
}

int VRwObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VRwObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }

VRwiObj& VRwiObj::Instance() {
  static VRwiObj obj;
  return obj;
}

int VRwiObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VRwiObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }
