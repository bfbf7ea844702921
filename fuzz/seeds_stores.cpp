// Seeds of the history stores' targets: trend images and event rings as the stores write them,
// written with the stores' own encoders, in hold files and in battery SRAM.
#include <sys/time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "fuzz/store_heads.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VHoldImage.h"
#include "shared/byteio.h"

namespace fuzz::seeds {

namespace {

struct TrendShape {
  const char* name;
  uint16_t capacity, sampleSize;
  uint8_t channels, perChannel;
  uint32_t held, next;
};
// Part-filled, full and wrapped, one slot, wide samples.
constexpr TrendShape kTrends[] = {{"part_filled", 8, 4, 1, 2, 5, 5},
                                  {"wrapped", 8, 6, 3, 1, 8, 3},
                                  {"one_slot", 1, 2, 1, 1, 1, 0},
                                  {"wide", 4, 64, 8, 4, 2, 2}};

// The shape as the targets' header gives it: bytes 1-6.
Bytes shapeHeader(uint8_t kind, const TrendShape& t, size_t size) {
  Bytes h(size, 0);
  h[0] = kind;
  byteio::put_u16le(h.data() + 1, t.capacity);
  byteio::put_u16le(h.data() + 3, t.sampleSize);
  h[5] = t.channels;
  h[6] = t.perChannel;
  return h;
}

// The whole image of a store of that shape: head, control block, times, samples.
Bytes trendImage(const VFileStoreHead& head, const TrendShape& t) {
  VTrendCtrlInfo c;
  c.capacity = t.capacity;
  c.held = t.held;
  c.sampleSize = t.sampleSize;
  c.nextSlot = t.next;
  c.channels = t.channels;
  c.valuesPerChannel = t.perChannel;
  Bytes img(static_cast<size_t>(TrendHoldImage::size(c)), 0);
  TrendHoldImage::encodeFront(head, c, img.data());
  for (uint32_t s = 0; s < c.capacity; ++s) {
    VSampTime::encode(timeval{static_cast<time_t>(1700000000 + s), static_cast<suseconds_t>(s * 1000)},
                      img.data() + TrendHoldImage::timeAt(s));
    for (uint32_t b = 0; b < c.sampleSize; ++b)
      img[static_cast<size_t>(TrendHoldImage::dataAt(c, s)) + b] = static_cast<uint8_t>(s * 7 + b);
  }
  return img;
}

Bytes eventRecords(uint32_t n, int16_t events) {
  Bytes out(size_t{n} * VEventRecord::kSize);
  for (uint32_t i = 0; i < n; ++i) {
    VEventRecord r;
    r.eventIdx = static_cast<int16_t>(i % static_cast<uint32_t>(events));
    r.seqNo = i;
    r.flags = static_cast<uint8_t>(i % 3 == 0 ? VEventRecord::kActive : VEventRecord::kAcked);
    r.trigger = Time32{1700000000 + i, 0};
    r.ack = Time32{1700000100 + i, 0};
    r.encode(out.data() + size_t{i} * VEventRecord::kSize);
  }
  return out;
}

void holdSeeds() {
  for (const TrendShape& t : kTrends) {
    const Bytes img = trendImage(holdHead(".trd"), t);
    put("hold_files", std::string("trend_") + t.name, cat({shapeHeader(0, t, 8), img}));
  }
  // A file cut inside its samples: the rest of the image starts empty.
  const Bytes img = trendImage(holdHead(".trd"), kTrends[1]);
  put("hold_files", "trend_cut", cat({shapeHeader(0, kTrends[1], 8), std::span(img).first(img.size() - 20)}));
  struct Ring {
    const char* name;
    uint32_t count, next, records;
  };
  for (const Ring& r : {Ring{"events_part", 5, 5, 5}, Ring{"events_wrapped", 6, 2, 6},
                        Ring{"events_full", 1024, 17, 1024}, Ring{"events_short", 9, 9, 4}}) {
    uint8_t ctrl[EventHoldImage::Ctrl::kSize];
    EventHoldImage::Ctrl{r.count, r.next}.encode(ctrl);
    put("hold_files", r.name, cat({Bytes{1, 4, 0, 0, 0, 0, 0, 0}, ctrl, eventRecords(r.records, 4)}));
  }
}

void sramSeeds() {
  for (const TrendShape& t : kTrends) {
    Bytes h = shapeHeader(0, t, 12);
    byteio::put_u32le(h.data() + 8, 200);  // SRAM byte 1224
    put("sram_images", std::string("trend_") + t.name, cat({h, trendImage(sramTrendHead(), t)}));
  }
  struct Ring {
    const char* name;
    uint16_t recipeWords, configured, count, next;
    uint32_t records;
  };
  for (const Ring& r : {Ring{"events_part", 500, 100, 5, 5, 5}, Ring{"events_wrapped", 0, 8, 8, 3, 8},
                        Ring{"events_next_outside", 10, 4, 4, 9, 4}}) {
    Bytes h(12, 0);
    h[0] = 1;
    byteio::put_u16le(h.data() + 1, r.recipeWords);
    byteio::put_u16le(h.data() + 3, r.configured);
    byteio::put_u16le(h.data() + 5, r.count);
    byteio::put_u16le(h.data() + 7, r.next);
    h[9] = 4;
    put("sram_images", r.name, cat({h, eventRecords(r.records, 4)}));
  }
}

}  // namespace

void storeSeeds() {
  holdSeeds();
  sramSeeds();
}

}  // namespace fuzz::seeds
