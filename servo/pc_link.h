// The PC link as the main loop drives it in MAIN_SERVE: the receivers of the serial port, the UDP
// socket, the FIFO and pass-through mode, one read of the USB device link, and the dispatcher of
// complete frames. The built-in service does nothing: until the receivers and the command set are
// installed, nothing answers the PC link.
#pragma once

#include "servo/servo_state.h"

namespace servo {

class PcLinkService {
 public:
  virtual ~PcLinkService() = default;
  // Start-up: every receiver state back to the start, the download's repeat flag cleared.
  virtual void resetReceivers(ServoState&) {}
  // Pass-through, serial, UDP and FIFO receivers, in this order.
  virtual void receive(ServoState&) {}
  // One read of the open USB device link.
  virtual void receiveUsb(ServoState&) {}
  // At most one frame of UDP, serial or USB, then a FIFO frame.
  virtual void dispatch(ServoState&) {}
};

PcLinkService& pc_link(ServoState& st);

}  // namespace servo
