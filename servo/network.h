// The panel's network settings: the project's address, gateway and mask taken into the EEPROM when a
// new project arrives, the SRAM words that show them, the Ethernet interface and the PC-link UDP
// socket.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "servo/servo_state.h"

namespace servo {

// The address, gateway and mask of EeNetBlock (first octet at the lowest address) and its ports.
struct NetSettings {
  std::array<uint8_t, 4> ip{};
  std::array<uint8_t, 4> gateway{};
  std::array<uint8_t, 4> mask{};
  uint16_t pc_link_port = 0;
  bool sameAddresses(const NetSettings& o) const {
    return ip == o.ip && gateway == o.gateway && mask == o.mask;
  }
};
NetSettings net_settings(const ServoState& st);
// The address octets into LW 10030-10033 (fourth octet first) and the PC-link port into LW 10034.
void write_address_words(const NetSettings& n);

// Octets of a project value (first octet in the highest byte), and the dotted form.
std::array<uint8_t, 4> project_octets(uint32_t value);
std::string dotted(const std::array<uint8_t, 4>& octets);

// Whether the model sets a default route.
bool sets_default_route(int model);

// Opens the PC-link UDP socket on the EEPROM's port, non-blocking, in place of the old one: 1, or 0
// ("call to socket", "bind", "non blocking").
int open_pc_link_socket(ServoState& st);

// Applies the network settings (below). Returns 1, or 0 when the new UDP socket could not be made.
//  - Outside MAIN_SETUP, a project whose start-area checksum differs from SramMap byte 526 brings its
//    address, gateway and mask into the EEPROM (164, 168, 172), SramMap and eeprom_shadow.
//  - The octets go to LW 10030-10033, 10110-10113, 10114-10117 (fourth octet first), the PC-link port
//    to LW 10034.
//  - Unless forced, nothing more happens when address, gateway and mask did not change. Otherwise
//    the interface is set ("/sbin/ifconfig eth0 <address> netmask <mask>", the mask 255.255.255.0
//    for projects of format 2 and older), the default route on the models that have one ("route add
//    default gw <gateway>"), and the UDP socket is made anew.
int set_system_ip_address(ServoState& st, int force);

}  // namespace servo
