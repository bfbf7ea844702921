/*
 * Draws a trend sampler's samples as a table that scrolls in both directions. The constructor
 * reads the table's form, titles and selection register from the record; lineSize derives the row
 * size from them, and the layout, row counts and browse limits follow from it. Drawing goes
 * through drawInto, which paints grid, titles and rows into a scratch memory shifted sideways by
 * dx_ and then copies that to the image. Rows come from drawCurrent (store) or drawHistory (CSV),
 * and both place their cells with the same column widths as the titles. The store must be locked
 * around redraw, as update does.
 */
#include "gui/history/VCmpSampDataList.h"

#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "gui/services/VCsvFile.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
// Widths and heights stay far inside the int range and the drawing calls' 16-bit sizes.
constexpr int64_t kMaxExtent = INT16_MAX;
// For example, -5 becomes 0 and 40000 becomes 32767.
int bounded(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxExtent)); }

VSize digitOf(const VText* t) { return t->font.charSize('0', CharEncWestern); }

// A cell's font: the label's, centred (2) drawn as 3.
VFont cellFont(const VText* t) {
  VFont f = t->font;
  if (f.align == 2) f.align = 3;
  return f;
}

// 10^d in double precision (d at most 255: finite).
double scaleOf(int d) { return std::pow(10.0, d); }

}  // namespace

// The parts of the record lie one behind another: init returns the end of the chart part, the form
// follows, then two title offsets, the selection register and the number title's offset. The last
// one is read behind the register's place even when history mode is off, so the positions do not
// depend on the flags.
VCmpSampDataList::VCmpSampDataList(int recordOffset) : VCmpDiagram(recordOffset) {
  const PrjBytes f;
  // The address at 24 is read by no one.
  f.i16(int64_t{recordOffset} + kIndexAt, &index);
  // An index beyond the trend samplers binds none: the list draws its titles only.
  if (index >= 0 && index < VDiagramObj::BkTrendItems && VDiagramObj::BkGraphObjList != nullptr)
    sampler = VDiagramObj::BkGraphObjList[index];
  const int64_t behind = init(recordOffset + kChartAt, 1);
  // These values stay in force when the form cannot be read from the record.
  form.penStyle = 1;
  form.penWidth = 1;
  form.penColour = 1;
  uint8_t b[VReportFormData::kSize];
  if (f.at(behind, b, sizeof b)) form = VReportFormData::decode(b);
  const int64_t at = behind + static_cast<int64_t>(VReportFormData::kSize);
  // An offset that is unreadable, zero or negative gives no title, and a fixed column without a
  // title takes no width and is not drawn.
  auto title = [&](int64_t offsetAt, bool on) -> VText* {
    int32_t t = 0;
    if (!on || !f.i32(offsetAt, &t) || t <= 0) return nullptr;
    return new VLabeltext(t);
  };
  dateTitle = title(at, form.dateFormat != 0);
  timeTitle = title(at + 4, form.timeFormat != 0);
  if ((form.flags & kHistory) != 0 && at + 8 <= INT32_MAX) {
    delete regs[kGroupDots].part;
    regs[kGroupDots].part = new VCommParts(static_cast<int>(at + 8), kBuffered);
  }
  numberTitle = title(at + 8 + static_cast<int64_t>(VRegAddr::kSize), (form.flags & kNumbers) != 0);
  const int fw = form.frameWidth();
  // From here on frame is the area inside the border: a width of 200 with a border of 3 leaves
  // 194. Row counts and browse limits are taken from this smaller rectangle.
  frame = VRect(frame.left + fw, frame.top + fw, frame.width() - 2 * fw, frame.height() - 2 * fw);
  localRect = VRect(0, 0, frame.width(), frame.height());
}

VCmpSampDataList::~VCmpSampDataList() {
  delete dateTitle;
  delete timeTitle;
  delete numberTitle;
  dateTitle = timeTitle = numberTitle = nullptr;
}

VKvWidget::FrameInfo VCmpSampDataList::getFrame() const {
  FrameInfo fi;
  fi.kind = 1;
  fi.width = static_cast<uint16_t>(form.frameWidth());
  fi.colour = form.frameColour();
  return fi;
}

// ---- layout ----

int VCmpSampDataList::columnChars(int c) const {
  if (c < 0 || c >= channelCount || channels[c].ex.label == nullptr) return 0;
  return channels[c].ex.columnWidth();
}

int VCmpSampDataList::columnWidth(int c) const {
  return VReportFormData::columnWidth(channels[c].ex.label, columnChars(c));
}

