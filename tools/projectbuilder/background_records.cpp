/*
 * Builds each record as one flat byte vector, appending its fields in order without padding or
 * alignment, so the order of the appends is the record's layout.
 */
#include "tools/projectbuilder/background_records.h"

#include "shared/byteio.h"

namespace project_builder {

namespace {

void putAddr(std::vector<uint8_t>& out, const VRegAddr& a) {
  const auto b = a.toBytes();
  out.insert(out.end(), b.begin(), b.end());
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  byteio::put_u32le(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

std::vector<uint8_t> plcCtrlRecord(const VRegAddr& reg, int32_t code, int32_t param) {
  std::vector<uint8_t> out;
  putAddr(out, reg);
  put32(out, static_cast<uint32_t>(code));
  put32(out, static_cast<uint32_t>(param));
  return out;
}

std::vector<uint8_t> alarmRecord(const AlarmDesc& d, int32_t formatVersion) {
  std::vector<uint8_t> out;
  putAddr(out, d.bit);
  out.push_back(d.trigger);
  out.push_back(d.textKind);
  // Low byte first, like the 32-bit fields: 300 is written as 2C 01.
  out.push_back(static_cast<uint8_t>(d.beepTime & 0xFF));
  out.push_back(static_cast<uint8_t>(d.beepTime >> 8));
  if (d.textKind == 1) {
    const auto t = labelTextRecord(d.text, d.colourWord, d.height, 0, d.textRect);
    out.insert(out.end(), t.begin(), t.end());
  }
  // The two checks add up: format 24 appends 16 bytes here, format 25 appends those and 32 more,
  // and older formats end before both.
  if (formatVersion > 23) {
    put32(out, static_cast<uint32_t>(d.sound));
    out.resize(out.size() + 12, 0);
  }
  if (formatVersion > 24) {
    put32(out, static_cast<uint32_t>(d.group));
    out.resize(out.size() + 28, 0);
  }
  return out;
}

}  // namespace project_builder
