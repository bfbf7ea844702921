/*
 * Decodes stored trend and event history into views that own copies of the bytes. A trend image is
 * a 16-byte head, a 24-byte control block, one 8-byte time per slot and then the samples; a hold
 * file is checked for its extra head and the rest decoded as such an image. Counters such as held
 * and next are returned as stored.
 */
#include "tools/projectbuilder/history_images.h"

#include <algorithm>
#include <cstring>

#include "shared/byteio.h"

namespace project_builder {

namespace {

// Reads 16 bytes at p, so callers check the size first.
StoreHeadView headAt(const uint8_t* p) {
  StoreHeadView h;
  std::memcpy(h.tag.data(), p, 4);
  h.owner = byteio::get_u32le(p + 4);
  h.stamp = byteio::get_u32le(p + 8);
  h.medium = byteio::get_u32le(p + 12);
  return h;
}

}  // namespace

// For example, 100 slots of 4-byte samples take (4 + 8) x 100 + 40 = 1240 bytes.
uint64_t trendImageSize(uint32_t capacity, uint32_t sampleSize) {
  return (uint64_t{sampleSize} + 8) * capacity + 40;
}

std::array<uint8_t, 16> storeHeadBytes(const StoreHeadView& h) {
  std::array<uint8_t, 16> b{};
  std::memcpy(b.data(), h.tag.data(), 4);
  byteio::put_u32le(b.data() + 4, h.owner);
  byteio::put_u32le(b.data() + 8, h.stamp);
  byteio::put_u32le(b.data() + 12, h.medium);
  return b;
}

std::optional<TrendImageView> readTrendImage(std::span<const uint8_t> bytes) {
  if (bytes.size() < 40) return std::nullopt;
  const uint8_t* p = bytes.data();
  TrendImageView v;
  v.head = headAt(p);
  v.capacity = byteio::get_u32le(p + 16);
  v.held = byteio::get_u32le(p + 20);
  v.sampleSize = byteio::get_u32le(p + 24);
  v.nextSlot = byteio::get_u32le(p + 28);
  v.channels = byteio::get_u32le(p + 32);
  v.valuesPerChannel = byteio::get_u16le(p + 36);
  v.zero = byteio::get_u16le(p + 38);
  // Must precede the loop, whose reads are governed by the capacity and sample size found in the
  // image. Longer input is accepted.
  if (trendImageSize(v.capacity, v.sampleSize) > bytes.size()) return std::nullopt;
  const uint8_t* t = p + 40;
  const uint8_t* d = t + 8 * size_t{v.capacity};
  // Slots are read in storage order, whatever held says, so that slotBack() can index both
  // vectors.
  for (uint32_t s = 0; s < v.capacity; ++s) {
    v.times.push_back({byteio::get_u32le(t + 8 * size_t{s}), byteio::get_u32le(t + 8 * size_t{s} + 4)});
    const uint8_t* at = d + size_t{s} * v.sampleSize;
    v.samples.emplace_back(at, at + v.sampleSize);
  }
  return v;
}

std::optional<TrendImageView> readTrendHoldFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16 + 40) return std::nullopt;
  if (std::memcmp(bytes.data(), bytes.data() + 16, 16) != 0) return std::nullopt;
  return readTrendImage(bytes.subspan(16));
}

std::optional<EventHoldView> readEventHoldFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < 24) return std::nullopt;
  EventHoldView v;
  v.head = headAt(bytes.data());
  v.count = byteio::get_u32le(bytes.data() + 16);
  v.next = byteio::get_u32le(bytes.data() + 20);
  // Counts whole records only, at most 1024, and does not consult v.count: 70 bytes behind the 24
  // give 2 records, and the last 6 are dropped.
  const size_t n = std::min<size_t>((bytes.size() - 24) / 32, 1024);
  for (size_t s = 0; s < n; ++s) {
    std::array<uint8_t, 32> r{};
    std::memcpy(r.data(), bytes.data() + 24 + 32 * s, 32);
    v.records.push_back(r);
  }
  return v;
}

}  // namespace project_builder
