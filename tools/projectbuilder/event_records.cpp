/*
 * Serialises one event into a flat little-endian byte vector, field after field through the small
 * put helpers. No field is patched afterwards, so the order of the appends is the record layout.
 */
#include "tools/projectbuilder/event_records.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/controls.h"

namespace project_builder {

namespace {

void putAddr(std::vector<uint8_t>& out, const VRegAddr& a) {
  const auto b = a.toBytes();
  out.insert(out.end(), b.begin(), b.end());
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  byteio::put_u16le(b, v);
  out.insert(out.end(), b, b + 2);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  byteio::put_u32le(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

std::vector<uint8_t> eventRecord(const EventDesc& d, int32_t formatVersion) {
  std::vector<uint8_t> out;
  putAddr(out, d.reg);
  out.push_back(d.printFlags);
  out.push_back(d.condition);
  put16(out, static_cast<uint16_t>(d.threshold));
  out.push_back(d.textKind);
  out.push_back(d.actions);
  put16(out, d.windowNo);
  put16(out, d.macroNo);
  put16(out, d.writeValue);
  putAddr(out, d.writeTarget);
  // The head up to here takes 44 bytes, 16 of them for each register address. A label text has
  // variable length, so the format-dependent fields behind it have no fixed offset.
  if (d.textKind == 1) {
    const auto t = labelTextRecord(d.text, d.colourWord, d.height, 0, d.textRect);
    out.insert(out.end(), t.begin(), t.end());
  }
  if (formatVersion > 23) {
    put32(out, static_cast<uint32_t>(d.sound));
    out.resize(out.size() + 12, 0);
    put32(out, static_cast<uint32_t>(d.lowBound));
    put32(out, static_cast<uint32_t>(d.highBound));
  }
  // The tails add up: none through format 23, 24 bytes for format 24, 24 + 32 = 56 from format 25
  // on.
  if (formatVersion > 24) {
    put32(out, static_cast<uint32_t>(d.group));
    out.resize(out.size() + 28, 0);
  }
  return out;
}

}  // namespace project_builder
