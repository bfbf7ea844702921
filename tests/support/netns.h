// Hosts of a test on their own networks: network namespaces joined by a veth pair, made with the
// "ip" command of iproute2 and removed again when the test ends. Making them needs root; where they
// cannot be made, the test skips with the reason.
//
// The addresses lie in 198.18.0.0/15, the range set aside for test networks, and exist only inside
// the namespaces the test made: nothing leaves this machine's own test hosts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Two namespaces, "panel" and "peer", with one veth pair between them: the panel end has
// `panel_address`, the peer end every address of `peer_addresses` (all /24, dotted). Loopback is up
// in both.
class NetnsPair {
 public:
  NetnsPair() = default;
  NetnsPair(const NetnsPair&) = delete;
  NetnsPair& operator=(const NetnsPair&) = delete;
  ~NetnsPair();

  // false, with the reason in *why, when the namespaces cannot be made here.
  bool make(const std::string& panel_address, const std::vector<std::string>& peer_addresses,
            std::string* why);
  // The panel's namespace alone, with loopback only: fixed ports of its own that nobody else sees.
  bool make_alone(std::string* why);
  const std::string& panel() const { return panel_; }
  const std::string& peer() const { return peer_; }

 private:
  std::string tag_;
  std::string panel_;
  std::string peer_;
};

// While it lives, the calling thread is in the network namespace `name`: sockets it makes and
// processes it forks belong there. Back in the thread's own namespace when it goes.
class InNetns {
 public:
  explicit InNetns(const std::string& name);
  InNetns(const InNetns&) = delete;
  InNetns& operator=(const InNetns&) = delete;
  ~InNetns();
  bool ok() const { return ok_; }

 private:
  int home_ = -1;
  bool ok_ = false;
};

// An IPv4 address in host byte order from its dotted form; 0 when it is none.
uint32_t ipv4_of(const std::string& dotted);

}  // namespace test_support
