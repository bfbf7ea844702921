// Peers for the request client's tests: a small loopback server that answers RegPack requests as a
// communication server does, and a panel on the far end of a pseudo-terminal that answers in panel
// frames. Both answer from a word memory by default and can be scripted request by request.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/regpack.h"

namespace client_test {

using Bytes = std::vector<uint8_t>;

// What a peer does with one request.
struct Reply {
  std::vector<Bytes> chunks;  // written one after another, gapMs apart; none: no answer
  int gapMs = 0;
  bool raw = false;    // serial peer: the chunks are the bytes to write, not a RegPack to frame
  bool close = false;  // TCP: close the connection after the chunks
  bool reset = false;  // TCP: close with a reset
};

// The answers of a communication server from a memory of 32768 words: every read (codes 3, 4, 6,
// 8) gets a data answer of getBytes() bytes from word `address`, a write (5) is stored and
// acknowledged, a write check (7) succeeds, a read-change-write (9, 10) answers state 1, list codes
// get their acknowledgement or block-read answer.
class Responder {
 public:
  using Action = std::function<Reply(Responder&, const Bytes& request)>;

  // The answer a server gives by default.
  Bytes defaultAnswer(const Bytes& request);
  // The next scripted action for a request, or the default answer. `peer` names the connection
  // it came on (the client's TCP port; -1 on a serial line).
  Reply respond(const Bytes& request, int peer = -1);

  void push(Action a);
  void pushN(int n, const Action& a);
  void clearScript();
  size_t scriptLeft() const;

  uint16_t word(uint32_t address) const;
  void setWord(uint32_t address, uint16_t v);

  // Off: requests are answered but not kept (long runs).
  void keepRequests(bool on) { keep_ = on; }
  std::vector<Bytes> requests() const;
  // The connection of each kept request, in the same order.
  std::vector<int> requestPeers() const;
  size_t requestCount() const;
  void clearRequests();

 private:
  static constexpr size_t kWords = 32768;
  Bytes bytesAt(uint32_t address, size_t n) const;
  mutable std::mutex m_;
  std::deque<Action> script_;
  std::atomic<bool> keep_{true};
  std::vector<Bytes> requests_;
  std::vector<int> peers_;
  std::vector<uint16_t> mem_ = std::vector<uint16_t>(kWords);
};

// Scripted actions.
namespace act {
Responder::Action normal();
Responder::Action none();
// A status answer (result 0 and the status; result 1 and status 0 for `done`).
Responder::Action status(uint8_t st);
Responder::Action done();
// A data answer with these bytes.
Responder::Action data(Bytes d);
// The read-change-write answer with a state byte.
Responder::Action rcwState(uint8_t state);
// The default answer in `parts` pieces, gapMs apart.
Responder::Action split(int parts, int gapMs = 50);
// The default answer sent twice.
Responder::Action twice();
// The default answer with another code, a wrong sum, N larger than the bytes sent, or one data byte
// fewer than asked for (L and N made to match it).
Responder::Action wrongCode();
Responder::Action wrongSum();
Responder::Action nBeyond();
Responder::Action shortData();
// These bytes as they are.
Responder::Action raw(std::vector<Bytes> chunks, int gapMs = 0);
// The default answer, then the connection is reset.
Responder::Action answerThenReset();
}  // namespace act

// A loopback TCP server.
class FakeServer {
 public:
  FakeServer() = default;
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Listens on 127.0.0.1:port (0 = any free port) and serves until stop().
  bool start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return port_; }
  // The server goes down (no listener, connections closed) and comes up again on the same port.
  void down();
  bool up();

  int accepts() const { return accepts_.load(); }
  int closedByPeer() const { return peerClosed_.load(); }
  int connections() const;
  // Waits until `n` requests were received.
  bool waitRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

  Responder responder;

 private:
  void run();
  void closeClients();
  bool listenOn(uint16_t port);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> listenFd_{-1};
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> accepts_{0};
  std::atomic<int> peerClosed_{0};
  std::atomic<bool> dropAll_{false};
  mutable std::mutex m_;
  std::vector<int> clients_;
};

// The far end of a serial (or USB) line: the master of the board's pseudo-terminal behind a device.
class SerialPeer {
 public:
  SerialPeer() = default;
  ~SerialPeer();
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  // Makes the pseudo-terminal of the board device ("/dev/ttyS0") and serves it.
  bool start(const std::string& device);
  void stop();

  // Every frame received, whole.
  std::vector<Bytes> frames() const;
  bool waitFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;
  // Bytes written to the master by hand (outside a reply).
  bool write(const Bytes& b);

  Responder responder;

 private:
  void run();
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int master_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex m_;
  std::vector<Bytes> frames_;
};

// A whole frame around a RegPack, and the RegPack of a frame.
Bytes frameOf(const Bytes& pack, uint32_t ipv4 = 0, uint16_t port = 0);

}  // namespace client_test
