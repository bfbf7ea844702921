/*
 * Supplies one shared object for each of four register spaces, built on the first call of its
 * Instance and kept until the process ends. Each class overrides both transfers, so its refusal
 * ignores the arguments, even a null buffer.
 */
#include "gui/regcomm/VErwObj.h"

// The recipe files have no access routines yet: every read and write is refused and touches
// nothing.

VErwObj& VErwObj::Instance() {
  static VErwObj obj;
  return obj;
}

int VErwObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VErwObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }

VErwiObj& VErwiObj::Instance() {
  static VErwiObj obj;
  return obj;
}

int VErwiObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VErwiObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }

VFrwObj& VFrwObj::Instance() {
  // Built with 65536 as its direct size, so directSize() differs from the 1048576 of VErwObj.
  static VFrwObj obj;
  return obj;
}

int VFrwObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VFrwObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }

VFrwiObj& VFrwiObj::Instance() {
  static VFrwiObj obj;
  return obj;
}

int VFrwiObj::recvCommDat(const VRegAddr&, void*, int, int) { return kFailed; }
int VFrwiObj::sendCommDat(const VRegAddr&, const void*, int, int) { return kFailed; }
