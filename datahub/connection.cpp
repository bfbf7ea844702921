#include "datahub/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "datahub/slots.h"
#include "shared/byteio.h"
#include "shared/checksum.h"

namespace datahub {

std::atomic<int> open_connections{0};
int first_request_seconds = kDefaultFirstRequestSeconds;
std::atomic<int> silent_connections{0};

void RequestGatherer::compact() {
  if (consumed_ == 0) return;
  memmove(buf_, buf_ + consumed_, len_ - consumed_);
  len_ -= consumed_;
  consumed_ = 0;
}

RequestGatherer::Next RequestGatherer::next() {
  compact();
  Next n;
  if (len_ < regpack::kHeadSize) return n;
  regpack::FrameCheck fc = regpack::checkFrame({buf_, len_}, kRecvBuf);
  // A request carries at least a code and its sum.
  bool too_short = fc.declared < 2;
  if (fc.status == regpack::FrameStatus::NeedMore && !too_short) return n;
  if (fc.status == regpack::FrameStatus::Complete && !too_short) {
    n.result = Result::kFrame;
    n.frame = {buf_, fc.size};
    consumed_ = fc.size;
    return n;
  }
  n.result = Result::kBad;
  n.declared = fc.declared;
  if (fc.fault == regpack::FrameFault::Sum) {
    n.computed = fc.computedSum;
    n.expected = fc.receivedSum;
    // The frame's own length is sound: only it goes, what follows is the next request.
    consumed_ = regpack::kHeadSize + fc.declared;
    return n;
  }
  // Sum and sum byte as far as they lie in what was received; bytes beyond read as 0.
  size_t end = regpack::kHeadSize + fc.declared;
  size_t avail = len_ - regpack::kHeadSize;
  int count = fc.declared > 0 ? fc.declared - 1 : 0;
  if (static_cast<size_t>(count) > avail) count = static_cast<int>(avail);
  n.computed = check_sum(buf_ + regpack::kHeadSize, count);
  n.expected = end >= 1 && end - 1 < len_ ? buf_[end - 1] : 0;
  len_ = 0;
  return n;
}

void print_bad_frame(const RequestGatherer::Next& n) {
  printf("checksum error 1\r");
  printf("package_len = %d\r\n", n.declared);
  printf("Result = %d\r\n", n.computed);
  printf("Expected = %d\r\n", n.expected);
}

namespace {

void send_all(int sock, const uint8_t* p, size_t n) {
  // A lost client never stops the server: send results end the loop only through the next receive.
  while (n > 0) {
    ssize_t r = send(sock, p, n, MSG_NOSIGNAL);
    if (r <= 0) return;
    p += r;
    n -= static_cast<size_t>(r);
  }
}

}  // namespace

void* request_thread(void* arg) {
  auto* rec = static_cast<ConnectionRecord*>(arg);
  int sock = rec->socket;
  ConnectionSlot* slot = rec->slot;
  RequestContext ctx;
  ctx.remote = rec->remote;
  delete rec;
  auto* gatherer = new RequestGatherer;
  auto* answer = new uint8_t[kAnswerBuf];
  // Until its first whole request a connection has the first-request time from its opening; then
  // the idle time between requests. Bytes that make no request do not extend it.
  const int64_t first_deadline = monotonic_ms() + int64_t(first_request_seconds) * 1000;
  bool requested = false;
  int64_t waiting_ms = -1;  // the receive time-out set on the socket
  // The receive itself waits: one call per request, none to ask whether data is there. Where the
  // socket takes no receive time-out, a poll before each receive waits.
  bool timed = true;
  for (;;) {
    int64_t wait_ms = int64_t(kIdleSeconds) * 1000;
    if (!requested) {
      wait_ms = first_deadline - monotonic_ms();
      if (wait_ms <= 0) {
        const int n = ++silent_connections;
        printf("datahub: no request within %d s of connecting, connection closed (%d closed)\r\n",
               first_request_seconds, n);
        break;
      }
    }
    if (timed && wait_ms != waiting_ms) {
      const timeval tv{static_cast<time_t>(wait_ms / 1000), static_cast<suseconds_t>(wait_ms % 1000 * 1000)};
      timed = setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
      waiting_ms = wait_ms;
    }
    if (!timed) {
      // poll rather than select: a descriptor number above FD_SETSIZE must not overrun an fd_set.
      pollfd p{sock, POLLIN, 0};
      int s = poll(&p, 1, static_cast<int>(wait_ms));
      if (s < 0 && errno == EINTR) continue;
      if (s < 0) {
        printf("Datahub: Select error\r");
        break;
      }
      if (s == 0) {
        if (requested) break;  // silent for too long
        continue;              // the first-request time is checked above
      }
    }
    std::span<uint8_t> room = gatherer->space();
    ssize_t r = recv(sock, room.data(), room.size(), 0);
    if (r < 0 && errno == EINTR) continue;
    // Before the first request, a time-out is looked at above.
    if (r < 0 && !requested && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Closed, failed, or (EAGAIN) silent for the idle time.
    if (r <= 0) break;
    gatherer->received(static_cast<size_t>(r));
    // A request is noted before its answer leaves: a client that has its answer is never taken for
    // one that has not asked yet.
    const size_t taken = answer_gathered(*gatherer, answer, ctx, [sock, slot](const uint8_t* p, size_t n) {
      if (slot != nullptr) slot->requested(monotonic_ms());
      send_all(sock, p, n);
    });
    if (taken > 0) {
      requested = true;
      if (slot != nullptr) slot->requested(monotonic_ms());
    }
  }
  // The slot goes first: while it is held, the accept loop may still shut the socket down.
  if (slot != nullptr) connection_slots.leave(slot);
  close(sock);
  delete[] answer;
  delete gatherer;
  open_connections.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

}  // namespace datahub
