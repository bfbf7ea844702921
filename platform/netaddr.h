// The address a program's listening sockets bind to: any address on a panel, the loopback address
// on a simulated board (nothing of a simulated board is reachable from other hosts).
#pragma once

#include <cstdint>

namespace board {

// IPv4 address in host byte order (INADDR_ANY or INADDR_LOOPBACK).
uint32_t listen_address();

}  // namespace board
