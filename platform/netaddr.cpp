#include "platform/netaddr.h"

#include <netinet/in.h>

#include "platform/board.h"

namespace board {

uint32_t listen_address() { return simulated() ? INADDR_LOOPBACK : INADDR_ANY; }

}  // namespace board
