#include "tools/projectbuilder/tables.h"

#include <array>
#include <utility>

#include "shared/byteio.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

constexpr size_t kFaceHead = 12, kTableSize = 48;
constexpr int32_t kControlAbove = 24;

// A column title's label text placed behind the record; its offset, 0 without a title.
uint32_t placeTitle(RecordPlacer& p, const TableDesc& d, const std::optional<TableTitle>& t) {
  if (!t) return 0;
  const std::array<int16_t, 4> edges{0, 0, static_cast<int16_t>(t->width - 1),
                                     static_cast<int16_t>(t->height - 1)};
  return static_cast<uint32_t>(
      p.place(labelTextRecord(t->text, d.textColour, d.textHeight, d.titleAlign, edges)));
}

// The face of no states (label texts) and the table record.
std::vector<uint8_t> tableFields(const TableDesc& d) {
  std::vector<uint8_t> fields(kFaceHead);
  fields[2] = 1;  // label texts
  const std::vector<uint8_t> table = tableRecord(d);
  fields.insert(fields.end(), table.begin(), table.end());
  return fields;
}

}  // namespace

std::vector<uint8_t> tableRecord(const TableDesc& d) {
  std::vector<uint8_t> b(kTableSize);
  uint8_t* p = b.data();
  byteio::put_u32le(p, d.flags);
  p[4] = d.penStyle;
  p[5] = d.penReserved;
  byteio::put_i16le(p + 6, d.penWidth);
  byteio::put_u32le(p + 8, d.penColour);
  byteio::put_u32le(p + 12, static_cast<uint32_t>(d.rowGap));
  byteio::put_u32le(p + 16, static_cast<uint32_t>(d.margin));
  byteio::put_u32le(p + 20, static_cast<uint32_t>(d.frameWidth));
  byteio::put_u32le(p + 24, d.frameColour);
  byteio::put_u32le(p + 28, d.background);
  byteio::put_u32le(p + 32, d.titleColour);
  byteio::put_u32le(p + 36, static_cast<uint32_t>(d.dateFormat));
  byteio::put_u32le(p + 40, static_cast<uint32_t>(d.dateSeparator));
  byteio::put_u32le(p + 44, static_cast<uint32_t>(d.timeFormat));
  return b;
}

std::vector<RawRecord> operLogTableRecords(uint32_t at, const TableDesc& d, int32_t version, uint32_t* end) {
  const bool control = version > kControlAbove;
  // The face of no states, the table record, the date, time and content titles; the number and
  // user titles behind the display block from format 25 on, else right behind.
  std::vector<uint8_t> fields = tableFields(d);
  fields.resize(fields.size() + 12 + (control ? 0 : 8), 0);
  // The display block (8 bytes) stands right behind the record, the tail behind it.
  const uint32_t tailAt = at + 8 + VRegAddr::kSize + static_cast<uint32_t>(fields.size()) + 8;
  ComponentLayout l{d.left, d.top, d.right, d.bottom, d.reg, std::move(fields), nullptr, d.control, {}};
  l.control.display = true;
  if (control) l.tail.assign(8, 0);
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    auto title = [&](const std::optional<TableTitle>& t) { return placeTitle(p, d, t); };
    uint8_t* titles = face + kFaceHead + kTableSize;
    byteio::put_u32le(titles, title(d.date));
    byteio::put_u32le(titles + 4, title(d.time));
    byteio::put_u32le(titles + 8, title(d.content));
    const uint32_t number = title(d.number), user = title(d.user);
    uint8_t* last = control ? nullptr : titles + 12;
    for (RawRecord& r : p.out)
      if (control && r.offset == tailAt && r.bytes.size() == 8) last = r.bytes.data();
    if (last == nullptr) return;
    byteio::put_u32le(last, number);
    byteio::put_u32le(last + 4, user);
  });
}

std::vector<RawRecord> eventTableRecords(uint32_t at, const TableDesc& d, int32_t version, uint32_t* end) {
  const bool control = version > kControlAbove;
  const bool texts = (d.flags & kEventActionTexts) != 0;
  // The number, date, time, action and content titles; with action texts their three offsets,
  // behind the display block from format 25 on, else right behind.
  std::vector<uint8_t> fields = tableFields(d);
  fields.resize(fields.size() + 20 + (texts && !control ? 12 : 0), 0);
  const uint32_t tailAt = at + 8 + VRegAddr::kSize + static_cast<uint32_t>(fields.size()) + 8;
  ComponentLayout l{d.left, d.top, d.right, d.bottom, d.reg, std::move(fields), nullptr, d.control, {}};
  l.control.display = true;
  if (control && texts) l.tail.assign(12, 0);
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    uint8_t* titles = face + kFaceHead + kTableSize;
    const std::optional<TableTitle>* order[] = {&d.number, &d.date, &d.time, &d.action, &d.content};
    for (const auto* t : order) {
      byteio::put_u32le(titles, placeTitle(p, d, *t));
      titles += 4;
    }
    if (!texts) return;
    uint32_t offsets[3];
    for (int k = 0; k < 3; ++k) offsets[k] = placeTitle(p, d, d.actionTexts[static_cast<size_t>(k)]);
    uint8_t* last = control ? nullptr : titles;
    for (RawRecord& r : p.out)
      if (control && r.offset == tailAt && r.bytes.size() == 12) last = r.bytes.data();
    if (last == nullptr) return;
    for (int k = 0; k < 3; ++k) byteio::put_u32le(last + 4 * k, offsets[k]);
  });
}

std::vector<RawRecord> userTableRecords(uint32_t at, const TableDesc& d, int32_t version, uint32_t* end) {
  // The number, name, rights, log-out and run-time titles, then the display block from format 25
  // on.
  std::vector<uint8_t> fields = tableFields(d);
  fields.resize(fields.size() + 20, 0);
  ComponentLayout l{d.left, d.top, d.right, d.bottom, d.reg, std::move(fields), nullptr, d.control, {}};
  l.control.display = true;
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* face) {
    uint8_t* titles = face + kFaceHead + kTableSize;
    const std::optional<TableTitle>* order[] = {&d.number, &d.name, &d.rights, &d.logout, &d.runTime};
    for (const auto* t : order) {
      byteio::put_u32le(titles, placeTitle(p, d, *t));
      titles += 4;
    }
  });
}

}  // namespace project_builder