// Adds up margin and column width over the titled fixed columns and the labelled channels, and
// takes the highest digit as the base of the row height. fixedWidth, drawBackGrd and drawCell
// advance by the same margin and width, so a change here has to be made there too.
VSize VCmpSampDataList::lineSize() const {
  if (line.height > 0) return line;
  const int64_t m = static_cast<int32_t>(form.margin);
  int64_t width = 0;
  int height = 0;
  bool ready = true;
  auto column = [&](const VText* t, int chars) {
    const VSize d = digitOf(t);
    if (d.height < 1) ready = false;
    width += m + VReportFormData::columnWidth(t, chars);
    height = std::max<int>(height, d.height);
  };
  const int fixedChars[kFixed] = {VReportFormData::kNumberChars, VReportFormData::kDateChars,
                                  form.timeChars()};
  const VText* fixed[kFixed] = {numberTitle, dateTitle, timeTitle};
  for (int k = 0; k < kFixed; ++k)
    if (fixed[k] != nullptr) column(fixed[k], fixedChars[k]);
  for (int c = 0; c < channelCount; ++c)
    if (channels[c].ex.label != nullptr) column(channels[c].ex.label, columnChars(c));
  width += form.penStyle == 0 ? 0 : form.penWidth;
  // A row at least 1 high: rows are counted by dividing by it.
  const VSize r(bounded(width),
                static_cast<int>(std::clamp<int64_t>(int64_t{height} + form.rowGap(), 1, kMaxExtent)));
  // A font that gives no digit height yet would fix a wrong size for good, so such a result is
  // returned but not kept, and the next call measures again.
  if (ready) line = r;
  return r;
}

// The title takes one row: a height of 250 with rows of 20 gives 12 - 1 = 11. A frame lower than
// one row gives -1, and the row loops then do nothing.
int VCmpSampDataList::dataRows() const { return frame.height() / lineSize().height - 1; }

// Turns the pixel position into the number of the first row shown: 45 with rows of 20 is row 2, so
// the table moves down by whole rows.
int VCmpSampDataList::browseRow() const { return browse.vPos / lineSize().height; }

int VCmpSampDataList::fixedWidth() const {
  int64_t x = 0;
  const int chars[kFixed] = {VReportFormData::kNumberChars, VReportFormData::kDateChars, form.timeChars()};
  const VText* fixed[kFixed] = {numberTitle, dateTitle, timeTitle};
  for (int k = 0; k < kFixed; ++k)
    if (fixed[k] != nullptr)
      x += static_cast<int32_t>(form.margin) + VReportFormData::columnWidth(fixed[k], chars[k]);
  return bounded(x);
}

void VCmpSampDataList::drawBackGrd(VMemory& target) const {
  const VSize r = lineSize();
  const VRect area(0, 0, target.width, target.height);
  // The row's span cut a little outside the memory: its ends beyond it are not drawn.
  const int pen = form.penStyle == 0 ? 0 : form.penWidth;
  // With a row 800 wide, dx_ at -500, a pen of 1 and a memory 300 wide, the span runs from -5 to
  // 300 instead of from -500.
  const int64_t from = std::max<int64_t>(dx_, -(pen + 4));
  const int64_t to = std::min<int64_t>(int64_t{r.width} + dx_, int64_t{target.width} + pen + 4);
  const VSize span(static_cast<int>(std::max<int64_t>(to - from, 0)), r.height);
  form.drawBkGrd(area, span, static_cast<int>(from));
  VText* fixed[kFixed] = {numberTitle, dateTitle, timeTitle};
  int x = form.drawInfoTitle(area, fixed, span, dx_, 0);
  const int m = static_cast<int32_t>(form.margin);
  // The column lines end with the last whole row: 250 high with rows of 20 ends them at 240.
  const int bottom = target.height / r.height * r.height;
  for (int c = 0; c < channelCount; ++c) {
    VText* const label = channels[c].ex.label;
    if (label == nullptr) continue;
    const int w = columnWidth(c);
    const int h = digitOf(label).height;
    label->output(VRect(x + m / 2, (r.height - h) / 2, w, h), 0, 0, 0);
    // The limit applies to the position in the table, not in the memory, where x may be negative.
    // With dx_ at -100, x at -60 and a column of 50, the table position is 90 and the new x is
    // -10.
    x = bounded(int64_t{x} + m + w - dx_) + dx_;
    if ((form.flags & kColumnLines) != 0) {
      // The pen belongs to the shared drawing object, so it is put back after each line.
      const VDrawPen kept = drawObj.pen;
      drawObj.pen = VPen(form.penStyle, pen, form.penColour);
      drawObj.drawLine(x, 0, x, bottom);
      drawObj.pen = kept;
    }
  }
}

