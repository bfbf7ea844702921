/*
 * Packs the chart print settings into a fixed 96-byte block and places it, behind its face, among
 * the records of a placer shared with the caller. The new records are built from the placer's next
 * free offset, moved into its list, and the offset is then advanced past them.
 */
#include "tools/projectbuilder/chart_prints.h"

#include "shared/byteio.h"

namespace project_builder {

std::vector<uint8_t> chartPrintFields(const ChartPrintDesc& d) {
  std::vector<uint8_t> b(kChartPrintFieldsSize, 0);
  byteio::put_u32le(b.data(), d.flags);
  byteio::put_u32le(b.data() + 4, static_cast<uint32_t>(d.chartHeight));
  byteio::put_u32le(b.data() + 8, static_cast<uint32_t>(d.step));
  byteio::put_u32le(b.data() + 12, static_cast<uint32_t>(d.timeMarkEvery));
  byteio::put_u32le(b.data() + 16, d.yDivisions);
  byteio::put_u32le(b.data() + 20, d.channel);
  byteio::put_u32le(b.data() + 24, d.refValue1);
  byteio::put_u32le(b.data() + 28, d.refValue2);
  // Slots differ in width: 8 bytes here, 16 for each reference pen. Bytes left unwritten keep the
  // buffer's zeros.
  putPen(b.data() + 32, d.axisPen);
  putFont(b.data() + 40, d.labelFont);
  putPen(b.data() + 48, d.refPen1);
  putPen(b.data() + 64, d.refPen2);
  putPen(b.data() + 80, d.trigPen);
  putFont(b.data() + 88, d.trigFont);
  return b;
}

int32_t placeChartPrint(RecordPlacer& p, const ChartPrintDesc& d, int32_t formatVersion) {
  const std::vector<uint8_t> fields = chartPrintFields(d);
  uint32_t end = 0;
  std::vector<RawRecord> records =
      wordFaceRecords(p.next, d.face, nullptr, fields, nullptr, ControlRecords{}, {}, formatVersion, &end);
  // Read before p.next moves on, since this old value is the offset returned.
  const int32_t at = static_cast<int32_t>(p.next);
  for (RawRecord& r : records) p.out.push_back(std::move(r));
  p.next = end;
  return at;
}

}  // namespace project_builder
