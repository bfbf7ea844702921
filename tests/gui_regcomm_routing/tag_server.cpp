/*
 * Answers register requests on a loopback port, with one accepting thread and one thread per
 * connection. start() binds the port and starts acceptLoop(), which numbers each connection and
 * hands it to serve(). serve() cuts whole frames from the received bytes, notes the function code
 * under m_ and sends the answer. The loops poll for at most 50 ms at a time, so they notice stop_
 * soon after stop() sets it.
 */
#include "tag_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "shared/byteio.h"
#include "shared/regpack.h"

namespace routing_test {

namespace {

using Bytes = std::vector<uint8_t>;

// elemBytes 0 means bits, packed eight to a byte and rounded up: 3 bits take (3 + 7) / 8 = 1 byte,
// 9 bits take 2.
size_t dataBytes(const VRegAddr& a) {
  if (a.count < 1) return 0;
  return a.elemBytes == 0 ? static_cast<size_t>(a.count + 7) / 8 : static_cast<size_t>(a.count) * a.elemBytes;
}

// The tag of one register: its address, the connection and the request number, then zeros.
Bytes tagged(const VRegAddr& a, int conn, uint32_t req) {
  Bytes d(dataBytes(a), 0);
  const uint16_t words[3] = {static_cast<uint16_t>(a.address), static_cast<uint16_t>(conn),
                             static_cast<uint16_t>(req)};
  // Only words that fit whole are written: a one-word register (2 bytes) carries just the address,
  // and a single byte stays zero.
  for (size_t w = 0; w < 3 && 2 * w + 1 < d.size(); ++w) byteio::put_u16le(d.data() + 2 * w, words[w]);
  return d;
}

bool sendAll(int fd, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    // send() may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into an error
    // return instead of SIGPIPE.
    const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool TagServer::start() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 8) != 0)
    return false;
  // The bind asked for port 0, so the kernel chose the number and getsockname() has to report it.
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
  return true;
}

void TagServer::stop() {
  stop_ = true;
  // The acceptor goes first, so that no worker or descriptor is added after this.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> ws;
  {
    std::lock_guard<std::mutex> l(m_);
    // The threads are joined outside the lock, because serve() takes m_ for each request and could
    // otherwise never finish.
    ws.swap(workers_);
  }
  for (std::thread& t : ws) t.join();
  // Closed after the joins, when no worker polls or reads these descriptors any more.
  for (int fd : fds_) ::close(fd);
  fds_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

std::map<int, std::set<uint8_t>> TagServer::codesByConnection() const {
  std::lock_guard<std::mutex> l(m_);
  return codes_;
}

void TagServer::acceptLoop() {
  int conn = 0;
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> l(m_);
    fds_.push_back(fd);
    ++conn;
    workers_.emplace_back([this, fd, conn] { serve(fd, conn); });
  }
}

void TagServer::serve(int fd, int conn) {
  Bytes pending;
  uint32_t req = 0;
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    uint8_t buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return;
    }
    pending.insert(pending.end(), buf, buf + n);
    // One recv() can bring several frames or part of one; an incomplete rest waits in pending for
    // more bytes.
    for (;;) {
      const regpack::FrameCheck fc = regpack::checkFrame(pending, 65545);
      if (fc.status != regpack::FrameStatus::Complete) break;
      const Bytes frame(pending.begin(), pending.begin() + static_cast<long>(fc.size));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(fc.size));
      std::optional<regpack::Request> r = regpack::decodeRequest(frame);
      if (!r) return;
      // Registrations count too, so a read that follows one REG_REGISTER is tagged 2.
      ++req;
      {
        std::lock_guard<std::mutex> l(m_);
        codes_[conn].insert(r->code);
      }
      Bytes answer;
      std::vector<Bytes> store;
      switch (r->code) {
        case regpack::REG_REGISTER:
        case regpack::REG_UNREGISTER:
          answer = regpack::encodeAnswer(regpack::Answer::ack(r->code));
          break;
        case regpack::REALTIME_READ:
        case regpack::REALTIME_READ_CHECK: {
          const Bytes d = tagged(r->addrs[0], conn, req);
          answer = regpack::encodeAnswer(regpack::Answer::dataOf(r->code, d));
          break;
        }
        case regpack::BLOCK_READ: {
          std::vector<regpack::SubAnswer> subs;
          // Reserved so that growing store never moves the entries the sub-answers were made from.
          store.reserve(r->addrs.size());
          for (const VRegAddr& a : r->addrs) {
            store.push_back(tagged(a, conn, req));
            subs.push_back(regpack::SubAnswer::withData(store.back()));
          }
          answer = regpack::encodeAnswer(regpack::Answer::blockRead(std::move(subs)));
          break;
        }
        default:
          answer = regpack::encodeAnswer(regpack::Answer::statusOf(r->code, 1, 0));
          break;
      }
      if (!sendAll(fd, answer)) return;
    }
  }
}

}  // namespace routing_test
