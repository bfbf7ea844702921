/*
 * Treats the EEPROM shadow as the source of the panel's addresses: net_settings decodes it, and
 * the SRAM words, the interface, the route and the socket's port all come from that decode.
 * set_system_ip_address works in a fixed order: it takes over a changed project's block, decodes
 * the shadow again, publishes the words, and compares with the settings found on entry before it
 * touches the interface. The open socket is kept in st.sock_descriptor, which open_pc_link_socket
 * closes and replaces.
 */
#include "servo/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/board.h"
#include "platform/netaddr.h"
#include "servo/board_io.h"
#include "servo/i2c.h"
#include "servo/project_file.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr int kOldFormatMaxVersion = 2;
constexpr const char* kOldFormatMask = "255.255.255.0";

// The four octet words of an address, fourth octet first.
void put_octet_words(uint8_t* out, const std::array<uint8_t, 4>& o) {
  for (int i = 0; i < 4; ++i) byteio::put_u16le(out + 2 * i, o[size_t(3 - i)]);
}

}  // namespace

void write_address_words(const NetSettings& n) {
  uint8_t words[8];
  put_octet_words(words, n.ip);
  write_sram(words, SramMap::kIpOctets, sizeof words);
  write_sram_u16(SramMap::kPcLinkPortWord, n.pc_link_port);
}

NetSettings net_settings(const ServoState& st) {
  const uint8_t* b = st.eeprom_shadow.data() + SramMap::kNetBlock;
  NetSettings n;
  std::copy_n(b + SramMap::kNetIp, 4, n.ip.begin());
  std::copy_n(b + SramMap::kNetGateway, 4, n.gateway.begin());
  std::copy_n(b + SramMap::kNetMask, 4, n.mask.begin());
  n.pc_link_port = byteio::get_u16le(b + SramMap::kNetPcLinkPort);
  return n;
}

std::array<uint8_t, 4> project_octets(uint32_t v) {
  // 0xC0A8000A gives 192, 168, 0, 10; shifting keeps this independent of the host's byte order.
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

std::string dotted(const std::array<uint8_t, 4>& o) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
  return buf;
}

bool sets_default_route(int m) {
  // Tested first, because these four models lie inside the 76-229 range accepted below.
  if (m == 99 || m == 102 || m == 110 || m == 112) return false;
  return (m >= 0 && m <= 15) || (m >= 36 && m <= 51) || (m >= 76 && m <= 229);
}

int open_pc_link_socket(ServoState& st) {
  // The old socket must go first, or it would still hold the port that bind asks for. With -1
  // stored, a failure below leaves no stale descriptor behind.
  if (st.sock_descriptor >= 0) ::close(st.sock_descriptor);
  st.sock_descriptor = -1;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    console_error("call to socket");
    return 0;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(board::listen_address());
  a.sin_port = htons(net_settings(st).pc_link_port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    console_error("bind");
    ::close(fd);
    return 0;
  }
  int fl = ::fcntl(fd, F_GETFL, 0);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) {
    console_error("non blocking");
    ::close(fd);
    return 0;
  }
  st.sock_descriptor = fd;
  return 1;
}

int set_system_ip_address(ServoState& st, int force) {
  // Taken before the EEPROM can change; the comparison further down needs the old addresses.
  const NetSettings before = net_settings(st);
  int32_t format_version = 0;

  if (st.main_status != MAIN_SETUP) {
    int fd = OpenHmiFile();
    auto chain = fd >= 0 ? read_project_chain(fd) : std::nullopt;
    if (fd >= 0) ::close(fd);
    if (!chain) {
      console("servo: data file not find\n");
    } else {
      format_version = chain->start.format_version;
      uint8_t stamp[4] = {0, 0, 0, 0};
      read_sram(stamp, SramMap::kProjectStamp, sizeof stamp);
      if (byteio::get_u32le(stamp) != chain->start.checksum) {
        console("checksum not match,write to EE\n");
        // Address, gateway and mask lie next to each other in the EEPROM, so one 12-byte update
        // covers all three.
        std::array<uint8_t, 12> net{};
        const auto ip = project_octets(chain->network.ip);
        const auto gw = project_octets(chain->network.gateway);
        const auto mask = project_octets(chain->network.mask);
        std::copy(ip.begin(), ip.end(), net.begin());
        std::copy(gw.begin(), gw.end(), net.begin() + 4);
        std::copy(mask.begin(), mask.end(), net.begin() + 8);
        update_eeprom(st, int(SramMap::kNetBlock + SramMap::kNetIp), net.data(), net.size());
      }
    }
  }

  const NetSettings now = net_settings(st);
  write_address_words(now);
  uint8_t words[8];
  put_octet_words(words, now.gateway);
  write_sram(words, SramMap::kGatewayOctets, sizeof words);
  put_octet_words(words, now.mask);
  write_sram(words, SramMap::kNetmaskOctets, sizeof words);

  // The SRAM words are already written here, so they are refreshed even when the interface stays
  // as it is.
  if (force == 0 && now.sameAddresses(before)) return 1;

  const std::string mask = format_version > kOldFormatMaxVersion ? dotted(now.mask) : kOldFormatMask;
  // The interface comes before the route, since a gateway can only be added once its network is
  // reachable.
  board::run({"/sbin/ifconfig", "eth0", dotted(now.ip), "netmask", mask});
  if (sets_default_route(st.model)) board::run({"route", "add", "default", "gw", dotted(now.gateway)});
  return open_pc_link_socket(st);
}

}  // namespace servo
