// The frame that carries a RegPack between panels over the serial line and the USB device link:
//
//   0     0x5A
//   1     0xA5
//   2-3   L, the length of the whole frame, big-endian (RegPack + 12)
//   4     0x55
//   5-8   IPv4 address of the target server, most significant byte first (0 when unknown)
//   9-10  TCP port of the target server, big-endian (0 when unknown)
//   11 .. L-2  the RegPack, request or answer
//   L-1   8-bit sum of bytes 0 .. L-2
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/regpack.h"

namespace panel_frame {

inline constexpr uint8_t kSync0 = 0x5A;
inline constexpr uint8_t kSync1 = 0xA5;
inline constexpr uint8_t kMark = 0x55;
inline constexpr size_t kPackPos = 11;
inline constexpr size_t kOverhead = 12;    // bytes around the RegPack
inline constexpr size_t kMinPack = 11;     // a RegPack has at least its head and a sum byte
inline constexpr size_t kMaxFrame = 8192;  // one link read

constexpr size_t frameSize(size_t packBytes) { return packBytes + kOverhead; }
static_assert(frameSize(regpack::kAddrRequestSize) == 40);

// Wraps a RegPack; returns the frame size, 0 when out is too small or the pack is shorter than 11
// bytes or too long for a 16-bit L.
size_t encode(std::span<const uint8_t> pack, uint32_t ipv4, uint16_t port, std::span<uint8_t> out);
std::vector<uint8_t> encode(std::span<const uint8_t> pack, uint32_t ipv4, uint16_t port);

// Where a frame may start in received bytes: the index of the first 0x5A 0xA5 pair, or of a 0x5A
// that ends the bytes (its partner may still come); bytes.size() when neither is there. Everything
// before it is noise to drop.
size_t findStart(std::span<const uint8_t> bytes);

// bytes begin at a frame's first byte. NeedMore until L bytes are there; Bad for a wrong sync,
// an L below 23 or above maxFrame, a wrong mark byte, a wrong sum, or an inner RegPack whose N + 10
// is not L - 12; Complete with size L otherwise (bytes after it belong to the next frame).
regpack::FrameCheck check(std::span<const uint8_t> bytes, size_t maxFrame = kMaxFrame);

struct Frame {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  std::span<const uint8_t> pack;  // view into the decoded bytes
};

// Decodes one whole frame (exactly L bytes, checked as `check` does). The RegPack's own sum is left
// to the RegPack decoder.
std::optional<Frame> decode(std::span<const uint8_t> frame);

}  // namespace panel_frame
