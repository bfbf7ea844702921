#include "tools/projectbuilder/lists.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

constexpr int32_t kSoundFrom = 24, kControlAbove = 24, kRowGapAbove = 25;
constexpr size_t kHead = 12;

void putU32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t w[4];
  byteio::put_u32le(w, v);
  b.insert(b.end(), w, w + 4);
}

}  // namespace

int16_t stateListRowHeight(const StateListDesc& d) { return static_cast<int16_t>(d.face.textHeight + 4); }

std::vector<RawRecord> stateListRecords(uint32_t at, const StateListDesc& d, int32_t version, uint32_t* end) {
  const WordModeFace& f = d.face;
  const size_t n = f.states;
  std::vector<uint8_t> fields(kHead + 8 * n);
  for (size_t i = 0; i < n && i < d.values.size(); ++i)
    byteio::put_u32le(fields.data() + kHead + 4 * n + 4 * i, d.values[i]);
  std::vector<uint8_t> reg(VRegAddr::kSize);
  d.write.encode(reg.data());
  fields.insert(fields.end(), reg.begin(), reg.end());
  std::vector<uint8_t> tail;
  putU32(tail, static_cast<uint32_t>(d.dropHeight));
  putU32(tail, d.selColour);
  putU32(tail, d.bgColour);
  putU32(tail, d.frameColour);
  if (version > kRowGapAbove) putU32(tail, static_cast<uint32_t>(d.rowGap));
  ControlRecords control = d.control;
  control.display = false;
  const std::array<uint8_t, 16>* sound = &d.sound;
  if (version <= kControlAbove) {
    // The control offsets stand in the record all the same (zero: no records); the fields behind
    // them follow in the record itself.
    if (version >= kSoundFrom) fields.insert(fields.end(), d.sound.begin(), d.sound.end());
    fields.insert(fields.end(), 16, 0);
    fields.insert(fields.end(), tail.begin(), tail.end());
    tail.clear();
    sound = nullptr;
  }
  ComponentLayout l{f.left, f.top,   f.right,        f.bottom, f.reg, std::move(fields),
                    sound,  control, std::move(tail)};
  const int16_t rowH = stateListRowHeight(d);
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    FaceOffsets o = placeFace(p, f.left, f.top, f.right, f.bottom, f.pictures, f.vectmaps, {}, f.textColour,
                              f.textHeight, f.textAlign);
    byteio::put_u16le(face, f.states);
    face[2] = f.textKind;
    face[3] = f.keyCode;
    byteio::put_u32le(face + 4, static_cast<uint32_t>(o.vectTable));
    byteio::put_u32le(face + 8, static_cast<uint32_t>(o.picTable));
    const auto w = static_cast<int16_t>(f.right - f.left);
    for (size_t i = 0; i < n; ++i) {
      if (i >= f.texts.size() || !f.texts[i]) continue;
      // One row high across the list: the list draws each into its own row.
      const int32_t t = p.place(labelTextRecord(*f.texts[i], f.textColour, f.textHeight, f.textAlign,
                                                {0, 0, w, static_cast<int16_t>(rowH - 1)}));
      byteio::put_u32le(face + kHead + 4 * i, static_cast<uint32_t>(t));
    }
  });
}

std::vector<RawRecord> fileBrowserRecords(uint32_t at, const FileBrowserDesc& d, int32_t version,
                                          uint32_t* end) {
  WordModeFace f;
  f.left = d.left;
  f.top = d.top;
  f.right = d.right;
  f.bottom = d.bottom;
  f.reg = d.reg;
  f.states = 0;
  uint8_t font[8];
  byteio::put_u32le(font, d.fontColour);
  byteio::put_u16le(font + 4, static_cast<uint16_t>(d.fontHeight));
  font[6] = 0;
  font[7] = 0;
  ControlRecords control;
  return wordFaceRecords(at, f, nullptr, font, nullptr, control, {}, version, end);
}

}  // namespace project_builder
