// The history stores in battery SRAM as start-up reads them back from the board's dev/sram-mmap:
// byte 0 picks a trend store (bytes 1-6: the project's capacity, sample size, channels and values
// per channel; bytes 8-11: where the image lies behind the SRAM's first 1,024 bytes) or the event ring (bytes
// 1-2: the recipe words in front of it, 3-4: the records configured, 5-8: the counters LW 10015 and LW 10018,
// byte 9: the events of the list). The input from byte 12 lies in the SRAM where the image or the ring
// begins. A store that goes on is read through every sample or record and written once more. The SRAM file
// and the counters are put back after each input.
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
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRwObj.h"
#include "shared/byteio.h"

namespace {

constexpr size_t kImageAt = 12;
constexpr uint64_t kImageMax = 1u << 20;

// The bytes over the SRAM file from byte `at`, as far as the file goes.
void putSram(uint64_t at, std::span<const uint8_t> bytes) {
  const std::string path = fuzz::board() + "/dev/sram-mmap";
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec || at >= size) return;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), size - at));
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

void setWord(int lw, uint16_t v) {
  uint8_t b[2];
  byteio::put_u16le(b, v);
  VLwObj::Instance().writeLwDat(lw, b);
}

void trendStore(const uint8_t* data, std::span<const uint8_t> image) {
  VTrendCtrlInfo c;
  c.capacity = byteio::get_u16le(data + 1) % 1024;
  c.sampleSize = byteio::get_u16le(data + 3) % 2048;
  c.channels = data[5];
  c.valuesPerChannel = data[6];
  if (TrendHoldImage::size(c) > kImageMax) c.capacity %= 16;
  // Odd and far addresses too: the store must refuse what does not lie in the SRAM.
  const uint64_t address = VRwObj::kRwFirstByte + uint64_t{byteio::get_u32le(data + 8) % 0x40000};
  putSram(address, image);
  VRwMemTrend s(fuzz::sramTrendHead(), c, static_cast<uint32_t>(address), 0, nullptr);
  s.init();
  if (!s.hasImage()) return;
  const VTrendCtrlInfo& k = s.ctrl();
  fuzz::mustHold(k.capacity == c.capacity && k.sampleSize == c.sampleSize && k.channels == c.channels &&
                     k.valuesPerChannel == c.valuesPerChannel,
                 "the SRAM changed the store's shape");
  fuzz::mustHold(k.held <= k.capacity && k.nextSlot < k.capacity, "counters outside the image");
  std::vector<uint8_t> sample(k.sampleSize + 1);
  for (uint32_t i = 0; i <= k.held; ++i) {
    fuzz::mustHold(s.loadData(sample.data(), i) == (i < k.held ? static_cast<int>(k.sampleSize) : -1),
                   "a sample read");
    timeval t{};
    fuzz::mustHold(s.loadTime(&t, i) == (k.held > 0 ? 8 : -1), "a sample time read");
  }
  s.storeData(sample.data(), 0, k.sampleSize);
  s.readyToNext();
  fuzz::mustHold(s.held() <= s.capacity() && s.ctrl().nextSlot < s.capacity(), "the next sample's slot");
}

void eventRing(const uint8_t* data, std::span<const uint8_t> slots) {
  const int32_t recipeWords = byteio::get_u16le(data + 1);
  const int32_t configured = byteio::get_u16le(data + 3);
  setWord(SramEventRing::kCountLw, byteio::get_u16le(data + 5));
  setWord(SramEventRing::kNextLw, byteio::get_u16le(data + 7));
  VEventObj::event_list_amount = data[9] % 16;
  putSram(static_cast<uint64_t>(SramEventRing::start(recipeWords)), slots);
  static VEventRecord ring[VEventObj::kRingSlots];
  std::fill(std::begin(ring), std::end(ring), VEventRecord{});
  VRwEvt s(recipeWords, configured);
  const int n = s.load(ring);
  fuzz::mustHold(n >= 0 && n <= VEventObj::kRingSlots && n <= std::max(s.capacity(), 0),
                 "more records than the ring");
  for (int i = 0; i < n; ++i)
    fuzz::mustHold(
        ring[i].eventIdx >= 0 && static_cast<uint32_t>(ring[i].eventIdx) < VEventObj::event_list_amount,
        "a record of an event outside the list");
  // The newest record changed once more (an acknowledgement), then the catch-up of the ring.
  if (n > 0) s.store(ring[n - 1], 1, 1, 0);
  const VEvtCtrlInfo ctrl{static_cast<uint32_t>(n), static_cast<uint32_t>(n) % VEventObj::kRingSlots};
  s.check(ctrl, ring);
  VEventObj::event_list_amount = 0;
  setWord(SramEventRing::kCountLw, 0);
  setWord(SramEventRing::kNextLw, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::KeptFile sram("/dev/sram-mmap");
  static const bool once = [] {
    fuzz::mapLocalWords();
    return true;
  }();
  (void)once;
  if (size < kImageAt) return 0;
  const std::span<const uint8_t> rest(data + kImageAt, size - kImageAt);
  if ((data[0] & 1) == 0)
    trendStore(data, rest);
  else
    eventRing(data, rest);
  sram.restore();
  return 0;
}
