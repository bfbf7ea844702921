/*
 * Runs set_system_ip_address against project files written for the test and follows the addresses
 * to each place they must reach: EEPROM, SRAM, shadow, octet words, logged shell commands and the
 * PC-link socket. Whether the project counts as new depends on its checksum against the stamp in
 * SRAM. Call board() before project() and before any SRAM setup, because it remakes the board with
 * a fresh port; the stamp and main_status are then set just before the call under test.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "servo/network.h"
#include "servo/storage.h"
#include "shared/sram_map.h"
#include "tests/servo/servo_fixture.h"
#include "tools/projectbuilder/project_builder.h"

namespace servo_test {
namespace {

using namespace servo;
using project_builder::ipv4;

// Checksum of every project written here; a stamp equal to it in SRAM means the same project, any
// other value a new one.
constexpr uint32_t kStamp = 0x5A17C0DE;

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed again so that the launcher can bind the number itself. Returns 0 if a step fails,
// which board() asserts against.
uint16_t freeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

class ServoNetwork : public ServoBoard {
 protected:
  void board(int model) {
    port_ = freeUdpPort();
    ASSERT_NE(port_, 0);
    remake(model, port_);
  }
  void project(int32_t format) const {
    project_builder::Project p;
    p.formatVersion = format;
    p.checksum = int32_t(kStamp);
    p.network.ip = ipv4(192, 168, 1, 20);
    p.network.gateway = ipv4(192, 168, 1, 1);
    // The mask is the same in every format, so a different netmask in the commands comes from the
    // format number alone.
    p.network.mask = ipv4(255, 255, 0, 0);
    std::string error;
    ASSERT_TRUE(p.writeFile(path("work/HMI0.hmi"), &error)) << error;
  }
  // A datagram sent to the PC-link port arrives on the launcher's socket.
  bool datagramArrives() const {
    if (st_.sock_descriptor < 0) return false;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    // sizeof counts the closing NUL, so 7 bytes go out and exactly 7 must come back.
    const char msg[] = "\x5a\xa5ping";
    bool sent =
        sendto(s, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == ssize_t(sizeof msg);
    close(s);
    pollfd p{st_.sock_descriptor, POLLIN, 0};
    char buf[64];
    // Waits up to two seconds, so a missing datagram gives false and does not hang the test.
    return sent && poll(&p, 1, 2000) == 1 &&
           recv(st_.sock_descriptor, buf, sizeof buf, 0) == ssize_t(sizeof msg);
  }
  std::vector<uint8_t> octetWords(uint32_t off) const {
    std::vector<uint8_t> out;
    // The words lie 2 bytes apart and only the low byte of each is kept.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(sramWord(off + 2 * uint32_t(i))));
    return out;
  }
  uint16_t port_ = 0;
};

TEST_F(ServoNetwork, AppliesTheProjectsAddresses) {
  struct Case {
    bool new_project;
    int force, model, format;
    std::vector<std::string> commands;
  } cases[] = {
      {true,
       0,
       100,
       3,
       {"/sbin/ifconfig eth0 192.168.1.20 netmask 255.255.0.0", "route add default gw 192.168.1.1"}},
      {true,
       0,
       100,
       2,
       {"/sbin/ifconfig eth0 192.168.1.20 netmask 255.255.255.0", "route add default gw 192.168.1.1"}},
      {true, 1, 99, 3, {"/sbin/ifconfig eth0 192.168.1.20 netmask 255.255.0.0"}},
      {false, 0, 100, 3, {}},
      {false, 1, 100, 3, {"/sbin/ifconfig eth0 127.0.0.1 netmask 255.0.0.0", "route add default gw 0.0.0.0"}},
      {false, 1, 99, 2, {"/sbin/ifconfig eth0 127.0.0.1 netmask 255.255.255.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.new_project ? "new" : "same") << " project, force " << c.force
                                    << ", model " << c.model << ", format " << c.format);
    board(c.model);
    project(c.format);
    setSram32(SramMap::kProjectStamp, c.new_project ? kStamp + 1 : kStamp);
    const std::vector<uint8_t> ip =
        c.new_project ? std::vector<uint8_t>{192, 168, 1, 20} : std::vector<uint8_t>{127, 0, 0, 1};
    const std::vector<uint8_t> gw =
        c.new_project ? std::vector<uint8_t>{192, 168, 1, 1} : std::vector<uint8_t>{0, 0, 0, 0};
    // The mask stored in the EEPROM does not depend on the format; only the ifconfig command does.
    const std::vector<uint8_t> mask =
        c.new_project ? std::vector<uint8_t>{255, 255, 0, 0} : std::vector<uint8_t>{255, 0, 0, 0};

    EXPECT_EQ(set_system_ip_address(st_, c.force), 1);
    auto ee = file("dev/eeprom");
    // Twelve bytes in a row: the address at 164, the gateway at 168, the mask at 172.
    std::vector<uint8_t> want = ip;
    want.insert(want.end(), gw.begin(), gw.end());
    want.insert(want.end(), mask.begin(), mask.end());
    EXPECT_EQ(std::vector<uint8_t>(ee.begin() + 164, ee.begin() + 176), want);
    EXPECT_EQ(sram(164, 12), want);
    EXPECT_EQ(std::vector<uint8_t>(st_.eeprom_shadow.begin() + 164, st_.eeprom_shadow.begin() + 176), want);

    // One octet per word, the fourth first.
    EXPECT_EQ(octetWords(SramMap::kIpOctets), std::vector<uint8_t>(ip.rbegin(), ip.rend()));
    EXPECT_EQ(octetWords(SramMap::kGatewayOctets), std::vector<uint8_t>(gw.rbegin(), gw.rend()));
    EXPECT_EQ(octetWords(SramMap::kNetmaskOctets), std::vector<uint8_t>(mask.rbegin(), mask.rend()));
    EXPECT_EQ(sramWord(SramMap::kPcLinkPortWord), port_);

    EXPECT_EQ(lines("log/commands.log"), c.commands);
    if (c.commands.empty()) {
      EXPECT_EQ(st_.sock_descriptor, -1) << "nothing changed: no new socket";
    } else {
      EXPECT_TRUE(datagramArrives());
    }

    // Applied once, the same settings change nothing more.
    const int sock = st_.sock_descriptor;
    // The log is emptied so that only commands of the second, unforced call would show; the
    // unchanged descriptor proves that the socket was not reopened.
    clearLog("commands.log");
    EXPECT_EQ(set_system_ip_address(st_, 0), 1);
    EXPECT_TRUE(lines("log/commands.log").empty());
    EXPECT_EQ(st_.sock_descriptor, sock);
  }
}

TEST_F(ServoNetwork, SetupModeAndMissingProjectKeepTheEeprom) {
  board(100);
  project(3);
  // Stamp 0 differs from the project's, so only setup mode keeps the project's addresses out; byte
  // 164 still being 127 shows that it does.
  setSram32(SramMap::kProjectStamp, 0);
  st_.main_status = MAIN_SETUP;
  EXPECT_EQ(set_system_ip_address(st_, 1), 1);
  EXPECT_EQ(lines("log/commands.log"),
            (std::vector<std::string>{"/sbin/ifconfig eth0 127.0.0.1 netmask 255.255.255.0",
                                      "route add default gw 0.0.0.0"}));
  EXPECT_EQ(file("dev/eeprom")[164], 127);
  EXPECT_TRUE(datagramArrives());

  st_.main_status = MAIN_LAUNCH;
  std::filesystem::remove(path("work/HMI0.hmi"));
  clearLog("commands.log");
  testing::internal::CaptureStdout();
  // A missing project file is reported on the console but is no failure: the call returns 1 and
  // runs no command.
  EXPECT_EQ(set_system_ip_address(st_, 0), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("servo: data file not find"), std::string::npos);
  EXPECT_TRUE(lines("log/commands.log").empty());
}

TEST_F(ServoNetwork, PortInUseIsReported) {
  board(100);
  int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port_);
  // The holder keeps the port bound until after the call, so the launcher's own bind must fail;
  // the result is then 0 and no descriptor is kept.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_system_ip_address(st_, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bind"), std::string::npos);
  EXPECT_EQ(st_.sock_descriptor, -1);
  close(holder);
}

}  // namespace
}  // namespace servo_test
