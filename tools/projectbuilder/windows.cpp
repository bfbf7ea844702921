/*
 * Turns window descriptions into the bytes of window records and of the table that finds them.
 * winRecordSegment fixes the byte layout once, both for winRecordBytes, which returns a record
 * alone, and for setWindows, whose table writer adds each record to the file layout and then links
 * the component records into it. A link patches bytes inside a record already added, so the layout
 * and the offsets computed in setWindows must change together.
 */
#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

constexpr int32_t kOptionByteAbove = 5, kGradeAbove = 24, kOptionWordAbove = 25;

Segment winRecordSegment(const WinRecordDesc& w, int number, int32_t version) {
  Segment s;
  s.i16(w.left);
  s.i16(w.top);
  s.i16(w.right);
  s.i16(w.bottom);
  s.u32(w.frameColour);
  s.u32(w.brushStyle);
  s.u32(w.brushFore);
  s.u32(w.brushBack);
  s.u8(w.frameByte);
  s.u8(w.attributes);
  s.u16(w.winNo.value_or(static_cast<uint16_t>(number)));
  for (int16_t inc : w.included) s.i16(inc);
  s.i16(w.count.value_or(static_cast<int16_t>(w.components.size())));
  for (const WinComponent& c : w.components) {
    s.i32(c.typeCode);
    s.i32(c.rawOffset.value_or(0));
  }
  // Format 25, for example, passes the first two tests but not the third, so its record ends after
  // the grade.
  if (version > kOptionByteAbove) s.u8(w.optionByte);
  if (version > kGradeAbove) s.u8(w.grade);
  if (version > kOptionWordAbove) s.u16(w.optionWord);
  return s;
}

}  // namespace

std::vector<uint8_t> componentRecord(int left, int top, int right, int bottom,
                                     std::span<const uint8_t> rest) {
  Segment s;
  s.i16(static_cast<int16_t>(left));
  s.i16(static_cast<int16_t>(top));
  s.i16(static_cast<int16_t>(right));
  s.i16(static_cast<int16_t>(bottom));
  s.raw(rest);
  return s.bytes();
}

std::vector<uint8_t> winRecordBytes(const WinRecordDesc& w, int number, int32_t formatVersion) {
  return winRecordSegment(w, number, formatVersion).bytes();
}

WinRecordDesc plainWindow(int width, int height, uint32_t colour) {
  WinRecordDesc w;
  w.right = int16_t(width - 1);
  w.bottom = int16_t(height - 1);
  w.brushStyle = 1;
  w.brushFore = w.brushBack = colour;
  return w;
}

void setWindows(Project& p, const std::vector<std::optional<WinRecordDesc>>& windows) {
  p.setSetting32(settings::kWinCount, static_cast<int32_t>(windows.size()));
  const int32_t version = p.formatVersion;
  // The writer holds copies, so later changes to the caller's list or to p.formatVersion do not
  // reach it.
  p.setTable(Table::WindowTable, [windows, version](FileLayout& f) {
    std::vector<Ref> records;
    for (size_t n = 0; n < windows.size(); ++n) {
      if (!windows[n]) {
        // The empty Ref holds the place, because a record's index is its window number.
        records.emplace_back();
        continue;
      }
      const WinRecordDesc& w = *windows[n];
      const Ref rec = f.add(winRecordSegment(w, static_cast<int>(n), version));
      for (size_t i = 0; i < w.components.size(); ++i) {
        const WinComponent& c = w.components[i];
        // A rawOffset, even 0, is already in the entry and must not be linked over.
        if (c.rawOffset || c.record.empty()) continue;
        Segment r;
        r.raw(c.record);
        // Entry 1 starts at 36 + 8 = 44, so its offset field is at 48.
        f.link(rec.plus(static_cast<uint32_t>(kWinHeadSize + 8 * i + 4)), f.add(std::move(r)));
      }
      records.push_back(rec);
    }
    return writeOffsets(f, records);
  });
}

}  // namespace project_builder
