/*
 * Turns a bar description into its main record and the records that one points to. The encoders
 * give fixed-size byte images; barRecords joins the settings with the registers in a
 * ComponentLayout and hands it to componentRecords, which lays out the main record. Offsets are
 * known only once their records are placed, so a callback writes them into bytes that were
 * reserved before.
 */
#include "tools/projectbuilder/bars.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

constexpr int32_t kRegistersAbove = 18, kShapeAbove = 25;

}  // namespace

// The buffer at p must hold 4 bytes for each word.
void putWords(uint8_t* p, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    byteio::put_u32le(p, w);
    p += 4;
  }
}

std::array<uint8_t, 48> encodeBarSettings(const BarSettings& s) {
  std::array<uint8_t, 48> b{};
  b[0] = s.direction;
  b[1] = s.flags;
  // Bytes 2 and 3 stay zero. The order of the words is fixed: vectmap is the ninth, so it lands at
  // 4 + 8 * 4 = 36, where barRecords writes the overlay's offset.
  putWords(b.data() + 4, {s.barColour, s.background, s.frameColour, s.belowColour,
                          static_cast<uint32_t>(s.upperLimit), static_cast<uint32_t>(s.lowerLimit),
                          static_cast<uint32_t>(s.maximum), static_cast<uint32_t>(s.minimum),
                          static_cast<uint32_t>(s.vectmap), static_cast<uint32_t>(s.picture), s.aboveColour});
  return b;
}

std::array<uint8_t, 32> encodeBarShape(const BarShape& s) {
  std::array<uint8_t, 32> b{};
  putWords(b.data(), {s.flags, static_cast<uint32_t>(s.bias), static_cast<uint32_t>(s.target),
                      static_cast<uint32_t>(s.tolerance), s.targetColour, static_cast<uint32_t>(s.holeWidth),
                      static_cast<uint32_t>(s.holeHeight)});
  byteio::put_i16le(b.data() + 28, s.startAngle);
  byteio::put_i16le(b.data() + 30, s.endAngle);
  return b;
}

std::array<uint8_t, 24> encodeScale(const ScaleDesc& s) {
  std::array<uint8_t, 24> b{};
  putWords(b.data(),
           {s.flags, s.colour, static_cast<uint32_t>(s.mainTicks), static_cast<uint32_t>(s.subDivisions),
            static_cast<uint32_t>(s.mainLength), static_cast<uint32_t>(s.subLength)});
  return b;
}

std::array<uint8_t, 20> encodeScaleText(const ScaleTextDesc& s) {
  std::array<uint8_t, 20> b{};
  byteio::put_u32le(b.data(), s.flags);
  byteio::put_u32le(b.data() + 4, s.colourWord);
  byteio::put_i16le(b.data() + 8, s.height);
  b[10] = s.style;
  b[11] = s.align;
  // Bytes 12 to 15, between the alignment and this word, stay zero.
  byteio::put_u32le(b.data() + 16, static_cast<uint32_t>(s.decimals));
  return b;
}

std::vector<RawRecord> barRecords(uint32_t at, const BarDesc& d, int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  const auto settings = encodeBarSettings(d.bar);
  l.fields.assign(settings.begin(), settings.end());
  if (version > kRegistersAbove) {
    l.fields.resize(l.fields.size() + 2 * VRegAddr::kSize);
    d.limit.encode(l.fields.data() + settings.size());
    d.range.encode(l.fields.data() + settings.size() + VRegAddr::kSize);
  }
  l.control = d.control;
  l.control.display = true;
  // The three offsets behind the display block, filled once their records are placed.
  if (version > kShapeAbove) l.tail.resize(12);
  // Must match the tail offset that componentRecords works out: rectangle, register, fields, then
  // the 8 bytes of the display block. A bar passes no sound record, so none is counted. With a
  // 16-byte register, format 26 has 48 + 32 = 80 bytes of fields, which puts the tail at at + 112.
  const uint32_t tailAt = at + 8 + VRegAddr::kSize + static_cast<uint32_t>(l.fields.size()) + 8;
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* fields) {
    if (!d.overlay.empty()) {
      // The edges are inclusive: left 10 and right 109 give a width of 100.
      const auto w = static_cast<uint16_t>(d.right - d.left + 1),
                 h = static_cast<uint16_t>(d.bottom - d.top + 1);
      byteio::put_u32le(fields + 36, static_cast<uint32_t>(p.place(vectmapBlock(w, h, d.overlay))));
    }
    if (version <= kShapeAbove) return;
    // Braced initialisers are evaluated left to right, so the records are placed in the order
    // shape, scale, labels.
    const int32_t offsets[3] = {d.shape ? p.place(bytesOf(encodeBarShape(*d.shape))) : 0,
                                d.scale ? p.place(bytesOf(encodeScale(*d.scale))) : 0,
                                d.labels ? p.place(bytesOf(encodeScaleText(*d.labels))) : 0};
    // The tail is looked up only after the last place call, since place can grow p.out and move
    // its elements.
    for (RawRecord& r : p.out)
      if (r.offset == tailAt)
        for (int i = 0; i < 3; ++i)
          byteio::put_u32le(r.bytes.data() + 4 * i, static_cast<uint32_t>(offsets[i]));
  });
}

}  // namespace project_builder
