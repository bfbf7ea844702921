/*
 * Parses and builds link frames. Received bytes pass through check, which decode relies on before
 * it reads a field; the building methods fill in the length and body first and call seal last,
 * because the sum covers all bytes before it.
 */
#include "shared/pclink_frame.h"

#include <algorithm>

#include "shared/byteio.h"
#include "shared/checksum.h"

PcLinkFrame::Scan PcLinkFrame::check(std::span<const uint8_t> bytes, size_t capacity) {
  // The head bytes are tested as they arrive, so a wrong start is reported from one byte instead
  // of waiting for four.
  if (!bytes.empty() && bytes[0] != kHead0) return {Check::kBadHead, 0};
  if (bytes.size() >= 2 && bytes[1] != kHead1) return {Check::kBadHead, 0};
  if (bytes.size() < kLengthOffset + 2) return {Check::kIncomplete, 0};
  const size_t length = byteio::get_u16be(bytes.data() + kLengthOffset);
  // Tested before the wait for more bytes: a length the receive buffer cannot hold would otherwise
  // stay incomplete forever. The lower bound also keeps length - 1 below from wrapping.
  if (length < kMinSize || length > capacity) return {Check::kBadLength, length};
  if (bytes.size() < length) return {Check::kIncomplete, length};
  const int body = static_cast<int>(length - 1);
  if (getCheckSum(bytes.data(), body) != bytes[length - 1]) return {Check::kBadSum, length};
  return {Check::kComplete, length};
}

std::optional<std::vector<uint8_t>> PcLinkFrame::encode() const {
  // At most 65529 data bytes fit, since the length field is 16 bits wide and counts the 6 fixed
  // bytes too.
  if (data.size() > kMaxSize - kMinSize) return std::nullopt;
  const size_t length = kMinSize + data.size();
  std::vector<uint8_t> out(length);
  out[0] = kHead0;
  out[1] = kHead1;
  byteio::put_u16be(out.data() + kLengthOffset, static_cast<uint16_t>(length));
  out[kCommandOffset] = command;
  std::copy(data.begin(), data.end(), out.begin() + kDataOffset);
  seal(out);
  return out;
}

std::optional<PcLinkFrame> PcLinkFrame::decode(std::span<const uint8_t> bytes, size_t capacity) {
  const Scan s = check(bytes, capacity);
  if (s.check != Check::kComplete) return std::nullopt;
  PcLinkFrame f;
  f.command = bytes[kCommandOffset];
  // The sum byte is left out: a frame of length 9 gives the 3 data bytes 5 to 7.
  f.data.assign(bytes.begin() + kDataOffset, bytes.begin() + static_cast<std::ptrdiff_t>(s.length - 1));
  return f;
}

void PcLinkFrame::seal(std::span<uint8_t> frame) {
  if (frame.empty()) return;
  frame.back() = getCheckSum(frame.first(frame.size() - 1));
}

std::array<uint8_t, 7> PcLinkFrame::standardAnswer(uint8_t command, uint8_t status) {
  std::array<uint8_t, 7> a{kHead0, kHead1, 0x00, 0x07, command, status, 0};
  seal(a);
  return a;
}

std::array<uint8_t, 9> PcLinkFrame::transferAnswer(uint8_t command, uint16_t packet, uint8_t status) {
  std::array<uint8_t, 9> a{kHead0, kHead1, 0x00, 0x09, command, 0, 0, status, 0};
  byteio::put_u16be(a.data() + 5, packet);
  seal(a);
  return a;
}

std::array<uint8_t, 10> PcLinkFrame::writeProgressAnswer(uint8_t command, uint16_t total, uint16_t current) {
  std::array<uint8_t, 10> a{kHead0, kHead1, 0x00, 0x0A, command, 0, 0, 0, 0, 0};
  byteio::put_u16be(a.data() + 5, total);
  byteio::put_u16be(a.data() + 7, current);
  seal(a);
  return a;
}
