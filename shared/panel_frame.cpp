/*
 * Builds frames around a RegPack and recognises them in received bytes. A receiver can drop what
 * lies before findStart, call check as bytes arrive until a frame is complete, and let decode hand
 * out the address, the port and a view of the pack. check keeps no state, so it judges the bytes
 * afresh from the first one at each call.
 */
#include "shared/panel_frame.h"

#include <cstring>

#include "shared/byteio.h"
#include "shared/checksum.h"

namespace panel_frame {

size_t encode(std::span<const uint8_t> pack, uint32_t ipv4, uint16_t port, std::span<uint8_t> out) {
  const size_t size = frameSize(pack.size());
  if (pack.size() < kMinPack || size > 0xFFFF || out.size() < size) return 0;
  uint8_t* p = out.data();
  p[0] = kSync0;
  p[1] = kSync1;
  byteio::put_u16be(p + 2, static_cast<uint16_t>(size));
  p[4] = kMark;
  byteio::put_u32be(p + 5, ipv4);
  byteio::put_u16be(p + 9, port);
  std::memcpy(p + kPackPos, pack.data(), pack.size());
  p[size - 1] = getCheckSum(p, static_cast<int>(size - 1));
  return size;
}

std::vector<uint8_t> encode(std::span<const uint8_t> pack, uint32_t ipv4, uint16_t port) {
  std::vector<uint8_t> out(frameSize(pack.size()));
  // A refused pack gives 0 here, so the caller gets an empty vector.
  out.resize(encode(pack, ipv4, port, out));
  return out;
}

size_t findStart(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kSync0) continue;
    if (i + 1 == bytes.size() || bytes[i + 1] == kSync1) return i;
  }
  return bytes.size();
}

regpack::FrameCheck check(std::span<const uint8_t> bytes, size_t maxFrame) {
  using regpack::FrameFault;
  using regpack::FrameStatus;
  regpack::FrameCheck fc;
  auto bad = [&fc](FrameFault f) {
    fc.status = FrameStatus::Bad;
    fc.fault = f;
    return fc;
  };
  // Each sync byte is tested as soon as it is there, so a wrong start fails before the length has
  // arrived.
  if ((!bytes.empty() && bytes[0] != kSync0) || (bytes.size() > 1 && bytes[1] != kSync1))
    return bad(FrameFault::Length);
  if (bytes.size() < 4) return fc;
  const size_t len = byteio::get_u16be(bytes.data() + 2);
  fc.declared = static_cast<uint16_t>(len);
  // L is judged before its bytes are awaited: under the default limit a corrupt 0xFFFF fails at
  // once instead of waiting for 65535 bytes.
  if (len < kOverhead + kMinPack || len > maxFrame) return bad(FrameFault::Length);
  if (bytes.size() > 4 && bytes[4] != kMark) return bad(FrameFault::Length);
  if (bytes.size() < len) return fc;
  fc.computedSum = getCheckSum(bytes.data(), static_cast<int>(len - 1));
  fc.receivedSum = bytes[len - 1];
  if (fc.computedSum != fc.receivedSum) return bad(FrameFault::Sum);
  // The RegPack inside must end exactly where the frame says it does.
  if (byteio::get_u16le(bytes.data() + kPackPos + regpack::kLenPos) + regpack::kHeadSize != len - kOverhead)
    return bad(FrameFault::Length);
  fc.status = FrameStatus::Complete;
  fc.size = len;
  return fc;
}

std::optional<Frame> decode(std::span<const uint8_t> frame) {
  // With the given size as the limit, an L beyond it is Bad, not NeedMore; the size comparison
  // below refuses bytes behind the frame.
  regpack::FrameCheck fc = check(frame, frame.size());
  if (fc.status != regpack::FrameStatus::Complete || fc.size != frame.size()) return std::nullopt;
  Frame f;
  f.ipv4 = byteio::get_u32be(frame.data() + 5);
  f.port = byteio::get_u16be(frame.data() + 9);
  f.pack = frame.subspan(kPackPos, frame.size() - kOverhead);
  return f;
}

}  // namespace panel_frame
