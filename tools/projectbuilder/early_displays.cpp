/*
 * Builds number and text display records by packing the kind's own bytes, 28 of digit format or 8
 * of font, behind a common rectangle and register. Both writers pass the result to
 * componentRecords, which receives the format version and end unchanged.
 */
#include "tools/projectbuilder/early_displays.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

// Works for both descriptions because they name the rectangle and register members alike; a new
// display type must do the same.
template <class D>
ComponentLayout layoutOf(const D& d, std::vector<uint8_t> fields) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  l.fields = std::move(fields);
  return l;
}

}  // namespace

std::vector<RawRecord> digitDispRecords(uint32_t at, const DigitDispDesc& d, int32_t version, uint32_t* end) {
  const auto t = encodeDigitTrait(d.trait);
  return componentRecords(at, layoutOf(d, {t.begin(), t.end()}), version, end, {});
}

std::vector<RawRecord> textDispRecords(uint32_t at, const TextDispDesc& d, int32_t version, uint32_t* end) {
  std::vector<uint8_t> font(8);
  byteio::put_u32le(font.data(), d.fontColour);
  byteio::put_i16le(font.data() + 4, d.fontHeight);
  font[6] = d.fontStyle;
  font[7] = d.align;
  return componentRecords(at, layoutOf(d, std::move(font)), version, end, {});
}

}  // namespace project_builder
