// What the panel's servers allow their peers: the other panels a project names (its IP map), and
// the words no peer outside the panel reads (the secret words). datahub applies them to its TCP
// peers, the launcher to the requests it relays for the PC and for a host device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"

namespace peer_rules {

// The IPv4 addresses of the IP map of a project file: start area byte 20 -> segment table byte 16
// (map directory) -> its word 0 -> signed 32-bit count, 8-byte rows, IPv4 at row bytes 4-7.
// nullopt when the file cannot be read, is no regular file (opened as every program opens a
// project) or the chain leaves the file.
std::optional<std::vector<uint32_t>> read_ip_map(const std::string& file);

// The same of an open project file (its position does not move; the descriptor stays the caller's).
std::optional<std::vector<uint32_t>> read_ip_map_fd(int fd);

// True when a read of the address touches a word that holds a secret: the grade passwords
// LW 10022-10027, the password entry LW 9040-9041, the texts being typed LW 9060-9075 and
// LW 9380-9395, the account words LW 9486-9511. Words (types 249, 254 and 255 of element size 2)
// touch LW a .. a + count - 1, LW bits (type 249 otherwise) LW (a + i) / 16; LB and recipe types
// hold none.
bool touches_secret(const VRegAddr& a);

}  // namespace peer_rules
