// Writer of the chart print record that a trend sampler names: the many-state part (its register
// is the trigger register, its state texts the trigger descriptions), then the printer's 96 bytes
// field by field.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/graph_records.h"
#include "tools/projectbuilder/plc_views.h"
#include "tools/projectbuilder/wordmodes.h"

namespace project_builder {

// Flags of the chart print record.
namespace chart_print {
constexpr uint32_t pageMode(int m) { return static_cast<uint32_t>(m & 7); }
inline constexpr uint32_t kAxes = 1u << 3;
inline constexpr uint32_t kTimeMarks = 1u << 4;
inline constexpr uint32_t kYLabels = 1u << 5;
inline constexpr uint32_t kRefLine1 = 1u << 6;
inline constexpr uint32_t kRefLine2 = 1u << 7;
inline constexpr uint32_t kTrigMarks = 1u << 8;
inline constexpr uint32_t kTrigTime = 1u << 9;
inline constexpr uint32_t kTrigValue = 1u << 10;
inline constexpr uint32_t kShortTime = 1u << 11;
inline constexpr uint32_t kChannelUnits = 1u << 12;
inline constexpr uint32_t kTrigDesc = 1u << 13;
inline constexpr uint32_t kDescInTimeBand = 1u << 14;
}  // namespace chart_print

inline constexpr size_t kChartPrintFieldsSize = 96;

struct ChartPrintDesc {
  WordModeFace face;
  uint32_t flags = 0;
  int32_t chartHeight = 100;
  int32_t step = 4;
  int32_t timeMarkEvery = 5;
  uint32_t yDivisions = 4;
  uint32_t channel = 0;
  uint32_t refValue1 = 0, refValue2 = 0;
  ChartPen axisPen;
  RecordFont labelFont;
  ChartPen refPen1;
  ChartPen refPen2;
  ChartPen trigPen;
  RecordFont trigFont;
};

// The printer's 96 bytes (the reserved ones 0).
std::vector<uint8_t> chartPrintFields(const ChartPrintDesc& d);
// The record and what it points to, placed by p; the record's offset (a sampler's chartPrint).
int32_t placeChartPrint(RecordPlacer& p, const ChartPrintDesc& d, int32_t formatVersion);

}  // namespace project_builder
