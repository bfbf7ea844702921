// The recipe words in battery SRAM (RW) and their indexed view (RWI, also the server of the types
// 232-238 that have no space of their own).
#pragma once

#include "gui/regcomm/VInComObj.h"

class VRwObj : public VInComObj {
 public:
  static VRwObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 protected:
  VRwObj() = default;
  ~VRwObj() = default;
};

class VRwiObj : public VRwObj {
 public:
  static VRwiObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 protected:
  VRwiObj() = default;
  ~VRwiObj() = default;
};
