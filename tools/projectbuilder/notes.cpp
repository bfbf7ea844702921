#include "tools/projectbuilder/notes.h"

#include "shared/byteio.h"

namespace project_builder {

namespace {

constexpr int32_t kTextOptionsFrom = 22;

}  // namespace

std::vector<RawRecord> notepadRecords(uint32_t at, const NotepadDesc& d, int32_t formatVersion,
                                      uint32_t* end) {
  std::vector<uint8_t> k(12);
  byteio::put_u32le(k.data(), d.fontColour);
  byteio::put_i16le(k.data() + 4, d.fontHeight);
  k[6] = d.fontStyle;
  k[7] = d.align;
  byteio::put_u16le(k.data() + 8, d.lines);
  byteio::put_u16le(k.data() + 10, d.lineLength);
  if (formatVersion >= kTextOptionsFrom) {
    k.resize(16);
    byteio::put_u32le(k.data() + 12, d.options);
  }
  return entryRecords(at, d.entry, k, formatVersion, end);
}

std::vector<RawRecord> drawingPadRecords(uint32_t at, const DrawingPadDesc& d, uint32_t* end) {
  RawRecord r{at, std::vector<uint8_t>(28)};
  uint8_t* p = r.bytes.data();
  byteio::put_i16le(p, d.left);
  byteio::put_i16le(p + 2, d.top);
  byteio::put_i16le(p + 4, d.right);
  byteio::put_i16le(p + 6, d.bottom);
  byteio::put_u32le(p + 8, d.brushStyle);
  byteio::put_u32le(p + 12, d.brushFore);
  byteio::put_u32le(p + 16, d.brushBack);
  byteio::put_u32le(p + 20, static_cast<uint32_t>(d.frameWidth));
  byteio::put_u32le(p + 24, d.frameColour);
  if (end != nullptr) *end = at + static_cast<uint32_t>(r.bytes.size());
  return {r};
}

}  // namespace project_builder
