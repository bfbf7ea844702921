/*
 * Lays out a component as a main record followed by the records it refers to by file offset. The
 * writers for the single kinds pack their own fields and go through bitFaceRecords, which puts a
 * 20-byte face in front, to componentRecords, which builds the record and the blocks behind it.
 * One RecordPlacer carries the next free offset through these steps, so the order of the place
 * calls decides where records land. Offset fields are reserved first and filled in once their
 * targets are placed.
 */
#include "tools/projectbuilder/bitmodes.h"

#include <functional>

#include "shared/byteio.h"
#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

constexpr uint32_t kFaceAt = 8 + VRegAddr::kSize;  // BitModeRecord behind rectangle and register
constexpr uint32_t kFaceSize = 20;
// The first is tested with >= and the second with >, so format 24 has a sound record but no
// control block.
constexpr int32_t kSoundFrom = 24, kControlAbove = 24;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

}  // namespace

std::vector<RawRecord> componentRecords(uint32_t at, const ComponentLayout& l, int32_t version, uint32_t* end,
                                        const std::function<void(RecordPlacer&, uint8_t*)>& fill) {
  std::vector<uint8_t> rest(VRegAddr::kSize);
  l.reg.encode(rest.data());
  rest.insert(rest.end(), l.fields.begin(), l.fields.end());
  if (l.sound != nullptr && version >= kSoundFrom) rest.insert(rest.end(), l.sound->begin(), l.sound->end());
  std::vector<uint8_t> record = componentRecord(l.left, l.top, l.right, l.bottom, rest);
  const auto size = static_cast<uint32_t>(record.size());
  // This start holds only when no control block is written; otherwise next is set again below.
  RecordPlacer p{align4(at + size), {}};
  if (version > kControlAbove) {
    const uint32_t block = l.control.display ? 8 : 16;
    // Block and tail follow the record directly, without alignment, so controlBlock is given the
    // end of the tail as the start for its own records. A 104-byte record at 0x1000 with a display
    // block and a 12-byte tail has its block at 0x1068, its tail at 0x1070 and that start at
    // 0x107C.
    const uint32_t tailAt = at + size + block;
    uint32_t next = 0;
    p.out = controlBlock(at + size, l.control, &next, tailAt + static_cast<uint32_t>(l.tail.size()));
    p.next = align4(next);
    if (!l.tail.empty()) {
      std::vector<uint8_t> tail = l.tail;
      // A tail record lies behind the block's records; the tail's first word points at it.
      if (l.tailRecord != nullptr && tail.size() >= 4)
        byteio::put_u32le(tail.data(), static_cast<uint32_t>(p.place(*l.tailRecord)));
      // The tail is added after the record it points to, so p.out is not sorted by offset.
      p.out.push_back({tailAt, std::move(tail)});
    }
  }
  // Must run before the record is moved into p.out, while this pointer is still taken from its
  // bytes. During the call p.out therefore holds the block and tail records but not the main one.
  if (fill) fill(p, record.data() + kFaceAt);
  // The main record goes to the front, ahead of what was placed before it.
  p.out.insert(p.out.begin(), RawRecord{at, std::move(record)});
  if (end != nullptr) *end = p.next;
  return std::move(p.out);
}

int32_t RecordPlacer::place(std::vector<uint8_t> bytes) {
  const uint32_t off = next;
  // Only next is rounded up; the record keeps its own length. From 0x200, 5 bytes move next to
  // 0x208.
  next = align4(next + static_cast<uint32_t>(bytes.size()));
  out.push_back({off, std::move(bytes)});
  return static_cast<int32_t>(off);
}

int32_t RecordPlacer::table(const std::vector<int32_t>& entries) {
  std::vector<uint8_t> e(entries.size() * 4);
  for (size_t i = 0; i < entries.size(); ++i)
    byteio::put_u32le(e.data() + 4 * i, static_cast<uint32_t>(entries[i]));
  // The entries go first because the head stores their offset. Three entries placed at 0x200 take
  // 12 bytes, so the head {3, 0x200} lands at 0x20C, and that is the offset returned. An empty
  // list still gets a head, holding two zeros.
  const int32_t at = entries.empty() ? 0 : place(std::move(e));
  std::vector<uint8_t> head(8);
  byteio::put_u32le(head.data(), static_cast<uint32_t>(entries.size()));
  byteio::put_u32le(head.data() + 4, static_cast<uint32_t>(at));
  return place(std::move(head));
}

