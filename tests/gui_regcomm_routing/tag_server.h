// A loopback communication server that tags every answer with the connection it came over and the
// number of the request on that connection: read data and block-read data are words {address,
// connection, request number, ...} per register. What each connection was asked is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace routing_test {

class TagServer {
 public:
  TagServer() = default;
  ~TagServer() { stop(); }
  TagServer(const TagServer&) = delete;
  TagServer& operator=(const TagServer&) = delete;

  bool start();
  void stop();
  uint16_t port() const { return port_; }
  // The function codes each connection (numbered from 1) was sent.
  std::map<int, std::set<uint8_t>> codesByConnection() const;

 private:
  void acceptLoop();
  void serve(int fd, int conn);

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex m_;
  std::vector<std::thread> workers_;
  std::vector<int> fds_;
  std::map<int, std::set<uint8_t>> codes_;
};

}  // namespace routing_test