// ---- cells ----

void VCmpSampDataList::fitColumn(char* text, int size, int chars, int intDigits, int decimals) {
  if (size <= 0) return;
  chars = std::clamp(chars, 0, size - 1);
  if (static_cast<int>(std::strlen(text)) <= chars) return;
  std::memset(text, '*', static_cast<size_t>(chars));
  if (decimals > 0 && intDigits < chars) text[intDigits] = '.';
  text[chars] = '\0';
}

// The integer types are divided by 10^d too: a raw 1234 with 2 decimals shows as 12.34. A minus
// sign takes up a character of the column, so -12.34 in a column of 2 integer and 2 decimal digits
// is 6 characters for 5 places and becomes "**.**". An unknown type leaves the text empty and
// returns 0.
int VCmpSampDataList::cellText(const VGraphChannel& ch, const uint8_t* v, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = '\0';
  const int intDigits = ch.ex.columnFormat[0], d = ch.ex.columnFormat[1];
  char fixedFmt[16];
  std::snprintf(fixedFmt, sizeof fixedFmt, "%%%d.%df", d, d);
  auto fixedPoint = [&](double x) { std::snprintf(out, static_cast<size_t>(size), fixedFmt, x); };
  switch (ch.dataType) {
    case kSampInt16:
    case kSampInt32: {
      const int32_t x = ch.dataType == kSampInt16 ? byteio::get_i16le(v) : byteio::get_i32le(v);
      if (d == 0)
        std::snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(x));
      else
        fixedPoint(x / scaleOf(d));
      break;
    }
    case kSampUint16:
    case kSampUint32: {
      const uint32_t x = ch.dataType == kSampUint16 ? byteio::get_u16le(v) : byteio::get_u32le(v);
      if (d == 0)
        std::snprintf(out, static_cast<size_t>(size), "%u", static_cast<unsigned>(x));
      else
        fixedPoint(x / scaleOf(d));
      break;
    }
    case kSampFloat: {
      float x;
      // Copied rather than cast, because a value may start at an odd place within the sample.
      std::memcpy(&x, v, sizeof x);
      fixedPoint(x / scaleOf(d));
      break;
    }
    case kSampDouble: {
      double x;
      std::memcpy(&x, v, sizeof x);
      fixedPoint(Swap2DWords(x) / scaleOf(d));
      break;
    }
    default:
      return 0;
  }
  fitColumn(out, size, intDigits + d + (d > 0 ? 1 : 0), intDigits, d);
  return static_cast<int>(std::strlen(out));
}

// The result is computed just as drawBackGrd moves its x, which keeps the cells under their
// titles.
int VCmpSampDataList::drawCell(int c, const char* text, int x, int y) const {
  const VText* label = channels[c].ex.label;
  const int w = columnWidth(c), m = static_cast<int32_t>(form.margin);
  const VFont font = cellFont(label);
  const int h = digitOf(label).height;
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text), font,
                    VRect(x + m / 2, y + (lineSize().height - h) / 2, w, h), -1, 0);
  return bounded(int64_t{x} + m + w - dx_) + dx_;
}

// ---- rows ----

