#include "tools/projectbuilder/bitmodes.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

constexpr uint32_t kFaceAt = 8 + VRegAddr::kSize;  // BitModeRecord behind rectangle and register
constexpr uint32_t kFaceSize = 20;
constexpr int32_t kSoundFrom = 24, kControlAbove = 24;

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

struct Placer {
  uint32_t next;
  std::vector<RawRecord> out;
  int32_t place(std::vector<uint8_t> bytes) {
    const uint32_t off = next;
    next = align4(next + static_cast<uint32_t>(bytes.size()));
    out.push_back({off, std::move(bytes)});
    return static_cast<int32_t>(off);
  }
  // A table head {count, entries offset} behind its entries.
  int32_t table(const std::vector<int32_t>& entries) {
    std::vector<uint8_t> e(entries.size() * 4);
    for (size_t i = 0; i < entries.size(); ++i)
      byteio::put_u32le(e.data() + 4 * i, static_cast<uint32_t>(entries[i]));
    const int32_t at = entries.empty() ? 0 : place(std::move(e));
    std::vector<uint8_t> head(8);
    byteio::put_u32le(head.data(), static_cast<uint32_t>(entries.size()));
    byteio::put_u32le(head.data() + 4, static_cast<uint32_t>(at));
    return place(std::move(head));
  }
};

std::vector<RawRecord> writeComponent(uint32_t at, const BitModeFace& f, std::span<const uint8_t> kindFields,
                                      const std::array<uint8_t, 16>* sound, const ControlRecords& control,
                                      int32_t version, uint32_t* end) {
  std::vector<uint8_t> rest(VRegAddr::kSize + kFaceSize);
  f.reg.encode(rest.data());
  rest.insert(rest.end(), kindFields.begin(), kindFields.end());
  if (sound != nullptr && version >= kSoundFrom) rest.insert(rest.end(), sound->begin(), sound->end());
  std::vector<uint8_t> record = componentRecord(f.left, f.top, f.right, f.bottom, rest);

  Placer p{align4(at + static_cast<uint32_t>(record.size())), {}};
  if (version > kControlAbove) {
    uint32_t next = 0;
    p.out = controlBlock(at + static_cast<uint32_t>(record.size()), control, &next);
    p.next = align4(next);
  }
  int32_t vect = 0, pics = 0, text[2] = {0, 0};
  if (!f.vectmaps.empty()) {
    const auto w = static_cast<uint16_t>(f.right - f.left + 1),
               h = static_cast<uint16_t>(f.bottom - f.top + 1);
    std::vector<int32_t> maps;
    for (const auto& shapes : f.vectmaps)
      maps.push_back(shapes.empty() ? 0 : p.place(vectmapBlock(w, h, shapes)));
    vect = p.table(maps);
  }
  if (!f.pictures.empty()) pics = p.table(f.pictures);
  for (int i = 0; i < 2; ++i) {
    if (!f.texts[i]) continue;
    // The label over the whole component, from its corner.
    std::vector<uint8_t> t = labelTextRecord(*f.texts[i], f.textColour, f.textHeight);
    byteio::put_i16le(t.data(), 0);
    byteio::put_i16le(t.data() + 2, 0);
    byteio::put_i16le(t.data() + 4, static_cast<int16_t>(f.right - f.left));
    byteio::put_i16le(t.data() + 6, static_cast<int16_t>(f.bottom - f.top));
    t[15] = f.textAlign;
    text[i] = p.place(std::move(t));
  }

  uint8_t* face = record.data() + kFaceAt;
  byteio::put_i16le(face, f.textKind);
  face[3] = f.keyCode;
  byteio::put_u32le(face + 4, static_cast<uint32_t>(vect));
  byteio::put_u32le(face + 8, static_cast<uint32_t>(pics));
  byteio::put_u32le(face + 12, static_cast<uint32_t>(text[0]));
  byteio::put_u32le(face + 16, static_cast<uint32_t>(text[1]));
  p.out.insert(p.out.begin(), RawRecord{at, std::move(record)});
  if (end != nullptr) *end = p.next;
  return std::move(p.out);
}

}  // namespace

std::vector<RawRecord> bitLampRecords(uint32_t at, const BitLampDesc& d, int32_t formatVersion,
                                      uint32_t* end) {
  uint8_t k[8];
  byteio::put_u32le(k, static_cast<uint32_t>(d.mode));
  byteio::put_u32le(k + 4, static_cast<uint32_t>(d.period));
  ControlRecords c = d.control;
  c.display = true;
  return writeComponent(at, d.face, k, nullptr, c, formatVersion, end);
}

std::vector<RawRecord> bitSetRecords(uint32_t at, const BitSetDesc& d, int32_t formatVersion, uint32_t* end) {
  uint8_t k[4] = {};
  byteio::put_u16le(k + 2, d.mode);
  ControlRecords c = d.control;
  c.display = false;
  return writeComponent(at, d.face, k, &d.sound, c, formatVersion, end);
}

std::vector<RawRecord> bitSwitchRecords(uint32_t at, const BitSwitchDesc& d, int32_t formatVersion,
                                        uint32_t* end) {
  uint8_t k[VRegAddr::kSize + 2];
  d.write.encode(k);
  byteio::put_u16le(k + VRegAddr::kSize, d.mode);
  ControlRecords c = d.control;
  c.display = false;
  return writeComponent(at, d.face, k, &d.sound, c, formatVersion, end);
}

}  // namespace project_builder
