/*
 * Answers RegPack requests for the tests, over loopback TCP and over a pseudo-terminal. Each peer
 * has a thread that polls its descriptors, gathers bytes until a whole frame is there, hands the
 * request to its Responder and writes the Reply's chunks itself. The Responder takes the next
 * scripted action or falls back to an answer from its word memory, so an action has to be pushed
 * before the request it is meant for arrives. Tests steer the peers from their own threads through
 * mutex-guarded state, atomics and a wake pipe that cuts a poll short.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/serial_sim.h"
#include "shared/byteio.h"
#include "shared/panel_frame.h"

namespace client_test {

using namespace std::chrono_literals;
using regpack::Answer;

namespace {

size_t dataBytes(const VRegAddr& a) {
  // An elemBytes of 0 means the count is in bits, packed eight to a byte and rounded up: 9 bits
  // give (9 + 7) / 8 = 2 bytes. With elemBytes 2, a count of 4000 gives 8000.
  if (a.count < 1) return 0;
  return a.elemBytes == 0 ? static_cast<size_t>(a.count + 7) / 8 : static_cast<size_t>(a.count) * a.elemBytes;
}

bool writeAll(int fd, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pty master is non-blocking, so a full buffer shows up as EAGAIN. Wait up to a second for
    // room, then give up; bytes already written stay written.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
    }
    return false;
  }
  return true;
}

bool sendAll(int fd, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    // Without MSG_NOSIGNAL, sending to a client that has already gone would raise SIGPIPE and end
    // the test process.
    const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint8_t codeOf(const Bytes& req) { return req.size() > regpack::kCodePos ? req[regpack::kCodePos] : 0; }

}  // namespace

Bytes frameOf(const Bytes& pack, uint32_t ipv4, uint16_t port) {
  return panel_frame::encode(pack, ipv4, port);
}

// ---------------------------------------------------------------- Responder

Bytes Responder::bytesAt(uint32_t address, size_t n) const {
  Bytes out(n);
  std::lock_guard<std::mutex> l(m_);
  for (size_t i = 0; i < n; ++i) {
    // Addresses wrap at kWords, so 32768 reads word 0. Words go out low byte first: 0x4321 becomes
    // 0x21, 0x43.
    const uint16_t w = mem_[(address + i / 2) % kWords];
    out[i] = static_cast<uint8_t>(i % 2 == 0 ? w : w >> 8);
  }
  return out;
}

uint16_t Responder::word(uint32_t address) const {
  std::lock_guard<std::mutex> l(m_);
  return mem_[address % kWords];
}

void Responder::setWord(uint32_t address, uint16_t v) {
  std::lock_guard<std::mutex> l(m_);
  mem_[address % kWords] = v;
}

Bytes Responder::defaultAnswer(const Bytes& request) {
  std::optional<regpack::Request> r = regpack::decodeRequest(request);
  // A request that can't be decoded yields an empty pack, as does a code the switch doesn't know.
  if (!r) return {};
  const uint8_t code = r->code;
  switch (code) {
    case regpack::REG_REGISTER:
    case regpack::REG_UNREGISTER:
      return regpack::encodeAnswer(Answer::ack(code));
    case regpack::REG_READ:
    case regpack::REALTIME_READ:
    case regpack::REALTIME_READ_CHECK:
    case regpack::REG_READ_OR_LINK: {
      const VRegAddr& a = r->addrs[0];
      const Bytes d = bytesAt(a.address, dataBytes(a));
      return regpack::encodeAnswer(Answer::dataOf(code, d));
    }
    case regpack::REALTIME_WRITE: {
      const VRegAddr& a = r->addrs[0];
      {
        std::lock_guard<std::mutex> l(m_);
        for (size_t i = 0; i < r->data.size(); i += 2) {
          const uint8_t lo = r->data[i];
          // An odd last byte fills the low half of its word and clears the high half: 34 12 56 is
          // stored as 0x1234, 0x0056.
          const uint8_t hi = i + 1 < r->data.size() ? r->data[i + 1] : 0;
          mem_[(a.address + i / 2) % kWords] = static_cast<uint16_t>(lo | (hi << 8));
        }
      }
      return regpack::encodeAnswer(Answer::statusOf(code, 1, 0));
    }
    case regpack::REALTIME_WRITE_CHECK:
      // Reports success without comparing or storing anything; the read-change-write cases below
      // leave the memory alone too.
      return regpack::encodeAnswer(Answer::statusOf(code, 1, 0));
    case regpack::READ_CHANGE_WRITE:
    case regpack::READ_CHANGE_WRITE_CHECK:
      return regpack::encodeAnswer(Answer::rcwOf(code, 1));
    case regpack::BLOCK_READ: {
      std::vector<Bytes> store;
      // store owns the bytes of every sub-answer until the encoding is done. Reserving first keeps
      // push_back from reallocating, so references to earlier elements stay valid.
      store.reserve(r->addrs.size());
      std::vector<regpack::SubAnswer> subs;
      for (const VRegAddr& a : r->addrs) {
        store.push_back(bytesAt(a.address, dataBytes(a)));
        subs.push_back(regpack::SubAnswer::withData(store.back()));
      }
      return regpack::encodeAnswer(Answer::blockRead(std::move(subs)));
    }
    default:
      return {};
  }
}

Reply Responder::respond(const Bytes& request, int peer) {
  Action a;
  {
    // One lock covers both lists, which keeps requests_ and peers_ matched by index. The script
    // advances even when requests aren't being kept.
    std::lock_guard<std::mutex> l(m_);
    if (keep_) {
      requests_.push_back(request);
      peers_.push_back(peer);
    }
    if (!script_.empty()) {
      a = std::move(script_.front());
      script_.pop_front();
    }
  }
  // Called with m_ released, because actions usually call defaultAnswer, which locks the same
  // non-recursive mutex. An empty std::function in the queue also ends up at the default answer.
  if (a) return a(*this, request);
  Reply rep;
  rep.chunks.push_back(defaultAnswer(request));
  return rep;
}

void Responder::push(Action a) {
  std::lock_guard<std::mutex> l(m_);
  script_.push_back(std::move(a));
}

void Responder::pushN(int n, const Action& a) {
  // The lock is taken anew for each push, so actions pushed by another thread can land between
  // these.
  for (int i = 0; i < n; ++i) push(a);
}

void Responder::clearScript() {
  std::lock_guard<std::mutex> l(m_);
  script_.clear();
}

size_t Responder::scriptLeft() const {
  std::lock_guard<std::mutex> l(m_);
  return script_.size();
}

std::vector<Bytes> Responder::requests() const {
  std::lock_guard<std::mutex> l(m_);
  return requests_;
}

std::vector<int> Responder::requestPeers() const {
  std::lock_guard<std::mutex> l(m_);
  return peers_;
}

// Counts kept requests only: it stands still while keepRequests is off, and clearRequests sets it
// back to 0.
size_t Responder::requestCount() const {
  std::lock_guard<std::mutex> l(m_);
  return requests_.size();
}

void Responder::clearRequests() {
  std::lock_guard<std::mutex> l(m_);
  requests_.clear();
  peers_.clear();
}

// ---------------------------------------------------------------- actions

namespace act {

Responder::Action normal() {
  return [](Responder& r, const Bytes& q) { return Reply{{r.defaultAnswer(q)}}; };
}

Responder::Action none() {
  return [](Responder&, const Bytes&) { return Reply{}; };
}

Responder::Action status(uint8_t st) {
  return [st](Responder&, const Bytes& q) {
    return Reply{{regpack::encodeAnswer(Answer::statusOf(codeOf(q), 0, st))}};
  };
}

Responder::Action done() {
  return [](Responder&, const Bytes& q) {
    return Reply{{regpack::encodeAnswer(Answer::statusOf(codeOf(q), 1, 0))}};
  };
}

Responder::Action data(Bytes d) {
  return [d](Responder&, const Bytes& q) {
    return Reply{{regpack::encodeAnswer(Answer::dataOf(codeOf(q), d))}};
  };
}

Responder::Action rcwState(uint8_t state) {
  return [state](Responder&, const Bytes& q) {
    return Reply{{regpack::encodeAnswer(Answer::rcwOf(codeOf(q), state))}};
  };
}

// Has a visible effect on TCP only, since SerialPeer joins the chunks of a non-raw reply into one
// frame and ignores gapMs.
Responder::Action split(int parts, int gapMs) {
  return [parts, gapMs](Responder& r, const Bytes& q) {
    const Bytes a = r.defaultAnswer(q);
    Reply rep;
    rep.gapMs = gapMs;
    // Rounded up, so 29 bytes in 3 parts go out as 10, 10 and 9. Short answers may give fewer
    // pieces: 4 bytes in 3 parts make two of 2. parts must be at least 1.
    const size_t step = (a.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
    for (size_t off = 0; off < a.size(); off += step)
      rep.chunks.emplace_back(a.begin() + static_cast<long>(off),
                              a.begin() + static_cast<long>(std::min(a.size(), off + step)));
    return rep;
  };
}

Responder::Action twice() {
  return [](Responder& r, const Bytes& q) {
    const Bytes a = r.defaultAnswer(q);
    return Reply{{a, a}};
  };
}

Responder::Action wrongCode() {
  return [](Responder& r, const Bytes& q) {
    Bytes a = r.defaultAnswer(q);
    // Flipping one bit guarantees a code other than the request's. The frame is sealed again
    // afterwards so that the code is what gets it refused, not the sum.
    a[regpack::kCodePos] ^= 0x40;
    regpack::sealFrame(a);
    return Reply{{a}};
  };
}

Responder::Action wrongSum() {
  return [](Responder& r, const Bytes& q) {
    Bytes a = r.defaultAnswer(q);
    a.back() ^= 0xFF;
    return Reply{{a}};
  };
}

Responder::Action nBeyond() {
  return [](Responder& r, const Bytes& q) {
    Bytes a = r.defaultAnswer(q);
    // Claims 8 bytes more than follow the head. The sum is not made again after this change.
    byteio::put_u16le(a.data() + regpack::kLenPos, static_cast<uint16_t>(a.size() - regpack::kHeadSize + 8));
    return Reply{{a}};
  };
}

Responder::Action shortData() {
  return [](Responder&, const Bytes& q) {
    std::optional<regpack::Request> r = regpack::decodeRequest(q);
    size_t n = r ? dataBytes(r->addrs[0]) : 1;
    // Four words asked for (8 bytes) get 7 bytes of 0x11. The test for 0 keeps the unsigned
    // subtraction from wrapping.
    const Bytes d(n > 0 ? n - 1 : 0, 0x11);
    return Reply{{regpack::encodeAnswer(Answer::dataOf(codeOf(q), d))}};
  };
}

Responder::Action raw(std::vector<Bytes> chunks, int gapMs) {
  return [chunks, gapMs](Responder&, const Bytes&) {
    Reply rep{chunks, gapMs};
    // Matters to SerialPeer, which would otherwise wrap the bytes in a panel frame; FakeServer
    // sends chunks unchanged either way.
    rep.raw = true;
    return rep;
  };
}

Responder::Action answerThenReset() {
  return [](Responder& r, const Bytes& q) {
    Reply rep{{r.defaultAnswer(q)}};
    rep.reset = true;
    return rep;
  };
}

}  // namespace act

// ---------------------------------------------------------------- FakeServer

FakeServer::~FakeServer() { stop(); }

bool FakeServer::listenOn(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // SO_REUSEADDR lets up() bind the old port again while closed connections still linger in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // Asked back from the socket because port 0 lets the system choose; up() needs the real number
  // to return to the same port.
  port_ = ntohs(a.sin_port);
  // Published last, so the serving thread sees the descriptor only once it is listening.
  listenFd_.store(fd);
  return true;
}

bool FakeServer::start(uint16_t port) {
  // The pipe has to exist before the thread polls it. Its non-blocking read end lets run() drain
  // it until nothing is left.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (!listenOn(port)) return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void FakeServer::stop() {
  if (!thread_.joinable()) return;
  // Set before the wake byte, so the woken loop sees it at once. The descriptors are closed only
  // after the join, when the thread can no longer use them.
  stop_ = true;
  (void)!::write(wake_[1], "s", 1);
  thread_.join();
  closeClients();
  if (const int fd = listenFd_.exchange(-1); fd >= 0) ::close(fd);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

// Called by the serving thread itself, or by stop() after the join, so no descriptor is closed
// while it is being polled.
void FakeServer::closeClients() {
  std::lock_guard<std::mutex> l(m_);
  for (int fd : clients_) ::close(fd);
  clients_.clear();
}

void FakeServer::down() {
  dropAll_ = true;
  (void)!::write(wake_[1], "d", 1);
  // The serving thread does the closing and clears the flag when finished; wait for that up to 300
  // x 10 ms = 3 s.
  for (int i = 0; i < 300 && dropAll_; ++i) std::this_thread::sleep_for(10ms);
}

bool FakeServer::up() {
  // Call this only after down() has returned: while a drop is still pending the old listener
  // counts as up and is then closed.
  if (listenFd_.load() >= 0) return true;
  const bool ok = listenOn(port_);
  (void)!::write(wake_[1], "u", 1);
  return ok;
}

int FakeServer::connections() const {
  std::lock_guard<std::mutex> l(m_);
  return static_cast<int>(clients_.size());
}

bool FakeServer::waitRequests(size_t n, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Counts kept requests, so keepRequests must be on. A request is recorded before its answer goes
  // out, so success here doesn't mean the client has been answered.
  while (responder.requestCount() < n) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

namespace {

// The client's port of an accepted connection.
int peerPort(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

}  // namespace

void FakeServer::run() {
  // Half-received requests and client ports by descriptor. Only this thread uses the two maps, so
  // they need no lock, unlike clients_.
  std::map<int, Bytes> pending;
  std::map<int, int> peers;
  while (!stop_) {
    if (dropAll_) {
      closeClients();
      pending.clear();
      peers.clear();
      if (const int fd = listenFd_.exchange(-1); fd >= 0) ::close(fd);
      // Cleared last, since down() takes it as the sign that connections and listener are closed.
      dropAll_ = false;
    }
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    const int lfd = listenFd_.load();
    if (lfd >= 0) fds.push_back({lfd, POLLIN, 0});
    std::vector<int> cl;
    {
      std::lock_guard<std::mutex> l(m_);
      cl = clients_;
    }
    for (int c : cl) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      char b[16];
      while (::read(wake_[0], b, sizeof b) > 0) {
      }
      // Start over to look at stop_, dropAll_ and the listener again. Events skipped here are not
      // lost, as poll reports them again.
      continue;
    }
    // Slot 0 is the wake pipe, slot 1 the listener if there was one, then the clients. lfd is the
    // value the list was built from, so the indexes hold even if up() stores a new listener
    // meanwhile.
    size_t i = 1;
    if (lfd >= 0) {
      if (fds[1].revents & POLLIN) {
        const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          ++accepts_;
          peers[c] = peerPort(c);
          std::lock_guard<std::mutex> l(m_);
          clients_.push_back(c);
        }
      }
      i = 2;
    }
    for (; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int c = fds[i].fd;
      uint8_t buf[8192];
      const ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
      bool drop = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
      // Counts orderly closes only; a connection reset by the client makes recv fail and is
      // dropped uncounted.
      if (n == 0) ++peerClosed_;
      if (n > 0) {
        Bytes& p = pending[c];
        p.insert(p.end(), buf, buf + n);
        // One read may hold several requests or part of one. Answer each whole one and leave the
        // rest in pending for the next read.
        for (;;) {
          const regpack::FrameCheck fc = regpack::checkFrame(p, 65545);
          if (fc.status == regpack::FrameStatus::NeedMore) break;
          if (fc.status == regpack::FrameStatus::Bad) {
            // No search for a new frame start here, unlike the serial peer: a bad frame costs the
            // client its connection.
            drop = true;
            break;
          }
          const Bytes req(p.begin(), p.begin() + static_cast<long>(fc.size));
          p.erase(p.begin(), p.begin() + static_cast<long>(fc.size));
          // Answers are sent from the polling thread, so a gap between chunks holds up the other
          // connections as well.
          const Reply rep = responder.respond(req, peers[c]);
          for (size_t k = 0; k < rep.chunks.size(); ++k) {
            if (k > 0 && rep.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rep.gapMs));
            sendAll(c, rep.chunks[k]);
          }
          if (rep.reset) {
            // Lingering with a time of 0 makes close() send a reset instead of an orderly end.
            linger lg{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
          }
          if (rep.close || rep.reset) {
            drop = true;
            break;
          }
        }
      }
      if (drop) {
        // Forget the state before closing: the system may give the same descriptor number to the
        // next connection, which must not inherit leftover bytes.
        pending.erase(c);
        peers.erase(c);
        std::lock_guard<std::mutex> l(m_);
        for (auto it = clients_.begin(); it != clients_.end(); ++it)
          if (*it == c) {
            clients_.erase(it);
            break;
          }
        ::close(c);
      }
    }
  }
}

// ---------------------------------------------------------------- SerialPeer

SerialPeer::~SerialPeer() { stop(); }

bool SerialPeer::start(const std::string& device) {
  master_ = board::sim::open_serial_pty(device);
  if (master_ < 0) return false;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL, 0) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void SerialPeer::stop() {
  if (thread_.joinable()) {
    stop_ = true;
    (void)!::write(wake_[1], "s", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  // Outside the block above, so the master is also closed when start() opened it but never got to
  // the thread.
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::vector<Bytes> SerialPeer::frames() const {
  std::lock_guard<std::mutex> l(m_);
  return frames_;
}

bool SerialPeer::waitFrames(size_t n, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      // Locked for each look only, so that run() can add frames between them.
      std::lock_guard<std::mutex> l(m_);
      if (frames_.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Writes on the caller's thread without a lock, so use it when no reply is due or the bytes may
// mix.
bool SerialPeer::write(const Bytes& b) { return writeAll(master_, b); }

void SerialPeer::run() {
  Bytes p;
  while (!stop_) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0) continue;
    // Only stop() writes to this pipe, after setting stop_, so the byte needn't be read: the loop
    // condition ends the thread.
    if (fds[0].revents & POLLIN) continue;
    if (!(fds[1].revents & POLLIN)) {
      // No slave side open yet: the master reports a hang-up until one is.
      std::this_thread::sleep_for(10ms);
      continue;
    }
    uint8_t buf[8192];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    p.insert(p.end(), buf, buf + n);
    for (;;) {
      const size_t start = panel_frame::findStart(p);
      // Drops line noise ahead of a possible frame start, then frames are cut off until only a
      // partial one or nothing is left.
      p.erase(p.begin(), p.begin() + static_cast<long>(start));
      if (p.empty()) break;
      const regpack::FrameCheck fc = panel_frame::check(p, 65535);
      if (fc.status == regpack::FrameStatus::NeedMore) break;
      if (fc.status == regpack::FrameStatus::Bad) {
        // Drop just one byte, so the search moves on but can still find a real frame starting
        // inside the bad one.
        p.erase(p.begin());
        continue;
      }
      const Bytes frame(p.begin(), p.begin() + static_cast<long>(fc.size));
      p.erase(p.begin(), p.begin() + static_cast<long>(fc.size));
      {
        std::lock_guard<std::mutex> l(m_);
        frames_.push_back(frame);
      }
      // Strips the panel head and the closing sum byte: a 40-byte frame with its pack at offset 11
      // leaves 28 bytes.
      const Bytes pack(frame.begin() + panel_frame::kPackPos, frame.end() - 1);
      const Reply rep = responder.respond(pack);
      if (rep.raw) {
        // Raw chunks are written singly with their gaps, which lets a test break a frame anywhere.
        // Other replies are joined and framed once, and a reply without chunks writes nothing.
        for (size_t k = 0; k < rep.chunks.size(); ++k) {
          if (k > 0 && rep.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rep.gapMs));
          writeAll(master_, rep.chunks[k]);
        }
      } else if (!rep.chunks.empty()) {
        Bytes whole;
        for (const Bytes& c : rep.chunks) whole.insert(whole.end(), c.begin(), c.end());
        writeAll(master_, frameOf(whole));
      }
    }
  }
}

}  // namespace client_test
