/*
 * Turns descriptions of a component's conditions into little-endian records and joins them by
 * absolute offsets. controlBlock drives the other encoders: it encodes the records that are
 * present, gives them successive offsets that are multiples of 4, and notes those offsets in a
 * small block whose entries stay 0 for absent records. A record that holds another one's offset
 * has to be placed after it.
 */
#include "tools/projectbuilder/controls.h"

#include <algorithm>

#include "shared/byteio.h"

namespace project_builder {

std::array<uint8_t, 40> encodeGradeCtrl(const GradeCtrlDesc& d) {
  std::array<uint8_t, 40> b{};
  b[0] = d.flags;
  b[1] = d.op;
  byteio::put_u32le(b.data() + 4, static_cast<uint32_t>(d.constant));
  byteio::put_u32le(b.data() + 8, static_cast<uint32_t>(d.low));
  byteio::put_u32le(b.data() + 12, static_cast<uint32_t>(d.high));
  const auto r = d.reg.toBytes();
  std::copy(r.begin(), r.end(), b.begin() + 16);
  byteio::put_u32le(b.data() + 32, d.grade);
  byteio::put_u32le(b.data() + 36, d.right);
  return b;
}

// flags fills a whole word here, not one byte as in encodeGradeCtrl. Bytes 32 to 35 stay zero, and
// controlBlock passes logTextOffset 0 when there is no text.
std::array<uint8_t, 40> encodeExCtrl(const ExCtrlDesc& d, uint32_t logTextOffset) {
  std::array<uint8_t, 40> b{};
  byteio::put_u32le(b.data(), d.flags);
  byteio::put_u32le(b.data() + 4, static_cast<uint32_t>(d.pressTime));
  byteio::put_u32le(b.data() + 8, static_cast<uint32_t>(d.confirmTime));
  const auto r = d.notify.toBytes();
  std::copy(r.begin(), r.end(), b.begin() + 12);
  byteio::put_u32le(b.data() + 28, d.macro);
  byteio::put_u32le(b.data() + 36, logTextOffset);
  return b;
}

// count is written unchanged while the size follows regs alone: count 5 with two registers still
// gives 8 + 2 * kSize bytes.
std::vector<uint8_t> encodeRegOffset(int32_t count, uint32_t mask, const std::vector<VRegAddr>& regs) {
  std::vector<uint8_t> b(8 + regs.size() * VRegAddr::kSize);
  byteio::put_u32le(b.data(), static_cast<uint32_t>(count));
  byteio::put_u32le(b.data() + 4, mask);
  for (size_t i = 0; i < regs.size(); ++i) {
    const auto r = regs[i].toBytes();
    std::copy(r.begin(), r.end(), b.begin() + 8 + static_cast<long>(i * VRegAddr::kSize));
  }
  return b;
}

std::vector<uint8_t> labelTextRecord(const std::u16string& text, uint32_t colourWord, int16_t height,
                                     uint8_t align, const std::array<int16_t, 4>& edges) {
  // Byte 14 of the font keeps its zero. Two units give 16 + 4 + 4 = 24 bytes, with no terminator.
  std::vector<uint8_t> b(16 + 4 + text.size() * 2);
  for (size_t i = 0; i < edges.size(); ++i) byteio::put_i16le(b.data() + 2 * i, edges[i]);
  byteio::put_u32le(b.data() + 8, colourWord);
  byteio::put_i16le(b.data() + 12, height);
  b[15] = align;
  byteio::put_u32le(b.data() + 16, static_cast<uint32_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) byteio::put_u16le(b.data() + 20 + i * 2, text[i]);
  return b;
}

namespace {

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

}  // namespace

std::vector<RawRecord> controlBlock(uint32_t at, const ControlRecords& c, uint32_t* end, uint32_t recordsAt) {
  const uint32_t entries = c.display ? 2 : 4;
  std::vector<int32_t> block(entries, 0);
  std::vector<RawRecord> out;
  // With at 100 and four entries the records start at 116; a recordsAt of 130 moves them to 132.
  uint32_t next = align4(std::max(at + entries * 4, recordsAt));
  auto place = [&](std::vector<uint8_t> bytes) {
    const uint32_t off = next;
    // The size has to be read before the bytes are moved out on the next line.
    next = align4(next + static_cast<uint32_t>(bytes.size()));
    out.push_back({off, std::move(bytes)});
    return static_cast<int32_t>(off);
  };
  auto grade = [&](const GradeCtrlDesc& g) {
    const auto b = encodeGradeCtrl(g);
    return place(std::vector<uint8_t>(b.begin(), b.end()));
  };
  if (c.visibility) block[0] = grade(*c.visibility);
  if (c.display) {
    if (c.regOffsets) block[1] = place(*c.regOffsets);
  } else {
    if (c.enable) block[1] = grade(*c.enable);
    if (c.extended) {
      uint32_t text = 0;
      // The text goes first because its offset is encoded into the extended record. Without
      // extended, logText is ignored.
      if (c.logText) text = static_cast<uint32_t>(place(labelTextRecord(*c.logText)));
      const auto b = encodeExCtrl(*c.extended, text);
      block[2] = place(std::vector<uint8_t>(b.begin(), b.end()));
    }
    if (c.regOffsets) block[3] = place(*c.regOffsets);
  }
  std::vector<uint8_t> head(entries * 4);
  for (uint32_t i = 0; i < entries; ++i)
    byteio::put_u32le(head.data() + i * 4, static_cast<uint32_t>(block[i]));
  // The block has the lowest offset but is complete only now, so it is put in front to keep the
  // list ascending.
  out.insert(out.begin(), RawRecord{at, std::move(head)});
  if (end != nullptr) *end = next;
  return out;
}

}  // namespace project_builder
