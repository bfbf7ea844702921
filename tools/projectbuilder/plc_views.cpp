#include "tools/projectbuilder/plc_views.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bars.h"

namespace project_builder {

void putFont(uint8_t* b, const RecordFont& f) {
  byteio::put_u32le(b, f.colour);
  byteio::put_u16le(b + 4, static_cast<uint16_t>(f.height));
  b[6] = f.style;
  b[7] = f.align;
}

namespace {

ControlRecords displayBlock(const ControlRecords& c) {
  ControlRecords d = c;
  d.display = true;
  return d;
}

}  // namespace

std::vector<RawRecord> dateTimeRecords(uint32_t at, const DateTimeDesc& d, int32_t version, uint32_t* end) {
  uint8_t k[32] = {};
  for (size_t i = 0; i < 4; ++i) byteio::put_u16le(k + 2 * i, static_cast<uint16_t>(d.textRect[i]));
  putFont(k + 8, d.font);
  byteio::put_u32le(k + 16, static_cast<uint32_t>(d.dateMode));
  byteio::put_u16le(k + 20, static_cast<uint16_t>(d.separator));
  byteio::put_u32le(k + 24, static_cast<uint32_t>(d.timeMode));
  byteio::put_u32le(k + 28, d.options);
  return wordFaceRecords(at, d.face, nullptr, k, nullptr, displayBlock(d.control), {}, version, end);
}

std::vector<RawRecord> touchTrigRecords(uint32_t at, const TouchTrigDesc& d, int32_t version, uint32_t* end) {
  uint8_t k[8];
  byteio::put_u32le(k, d.options);
  byteio::put_u32le(k + 4, d.reserved);
  return wordFaceRecords(at, d.face, nullptr, k, nullptr, displayBlock(d.control), {}, version, end);
}

std::vector<RawRecord> dispMemRecords(uint32_t at, const DispMemDesc& d, int32_t version, uint32_t* end) {
  uint8_t k[12 + VRegAddr::kSize];
  byteio::put_u32le(k, d.options);
  byteio::put_u32le(k + 4, static_cast<uint32_t>(d.period));
  byteio::put_u32le(k + 8, d.colour);
  d.trigger.encode(k + 12);
  return wordFaceRecords(at, d.face, nullptr, k, nullptr, displayBlock(d.control), {}, version, end);
}

std::vector<RawRecord> tabGridRecords(uint32_t at, const TabGridDesc& d, int32_t version, uint32_t* end) {
  uint8_t k[VRegAddr::kSize + 24];
  d.write.encode(k);
  uint8_t* f = k + VRegAddr::kSize;
  putWords(f, {d.options, static_cast<uint32_t>(d.rows), static_cast<uint32_t>(d.columns), d.background,
               d.selection, d.grid});
  ControlRecords c = d.control;
  c.display = false;
  return wordFaceRecords(at, d.face, nullptr, k, &d.sound, c, {}, version, end);
}

std::vector<RawRecord> dynGraphRecords(uint32_t at, const DynGraphDesc& d, int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  l.fields.resize(4 + 2 * VRegAddr::kSize + 8 + 12);
  uint8_t* b = l.fields.data();
  byteio::put_u32le(b, d.options);
  d.position.encode(b + 4);
  d.size.encode(b + 4 + VRegAddr::kSize);
  uint8_t* pen = b + 4 + 2 * VRegAddr::kSize;
  pen[0] = d.penStyle;
  byteio::put_u16le(pen + 2, static_cast<uint16_t>(d.penWidth));
  byteio::put_u32le(pen + 4, d.penColour);
  putWords(pen + 8, {d.brushStyle, d.brushFore, d.brushBack});
  l.control = displayBlock(d.control);
  return componentRecords(at, l, version, end, [](RecordPlacer&, uint8_t*) {});
}

}  // namespace project_builder
