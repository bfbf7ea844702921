/*
 * Builds the records of components that carry several states or several register operations. The
 * lamp and the switch hand their value tables to wordFaceRecords, while the set button and the
 * multi-operation button pack their own kind bytes and go through bitFaceRecords. Plain fields are
 * written first; the offsets of face parts and operation records are filled in by callbacks, since
 * they are known only once a RecordPlacer has placed those records.
 */
#include "tools/projectbuilder/wordmodes.h"

#include "shared/byteio.h"

namespace project_builder {

namespace {

constexpr int32_t kOptionAbove = 25;
constexpr size_t kHead = 12;

}  // namespace

std::vector<RawRecord> wordFaceRecords(uint32_t at, const WordModeFace& f,
                                       const std::vector<uint32_t>* values, std::span<const uint8_t> kind,
                                       const std::array<uint8_t, 16>* sound, const ControlRecords& control,
                                       std::vector<uint8_t> tail, int32_t version, uint32_t* end) {
  const size_t n = f.states;
  // With 3 states and values, the text offsets take bytes 12 to 23, the values 24 to 35, and the
  // kind bytes start at 36; without values the kind bytes start at 24. The vector starts zeroed,
  // so a state without a value gets 0, and surplus values are ignored.
  std::vector<uint8_t> fields(kHead + (values != nullptr ? 8 : 4) * n);
  for (size_t i = 0; values != nullptr && i < n && i < values->size(); ++i)
    byteio::put_u32le(fields.data() + kHead + 4 * n + 4 * i, (*values)[i]);
  fields.insert(fields.end(), kind.begin(), kind.end());
  ComponentLayout l{f.left, f.top,   f.right,        f.bottom, f.reg, std::move(fields),
                    sound,  control, std::move(tail)};
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    std::vector<std::optional<std::u16string>> texts = f.texts;
    // One entry per state: missing texts become nullopt and surplus ones are dropped.
    texts.resize(n);
    const FaceOffsets o = placeFace(p, f.left, f.top, f.right, f.bottom, f.pictures, f.vectmaps, texts,
                                    f.textColour, f.textHeight, f.textAlign);
    byteio::put_u16le(face, f.states);
    face[2] = f.textKind;
    face[3] = f.keyCode;
    byteio::put_u32le(face + 4, static_cast<uint32_t>(o.vectTable));
    byteio::put_u32le(face + 8, static_cast<uint32_t>(o.picTable));
    for (size_t i = 0; i < n; ++i) byteio::put_u32le(face + kHead + 4 * i, static_cast<uint32_t>(o.texts[i]));
  });
}

// Kind at 0, register from 4, mode at 20 and four parameters from 24 fill the 40 bytes. The
// encoded register has to fit the 16 bytes before the mode.
std::vector<uint8_t> regOperRecord(const RegOperDesc& d) {
  std::vector<uint8_t> b(40);
  byteio::put_u32le(b.data(), static_cast<uint32_t>(d.kind));
  d.reg.encode(b.data() + 4);
  byteio::put_u32le(b.data() + 20, static_cast<uint32_t>(d.mode));
  for (size_t i = 0; i < 4; ++i) byteio::put_u32le(b.data() + 24 + 4 * i, static_cast<uint32_t>(d.p[i]));
  return b;
}

std::vector<RawRecord> wordLampRecords(uint32_t at, const WordLampDesc& d, int32_t formatVersion,
                                       uint32_t* end) {
  ControlRecords c = d.control;
  c.display = true;
  return wordFaceRecords(at, d.face, &d.values, {}, nullptr, c, {}, formatVersion, end);
}

std::vector<RawRecord> wordSwitchRecords(uint32_t at, const WordSwitchDesc& d, int32_t formatVersion,
                                         uint32_t* end) {
  uint8_t k[VRegAddr::kSize + 2];
  d.write.encode(k);
  byteio::put_u16le(k + VRegAddr::kSize, d.mode);
  ControlRecords c = d.control;
  c.display = false;
  std::vector<uint8_t> tail;
  // Up to format 25 the tail stays empty and d.option is not written.
  if (formatVersion > kOptionAbove) {
    tail.resize(4);
    byteio::put_u32le(tail.data(), d.option);
  }
  return wordFaceRecords(at, d.face, &d.values, k, &d.sound, c, std::move(tail), formatVersion, end);
}

std::vector<RawRecord> wordSetRecords(uint32_t at, const WordSetDesc& d, int32_t formatVersion,
                                      uint32_t* end) {
  uint8_t k[20];
  byteio::put_u16le(k, d.pressStep);
  byteio::put_u16le(k + 2, d.mode);
  for (size_t i = 0; i < 4; ++i) byteio::put_u32le(k + 4 + 4 * i, static_cast<uint32_t>(d.p[i]));
  ControlRecords c = d.control;
  c.display = false;
  std::vector<uint8_t> tail;
  if (formatVersion > kOptionAbove) {
    tail.resize(4);
    // The flag word tells whether an address follows: the tail is 4 bytes without a register and 4
    // + VRegAddr::kSize with one.
    byteio::put_u32le(tail.data(), d.paramReg ? 1u : 0u);
    if (d.paramReg) {
      tail.resize(4 + VRegAddr::kSize);
      d.paramReg->encode(tail.data() + 4);
    }
  }
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, tail, {});
}

std::vector<RawRecord> multiOperRecords(uint32_t at, const MultiOperDesc& d, int32_t formatVersion,
                                        uint32_t* end) {
  const size_t n = d.opers.size();
  // Three operations take 20 bytes, with offsets at 8, 12 and 16 that stay 0 until the callback
  // places the records.
  std::vector<uint8_t> k(8 + 4 * n);
  byteio::put_u32le(k.data(), d.option);
  byteio::put_u32le(k.data() + 4, static_cast<uint32_t>(n));
  ControlRecords c = d.control;
  c.display = false;
  return bitFaceRecords(
      at, d.face, k, &d.sound, c, formatVersion, end, {}, [&](RecordPlacer& p, uint8_t* kind) {
        for (size_t i = 0; i < n; ++i)
          byteio::put_u32le(kind + 8 + 4 * i, static_cast<uint32_t>(p.place(regOperRecord(d.opers[i]))));
      });
}

}  // namespace project_builder
