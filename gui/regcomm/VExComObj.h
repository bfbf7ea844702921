// The request client: the register server that sends RegPack requests to communication servers.
// Its operations come with the client itself; the PLC mask that it tests before every request is
// held here.
#pragma once

#include "gui/regcomm/VComObj.h"
#include "gui/regcomm/VPlcMask.h"

class VExComObj : public VComObj {
 public:
  // The one working copy of the PLC mask (constant-initialised: usable from any static start-up).
  static constinit VPlcMask PlcMask;

 protected:
  VExComObj() = default;
  ~VExComObj() = default;
};
