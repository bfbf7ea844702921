#include "gui/components/VReportFormData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "shared/byteio.h"

// Reads little-endian values at fixed offsets, so the record does not depend on the struct's
// padding. p must give kSize readable bytes; the last word starts at 44. encode has to keep the
// same offsets.
VReportFormData VReportFormData::decode(const uint8_t* p) {
  VReportFormData r;
  r.flags = byteio::get_u32le(p);
  r.penStyle = byteio::get_u16le(p + 4);
  r.penWidth = byteio::get_u16le(p + 6);
  r.penColour = byteio::get_u32le(p + 8);
  std::memcpy(r.own12, p + 12, sizeof r.own12);
  r.margin = byteio::get_u32le(p + 16);
  std::memcpy(r.own20, p + 20, sizeof r.own20);
  r.background = byteio::get_u32le(p + 28);
  r.titleColour = byteio::get_u32le(p + 32);
  r.dateFormat = byteio::get_u32le(p + 36);
  r.dateSeparator = byteio::get_u32le(p + 40);
  r.timeFormat = byteio::get_u32le(p + 44);
  return r;
}

void VReportFormData::encode(uint8_t* p) const {
  byteio::put_u32le(p, flags);
  byteio::put_u16le(p + 4, penStyle);
  byteio::put_u16le(p + 6, penWidth);
  byteio::put_u32le(p + 8, penColour);
  std::memcpy(p + 12, own12, sizeof own12);
  byteio::put_u32le(p + 16, margin);
  std::memcpy(p + 20, own20, sizeof own20);
  byteio::put_u32le(p + 28, background);
  byteio::put_u32le(p + 32, titleColour);
  byteio::put_u32le(p + 36, dateFormat);
  byteio::put_u32le(p + 40, dateSeparator);
  byteio::put_u32le(p + 44, timeFormat);
}

int VReportFormData::marginPx() const { return static_cast<int>(std::min<uint32_t>(margin, kMaxMargin)); }

// Each width is one character more than the text: h:m takes 5 and gets 6, h:m:s:ms takes 12 and
// gets 13. Format 0 falls to 9 as well, so a time column with a text keeps its width while its
// cells are empty.
int VReportFormData::timeChars() const {
  return timeFormat == 2 ? kShortTimeChars : (timeFormat == 3 ? kLongTimeChars : kTimeChars);
}

void VReportFormData::rowStrings(const short* t, int rowNo, char* number, char* date, char* clock) const {
  number[0] = date[0] = clock[0] = 0;
  if (flags & kNumberColumn) std::snprintf(number, kCellBytes, "%d", rowNo);
  char d[3], m[3], y[3];
  // Brings any value into 0-99, because out holds two digits and the terminator: -1 gives "99".
  auto two = [](char* out, int v) { std::snprintf(out, 3, "%02d", ((v % 100) + 100) % 100); };
  two(d, t[kDay]);
  two(m, t[kMonth]);
  two(y, t[kYear] % 100);
  const char sep = static_cast<char>(dateSeparator & 0xFFFF);
  switch (dateFormat) {
    case 1:
      std::snprintf(date, kCellBytes, "%s%c%s%c%s", d, sep, m, sep, y);
      break;
    case 2:
      std::snprintf(date, kCellBytes, "%s%c%s%c%s", m, sep, d, sep, y);
      break;
    case 3:
      std::snprintf(date, kCellBytes, "%s%c%s%c%s", y, sep, m, sep, d);
      break;
    default:
      break;
  }
  switch (timeFormat) {
    case 1:
      std::snprintf(clock, kCellBytes, "%02d:%02d:%02d", t[kHour], t[kMinute], t[kSecond]);
      break;
    case 2:
      std::snprintf(clock, kCellBytes, "%02d:%02d", t[kHour], t[kMinute]);
      break;
    case 3:
      // Even four shorts of six characters (-32768) and three colons make 27, which fits
      // kCellBytes.
      std::snprintf(clock, kCellBytes, "%02d:%02d:%02d:%03d", t[kHour], t[kMinute], t[kSecond],
                    t[kMillisecond]);
      break;
    default:
      break;
  }
}

