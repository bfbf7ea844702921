/*
 * Fills fixed-size chart records by writing each field at its byte offset into a zeroed vector.
 * The value column is built as an ordinary trend channel first and then has its pen bytes
 * replaced.
 */
#include "tools/projectbuilder/graph_records.h"

#include <algorithm>

#include "shared/byteio.h"
#include "tools/projectbuilder/controls.h"

namespace project_builder {

void putPen(uint8_t* p, const ChartPen& pen) {
  p[0] = pen.style;
  p[1] = pen.reserved;
  byteio::put_i16le(p + 2, pen.width);
  byteio::put_u32le(p + 4, pen.colour);
}

std::vector<uint8_t> graphChannelRecord(const GraphChannelDesc& d, int dimensions) {
  const bool xy = dimensions == 2;
  std::vector<uint8_t> b(xy ? kXyChannelRecordSize : kTrendChannelRecordSize);
  b[0] = d.reserved;
  b[1] = d.dataType;
  b[2] = d.head[0];
  b[3] = d.head[1];
  byteio::put_i32le(b.data() + 4, d.highLimit1);
  byteio::put_i32le(b.data() + 8, d.lowLimit1);
  // The fields from the pen on are the same in both kinds, but start at byte 12 for a trend
  // channel and at 20 behind the second limit pair of an X/Y channel. They take 32 bytes, giving
  // 44, or 52 plus the 8-byte tail for 60.
  uint8_t* rest = b.data() + 12;
  if (xy) {
    byteio::put_i32le(b.data() + 12, d.highLimit2);
    byteio::put_i32le(b.data() + 16, d.lowLimit2);
    rest = b.data() + 20;
  }
  putPen(rest, d.pen);
  byteio::put_u32le(rest + 8, d.style);
  d.limitsReg.encode(rest + 12);
  byteio::put_u32le(rest + 28, d.nodeColour);
  if (xy) std::copy(d.xyTail.begin(), d.xyTail.end(), rest + 32);
  return b;
}

std::vector<uint8_t> valueColumnRecord(RecordPlacer& p, GraphChannelDesc d, const std::u16string& label,
                                       std::array<uint8_t, 4> format) {
  d.style |= kChannelStyleValueColumn;
  std::vector<uint8_t> b = graphChannelRecord(d, 1);
  // Bytes 12-19 are the pen only in the one-dimensional layout, hence the 1 above; whatever pen
  // the caller set is overwritten.
  byteio::put_i32le(b.data() + 12, p.place(labelTextRecord(label)));
  std::copy(format.begin(), format.end(), b.begin() + 16);
  return b;
}

std::vector<uint8_t> graphGridRecord(const GraphGridDesc& d) {
  std::vector<uint8_t> b(kGraphGridRecordSize);
  byteio::put_i32le(b.data(), d.rows);
  byteio::put_i32le(b.data() + 4, d.cols);
  putPen(b.data() + 8, d.pen);
  byteio::put_u32le(b.data() + 16, d.background);
  return b;
}

}  // namespace project_builder
