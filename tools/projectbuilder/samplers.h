// Writers of the trend and diagram sampler records: the fixed head (channel block, control
// register, cycle, sizes, flags, SRAM word offset), the CSV settings from format 16 on, and for a
// sampler that is not private, from format 24 on, the full form with the trigger register, the
// channel records, the chart print settings and, from format 26 on, the extra flags and the cycle
// register.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/csv_record.h"
#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/file_layout.h"
#include "tools/projectbuilder/graph_records.h"

namespace project_builder {

// Sampler flags.
inline constexpr uint16_t kSampDiagramFullPages = 1u << 0;
inline constexpr uint16_t kSampControlReg = 1u << 2;
inline constexpr uint16_t kSampTriggerWriteBack = 1u << 3;
inline constexpr uint16_t kSampTimes = 1u << 5;
inline constexpr uint16_t kSampSram = 1u << 6;
inline constexpr uint16_t kSampStopWhenFull = 1u << 7;
inline constexpr uint16_t kSampHoldFile = 1u << 11;
inline constexpr uint16_t kSampCsv = 1u << 12;
inline constexpr uint16_t kSampCycleInTicks = 1u << 13;
constexpr uint16_t sampMedium(int m) { return static_cast<uint16_t>((m & 7) << 8); }
// Trigger modes: 0 timed, 1 rising edge, 2 falling edge, 3 any change.
constexpr uint16_t sampTrigger(int mode) { return static_cast<uint16_t>((mode & 3) << 14); }
inline constexpr uint32_t kSampExCycleReg = 1u << 0;
// The field of the CSV settings' offset in the record.
inline constexpr uint32_t kSamplerCsvAt = 48;

struct SamplerDesc {
  VRegAddr block;
  VRegAddr control;
  uint32_t cycle = 1;
  uint16_t pages = 1;
  uint16_t dots = 100;
  uint16_t flags = 0;
  uint16_t sampsPerRecord = 1;
  uint32_t sramWord = 0;
  int32_t csvSettings = 0;
  // The CSV history's settings: placed beside the record, their offset written in place of
  // csvSettings (format 16 on).
  std::optional<CsvSettingsRecord> csv;
  VRegAddr trigger;
  std::vector<GraphChannelDesc> channels;
  // Written as the channel count in place of the number of channels (a damaged record).
  std::optional<uint32_t> channelCount;
  int32_t chartPrint = 0;
  uint32_t extraFlags = 0;
  VRegAddr cycleReg;
};

// Whether a record of this format is written in its full form.
constexpr bool samplerFullForm(int32_t format, bool isPrivate) { return format > 23 && !isPrivate; }

// The record's bytes with its channel records at these file offsets (the full form writes one
// offset per channel, 0 for those missing).
std::vector<uint8_t> samplerRecord(const SamplerDesc& d, int32_t format, bool isPrivate,
                                   const std::vector<int32_t>& channelOffsets);
// Places the channel records and the CSV settings, then the record; the record's offset.
int32_t placeSampler(RecordPlacer& p, const SamplerDesc& d, int32_t format, bool isPrivate = false);
// The record and its channel records added to a file being laid out, the channel offsets linked.
Ref addSampler(FileLayout& f, const SamplerDesc& d, int32_t format);

}  // namespace project_builder
