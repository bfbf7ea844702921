#include "tools/projectbuilder/timers.h"

#include <span>

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

constexpr int32_t kOptionAbove = 25;

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

std::vector<RawRecord> timerRecords(uint32_t at, const TimerTimingDesc& t, std::span<const uint8_t> kind,
                                    uint32_t* end) {
  std::vector<uint8_t> head(8);
  const uint32_t timingAt = align4(at + 8);
  byteio::put_u32le(head.data(), t.word);
  byteio::put_u32le(head.data() + 4, timingAt);
  std::vector<uint8_t> timing = timingRecord(t);
  timing.insert(timing.end(), kind.begin(), kind.end());
  if (end != nullptr) *end = align4(timingAt + static_cast<uint32_t>(timing.size()));
  return {{at, std::move(head)}, {timingAt, std::move(timing)}};
}

std::vector<RawRecord> windowRecords(uint32_t at, const WindowCmpDesc& d, std::vector<uint8_t> fields,
                                     int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  l.fields = std::move(fields);
  l.control = d.control;
  l.control.display = true;
  if (version > kOptionAbove) {
    l.tail.resize(4 + VRegAddr::kSize);
    byteio::put_u32le(l.tail.data(), d.options);
    d.position.encode(l.tail.data() + 4);
  }
  return componentRecords(at, l, version, end, nullptr);
}

}  // namespace

std::vector<uint8_t> timingRecord(const TimerTimingDesc& t) {
  std::vector<uint8_t> b(28);
  byteio::put_i32le(b.data(), t.interval);
  b[4] = t.mode;
  b[5] = t.delay;
  b[6] = t.trigger;
  t.triggerReg.encode(b.data() + 8);
  byteio::put_i32le(b.data() + 24, t.repeat);
  return b;
}

std::vector<RawRecord> dataTranTimerRecords(uint32_t at, const DataTranTimerDesc& d, uint32_t* end) {
  uint8_t k[2 * VRegAddr::kSize];
  d.source.encode(k);
  d.dest.encode(k + VRegAddr::kSize);
  return timerRecords(at, d.timing, k, end);
}

std::vector<RawRecord> macroTimerRecords(uint32_t at, const MacroTimerDesc& d, uint32_t* end) {
  uint8_t k[4];
  byteio::put_u32le(k, d.macro);
  return timerRecords(at, d.timing, k, end);
}

std::vector<RawRecord> modeSetTimerRecords(uint32_t at, const ModeSetTimerDesc& d, uint32_t* end) {
  uint8_t k[VRegAddr::kSize + 20];
  d.target.encode(k);
  for (int i = 0; i < 5; ++i) byteio::put_i32le(k + VRegAddr::kSize + 4 * i, d.words[i]);
  return timerRecords(at, d.timing, k, end);
}

std::vector<RawRecord> directWindowRecords(uint32_t at, const WindowCmpDesc& d, int32_t version,
                                           uint32_t* end) {
  std::vector<uint8_t> f(4);
  byteio::put_u16le(f.data(), static_cast<uint16_t>(d.winNo));
  return windowRecords(at, d, std::move(f), version, end);
}

std::vector<RawRecord> indirectWindowRecords(uint32_t at, const WindowCmpDesc& d, int32_t version,
                                             uint32_t* end) {
  return windowRecords(at, d, {}, version, end);
}

}  // namespace project_builder
