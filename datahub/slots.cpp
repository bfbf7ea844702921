/*
 * Keeps the table of served connections and decides which one gives way when the cap is reached.
 * The accept loop calls admit, and the slot it returns stays valid until leave removes it. One
 * mutex guards the table, so a shutdown in admit cannot overlap a removal.
 */
#include "datahub/slots.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace datahub {

ConnectionSlots connection_slots;

// A steady clock, so setting the wall time does not disturb the ranking.
int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ConnectionSlots::Result ConnectionSlots::admit(int socket, uint32_t peer, bool remote, int cap, int peer_cap,
                                               int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Result r;
  int held = 0, by_peer = 0;
  ConnectionSlot* longest = nullptr;
  // Never-requested connections rank by their opening, before every connection that has requested.
  auto rank = [](const ConnectionSlot& s) {
    // Pairs compare the flag first, and false sorts before true: a connection opened at 5000
    // without a request, (false, 5000), goes before one last heard at 1000, (true, 1000).
    const int64_t last = s.last_request_ms_.load(std::memory_order_relaxed);
    return std::make_pair(last != ConnectionSlot::kNever,
                          last != ConnectionSlot::kNever ? last : s.opened_ms_);
  };
  for (const auto& s : slots_) {
    if (s->leaving_) continue;
    ++held;
    if (s->peer_ == peer) ++by_peer;
    if (longest == nullptr || rank(*s) < rank(*longest)) longest = s.get();
  }
  // Tested before any slot is taken, so a peer past its share costs nobody else a connection.
  if (remote && by_peer >= peer_cap) {
    r.admission = Admission::kPeerFull;
    return r;
  }
  if (held >= cap && longest != nullptr) {
    // Its thread sees the end of the stream and leaves; the socket stays open until it does, so the
    // number cannot name another connection meanwhile.
    ::shutdown(longest->socket_, SHUT_RDWR);
    longest->leaving_ = true;
    r.admission = Admission::kTookSlot;
  }
  // Each slot is allocated on its own, so its address holds while the vector grows or shrinks.
  slots_.push_back(std::make_unique<ConnectionSlot>(socket, peer, now_ms));
  r.slot = slots_.back().get();
  return r;
}

void ConnectionSlots::leave(ConnectionSlot* slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(slots_.begin(), slots_.end(), [slot](const auto& s) { return s.get() == slot; });
  if (it != slots_.end()) slots_.erase(it);
}

int ConnectionSlots::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->leaving_; }));
}

int ConnectionSlots::held_by(uint32_t peer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                        [peer](const auto& s) { return !s->leaving_ && s->peer_ == peer; }));
}

}  // namespace datahub