void VCmpSampDataList::drawCurrent() {
  if (sampler == nullptr) return;
  const VSize r = lineSize();
  const int items = itemsStored(), rows = dataRows();
  const int bytes = std::max(sampler->dotLen(), kItemBuf);
  std::vector<uint8_t> item(static_cast<size_t>(bytes));
  VText* fixed[kFixed] = {numberTitle, dateTitle, timeTitle};
  const VTrendStore* store = sampler->theObjStore();
  const bool times = store != nullptr && (sampler->flags & DiagramObjRecord::kSampTimes) != 0;
  char text[kCellChars + 1];
  for (int row = 0; row < rows; ++row) {
    const int64_t k = int64_t{browseRow()} + row;
    // Store index 0 is the newest sample. With 100 samples and the first shown row at 5, newest
    // first draws index 5 there and oldest first draws index 94.
    const int64_t i = (form.flags & kNewestFirst) != 0 ? k : items - 1 - k;
    if (i < 0 || i >= items) continue;
    const int len = sampler->loadData(item.data(), static_cast<unsigned>(i));
    if (len < 1) continue;
    const int y = (row + 1) * r.height;
    // The value columns stand behind the fixed ones whether those are filled or not.
    int x = fixedWidth() + dx_;
    timeval tv{};
    if ((form.dateFormat != 0 || form.timeFormat != 0) && times &&
        store->loadTime(&tv, static_cast<unsigned>(i)) > 0) {
      const time_t s = tv.tv_sec;
      std::tm t{};
      localtime_r(&s, &t);
      short stamp[VReportFormData::kTimeFields] = {
          static_cast<short>(t.tm_sec),         static_cast<short>(t.tm_min),
          static_cast<short>(t.tm_hour),        static_cast<short>(t.tm_mday),
          static_cast<short>(t.tm_mon + 1),     static_cast<short>(t.tm_year + 1900),
          static_cast<short>(tv.tv_usec / 1000)};
      // The row number counts from the oldest sample, so the index is turned round: of 100
      // samples, index 94 has number 5.
      form.drawInfoVal(fixed, r, dx_, y, stamp, static_cast<int>(items - 1 - i));
    }
    int64_t at = 0;
    for (int c = 0; c < channelCount; ++c) {
      const VGraphChannel& ch = channels[c];
      const int64_t here = at;
      // A channel without a label still has its bytes in the sample, so the offset moves on before
      // the channel is skipped.
      at += ch.size();
      if (ch.ex.label == nullptr) continue;
      text[0] = '\0';
      // A channel reaching beyond the bytes loaded gets an empty cell, but x still advances so
      // that later columns keep their places.
      if (here + ch.valueBytes() <= len) cellText(ch, item.data() + here, text, sizeof text);
      x = drawCell(c, text, x, y);
    }
  }
}

void VCmpSampDataList::drawHistory() {
  if (sampler == nullptr) return;
  const VSize r = lineSize();
  const int byDate = (form.flags & kByDate) != 0 ? 1 : 0;
  auto buf = std::make_unique<uint8_t[]>(kCsvTextBytes + 1);
  short stamp[VReportFormData::kTimeFields] = {};
  // Row 0 opens the selected file.
  sampler->loadCsv(stamp, buf.get(), 0, selection, byDate);
  const int csvRows = sampler->csvItems(), rows = dataRows();
  VText* fixed[kFixed] = {numberTitle, dateTitle, timeTitle};
  char text[kCellChars + 1];
  for (int row = 0; row < rows; ++row) {
    const int64_t k = int64_t{browseRow()} + row;
    // File rows run from oldest to newest, the reverse of the store, so here it is newest first
    // that counts from the end.
    const int64_t n = (form.flags & kNewestFirst) != 0 ? csvRows - 1 - k : k;
    if (n < 0 || n >= csvRows) continue;
    // Clearing keeps the previous row's fields from showing through when this row is shorter. The
    // extra byte leaves a zero behind a text of kCsvTextBytes characters.
    std::memset(buf.get(), 0, kCsvTextBytes + 1);
    std::memset(stamp, 0, sizeof stamp);
    if (sampler->loadCsv(stamp, buf.get(), static_cast<unsigned>(n), selection, byDate) < 1) continue;
    const int y = (row + 1) * r.height;
    form.drawInfoVal(fixed, r, dx_, y, stamp, static_cast<int>(n));
    int x = fixedWidth() + dx_;
    // One comma-ended field per channel, in channel order.
    const char* p = reinterpret_cast<const char*>(buf.get());
    for (int c = 0; c < channelCount; ++c) {
      const char* comma = std::strchr(p, ',');
      // A row with fewer fields than channels leaves the remaining cells blank.
      if (comma == nullptr) break;
      // An unlabelled channel uses up its field without moving x.
      if (channels[c].ex.label != nullptr) {
        const int len = static_cast<int>(std::min<ptrdiff_t>(comma - p, kFieldChars));
        std::memcpy(text, p, static_cast<size_t>(len));
        text[len] = '\0';
        const int d = channels[c].ex.columnFormat[1];
        fitColumn(text, sizeof text, columnChars(c), channels[c].ex.columnFormat[0], d);
        x = drawCell(c, text, x, y);
      }
      p = comma + 1;
    }
  }
}

