// The hold files of the history stores, read back at start as a store on a disk finds them: byte 0
// picks a trend store (bytes 1-6: the project's capacity, sample size, channels and values per
// channel) or the event store (byte 1: the events of the list); the file on the board's SD card is
// the store's head followed by the input from byte 8. A store that goes on from its file is then
// read through every sample or record and written once more, as the panel goes on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/store_heads.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VEventStore.h"
#include "gui/history/VHoldImage.h"
#include "gui/history/VTrendStore.h"
#include "shared/byteio.h"

namespace {

constexpr size_t kFileAt = 8;
// The largest trend image the harness lets the header ask for.
constexpr uint64_t kImageMax = 1u << 20;
const std::string& holdFolder() {
  static const std::string dir = fuzz::board() + "/disk/sd/historystore";
  return dir;
}

// The file as the disk holds it: the store's head, then the bytes behind the input's header.
void putHoldFile(const char* name, const VFileStoreHead& head, std::span<const uint8_t> body) {
  std::error_code ec;
  std::filesystem::remove_all(holdFolder(), ec);
  std::filesystem::create_directories(holdFolder(), ec);
  uint8_t h[VFileStoreHead::kSize];
  head.encode(h);
  std::ofstream out(holdFolder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(h), sizeof h);
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

void trendStore(const uint8_t* data, std::span<const uint8_t> body) {
  VTrendCtrlInfo c;
  c.capacity = byteio::get_u16le(data + 1) % 1024;
  c.sampleSize = byteio::get_u16le(data + 3) % 2048;
  c.channels = data[5];
  c.valuesPerChannel = data[6];
  if (TrendHoldImage::size(c) > kImageMax) c.capacity %= 16;
  const VFileStoreHead head = fuzz::holdHead(".trd");
  putHoldFile("h0000.trd", head, body);
  VUsbTrend s(head, c, 0, nullptr);
  s.init();
  if (!s.hasImage()) return;
  const VTrendCtrlInfo& k = s.ctrl();
  fuzz::mustHold(k.capacity == c.capacity && k.sampleSize == c.sampleSize && k.channels == c.channels &&
                     k.valuesPerChannel == c.valuesPerChannel,
                 "a hold file changed the store's shape");
  fuzz::mustHold(k.held <= k.capacity && (k.capacity == 0 || k.nextSlot < k.capacity),
                 "counters outside the image");
  std::vector<uint8_t> sample(k.sampleSize + 1);
  for (uint32_t i = 0; i <= k.held; ++i) {
    fuzz::mustHold(s.loadData(sample.data(), i) == (i < k.held ? static_cast<int>(k.sampleSize) : -1),
                   "a sample read");
    timeval t{};
    fuzz::mustHold(s.loadTime(&t, i) == (k.held > 0 ? 8 : -1), "a sample time read");
  }
  // The next sample goes on from the file's counters.
  s.storeData(sample.data(), 0, k.sampleSize);
  s.readyToNext();
  fuzz::mustHold(s.held() <= s.capacity() && s.ctrl().nextSlot < s.capacity(), "the next sample's slot");
}

void eventStore(const uint8_t* data, std::span<const uint8_t> body) {
  // The records name events of a list of this many; load looks at no more of the list.
  VEventObj::event_list_amount = data[1] % 16;
  const VFileStoreHead head = fuzz::holdHead(".evt");
  putHoldFile("h0000.evt", head, body);
  static VEventRecord ring[VEventObj::kRingSlots];
  std::fill(std::begin(ring), std::end(ring), VEventRecord{});
  VUsbEvt s(head, 0);
  const int n = s.load(ring);
  fuzz::mustHold(n >= 0 && n <= VEventObj::kRingSlots, "more records than the ring");
  for (int i = 0; i < n; ++i)
    fuzz::mustHold(
        ring[i].eventIdx >= 0 && static_cast<uint32_t>(ring[i].eventIdx) < VEventObj::event_list_amount,
        "a record of an event outside the list");
  // The catch-up of the first change: the file's control against the ring just loaded.
  const VEvtCtrlInfo ctrl{static_cast<uint32_t>(n), static_cast<uint32_t>(n) % VEventObj::kRingSlots};
  s.check(ctrl, ring);
  VEventObj::event_list_amount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    fuzz::board();
    fuzz::mapLocalWords();
    return true;
  }();
  (void)once;
  if (size < kFileAt) return 0;
  const std::span<const uint8_t> body(data + kFileAt, size - kFileAt);
  if ((data[0] & 1) == 0)
    trendStore(data, body);
  else
    eventStore(data, body);
  return 0;
}
