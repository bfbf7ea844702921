// Who may talk to the communication server. Loopback and the panel itself (gui reaches its own server
// through the panel's address) are local clients; other hosts only when their IPv4 address stands in
// the project's IP map, the panels this panel works with. Remote peers never read the words that
// hold secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/peer_rules.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

enum class PeerClass { kLoopback, kSelf, kMapped, kRefused };

// Addresses are IPv4 values with the first octet most significant (ntohl of s_addr).
PeerClass classify_peer(uint32_t peer, uint32_t local, const std::vector<uint32_t>& ip_map);
inline bool is_remote(PeerClass c) { return c == PeerClass::kMapped; }

using peer_rules::read_ip_map;

// The project the panel runs: "HMI0.hmi" on the medium of the load target (SRAM byte 1022: 0 the
// working directory, 1 the SD card, 2 and 3 the USB disks), else in the working directory.
std::string project_file_for_target(int load_target);
// Reads the load target from battery SRAM (under ShareMemSem when sem_id >= 0); 0 when unreadable.
int read_load_target(int sem_id);

using peer_rules::touches_secret;

}  // namespace datahub
