/*
 * Turns a pointer meter's description into its raw records. pointerRecords fills a ComponentLayout
 * and gives it to componentRecords, with a callback that places the scale, label, band and hub
 * records and then writes their offsets back into the meter's tail. The format version decides how
 * much of the tail exists.
 */
#include "tools/projectbuilder/pointers.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

// Both limits are exclusive: format 25 has the limit flags and register, and format 26 is the
// first with the four record offsets.
constexpr int32_t kControlAbove = 24, kRecordsAbove = 25;
constexpr uint32_t kHead = 8 + VRegAddr::kSize, kSettings = 20, kDisplayBlock = 8;

std::vector<uint8_t> rangeBytes(const PointerRange& r) {
  // Eight words fill the first 32 bytes, and the register follows them. Negative limits keep their
  // two's complement bits.
  std::vector<uint8_t> b(48);
  putWords(b.data(), {r.flags, static_cast<uint32_t>(r.upperLimit), static_cast<uint32_t>(r.lowerLimit),
                      static_cast<uint32_t>(r.bandWidth), static_cast<uint32_t>(r.outerRadius), r.highColour,
                      r.lowColour, r.normalColour});
  r.limitRegister.encode(b.data() + 32);
  return b;
}

std::vector<uint8_t> hubBytes(const PointerHub& h) {
  std::vector<uint8_t> b(16);
  putWords(b.data(), {h.flags, static_cast<uint32_t>(h.length), static_cast<uint32_t>(h.diameter), h.colour});
  return b;
}

}  // namespace

std::vector<RawRecord> pointerRecords(uint32_t at, const PointerDesc& d, int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  // The block is filled completely: 4 bytes of style, two 2-byte angles and three words make 20.
  l.fields.resize(kSettings);
  byteio::put_u32le(l.fields.data(), d.pointer.style);
  byteio::put_i16le(l.fields.data() + 4, d.pointer.startAngle);
  byteio::put_i16le(l.fields.data() + 6, d.pointer.endAngle);
  putWords(l.fields.data() + 8, {d.pointer.colour, static_cast<uint32_t>(d.pointer.minimum),
                                 static_cast<uint32_t>(d.pointer.maximum)});
  l.control = d.control;
  l.control.display = true;
  // Behind the display block: limit flags and limit register, then the four record offsets.
  if (version > kControlAbove) {
    l.tail.resize(4 + VRegAddr::kSize);
    byteio::put_u32le(l.tail.data(), d.limitFlags);
    d.limit.encode(l.tail.data() + 4);
    if (version > kRecordsAbove) l.tail.resize(l.tail.size() + 16);
  }
  // Has to equal the offset componentRecords gives the tail, since the callback finds the tail by
  // it.
  const uint32_t tailAt = at + kHead + kSettings + kDisplayBlock;
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t*) {
    if (version <= kRecordsAbove) return;
    // Braced initialisers run left to right, so the records are placed as scale, labels, bands,
    // hub. Their offsets are known only after placing, which is why the tail was sized with zeros
    // and is patched below, behind its first 20 bytes.
    const int32_t offsets[4] = {d.scale ? p.place(bytesOf(encodeScale(*d.scale))) : 0,
                                d.labels ? p.place(bytesOf(encodeScaleText(*d.labels))) : 0,
                                d.range ? p.place(rangeBytes(*d.range)) : 0,
                                d.hub ? p.place(hubBytes(*d.hub)) : 0};
    for (RawRecord& r : p.out)
      if (r.offset == tailAt)
        for (int i = 0; i < 4; ++i)
          byteio::put_u32le(r.bytes.data() + 20 + 4 * i, static_cast<uint32_t>(offsets[i]));
  });
}

}  // namespace project_builder
