/*
 * Picks the bind address; on a simulated board a setting that is missing or not dotted IPv4 gives
 * loopback.
 */
#include "platform/netaddr.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/board.h"

namespace board {

uint32_t listen_address() {
  if (!simulated()) return INADDR_ANY;
  in_addr a{};
  if (const auto v = setting(kListenSetting); v && inet_pton(AF_INET, v->c_str(), &a) == 1)
    return ntohl(a.s_addr);
  return INADDR_LOOPBACK;
}

}  // namespace board
