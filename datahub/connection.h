// Client connections: the framing of the request stream and the per-client loop.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "datahub/handlers.h"
#include "shared/regpack.h"

namespace datahub {

inline constexpr size_t kRecvBuf = regpack::kServerBuf;
inline constexpr int kIdleSeconds = 600;
// A connection that has not sent a whole request this long after it was accepted is closed
// (panel.conf); after its first request the idle time holds.
inline constexpr const char* kFirstRequestSetting = "datahub_first_request_s";
inline constexpr int kDefaultFirstRequestSeconds = 10;
extern int first_request_seconds;
// Connections closed because no whole request came in time.
extern std::atomic<int> silent_connections;

class ConnectionSlot;

// Gathers the bytes of a client until a request's own length says it is complete, and keeps what
// follows for the next request, so a request split over several receives or two requests in one
// receive each get their one answer.
class RequestGatherer {
 public:
  enum class Result { kNeedMore, kFrame, kBad };
  struct Next {
    Result result = Result::kNeedMore;
    std::span<const uint8_t> frame;  // kFrame: valid until the next call
    // kBad: what the diagnostic lines report.
    int declared = 0;
    int computed = 0;
    int expected = 0;
  };

  // Room for the next receive (never empty while a frame can still grow).
  std::span<uint8_t> space() {
    compact();
    return {buf_ + len_, kRecvBuf - len_};
  }
  void received(size_t n) { len_ += n; }
  // The next complete request, a bad one, or the need for more bytes. A frame whose sum is wrong is
  // dropped by its own length and the bytes after it are kept; a length that no request can have
  // drops everything gathered, since nothing then tells where the next request starts.
  Next next();
  size_t pending() const { return len_ - consumed_; }

 private:
  void compact();
  uint8_t buf_[kRecvBuf] = {};
  size_t len_ = 0;
  size_t consumed_ = 0;  // bytes of the frame handed out by the last next()
};

// Prints the four lines of a bad request.
void print_bad_frame(const RequestGatherer::Next& n);

// Answers every complete request gathered so far, in order, handing each answer to send(bytes,
// size); a bad frame is reported and dropped. `answer` is a buffer of kAnswerBuf bytes. The client
// loop calls it after each receive; tests and fuzz targets call it without a socket. The number of
// whole requests taken (bad frames not counted).
template <class Send>
size_t answer_gathered(RequestGatherer& gatherer, uint8_t* answer, const RequestContext& ctx, Send&& send) {
  size_t taken = 0;
  for (;;) {
    RequestGatherer::Next n = gatherer.next();
    if (n.result == RequestGatherer::Result::kNeedMore) return taken;
    if (n.result == RequestGatherer::Result::kBad) {
      print_bad_frame(n);
      continue;  // a frame dropped by its length leaves the bytes after it to be taken
    }
    // No clearing of the answer buffer: every answer's encoder writes each byte it hands out.
    size_t len = dispatch_request(n.frame, {answer, kAnswerBuf}, ctx);
    ++taken;
    if (len > 0) send(static_cast<const uint8_t*>(answer), len);
  }
}

struct ConnectionRecord {
  int32_t socket = -1;
  int32_t semid = -1;
  sockaddr_in peer{};
  bool remote = false;             // admitted through the IP map
  ConnectionSlot* slot = nullptr;  // its slot (datahub/slots.h), left before the socket is closed
};

// The per-client loop; takes ownership of a heap ConnectionRecord.
void* request_thread(void* record);

// Connections whose thread was started and has not ended yet.
extern std::atomic<int> open_connections;

}  // namespace datahub
