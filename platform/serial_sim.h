// Serial devices of a simulated board (dev/ttyS0-dev/ttyS2, dev/ttygserial, ...) are pseudo-terminals:
// the device name is a link to the slave side, and whoever plays the far end (a test, the board tool's
// user) holds the master. Terminal settings made on the device act on the slave as on a UART.
#pragma once

#include <string_view>

namespace board::sim {

// Makes a pseudo-terminal pair and links the panel device `device` ("/dev/ttyS0") of the board to
// its slave, replacing what was there. Returns the master descriptor (the pair lives while it is
// open), or -1 with errno set.
int open_serial_pty(std::string_view device);

}  // namespace board::sim
