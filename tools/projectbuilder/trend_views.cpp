#include "tools/projectbuilder/trend_views.h"

#include <algorithm>
#include <array>

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/graph_records.h"

namespace project_builder {

namespace {

// The list's chart part ends behind the grid pointer: the format that writes everything but the
// extension.
constexpr int32_t kWithoutExtension = 26;
constexpr size_t kHead = 8 + VRegAddr::kSize;

void putAddr(std::vector<uint8_t>& b, const VRegAddr& a) {
  const auto bytes = a.toBytes();
  b.insert(b.end(), bytes.begin(), bytes.end());
}
void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putHead(std::vector<uint8_t>& b, int16_t l, int16_t t, int16_t r, int16_t bo, const VRegAddr& reg) {
  for (int16_t v : {l, t, r, bo}) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  putAddr(b, reg);
}

}  // namespace

std::vector<RawRecord> historyTrendRecords(uint32_t at, const HistoryTrendDesc& d, int32_t format,
                                           uint32_t* end) {
  // The same fields as an X/Y chart's, with one-dimensional channels.
  return xyChartRecords(at, d, 1, format, end);
}

std::vector<RawRecord> sampDataListRecords(uint32_t at, const SampDataListDesc& d, int32_t format,
                                           uint32_t* end) {
  const int32_t partFormat = std::min(format, kWithoutExtension);
  const std::vector<int32_t> none(d.chart.channels.size(), 0);
  const size_t partSize = chartPartBytes(d.chart, partFormat, none, 0).size();
  const size_t size = kHead + VRegAddr::kSize + 2 + partSize + 48 + 8 + VRegAddr::kSize + 4;
  RecordPlacer p{(at + static_cast<uint32_t>(size) + 3u) & ~3u, {}};
  std::vector<int32_t> channels;
  for (size_t i = 0; i < d.chart.channels.size(); ++i) {
    const GraphChannelDesc& ch = d.chart.channels[i];
    const SampColumn* col = i < d.columns.size() ? &d.columns[i] : nullptr;
    if (col != nullptr && col->label)
      channels.push_back(p.place(valueColumnRecord(p, ch, *col->label, col->format)));
    else
      channels.push_back(p.place(graphChannelRecord(ch, 1)));
  }
  const int32_t grid =
      d.chart.grid && partFormat >= kWithoutExtension ? p.place(graphGridRecord(*d.chart.grid)) : 0;
  auto title = [&](const std::optional<TableTitle>& t) -> uint32_t {
    if (!t) return 0;
    const std::array<int16_t, 4> edges{0, 0, static_cast<int16_t>(t->width - 1),
                                       static_cast<int16_t>(t->height - 1)};
    return static_cast<uint32_t>(
        p.place(labelTextRecord(t->text, d.form.textColour, d.form.textHeight, d.form.titleAlign, edges)));
  };
  std::vector<uint8_t> b;
  putHead(b, d.left, d.top, d.right, d.bottom, d.reg);
  putAddr(b, d.unused);
  b.push_back(static_cast<uint8_t>(d.index & 0xFF));
  b.push_back(static_cast<uint8_t>((d.index >> 8) & 0xFF));
  const std::vector<uint8_t> part = chartPartBytes(d.chart, partFormat, channels, grid);
  b.insert(b.end(), part.begin(), part.end());
  const std::vector<uint8_t> form = tableRecord(d.form);
  b.insert(b.end(), form.begin(), form.end());
  putU32(b, title(d.date));
  putU32(b, title(d.time));
  putAddr(b, d.selection);
  putU32(b, title(d.number));
  std::vector<RawRecord> out{{at, std::move(b)}};
  for (RawRecord& r : p.out) out.push_back(std::move(r));
  if (end != nullptr) *end = p.next;
  return out;
}

}  // namespace project_builder
