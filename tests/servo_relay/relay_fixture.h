// The launcher's state on a board with its PC-link ports played by the test, the real datahub
// started on demand, and scripted RegPack servers on loopback addresses: each accepts connections,
// counts them, and answers each whole request with the next scripted answer (sent in pieces when
// asked, or not at all).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "servo/pc_commands.h"
#include "servo/pc_link.h"
#include "servo/relay.h"
#include "shared/regpack.h"
#include "shared/sram_map.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/servo_transfer/transfer_fixture.h"
#include "tools/pclink/pclink_client.h"

namespace servo_relay_test {

using servo_transfer_test::Bytes;
using namespace std::chrono_literals;

inline uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

class ScriptedServer {
 public:
  struct Reply {
    Bytes bytes;         // empty: no answer
    size_t splitAt = 0;  // > 0: the first bytes, then the rest after `pause`
    std::chrono::milliseconds pause{0};
  };

  // Listens on address:port (a free port when 0); port() is 0 when that failed.
  explicit ScriptedServer(uint32_t address, uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  void script(std::vector<Reply> replies) {
    std::lock_guard l(m_);
    replies_ = std::move(replies);
  }
  int accepted() const { return accepted_; }
  std::vector<Bytes> requests() {
    std::lock_guard l(m_);
    return requests_;
  }

 private:
  void run() {
    std::vector<int> conns;
    std::vector<Bytes> pending;
    while (!stop_) {
      std::vector<pollfd> p{{fd_, POLLIN, 0}};
      for (int c : conns) p.push_back({c, POLLIN, 0});
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      if (p[0].revents & POLLIN) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          conns.push_back(c);
          pending.emplace_back();
          ++accepted_;
        }
      }
      // The connections polled (one accepted now waits for the next turn).
      for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (!(p[i + 1].revents & (POLLIN | POLLHUP))) continue;
        uint8_t buf[4096];
        const ssize_t n = ::recv(conns[i], buf, sizeof buf, 0);
        if (n <= 0) continue;
        pending[i].insert(pending[i].end(), buf, buf + n);
        for (;;) {
          const auto c = regpack::checkFrame(pending[i]);
          if (c.status != regpack::FrameStatus::Complete) break;
          Bytes req(pending[i].begin(), pending[i].begin() + std::ptrdiff_t(c.size));
          pending[i].erase(pending[i].begin(), pending[i].begin() + std::ptrdiff_t(c.size));
          Reply r;
          {
            std::lock_guard l(m_);
            requests_.push_back(req);
            if (!replies_.empty()) {
              r = replies_.front();
              replies_.erase(replies_.begin());
            }
          }
          if (r.bytes.empty()) continue;
          const size_t first = r.splitAt > 0 ? r.splitAt : r.bytes.size();
          ::send(conns[i], r.bytes.data(), first, MSG_NOSIGNAL);
          if (first < r.bytes.size()) {
            std::this_thread::sleep_for(r.pause);
            ::send(conns[i], r.bytes.data() + first, r.bytes.size() - first, MSG_NOSIGNAL);
          }
        }
      }
    }
    for (int c : conns) ::close(c);
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex m_;
  std::vector<Reply> replies_;
  std::vector<Bytes> requests_;
};

inline VRegAddr lw(int32_t address, int16_t count) {
  VRegAddr a;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = uint32_t(address);
  a.count = count;
  return a;
}

// The state's PC-link ports played by the test, as for the transfers.
class RelayBoard : public servo_transfer_test::Transfer {
 protected:
  void SetUp() override {
    Transfer::SetUp();
    if (HasFatalFailure()) return;
    setOwnAddress({127, 0, 0, 1});
  }
  void TearDown() override {
    st_.relay.reset();
    Transfer::TearDown();
  }
  void setOwnAddress(std::array<uint8_t, 4> ip) {
    std::copy(ip.begin(), ip.end(), st_.eeprom_shadow.begin() + SramMap::kNetBlock + SramMap::kNetIp);
  }
  void startDatahub() {
    datahub_ = datahub_it::startDatahub(board_, 1);
    ASSERT_GT(datahub_, 0);
    ASSERT_TRUE(datahub_it::listens(board_)) << board_.console(datahub_);
    st_.datahub_running = 1;
  }
  // One command-85 frame through the command set: the answer it sent.
  std::optional<pclink::RelayAnswer> relay(uint32_t address, uint16_t port, const Bytes& request) {
    const std::array<uint8_t, 4> ip{uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                                    uint8_t(address)};
    servo::process_command(st_, pclink::relayRequest(ip, port, request), servo::kLinkUdp);
    auto sent = udp_.takeSent();
    if (sent.size() != 1) return std::nullopt;
    lastAnswer_ = sent[0];
    return pclink::decodeRelay(sent[0]);
  }

  pid_t datahub_ = -1;
  Bytes lastAnswer_;
};

}  // namespace servo_relay_test
