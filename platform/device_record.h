// A device request whose argument is a record of known size (the video decoder's display-window
// record with the hardware block behind it, say).
#pragma once

#include <cstddef>
#include <string_view>

namespace board {

// On a panel the real ioctl. On a simulated board the request and the record's bytes are recorded
// in log/ioctl.log as "<device> 0x<request> <bytes in hex>", and it succeeds (a stand-in that serves
// the request answers it instead).
int device_ioctl_bytes(int fd, std::string_view dev_name, unsigned long request, void* arg, size_t size);

}  // namespace board
