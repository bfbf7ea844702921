// Readers of what the history stores write, for tests: a trend image as it lies in battery SRAM
// and in memory, a trend hold file (its head, then the whole image), and an event hold file. They
// decode the bytes from the layouts alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace project_builder {

struct StoreHeadView {
  std::array<uint8_t, 4> tag{};
  uint32_t owner = 0;
  uint32_t stamp = 0;
  uint32_t medium = 0;
  bool operator==(const StoreHeadView&) const = default;
};

struct TrendImageView {
  StoreHeadView head;
  uint32_t capacity = 0;
  uint32_t held = 0;
  uint32_t sampleSize = 0;
  uint32_t nextSlot = 0;
  uint32_t channels = 0;
  uint16_t valuesPerChannel = 0;
  uint16_t zero = 0;  // the 16 bits behind the values per channel
  // By slot: seconds and microseconds, and the sample's bytes.
  std::vector<std::array<uint32_t, 2>> times;
  std::vector<std::vector<uint8_t>> samples;

  // The slot of the sample i places back from the newest.
  uint32_t slotBack(uint32_t i) const { return (nextSlot + capacity - 1 - i % capacity) % capacity; }
};

// Bytes of a trend image of this shape: (sample size + 8) x capacity + 40.
uint64_t trendImageSize(uint32_t capacity, uint32_t sampleSize);
// Encodes a store head as 16 bytes.
std::array<uint8_t, 16> storeHeadBytes(const StoreHeadView& h);
// The image at the start of bytes; nothing when its head and control block are not all there or
// the image its control block describes passes the end.
std::optional<TrendImageView> readTrendImage(std::span<const uint8_t> bytes);
// A hold file: the file's head, then the image; nothing when the two heads differ or the image is
// short.
std::optional<TrendImageView> readTrendHoldFile(std::span<const uint8_t> bytes);

struct EventHoldView {
  StoreHeadView head;
  uint32_t count = 0;
  uint32_t next = 0;
  std::vector<std::array<uint8_t, 32>> records;  // the slots the file holds in full
};
std::optional<EventHoldView> readEventHoldFile(std::span<const uint8_t> bytes);

}  // namespace project_builder
