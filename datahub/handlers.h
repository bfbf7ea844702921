// The request handlers: one complete RegPack request in, at most one answer out. They register and
// remove blocks, read registered blocks, queue real-time links and report their results, and serve
// the panel's own registers through local.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/regpack.h"

namespace datahub {

struct RequestContext {
  // The peer came in through the IP map: it is another panel and never reads secret words.
  bool remote = false;
};

// Answers are sized against this buffer, the most a request client takes in one answer.
inline constexpr size_t kAnswerBuf = regpack::kMaxPack;

// `frame` is one whole request (10 + N bytes) whose sum has been checked. Writes the answer into
// `out` (kAnswerBuf bytes) and returns its size; 0 when no answer goes out.
size_t dispatch_request(std::span<const uint8_t> frame, std::span<uint8_t> out, const RequestContext& ctx);

// Freshness of block data: status 1 and at most 15 whole seconds since the stamp.
bool is_fresh(int16_t status, uint32_t stamp, int64_t now);

// The L answer bytes of block or link data in the driver's byte order: for address unit 1 and
// element size 4, the exchange drivers start at the byte offset and exchange the 16-bit halves of
// every 4-byte group, the offset drivers start at the byte offset; otherwise from the start. Bytes
// from outside the data are 0.
void driver_order(uint8_t* out, int32_t L, const uint8_t* data, int32_t data_size, const VRegAddr& a,
                  int driver);

}  // namespace datahub
