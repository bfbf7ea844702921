// Writers of the two views of a trend sampler: the history trend (the X/Y charts' layout with a
// trend sampler's index and one-dimensional channels) and the sample data list (the chart part
// without its extension, then the table record, the column titles and the history selection
// register). Channel, grid and title records are placed behind the component's record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/charts.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace project_builder {

inline constexpr int32_t kCmpHistoryTrend = 0x504;
inline constexpr int32_t kCmpSampDataList = 0x509;
// Table flags of the sample list.
inline constexpr uint32_t kSampListColumnLines = 0x02;
inline constexpr uint32_t kSampListHistory = 0x04;
inline constexpr uint32_t kSampListNumbers = 0x08;
inline constexpr uint32_t kSampListNewestFirst = 0x10;
inline constexpr uint32_t kSampListByDate = 0x20;

// reg: the browse-control register; index: among the trend samplers.
using HistoryTrendDesc = XYChartDesc;

// A channel's value column: its label (none: no column) and format (integer digits, decimal digits).
struct SampColumn {
  std::optional<std::u16string> label;
  std::array<uint8_t, 4> format{};
};

struct SampDataListDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // with the frame
  VRegAddr reg;
  VRegAddr unused;
  int16_t index = 0;
  ChartPartDesc chart;              // no extension is written
  std::vector<SampColumn> columns;  // beside chart.channels
  TableDesc form;                   // its table fields, text colour and height (the rectangle above is used)
  std::optional<TableTitle> date, time, number;
  VRegAddr selection;  // with kSampListHistory: which day file
};

std::vector<RawRecord> historyTrendRecords(uint32_t at, const HistoryTrendDesc& d, int32_t format,
                                           uint32_t* end = nullptr);
std::vector<RawRecord> sampDataListRecords(uint32_t at, const SampDataListDesc& d, int32_t format,
                                           uint32_t* end = nullptr);

}  // namespace project_builder
