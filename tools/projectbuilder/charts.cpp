/*
 * Builds the records of the oscillograph and the XY chart. Each entry point serialises its own
 * fixed fields, then hands them to withChartPart, which appends the chart part common to both and
 * places the channel and grid records behind it. The part stores offsets of records that come
 * later, so it is laid out twice: once with zeros for its size, once with the real offsets. The
 * format version decides which fields exist.
 */
#include "tools/projectbuilder/charts.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

// Direction starts at 24 but the control pair only above it, so format 24 has the one without the
// other.
constexpr int32_t kDirectionFrom = 24, kControlAbove = 24, kGridFrom = 26, kExtensionFrom = 27;

// Low byte first; a negative edge keeps its two's complement form, so -1 becomes FF FF.
void putRect(std::vector<uint8_t>& b, int16_t l, int16_t t, int16_t r, int16_t bo) {
  for (int16_t v : {l, t, r, bo}) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
}
void putAddr(std::vector<uint8_t>& b, const VRegAddr& a) {
  const auto bytes = a.toBytes();
  b.insert(b.end(), bytes.begin(), bytes.end());
}
void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The record `head` followed by the chart part: the channels and grid placed behind it.
std::vector<RawRecord> withChartPart(uint32_t at, std::vector<uint8_t> head, const ChartPartDesc& c, int dims,
                                     int32_t format, uint32_t* end) {
  // The part's size does not depend on the offsets: lay it out once to know where the rest goes.
  const std::vector<int32_t> none(c.channels.size(), 0);
  // The channel count comes from the offsets list, so the zero list must be as long as c.channels
  // or the measured size would be wrong.
  const size_t size = head.size() + chartPartBytes(c, format, none, 0).size();
  // Rounds up to a multiple of 4: at 100 with size 50, the first record behind goes to 152.
  RecordPlacer p{(at + static_cast<uint32_t>(size) + 3u) & ~3u, {}};
  std::vector<int32_t> channels;
  for (const GraphChannelDesc& ch : c.channels) channels.push_back(p.place(graphChannelRecord(ch, dims)));
  // Before format 26 the part has no grid word, so a grid is not placed at all; from 26 on a
  // missing grid is written as 0.
  const int32_t grid = c.grid && format >= kGridFrom ? p.place(graphGridRecord(*c.grid)) : 0;
  const std::vector<uint8_t> part = chartPartBytes(c, format, channels, grid);
  head.insert(head.end(), part.begin(), part.end());
  std::vector<RawRecord> out{{at, std::move(head)}};
  for (RawRecord& r : p.out) out.push_back(std::move(r));
  if (end != nullptr) *end = p.next;
  return out;
}

}  // namespace

// With two channels the part takes 14 bytes at format 24, 22 at 25, 26 at 26, and 30 plus a
// register address from 27 on. The count is held in 16 bits, so the list must not exceed 65535
// entries.
std::vector<uint8_t> chartPartBytes(const ChartPartDesc& d, int32_t format,
                                    const std::vector<int32_t>& channels, int32_t grid) {
  std::vector<uint8_t> b;
  putU16(b, static_cast<uint16_t>(channels.size()));
  for (int32_t o : channels) putU32(b, static_cast<uint32_t>(o));
  if (format >= kDirectionFrom) putU32(b, d.direction);
  if (format > kControlAbove) {
    putU32(b, static_cast<uint32_t>(d.visibility));
    putU32(b, static_cast<uint32_t>(d.regOffsets));
  }
  if (format >= kGridFrom) putU32(b, static_cast<uint32_t>(grid));
  if (format >= kExtensionFrom) {
    putU32(b, d.exFlags);
    putAddr(b, d.dotsReg);
  }
  return b;
}

std::vector<RawRecord> oscillographRecords(uint32_t at, const OscillographDesc& d, int32_t format,
                                           uint32_t* end) {
  std::vector<uint8_t> b;
  putRect(b, d.left, d.top, d.right, d.bottom);
  putAddr(b, d.block);
  putAddr(b, d.control);
  putU32(b, d.cycle);
  putU16(b, d.pages);
  putU16(b, d.dots);
  putU16(b, d.flags);
  putU16(b, d.sampsPerRecord);
  putAddr(b, d.browse);
  putAddr(b, d.time);
  // Channels are encoded here with one dimension; the XY chart passes on its caller's dims.
  return withChartPart(at, std::move(b), d.chart, 1, format, end);
}

std::vector<RawRecord> xyChartRecords(uint32_t at, const XYChartDesc& d, int dims, int32_t format,
                                      uint32_t* end) {
  std::vector<uint8_t> b;
  putRect(b, d.left, d.top, d.right, d.bottom);
  putAddr(b, d.reg);
  putAddr(b, d.time);
  putU16(b, static_cast<uint16_t>(d.index));
  return withChartPart(at, std::move(b), d.chart, dims, format, end);
}

}  // namespace project_builder
