#include "gui/regcomm/VSocketObj.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace {

using Clock = std::chrono::steady_clock;

// Link mode in which the server is this host, reached by its own name.
constexpr int kModeOwnHostName = 32;

int msLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until end; >0 ready, 0 time-out, <0 error.
int waitFor(int fd, short events, Clock::time_point end) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, msLeft(end));
    if (rc < 0 && errno == EINTR) continue;
    if (rc > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & events)) return -1;
    return rc;
  }
}

// The name the server is looked up by: the dotted form of its address, or this host's name.
bool serverName(const VIpMapTable& row, char* out, size_t size) {
  out[0] = '\0';
  if (VLwObj::mode.load(std::memory_order_relaxed) != kModeOwnHostName)
    return tranToStrIP(row.ipv4, out, size) == 1;
  // A simulated board has no name of its own on the network.
  if (board::simulated()) {
    std::snprintf(out, size, "localhost");
    return true;
  }
  if (::gethostname(out, size) != 0) return false;
  out[size - 1] = '\0';
  return true;
}

// getaddrinfo rather than gethostbyname: channels connect from several threads at once.
bool resolve(const char* name, uint16_t port, sockaddr_in* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return false;
  std::memcpy(out, res->ai_addr, sizeof(sockaddr_in));
  ::freeaddrinfo(res);
  out->sin_port = htons(port);
  return true;
}

}  // namespace

VSocketObj& VSocketObj::Instance() {
  static VSocketObj obj;
  return obj;
}

int VSocketObj::connecting(int fd, sockaddr_in* address) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(address), sizeof(sockaddr_in)) == 0) return 1;
  if (errno != EINPROGRESS) return 0;
  // poll rather than select: a descriptor above FD_SETSIZE would overrun an fd_set.
  const int rc = waitFor(fd, POLLIN | POLLOUT, Clock::now() + std::chrono::milliseconds(kConnectMs));
  if (rc == 0) {
    std::printf("select ETIMEDOUT\n");
    errno = ETIMEDOUT;
    return 0;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
  if (err != 0) {
    std::printf("getsockopt error:%d\n", err);
    errno = err;
    return 0;
  }
  return 1;
}

int VSocketObj::connectRow(VIpMapTable& row, int channel) {
  char name[256];
  sockaddr_in sa{};
  if (!serverName(row, name, sizeof name) || !resolve(name, row.port, &sa)) {
    row.failedConnects.fetch_add(1, std::memory_order_acq_rel);
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    row.failedConnects.fetch_add(1, std::memory_order_acq_rel);
    return -1;
  }
  if (connecting(fd, &sa) == 1) {
    std::printf("Connect OK, IP:%x,PORT:%x,Descrip:%d\n", row.ipv4, row.port, fd);
    row.failedConnects.store(0, std::memory_order_release);
    row.connTime[channel].store(timer_info.load(std::memory_order_acquire), std::memory_order_relaxed);
    row.descriptor[channel].store(fd, std::memory_order_release);
    return fd;
  }
  std::printf("Error:%d, IP:%x,PORT:%x,Descrip:%d\n", errno, row.ipv4, row.port, fd);
  ::close(fd);
  row.failedConnects.fetch_add(1, std::memory_order_acq_rel);
  return -1;
}

int VSocketObj::getDescriptor(const VRegAddr& addr, int channel) {
  VIpMapTable* row = VIpMapTable::FindObj(addr.serverId);
  if (row == nullptr || !VIpMapTable::validChannel(channel)) return -1;
  // The port mask is tested with the server id here: a switched-off server is not connected.
  if (PlcMask.isMasked(addr.serverId)) {
    row->failedConnects.store(0, std::memory_order_release);
    return -1;
  }
  int fd = row->descriptor[channel].load(std::memory_order_acquire);
  if (fd < -1) {
    // A panel link's pseudo-descriptor: no socket on this channel.
    row->descriptor[channel].store(-1, std::memory_order_release);
    fd = -1;
  }
  if (fd >= 0) {
    if (row->checkConnect(channel)) {
      // The probe drops the connection when it gets no valid answer.
      uint8_t raw[VRegAddr::kSize];
      row->probeAddress(raw);
      sendCommDat(VRegAddr::decode(raw), nullptr, regpack::REALTIME_WRITE_CHECK, channel);
    }
    fd = row->descriptor[channel].load(std::memory_order_acquire);
    if (fd >= 0) return fd;
  }
  // Not connected: the first attempt at once, then one in every kRetryEvery requests.
  const int32_t was = row->countdown[channel].fetch_sub(1, std::memory_order_relaxed);
  if (was > 1) return -1;
  row->countdown[channel].store(VIpMapTable::kRetryEvery, std::memory_order_relaxed);
  return connectRow(*row, channel);
}

int VSocketObj::restartDescriptor(int fd) {
  closeSocket(fd);
  return VIpMapTable::dropDescriptor(fd);
}

int VSocketObj::sendBy(int fd, const unsigned char* out, int len) {
  const auto end = Clock::now() + std::chrono::milliseconds(kRecvSteps * kRecvStepMs);
  int done = 0;
  while (done < len) {
    const ssize_t n = ::send(fd, out + done, static_cast<size_t>(len - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, end) > 0) continue;
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgSendPackageError);
    return -1;
  }
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgSendPackageError);
  return len;
}

int VSocketObj::recvBy(int fd, unsigned char* in, int cap) {
  if (cap < static_cast<int>(regpack::kHeadSize)) return 0;
  const auto end = Clock::now() + std::chrono::milliseconds(kRecvSteps * kRecvStepMs);
  int got = 0;
  int want = static_cast<int>(regpack::kHeadSize);
  // The answer is never there as soon as the request has gone: wait for it before the first read.
  if (const int ready = waitFor(fd, POLLIN, end); ready <= 0) return ready;
  for (;;) {
    const ssize_t n = ::recv(fd, in + got, static_cast<size_t>(want - got), MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<int>(n);
      if (got == static_cast<int>(regpack::kHeadSize) && want == got) {
        // The head names the rest; an answer that would not fit is not read on.
        const int total = static_cast<int>(regpack::kHeadSize) + byteio::get_u16le(in + regpack::kLenPos);
        if (total > cap || total == got) return got;
        want = total;
      }
      if (got == want) return got;
      continue;
    }
    if (n == 0) return got;  // the server closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return got > 0 ? got : -1;
    if (waitFor(fd, POLLIN, end) <= 0) return got;
  }
}

int VSocketObj::dataCom(int fd, const unsigned char* out, int len, unsigned char* in, int) {
  if (fd < 0 || len < static_cast<int>(regpack::kHeadSize) + 1 || len > static_cast<int>(kMaxRequest))
    return -1;
  // Bytes waiting now answer no request of ours (a late or doubled answer): they are dropped, so
  // that they are never taken for the answer to this one.
  // (in may be the request's own buffer: the drain has one of its own.)
  unsigned char stale[2048];
  for (int i = 0; i < 256; ++i) {
    const ssize_t n = ::recv(fd, stale, sizeof stale, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return 0;  // closed by the server: the caller reconnects
    if (errno == EINTR) continue;
    break;
  }
  if (sendBy(fd, out, len) < 0) return -1;
  return recvBy(fd, in, static_cast<int>(kPackBuf));
}
