/*
 * Assembles entry component records from parts whose presence depends on the format version. A
 * numeric entry first builds its own fields, then entryRecords puts the common head before them
 * and prepares the tail and keypad bytes. faceComponentRecords receives all the parts together
 * with the face, sound and controls.
 */
#include "tools/projectbuilder/entries.h"

#include "shared/byteio.h"

namespace project_builder {

namespace {

// First format versions that hold the tail, the numeric options and the limit colours. Version 25,
// for example, gets options and colours but no tail.
constexpr int32_t kTailFrom = 26, kOptionsFrom = 19, kColoursFrom = 24;

}  // namespace

std::array<uint8_t, 16> encodeKeypad(const KeypadDesc& k) {
  std::array<uint8_t, 16> b{};
  byteio::put_u32le(b.data(), k.options);
  byteio::put_u32le(b.data() + 4, static_cast<uint32_t>(k.winNo));
  byteio::put_u32le(b.data() + 8, static_cast<uint32_t>(k.horizontal));
  byteio::put_u32le(b.data() + 12, static_cast<uint32_t>(k.vertical));
  return b;
}

std::vector<RawRecord> entryRecords(uint32_t at, const EntryDesc& e, std::span<const uint8_t> kindFields,
                                    int32_t version, uint32_t* end) {
  std::vector<uint8_t> fields(VRegAddr::kSize + 8);
  e.activation.encode(fields.data());
  byteio::put_i16le(fields.data() + VRegAddr::kSize, e.editLeft);
  byteio::put_i16le(fields.data() + VRegAddr::kSize + 2, e.editTop);
  byteio::put_i16le(fields.data() + VRegAddr::kSize + 4, e.editRight);
  byteio::put_i16le(fields.data() + VRegAddr::kSize + 6, e.editBottom);
  // The kind's fields are copied in behind the edit rectangle, so the caller's span need only last
  // for this call.
  fields.insert(fields.end(), kindFields.begin(), kindFields.end());
  std::vector<uint8_t> tail;
  std::vector<uint8_t> keypad;
  if (version >= kTailFrom) {
    // The first four bytes stay zero here, ahead of the write register and the sequence. The
    // keypad record is handed over separately, or as null when there is none; below version 26 all
    // three values are dropped.
    tail.resize(4 + VRegAddr::kSize + 4);
    e.write.encode(tail.data() + 4);
    byteio::put_u32le(tail.data() + 4 + VRegAddr::kSize, e.sequence);
    if (e.keypad) {
      const auto k = encodeKeypad(*e.keypad);
      keypad.assign(k.begin(), k.end());
    }
  }
  return faceComponentRecords(at, e.face, fields, &e.sound, e.control, tail,
                              keypad.empty() ? nullptr : &keypad, version, end);
}

// The four scaling words are written as raw bits, so the caller must already have converted float
// limits to their bit pattern.
std::array<uint8_t, 28> encodeDigitTrait(const DigitTraitDesc& t) {
  std::array<uint8_t, 28> b{};
  b[0] = t.type;
  b[1] = t.scaled;
  b[2] = t.intDigits;
  b[3] = t.fracDigits;
  byteio::put_u32le(b.data() + 4, t.hs);
  byteio::put_u32le(b.data() + 8, t.ls);
  byteio::put_u32le(b.data() + 12, t.hd);
  byteio::put_u32le(b.data() + 16, t.ld);
  byteio::put_u32le(b.data() + 20, t.fontColour);
  byteio::put_i16le(b.data() + 24, t.fontHeight);
  b[26] = t.fontStyle;
  b[27] = t.align;
  return b;
}

std::vector<RawRecord> digitEntryRecords(uint32_t at, const DigitEntryDesc& d, int32_t version,
                                         uint32_t* end) {
  const auto trait = encodeDigitTrait(d.trait);
  std::vector<uint8_t> k(trait.begin(), trait.end());
  // The fields only grow at the end: 28 bytes before version 19, then 4 + kSize more, then 8 more
  // from version 24. Offsets of older fields therefore stay the same.
  if (version >= kOptionsFrom) {
    const size_t o = k.size();
    k.resize(o + 4 + VRegAddr::kSize);
    byteio::put_u32le(k.data() + o, d.options);
    d.limits.encode(k.data() + o + 4);
    if (version >= kColoursFrom) {
      const size_t c = k.size();
      k.resize(c + 8);
      byteio::put_u32le(k.data() + c, d.upperColour);
      byteio::put_u32le(k.data() + c + 4, d.lowerColour);
    }
  }
  return entryRecords(at, d.entry, k, version, end);
}

}  // namespace project_builder
