#include "tools/projectbuilder/notes.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/windows.h"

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
  uint8_t frm[20];
  byteio::put_u32le(frm, d.brushStyle);
  byteio::put_u32le(frm + 4, d.brushFore);
  byteio::put_u32le(frm + 8, d.brushBack);
  byteio::put_u32le(frm + 12, static_cast<uint32_t>(d.frameWidth));
  byteio::put_u32le(frm + 16, d.frameColour);
  RawRecord r{at, componentRecord(d.left, d.top, d.right, d.bottom, frm)};
  if (end != nullptr) *end = at + static_cast<uint32_t>(r.bytes.size());
  return {r};
}

}  // namespace project_builder
