// Requests of the simulated board's input and link devices that a FIFO or a pseudo-terminal cannot
// answer, served by name:
//   /dev/ads7846      every request is recorded in log/ioctl.log with its value:
//                     "/dev/ads7846 0x<request> <value>"; 0x40044102 takes a pointer to the 32-bit
//                     pressure threshold, whose value is recorded.
//   /dev/ttygserial   the USB device link's reconnect (0x7F01, or 1 on models outside 90-229) and
//                     status (0x80047F00, or 0) requests are recorded; the status, an int at the
//                     argument, is the number in dev/usb.state (1 suspended; 0 when missing).
#pragma once

#include <string_view>

namespace board::sim {

inline constexpr unsigned long kTouchThresholdRequest = 0x40044102;
inline constexpr unsigned long kUsbReconnect = 0x7F01;
inline constexpr unsigned long kUsbStatus = 0x80047F00;

// True when the request belongs to one of the devices above (its result in *rc).
bool named_device_request(std::string_view dev_name, unsigned long request, void* arg, int* rc);

}  // namespace board::sim
