// The simulated PLC memory of offline work (link mode 16): every PLC register is served here.
#pragma once

#include "gui/regcomm/VInComObj.h"

class VOffLineObj : public VInComObj {
 public:
  static VOffLineObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 private:
  VOffLineObj() = default;
  ~VOffLineObj() = default;
};
