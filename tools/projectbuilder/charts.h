// Writers of the chart components: the chart part every chart record ends with (channels,
// direction, display block, grid and, from format 27 on, the extension with the display-dots
// register), the oscillograph with its own sampler settings, and the three X/Y charts of a diagram
// sampler. The channel and grid records are placed behind the component's record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/graph_records.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

// Type codes.
inline constexpr int32_t kCmpOscillograph = 0x505;
inline constexpr int32_t kCmpXY = 0x506;
inline constexpr int32_t kCmpTrackXY = 0x507;
inline constexpr int32_t kCmpTrendXY = 0x508;
inline constexpr uint32_t kChartExDotsReg = 1u << 0;

struct ChartPartDesc {
  std::vector<GraphChannelDesc> channels;
  uint32_t direction = 1;  // 0-3, the low byte of the direction word (format 24 on)
  // The display block's two record offsets (format 25 on); 0 none.
  int32_t visibility = 0, regOffsets = 0;
  std::optional<GraphGridDesc> grid;  // format 26 on
  uint32_t exFlags = 0;               // format 27 on
  VRegAddr dotsReg;
};

struct OscillographDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr block;    // each element one channel
  VRegAddr control;  // with sampler flags bit 2
  uint32_t cycle = 1;
  uint16_t pages = 1, dots = 100, flags = 0, sampsPerRecord = 1;
  VRegAddr browse;  // the browse-control register (sampler flags bit 1)
  VRegAddr time;
  ChartPartDesc chart;
};

struct XYChartDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;  // the browse-control register
  VRegAddr time;
  int16_t index = 0;  // among the diagram samplers
  ChartPartDesc chart;
};

// The chart part's bytes with its channel records and grid at these offsets; dims 1 or 2.
std::vector<uint8_t> chartPartBytes(const ChartPartDesc& d, int32_t format,
                                    const std::vector<int32_t>& channels, int32_t grid);

// The component's record at `at` and its records behind it; *end the first free offset (a multiple
// of 4). dims: 2 for VCmpXY and VCmpTrackXY, 1 for VCmpTrendXY.
std::vector<RawRecord> oscillographRecords(uint32_t at, const OscillographDesc& d, int32_t format,
                                           uint32_t* end = nullptr);
std::vector<RawRecord> xyChartRecords(uint32_t at, const XYChartDesc& d, int dims, int32_t format,
                                      uint32_t* end = nullptr);

}  // namespace project_builder
