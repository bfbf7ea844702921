// The cells of tables that list time-stamped rows (form displays, sample lists, the operation-log
// and user tables): background, title row and grid, and per row a number, a date and a time cell.
// All drawing goes into drawObj's current memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VRect.h"

class VText;

struct VReportFormData {
  static constexpr size_t kSize = 48;
  static constexpr uint32_t kRowLines = 0x01, kColumnLines = 0x02, kNumberColumn = 0x08;
  // Column widths in characters.
  static constexpr int kNumberChars = 6, kDateChars = 9, kTimeChars = 9, kShortTimeChars = 6,
                       kLongTimeChars = 13;
  static constexpr uint32_t kMaxMargin = 0x7FFF;
  // Row time record: second, minute, hour, day, month, year, millisecond.
  enum TimeField { kSecond, kMinute, kHour, kDay, kMonth, kYear, kMillisecond, kTimeFields };

  uint32_t flags = 0;
  uint16_t penStyle = 0;  // 0 = no line
  uint16_t penWidth = 0;
  uint32_t penColour = 0;
  uint8_t own12[4] = {};  // the table components' own
  uint32_t margin = 0;
  uint8_t own20[8] = {};
  uint32_t background = 0;  // 0 = none
  uint32_t titleColour = 0;
  uint32_t dateFormat = 0;  // 0 none, 1 day-month-year, 2 month-day-year, 3 year-month-day
  uint32_t dateSeparator = 0;
  uint32_t timeFormat = 0;  // 0 none, 1 h:m:s, 2 h:m, 3 h:m:s:ms

  // The table components' own words: the row gap, the frame width (low 16 bits) and colour.
  int32_t rowGap() const {
    return static_cast<int32_t>(own12[0] | own12[1] << 8 | own12[2] << 16 | uint32_t{own12[3]} << 24);
  }
  int frameWidth() const { return own20[0] | own20[1] << 8; }
  uint32_t frameColour() const {
    return own20[4] | own20[5] << 8 | own20[6] << 16 | uint32_t{own20[7]} << 24;
  }

  static VReportFormData decode(const uint8_t* p);
  void encode(uint8_t* p) const;

  // The strings of a row; an absent column gives an empty string. Buffers of 32 bytes.
  static constexpr int kCellBytes = 32;
  void rowStrings(const short* time, int rowNo, char* number, char* date, char* clock) const;
  int timeChars() const;
  // The cell margin in pixels: a record's margin kept to what a coordinate holds, so that the column
  // sums of the tables that read it cannot overflow.
  int marginPx() const;
  // A column of `chars` digits "0" in the title's font, at least as wide as the title.
  static int columnWidth(const VText* t, int chars);

  // dx: where the row starts in the area (left of it when the table is browsed sideways).
  void drawBkGrd(const VRect& area, const VSize& row, int dx = 0) const;
  // texts: number, date and time column texts; a null entry is an absent column. The x behind the
  // last column.
  int drawInfoTitle(const VRect& area, VText* const* texts, const VSize& row, int x, int y) const;
  int drawInfoVal(VText* const* texts, const VSize& row, int x, int y, short* time, int rowNo) const;
};