void VCmpSampDataList::drawInto(bool rows) {
  if (image.data == nullptr) initObjMem();
  if (image.data == nullptr) return;
  const VSize r = lineSize();
  const int w = frame.width(), h = frame.height();
  // A memory of the component's size with the table shifted by the browse position: the same
  // pixels as one of the whole row would give, whatever width the columns ask for.
  VMemory scratch(w, h, system_info.colorBits);
  if (scratch.data == nullptr) return;  // refused by the heap: nothing drawn
  scratch.clrMemory();
  // The browse position is limited again here, because the row may have become narrower than when
  // the position was set.
  dx_ = -std::clamp<int>(browse.hPos, 0, std::max(r.width - w, 0));
  {
    // The drawing calls write to whatever memory drawObj points at, so it is turned to the scratch
    // memory and must be turned back before that memory goes out of scope.
    VMemory* const kept = drawObj.curMem;
    drawObj.curMem = &scratch;
    drawBackGrd(scratch);
    if (rows) {
      if ((form.flags & kHistory) != 0)
        drawHistory();
      else
        drawCurrent();
    }
    drawObj.curMem = kept;
  }
  dx_ = 0;
  bitBlt(scratch, image, VPoint(0, 0), VPoint(0, 0), w, h, RopCopy, nullptr);
}

void VCmpSampDataList::redraw() { drawInto(true); }

int VCmpSampDataList::update() {
  readyToRedraw();
  lockStore();
  // The lock spans the whole redraw, so the sample count and the samples read by it belong
  // together.
  redraw();
  unlockStore();
  return 1;
}

// Draws grid and titles without touching the rows, hence without the lock, and marks the list
// changed so that the rows can follow.
void VCmpSampDataList::display() {
  drawInto(false);
  setRefreshState(kRefreshChanged);
}

// ---- scanning and browsing ----

void VCmpSampDataList::ranges() {
  const VSize r = lineSize();
  lockStore();
  const int64_t rows =
      (form.flags & kHistory) != 0 ? (sampler != nullptr ? sampler->csvItems() : 0) : itemsStored();
  unlockStore();
  browse.hExtent = std::max<int32_t>(r.width, 1);
  // One row is for the title, the other makes up for rounding down to whole rows. With 100 rows of
  // 20 and a height of 250, the lowest position is 2040 - 250 = 1790, which shows rows 89 to 99;
  // with one row less it would stop at 88 to 98.
  browse.vExtent = static_cast<int32_t>(std::clamp<int64_t>((rows + 2) * r.height, 1, INT32_MAX));
}

int VCmpSampDataList::isRefreshCmp() {
  // Comes first so that the base's browsing works with the current extents.
  ranges();
  if ((form.flags & kHistory) != 0) {
    if (const VCommParts* p = regs[kGroupDots].part; p != nullptr) {
      const int bytes = p->bytes();
      VValueBuf value(bytes);
      // When the register cannot be read, the last selection stays.
      if (p->readFromComBuf(value.data(), value.size()) == 1)
        selection = VRegBuf(p->addr, static_cast<const void*>(value.data()),
                            static_cast<unsigned>(std::max(bytes, 1)))[0];
    }
  }
  return VCmpDiagram::isRefreshCmp();
}

int VCmpSampDataList::browseTo(int x, int y) {
  const int64_t w = frame.width(), h = frame.height();
  // The outer maximum wins when the table is smaller than the frame, so the position is then 0 and
  // not negative.
  const int nx = static_cast<int>(std::max<int64_t>(std::min<int64_t>(x, browse.hExtent - w), 0));
  const int ny = static_cast<int>(std::max<int64_t>(std::min<int64_t>(y, browse.vExtent - h), 0));
  // One axis a call, the horizontal first.
  if (nx != browse.hPos) {
    browse.hPos = nx;
    setRefreshState(kRefreshChanged);
    return 1;
  }
  if (ny != browse.vPos) {
    browse.vPos = ny;
    setRefreshState(kRefreshChanged);
    return 1;
  }
  return 0;
}

// Added in 64 bits and cut to the int range, so a large step ends at the limit instead of wrapping
// round.
int VCmpSampDataList::browseBy(int dx, int dy) {
  return browseTo(static_cast<int>(std::clamp<int64_t>(int64_t{browse.hPos} + dx, INT_MIN, INT_MAX)),
                  static_cast<int>(std::clamp<int64_t>(int64_t{browse.vPos} + dy, INT_MIN, INT_MAX)));
}

VKvWidget::BrowseInfo VCmpSampDataList::getBrowseInfo() const { return browse; }

// A frame 320 wide steps by 20; the lower limit of 1 keeps a very narrow one moving.
int VCmpSampDataList::stepBrowsH(int) const { return std::max(frame.width() / 16, 1); }
int VCmpSampDataList::stepBrowsV(int) const { return lineSize().height; }
