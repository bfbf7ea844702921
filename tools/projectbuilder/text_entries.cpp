/*
 * Packs the font fields of a text entry, plus the options where the format has them, and hands
 * them to entryRecords to be laid out with the common entry parts.
 */
#include "tools/projectbuilder/text_entries.h"

#include "shared/byteio.h"

namespace project_builder {

namespace {

constexpr int32_t kTextOptionsFrom = 22;

}  // namespace

std::vector<RawRecord> textEntryRecords(uint32_t at, const TextEntryDesc& d, int32_t formatVersion,
                                        uint32_t* end) {
  std::vector<uint8_t> k(8);
  byteio::put_u32le(k.data(), d.fontColour);
  byteio::put_i16le(k.data() + 4, d.fontHeight);
  k[6] = d.fontStyle;
  k[7] = d.align;
  // Older formats keep the 8-byte form, and the options are dropped.
  if (formatVersion >= kTextOptionsFrom) {
    k.resize(12);
    byteio::put_u32le(k.data() + 8, d.options);
  }
  return entryRecords(at, d.entry, k, formatVersion, end);
}

}  // namespace project_builder
