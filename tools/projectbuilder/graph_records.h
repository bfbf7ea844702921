// Writers of the chart records: the trend channel (44 bytes) and the X/Y channel (60 bytes) that
// samplers and chart components point to, the value column of a sample list (a trend channel
// whose pen field names its label), and the chart grid (20 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

inline constexpr size_t kTrendChannelRecordSize = 44;
inline constexpr size_t kXyChannelRecordSize = 60;
inline constexpr size_t kGraphGridRecordSize = 20;
inline constexpr uint32_t kChannelStyleValueColumn = 1u << 31;

// The 8-byte pen of chart records.
struct ChartPen {
  uint8_t style = 1;
  uint8_t reserved = 0;
  int16_t width = 1;
  uint32_t colour = 1;
};
// The pen's 8 bytes at p.
void putPen(uint8_t* p, const ChartPen& pen);

// The style word of a channel: node type, link type and node size in their bits.
constexpr uint32_t channelStyle(int nodeType, int linkType, int nodeSize, bool limitsReg = false) {
  return (static_cast<uint32_t>(nodeType & 0xF) << 8) | (static_cast<uint32_t>(linkType & 0xF) << 12) |
         (static_cast<uint32_t>(nodeSize & 0xF) << 16) | (limitsReg ? 1u : 0u);
}

struct GraphChannelDesc {
  uint8_t reserved = 0;
  uint8_t dataType = 0;
  std::array<uint8_t, 2> head{};  // bytes 2-3 (extra bytes and dimensions of an X/Y record)
  int32_t highLimit1 = 0;
  int32_t lowLimit1 = 0;
  int32_t highLimit2 = 0;  // X/Y only
  int32_t lowLimit2 = 0;   // X/Y only
  ChartPen pen;
  uint32_t style = 0;
  VRegAddr limitsReg;
  uint32_t nodeColour = 0;
  // The last 8 bytes of an X/Y record (the editor's label word and column format).
  std::array<uint8_t, 8> xyTail{};
};

// The record of a trend channel (1 dimension) or an X/Y channel (2 dimensions).
std::vector<uint8_t> graphChannelRecord(const GraphChannelDesc& d, int dimensions);

// A trend channel shown as a labelled value column: the label text record placed by p, its offset
// and the column format (integer digits, decimal digits, 2 reserved bytes) in the pen field, and
// bit 31 of the style word set.
std::vector<uint8_t> valueColumnRecord(RecordPlacer& p, GraphChannelDesc d, const std::u16string& label,
                                       std::array<uint8_t, 4> format);

struct GraphGridDesc {
  int32_t rows = 0;
  int32_t cols = 0;
  ChartPen pen;
  uint32_t background = 0;
};
std::vector<uint8_t> graphGridRecord(const GraphGridDesc& d);

}  // namespace project_builder
