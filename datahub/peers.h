// Who may talk to the communication server. Loopback and the panel itself (gui reaches its own server
// through the panel's address) are local clients; other hosts only when their IPv4 address stands in
// the project's IP map, the panels this panel works with. Remote peers never read the words that
// hold secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"

namespace datahub {

enum class PeerClass { kLoopback, kSelf, kMapped, kRefused };

// Addresses are IPv4 values with the first octet most significant (ntohl of s_addr).
PeerClass classify_peer(uint32_t peer, uint32_t local, const std::vector<uint32_t>& ip_map);
inline bool is_remote(PeerClass c) { return c == PeerClass::kMapped; }

// The IPv4 addresses of the IP map of a project file: start area byte 20 -> segment table byte 16
// (map directory) -> its word 0 -> signed 32-bit count, 8-byte rows, IPv4 at row bytes 4-7.
// nullopt when the file cannot be read or the chain leaves the file.
std::optional<std::vector<uint32_t>> read_ip_map(const std::string& file);

// The project the panel runs: "HMI0.hmi" on the medium of the load target (SRAM byte 1022: 0 the
// working directory, 1 the SD card, 2 and 3 the USB disks), else in the working directory.
std::string project_file_for_target(int load_target);
// Reads the load target from battery SRAM (under ShareMemSem when sem_id >= 0); 0 when unreadable.
int read_load_target(int sem_id);

// True when a read of the address touches a word that holds a secret: the grade passwords
// LW 10022-10027, the password entry LW 9040-9041, the texts being typed LW 9060-9075 and
// LW 9380-9395, the account words LW 9486-9511. Words (types 249, 254 and 255 of element size 2)
// touch LW a .. a + count - 1, LW bits (type 249 otherwise) LW (a + i) / 16; LB and recipe types
// hold none.
bool touches_secret(const VRegAddr& a);

}  // namespace datahub