FaceOffsets placeFace(RecordPlacer& p, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const std::vector<int32_t>& pictures,
                      const std::vector<std::vector<ShapeDesc>>& vectmaps,
                      const std::vector<std::optional<std::u16string>>& texts, uint32_t textColour,
                      int16_t textHeight, uint8_t textAlign) {
  FaceOffsets o;
  if (!vectmaps.empty()) {
    const auto w = static_cast<uint16_t>(right - left + 1), h = static_cast<uint16_t>(bottom - top + 1);
    std::vector<int32_t> maps;
    for (const auto& shapes : vectmaps)
      maps.push_back(shapes.empty() ? 0 : p.place(vectmapBlock(w, h, shapes)));
    o.vectTable = p.table(maps);
  }
  // Picture ids are stored in the table as they are, while the vector table's entries are file
  // offsets.
  if (!pictures.empty()) o.picTable = p.table(pictures);
  for (const auto& text : texts) {
    if (!text) {
      // The zero keeps each text's index equal to its state when an earlier one is absent.
      o.texts.push_back(0);
      continue;
    }
    // The label over the whole component, from its corner.
    std::vector<uint8_t> t = labelTextRecord(*text, textColour, textHeight);
    // Replaces the rectangle labelTextRecord wrote with one relative to the component. Edges are
    // inclusive, so left 10 and right 109 become 0 and 99.
    byteio::put_i16le(t.data(), 0);
    byteio::put_i16le(t.data() + 2, 0);
    byteio::put_i16le(t.data() + 4, static_cast<int16_t>(right - left));
    byteio::put_i16le(t.data() + 6, static_cast<int16_t>(bottom - top));
    t[15] = textAlign;
    o.texts.push_back(p.place(std::move(t)));
  }
  return o;
}

std::vector<RawRecord> bitFaceRecords(uint32_t at, const BitModeFace& f, std::span<const uint8_t> kindFields,
                                      const std::array<uint8_t, 16>* sound, const ControlRecords& control,
                                      int32_t version, uint32_t* end, std::span<const uint8_t> tail,
                                      const std::function<void(RecordPlacer&, uint8_t*)>& late,
                                      const std::vector<uint8_t>* tailRecord) {
  std::vector<uint8_t> fields(kFaceSize);
  fields.insert(fields.end(), kindFields.begin(), kindFields.end());
  // The initialisers are positional and must follow the member order of ComponentLayout. The sound
  // and tail record are held by pointer, so both must live until this call returns.
  ComponentLayout l{f.left, f.top,   f.right, f.bottom,  f.reg, std::move(fields),
                    sound,  control, {},      tailRecord};
  l.tail.assign(tail.begin(), tail.end());
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    // Two texts are always passed, present or not, so both entries of o.texts read below exist.
    const FaceOffsets o = placeFace(p, f.left, f.top, f.right, f.bottom, f.pictures, f.vectmaps,
                                    {f.texts[0], f.texts[1]}, f.textColour, f.textHeight, f.textAlign);
    byteio::put_i16le(face, f.textKind);
    face[3] = f.keyCode;
    byteio::put_u32le(face + 4, static_cast<uint32_t>(o.vectTable));
    byteio::put_u32le(face + 8, static_cast<uint32_t>(o.picTable));
    byteio::put_u32le(face + 12, static_cast<uint32_t>(o.texts[0]));
    byteio::put_u32le(face + 16, static_cast<uint32_t>(o.texts[1]));
    // This pointer is the first byte of kindFields inside the finished record, just past the face.
    if (late) late(p, face + kFaceSize);
  });
}

std::vector<RawRecord> bitLampRecords(uint32_t at, const BitLampDesc& d, int32_t formatVersion,
                                      uint32_t* end) {
  uint8_t k[8];
  byteio::put_u32le(k, static_cast<uint32_t>(d.mode));
  byteio::put_u32le(k + 4, static_cast<uint32_t>(d.period));
  ControlRecords c = d.control;
  // Selects the 8-byte block in componentRecords; set on a copy because the description is const.
  c.display = true;
  return bitFaceRecords(at, d.face, k, nullptr, c, formatVersion, end, {}, {});
}

std::vector<RawRecord> bitSetRecords(uint32_t at, const BitSetDesc& d, int32_t formatVersion, uint32_t* end) {
  uint8_t k[4] = {};
  // The mode takes the upper two bytes; the first two stay zero.
  byteio::put_u16le(k + 2, d.mode);
  ControlRecords c = d.control;
  c.display = false;
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, {}, {});
}

std::vector<RawRecord> bitSwitchRecords(uint32_t at, const BitSwitchDesc& d, int32_t formatVersion,
                                        uint32_t* end) {
  uint8_t k[VRegAddr::kSize + 2];
  d.write.encode(k);
  // The mode follows the register without padding, so the sound record starts right behind these
  // two bytes.
  byteio::put_u16le(k + VRegAddr::kSize, d.mode);
  ControlRecords c = d.control;
  c.display = false;
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, {}, {});
}

std::vector<RawRecord> faceComponentRecords(uint32_t at, const BitModeFace& f,
                                            std::span<const uint8_t> kindFields,
                                            const std::array<uint8_t, 16>* sound,
                                            const ControlRecords& control, std::span<const uint8_t> tail,
                                            const std::vector<uint8_t>* tailRecord, int32_t version,
                                            uint32_t* end) {
  // The control's display flag is passed on as the caller set it, so the caller chooses between
  // the 8-byte and the 16-byte block.
  return bitFaceRecords(at, f, kindFields, sound, control, version, end, tail, {}, tailRecord);
}

std::vector<RawRecord> functionKeyRecords(uint32_t at, const FunctionKeyDesc& d, int32_t formatVersion,
                                          uint32_t* end) {
  uint8_t k[8];
  byteio::put_u32le(k, static_cast<uint32_t>(d.code));
  byteio::put_u32le(k + 4, static_cast<uint32_t>(d.param));
  ControlRecords c = d.control;
  // Selects the 16-byte block, whatever the description's flag says.
  c.display = false;
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, {}, {});
}

}  // namespace project_builder
