// Register requests that the launcher forwards to a communication server: the PC simulation's
// RegPack requests inside PC-link command 85 (the register relay), and the short register requests
// of a host device on the PC-link ports while a project runs (host pass-through), which become
// RegPack requests to this panel's own datahub.
//
// The relay reaches only this panel (127.0.0.1 and its own address) and the panels of the running
// project's IP map; datahub sees the launcher as a local peer, so the launcher keeps the secret
// words from what it relays, as datahub keeps them from remote peers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "servo/pc_link.h"
#include "servo/servo_state.h"
#include "shared/vregaddr_codec.h"

namespace servo {

// Relay status answers.
inline constexpr uint8_t kRelayNoAnswer = 1;
inline constexpr uint8_t kRelayNoConnection = 2;
inline constexpr uint8_t kRelayTooShort = 17;
// The relay frame's head: 0x5A 0xA5, length, 85, address, port.
inline constexpr size_t kRelayHead = 11;
inline constexpr int kRelayWaits = 40;  // of 1 ms for an answer
inline constexpr int kConnectAttempts = 6;
inline constexpr size_t kRelayMostAnswer = 8192;  // bytes behind the answer's 10-byte head

// Dotted decimal, first octet first (the most significant byte of the value).
std::string tranToStrIP(uint32_t address);
// A new connection may always be made.
int isNeedConnect();

// The cached connections, one per address and port.
class RegisterRelay {
 public:
  RegisterRelay() = default;
  RegisterRelay(const RegisterRelay&) = delete;
  RegisterRelay& operator=(const RegisterRelay&) = delete;
  virtual ~RegisterRelay();

  // The open connection to address:port, or a new one (non-blocking, up to 6 attempts 1 ms
  // apart); -1 when none could be made.
  int getSocketDescriptor(uint32_t address, uint16_t port);
  void forget(uint32_t address, uint16_t port);
  // Sends the request and gathers one whole answer (its head and the bytes it announces) within
  // 40 ms: the answer, or nullopt with *status kRelayNoConnection or kRelayNoAnswer (the connection
  // is then closed and forgotten). Virtual, so that a fuzz target scripts the server's answers.
  virtual std::optional<std::vector<uint8_t>> exchange(uint32_t address, uint16_t port,
                                                       std::span<const uint8_t> request, uint8_t* status);
  size_t connections() const { return ipPortMap.size(); }

 private:
  struct Link {
    int socket = -1;
    uint32_t address = 0;
    uint16_t port = 0;
  };
  std::vector<Link> ipPortMap;
};
RegisterRelay& register_relay(ServoState& st);

// Whether a relay may reach the address: loopback 127.0.0.1, this panel's address (EeNetBlock byte
// 20) and the addresses of the running project's IP map.
bool relay_peer_allowed(const ServoState& st, uint32_t address);
// The datahub port of this panel: the one published in the shared information area, else the
// EEPROM's.
uint16_t own_datahub_port(const ServoState& st);
// This panel's address (EeNetBlock byte 20), first octet most significant.
uint32_t own_address(const ServoState& st);

// Relays the RegPack request of a relay frame (command 85): the answer frame, sum not set yet.
std::vector<uint8_t> cmd_trans_simulation(ServoState& st, std::span<const uint8_t> frame);
// Sends an answer frame (the sum set here; on USB with protocol 2 in 128-byte pieces).
bool cmd_answer_simulation(ServoState& st, std::vector<uint8_t>& answer, int transport);
// Command 85: relayed while datahub runs, else the head alone.
void trans_simulation(ServoState& st, std::span<const uint8_t> frame, int transport);

// ---- host requests ----

inline constexpr std::array<uint8_t, 5> kHostMarker{0x60, 0x71, 0x17, 0x06, 0x14};
inline constexpr uint8_t kHostEnd = 0x33;
inline constexpr uint8_t kHostRead = 2;
inline constexpr uint8_t kHostWrite = 3;
inline constexpr size_t kHostHeadNeeded = 15;
inline constexpr size_t kHostReadLength = 17;
inline constexpr int kHostTries = 16;
inline constexpr uint64_t kHostTryPauseUs = 10000;
// A request that has not come whole within this time is dropped.
inline constexpr int64_t kHostStaleMs = 1000;

// The register address of a host request (at least 14 bytes).
VRegAddr GetRegAddr(std::span<const uint8_t> request);
// Data bytes of a write: bytes per element times the count, or (count + 7) / 8 for bits.
size_t getBytes(const VRegAddr& a);
// The relay frame to this panel's datahub around a RegPack payload (code to sum).
std::vector<uint8_t> Packaging(const ServoState& st, std::span<const uint8_t> payload);

// The replies.
std::vector<uint8_t> host_read_reply(std::span<const uint8_t> data);
std::vector<uint8_t> host_write_reply(bool done);
std::vector<uint8_t> host_error_reply();

// Serve one whole, checked request: the reply, or nullopt when it failed (the error reply then).
std::optional<std::vector<uint8_t>> Reading(ServoState& st, std::span<const uint8_t> request, int tries);
std::vector<uint8_t> Writing(ServoState& st, std::span<const uint8_t> request, int tries);
bool ReadHostSlave(ServoState& st, std::span<const uint8_t> request, int transport);
bool WriteHostSlave(ServoState& st, std::span<const uint8_t> request, int transport);
bool ReplyError(ServoState& st, int transport);

// The detector the serial, USB and UDP receivers offer each chunk to.
class HostSlave : public HostRequestDetector {
 public:
  HostSlave();
  bool TestHostSlave(ServoState& st, std::span<const uint8_t> chunk, int transport) override;
  size_t collected(int transport) const;

 private:
  struct Collection {
    std::vector<uint8_t> bytes;
    size_t capacity = 0;
    int64_t since_ms = 0;
  };
  Collection* collection(int transport);
  std::array<Collection, 3> c_;
};

}  // namespace servo
