// Real-time links: single reads, writes and read-change-writes queued by the request handlers and
// carried out by the port worker of the register's device port. One list, oldest first, guarded by
// `mutex` (never held together with the table lock).
#pragma once

#include <cstdint>
#include <mutex>

#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

enum LinkKind : int16_t { kLinkRead = 0, kLinkWrite = 1, kLinkReadChangeWrite = 2 };
inline constexpr int kOpRecordSize = static_cast<int>(regpack::kRcwOpSize);
inline constexpr int kMaxRealLinks = 1000;

struct RealLink {
  int16_t kind = kLinkRead;
  int16_t status = 0;  // 0 pending, 1 done, 2 no answer, 3 failed
  VRegAddr addr;       // normalised address
  int16_t age = 0;     // service cycles since the link finished
  // Checks that take its result: a read started again while this one is pending shares it, so that
  // every client that started it learns the result, not only the first to ask.
  int32_t askers = 1;
  // Size of the data buffer. 32 bits: a peer's count of double words needs more than 16.
  int32_t data_len = 0;
  uint8_t op[kOpRecordSize] = {};  // read-change-write record: operation, step, limit 1, limit 2, state
  uint8_t* data = nullptr;         // owned
  int64_t charge = 0;              // bytes of the memory budget it holds
  RealLink* prev = nullptr;
  RealLink* next = nullptr;
};

extern RealLink* RORT_link_head;
extern RealLink* RORT_link_tail;
extern int real_link_len;
extern std::mutex mutex;

void realtime_links_init();
void realtime_links_clear();

// A link with a zeroed data buffer of `size` bytes (at least 1), or null when it would pass the
// memory budget or memory ran out.
RealLink* new_realtime_link(int32_t size);
// Frees a link that was never queued.
void free_realtime_link(RealLink* link);
// More than 1,000 links are queued: no further one goes in (caller holds `mutex`).
bool realtime_links_full();

// Appends the link (caller holds `mutex`). Refused, and freed, when more than 1,000 links are queued
// or when it is a read and a pending read of the same address is queued: that read then answers one
// more check. 1 queued, 0 refused.
int insert_realtime_link(RealLink* link, const VRegAddr& a, int kind);
// The oldest link of this kind and address (for kind 2 also the same operation code, step and limits),
// whatever its status; null when none. Caller holds `mutex`.
RealLink* find_realtime_link(const VRegAddr& a, const uint8_t* op, int kind);
// Takes `mutex`: the oldest pending link of this device port, or null.
RealLink* check_realtime_link(int port);
// Unlinks and frees (caller holds `mutex`).
void delete_realtime_link(RealLink* link);
// A check took the finished link's result: deleted when no other check waits for it (caller holds
// `mutex`).
void answered_realtime_link(RealLink* link);
// One ageing pass under `mutex`: finished links older than 2 cycles go.
void age_realtime_links();

}  // namespace datahub
