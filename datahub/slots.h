// The connections being served, held to account so that connections opened and left idle cannot
// lock out the clients that work. When the cap is reached, a new connection takes the slot of the
// one that has gone longest without a request: one that never sent a whole request goes before any
// that did (the oldest first), then the one whose last request is oldest. A remote peer address
// holds at most its share of the slots; loopback and the panel itself are not limited that way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace datahub {

// One served connection; its thread notes each whole request in it.
class ConnectionSlot {
 public:
  ConnectionSlot(int socket, uint32_t peer, int64_t opened_ms)
      : socket_(socket), peer_(peer), opened_ms_(opened_ms) {}
  void requested(int64_t now_ms) { last_request_ms_.store(now_ms, std::memory_order_relaxed); }
  bool has_requested() const { return last_request_ms_.load(std::memory_order_relaxed) != kNever; }

 private:
  friend class ConnectionSlots;
  static constexpr int64_t kNever = INT64_MIN;
  const int socket_;
  const uint32_t peer_;
  const int64_t opened_ms_;
  std::atomic<int64_t> last_request_ms_{kNever};
  bool leaving_ = false;  // closed to make room; its thread has not left yet
};

class ConnectionSlots {
 public:
  enum class Admission {
    kAdmitted,  // a free slot
    kTookSlot,  // the slot of the connection longest without a request, which was shut down
    kPeerFull,  // the remote peer already holds its share: the new connection is not admitted
  };
  struct Result {
    Admission admission = Admission::kAdmitted;
    ConnectionSlot* slot = nullptr;  // admitted: the new connection's, until leave()
  };

  // Admits a connection accepted at now_ms within `cap` slots; a remote peer within `peer_cap` of
  // them. The connection that gives its slot is shut down here, while it cannot be closed under us.
  Result admit(int socket, uint32_t peer, bool remote, int cap, int peer_cap, int64_t now_ms);
  // The connection's thread is done with it: called before its socket is closed.
  void leave(ConnectionSlot* slot);
  // Slots held (connections shut down to make room no longer count).
  int held() const;
  int held_by(uint32_t peer) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ConnectionSlot>> slots_;
};

extern ConnectionSlots connection_slots;

// Milliseconds of the monotonic clock, the time base of the slots.
int64_t monotonic_ms();

}  // namespace datahub