void VReportFormData::drawBkGrd(const VRect& area, const VSize& row, int dx) const {
  const VDrawPen savedPen = drawObj.pen;
  const VBrush savedBrush = drawObj.brush;
  if (background != 0) {
    drawObj.brush = VBrush(1, background, background);
    fillRect(drawObj, area.left, area.top, area.width(), area.height(), VRect());
  }
  if (titleColour != 0) {
    drawObj.brush = VBrush(1, titleColour, titleColour);
    fillRect(drawObj, dx, 0, row.width, row.height, VRect());
  }
  // A row height of 0 gives no rows and draws no grid.
  if ((flags & (kRowLines | kColumnLines)) && row.height > 0) {
    drawObj.pen = VPen(penStyle, penStyle == 0 ? 0 : penWidth, penColour);
    const int rows = area.height() / row.height, w = penStyle == 0 ? 0 : penWidth;
    if (rows > 0) {
      // Only whole rows count: 100 pixels at a row height of 30 give 3 rows and leave 10 without
      // grid. A pen of width 4 moves the rectangle in by 2 and makes it 4 narrower, which keeps
      // the side lines within the row.
      drawGrids(drawObj, VRect(dx + w / 2, w / 2, row.width - w, rows * row.height),
                (flags & kRowLines) ? rows : 1, 1);
    }
  }
  drawObj.pen = savedPen;
  drawObj.brush = savedBrush;
}

namespace {

// Half the margin stands left of the text; the rest stays on its right, as callers advance by
// margin + width. A digit 16 high in a row of 30 starts 7 below y.
VRect cellRect(VText* t, int x, int y, int margin, int rowHeight, int width) {
  const int h = t->font.charSize('0', CharEncWestern).height;
  return VRect(x + margin / 2, y + (rowHeight - h) / 2, width, h);
}

}  // namespace

int VReportFormData::columnWidth(const VText* t, int chars) {
  const int digit = t->font.charSize('0', CharEncWestern).width;
  return std::max(digit * chars, t->rect.width());
}

int VReportFormData::drawInfoTitle(const VRect& area, VText* const* texts, const VSize& row, int x,
                                   int y) const {
  const int chars[3] = {kNumberChars, kDateChars, timeChars()};
  const int m = marginPx();
  const int rows = row.height > 0 ? area.height() / row.height : 0;
  for (int k = 0; k < 3; ++k) {
    VText* t = texts[k];
    if (t == nullptr) continue;
    const int w = columnWidth(t, chars[k]);
    t->output(cellRect(t, x, y, m, row.height, w), 0, 0, 0);
    x += m + w;
    if (flags & kColumnLines) {
      const VDrawPen saved = drawObj.pen;
      drawObj.pen = VPen(penStyle, penStyle == 0 ? 0 : penWidth, penColour);
      drawObj.drawLine(x, 0, x, rows * row.height);
      drawObj.pen = saved;
    }
  }
  return x;
}

int VReportFormData::drawInfoVal(VText* const* texts, const VSize& row, int x, int y, short* time,
                                 int rowNo) const {
  const int chars[3] = {kNumberChars, kDateChars, timeChars()};
  char cells[3][kCellBytes];
  rowStrings(time, rowNo, cells[0], cells[1], cells[2]);
  const int m = marginPx();
  for (int k = 0; k < 3; ++k) {
    VText* t = texts[k];
    if (t == nullptr) continue;
    const int w = columnWidth(t, chars[k]);
    VFont f = t->font;
    if (f.align == 2) f.align = 3;
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(cells[k]), f,
                      cellRect(t, x, y, m, row.height, w), -1, 0);
    x += m + w;
  }
  return x;
}
