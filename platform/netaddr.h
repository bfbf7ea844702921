// The address a program's listening sockets bind to: any address on a panel, the loopback address
// on a simulated board (nothing of a simulated board is reachable from other hosts), unless the
// board's settings name another one with "listen=" (a board that stands in a network namespace of a
// test, where other hosts of the test reach it).
#pragma once

#include <cstdint>

namespace board {

inline constexpr const char* kListenSetting = "listen";

// IPv4 address in host byte order.
uint32_t listen_address();

}  // namespace board
