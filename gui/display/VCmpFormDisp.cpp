#include "gui/display/VCmpFormDisp.h"

#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/services/VCsvFile.h"
#include "platform/wall_clock.h"

namespace {

// Widths and heights are kept far below the int range: a CSV field of removable media sets the
// content width.
constexpr int64_t kMaxExtent = INT_MAX / 4;
int bounded(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxExtent)); }

// The fixed columns' widths in digits.
int fixedChars(const VReportFormData& f, int k) {
  // k is the title slot: 0 row number, 1 date, 2 time.
  const int chars[3] = {VReportFormData::kNumberChars, VReportFormData::kDateChars, f.timeChars()};
  return chars[k];
}

}  // namespace

VCmpFormDisp::VCmpFormDisp(int recordOffset, int slots, VCsvFile* src)
    : VCmpMultimode(recordOffset), titleSlots(std::clamp(slots, 0, kTitleSlots)), source(src) {
  // These pen values stay in force when the form record cannot be read.
  form.penStyle = 1;
  form.penWidth = 1;
  form.penColour = 1;
  uint8_t b[VReportFormData::kSize];
  if (PrjBytes().at(kindFieldsAt(), b, sizeof b)) form = VReportFormData::decode(b);
  const int fw = form.frameWidth();
  // The border lies inside the configured rectangle: with a border of 2, a 100 by 80 frame at (10,
  // 10) becomes 96 by 76 at (12, 12). localRect is taken from the reduced frame, so it has to
  // follow.
  frame = VRect(frame.left + fw, frame.top + fw, frame.width() - 2 * fw, frame.height() - 2 * fw);
  localRect = VRect(0, 0, frame.width(), frame.height());
  flags |= kShown;  // a table has no state faces: it is shown all the same
  setRefreshState(kRefreshWait);
  printMask = 1;
}

// Frees the titles a subclass constructor stored as well; a subclass must not delete them itself.
VCmpFormDisp::~VCmpFormDisp() {
  for (VText*& t : titles) {
    delete t;
    t = nullptr;
  }
}

VKvWidget::FrameInfo VCmpFormDisp::getFrame() const {
  FrameInfo f;
  f.kind = 1;
  f.width = static_cast<uint16_t>(form.frameWidth());
  f.colour = form.frameColour();
  return f;
}

bool VCmpFormDisp::fileUnicode() const {
  if (source == nullptr) return false;
  // csvInf is tested and read under one lock, so the pointer cannot be exchanged between the two
  // steps by a holder of the same mutex.
  source->lockMutex();
  const bool u = source->csvInf != nullptr && (source->csvInf->flags & VCsvInf::kUnicode) != 0;
  source->unlockMutex();
  return u;
}

VSize VCmpFormDisp::digitSize(const VFont& font) { return font.charSize('0', CharEncWestern); }

// The title must not be null. The font is copied, so changing alignment 2 to 3 for the cells
// leaves the title itself as it was.
VFont VCmpFormDisp::cellFont(const VText* title) {
  VFont f = title->font;
  if (f.align == 2) f.align = 3;
  return f;
}

VRect VCmpFormDisp::cellRect(const VFont& font, int x, int y, int w) const {
  const int h = digitSize(font).height;
  return VRect(x + form.marginPx() / 2, y + (lineSize().height - h) / 2, w, h);
}

void VCmpFormDisp::columnLine(int x) const {
  if ((form.flags & VReportFormData::kColumnLines) == 0) return;
  const RowSize r = lineSize();
  // drawObj is shared with the drawing that follows, so its pen is put back after the line.
  const VPen kept = drawObj.pen;
  drawObj.pen = VPen(form.penStyle, form.penStyle == 0 ? 0 : form.penWidth, form.penColour);
  drawObj.drawLine(x, 0, x, visibleRows() * r.height);
  drawObj.pen = kept;
}

int VCmpFormDisp::titleCell(VText* t, int x, int w) const {
  const int h = t->rect.height();
  t->output(VRect(x + form.marginPx() / 2, (lineSize().height - h) / 2, w, h), 0, 0, 0);
  x += form.marginPx() + w;
  columnLine(x);
  return x;
}

// The wider of the title and the file's longest line, counting two digit widths per character for
// a UTF-16 file. Each call with a source loads a row, so callers keep the result in a local
// instead of calling it per row.
int VCmpFormDisp::contentWidth() const {
  const VText* t = titles[kContentTitle];
  if (t == nullptr) return 0;
  int64_t w = 0;
  if (source != nullptr) {
    // Row 0 of the chosen file makes the file's information current.
    auto text = std::make_unique<uint8_t[]>(kTextBytes);
    short stamp[VReportFormData::kTimeFields] = {};
    const timeval now = board::wall_now();
    source->loadItem(&now, stamp, text.get(), 0, fileNo(), (form.flags & kByDate) ? 1 : 0);
    w = int64_t{source->maxChs()} * digitSize(t->font).width * (fileUnicode() ? 2 : 1);
  }
  return bounded(std::max<int64_t>(w, t->rect.width()));
}

VCmpFormDisp::RowSize VCmpFormDisp::lineSize() const {
  if (rowSize.height > 0) return rowSize;
  const int64_t m = form.marginPx();
  int64_t sum = 0;
  int h = 1;
  bool keep = true;
  for (int k = 0; k < 3; ++k) {
    const VText* t = titles[k];
    if (t == nullptr) continue;
    const VSize d = digitSize(t->font);
    if (d.height < 1) keep = false;  // measured again next time
    sum += m + std::max<int64_t>(int64_t{d.width} * fixedChars(form, k), t->rect.width());
    h = std::max<int>(h, d.height);
  }
  const VSize ex = exInfSz();
  h = std::max<int>(h, ex.height);
  if (titles[kContentTitle] != nullptr) h = std::max<int>(h, titles[kContentTitle]->rect.height());
  const int64_t pen = form.penStyle == 0 ? 0 : form.penWidth;
  RowSize r;
  r.width = bounded(sum + m + ex.width + m + contentWidth() + pen);
  // Below 1 a row would divide by 0 or run upwards.
  // Above 32767 it would not pass through the drawing calls' 16-bit sizes.
  r.height = static_cast<int>(std::clamp<int64_t>(int64_t{h} + form.rowGap(), 1, INT16_MAX));
  if (keep) rowSize = r;
  return r;
}

// Counts whole rows, the title row included: a height of 200 with rows of 24 gives 8, so 7 rows of
// data. lineSize() returns at least 1, so the division is valid.
int VCmpFormDisp::visibleRows() const { return frame.height() / lineSize().height; }

void VCmpFormDisp::dirty() {
  setRefreshState(kRefreshChanged);
  rowSize = RowSize{};
}

void VCmpFormDisp::getBrwsInf() {
  const int n = items();
  // A new count drops the cached row size before lineSize() is called, so the width is measured on
  // the new content.
  if (n != itemCount) {
    itemCount = n;
    dirty();
  }
  const RowSize r = lineSize();
  totalW = std::max(r.width, 1);
  // One extra row is for the titles, the other makes up for rounding down in fileRow(). With 10
  // items, rows of 20 and a frame height of 210, the extent is 240 and browseY reaches 30, so the
  // view starts at row 1 and its 9 data rows end at row 9. With only one extra row it would stop
  // at 10, and row 9 could not be reached.
  totalH = bounded(std::max<int64_t>((int64_t{std::max(n, 0)} + 2) * r.height, 1));
}

int VCmpFormDisp::isRefreshCmp() {
  getBrwsInf();
  VCmpMessage::isRefreshCmp();
  if (refreshState() == kRefreshChanged) rowSize = RowSize{};
  return 1;
}

int VCmpFormDisp::items() const { return source != nullptr ? source->nItems() : 0; }

// Scrolling goes by whole rows. With 100 items, rows of 20 and browseY 60, k = 0 gives row 3, or
// 96 with the newest first. Past the oldest item the latter turns negative, which drawRows()
// skips.
int VCmpFormDisp::fileRow(int k) const {
  const int row = browseY / lineSize().height + k;
  return (form.flags & kNewestFirst) ? items() - 1 - row : row;
}

int VCmpFormDisp::dispExInfo(int x, int, const void*&, int&) { return x; }
int VCmpFormDisp::dispExTitle(const VRect&, int x, int) const { return x; }
VSize VCmpFormDisp::exInfSz() const { return VSize(0, 0); }

void VCmpFormDisp::drawBackGrd(VMemory& memory) const {
  const RowSize r = lineSize();
  const int w = frame.width(), h = frame.height();
  const VRect area(0, 0, std::min(w, memory.width), std::min(h, memory.height));
  // The row's span cut a little outside the memory: its ends beyond it are not drawn, and the cut
  // edges fall outside.
  const int pen = form.penStyle == 0 ? 0 : form.penWidth;
  const int64_t from = std::max<int64_t>(-int64_t{browseX}, -(pen + 4));
  const int64_t to = std::min<int64_t>(int64_t{r.width} - browseX, int64_t{w} + pen + 4);
  const int span = static_cast<int>(std::max<int64_t>(to - from, 0));
  form.drawBkGrd(area, VSize(span, r.height), static_cast<int>(from));
  VText* fixed[3] = {titles[kNumberTitle], titles[kDateTitle], titles[kTimeTitle]};
  int x = form.drawInfoTitle(area, fixed, VSize(span, r.height), -browseX, 0);
  x = dispExTitle(VRect(pen / 2, pen / 2, r.width - pen, visibleRows() * r.height), x, 0);
  if (VText* t = titles[kContentTitle]) {
    const int cw = contentWidth();
    t->output(VRect(x + form.marginPx() / 2, (r.height - t->rect.height()) / 2, cw, t->rect.height()), 0, 0,
              0);
  }
}

void VCmpFormDisp::drawRows() {
  const RowSize r = lineSize();
  const int rows = visibleRows();
  if (source == nullptr || rows < 2) return;
  auto text = std::make_unique<uint8_t[]>(kTextBytes);
  if (text == nullptr) return;
  std::memset(text.get(), 0, kTextBytes);
  VText* fixed[3] = {titles[kNumberTitle], titles[kDateTitle], titles[kTimeTitle]};
  const int cw = contentWidth();
  const timeval now = board::wall_now();
  // Row 0 of the view holds the titles, so data row k is drawn at k + 1 and one row fewer fits.
  for (int k = 0; k + 1 < rows; ++k) {
    const int row = fileRow(k);
    // Must come before the cast to unsigned, which would turn a negative row into a huge one.
    if (row < 0) continue;
    short stamp[VReportFormData::kTimeFields] = {};
    const int len = source->loadItem(&now, stamp, text.get(), static_cast<unsigned>(row), fileNo(),
                                     (form.flags & kByDate) ? 1 : 0);
    if (len < 0) continue;
    const int y = (k + 1) * r.height;
    int x = form.drawInfoVal(fixed, VSize(std::min(r.width, 32767), r.height), -browseX, y, stamp, row);
    const void* at = text.get();
    int length = len;
    // A subclass may move at and shorten length here; the content below is whatever remains.
    x = dispExInfo(x, y, at, length);
    if (const VText* t = titles[kContentTitle]; t != nullptr && length > 0) {
      const VFont f = cellFont(t);
      const VRect cell = cellRect(f, x, y, cw);
      // The line's last field ends with its separator, which is no part of the text.
      if (fileUnicode()) {
        const auto* u = static_cast<const uint16_t*>(at);
        if (u[length - 1] == u'\t') --length;
        dispOneLineUnicodeStr(drawObj, u, f, cell, length, 0);
      } else {
        const auto* b = static_cast<const uint8_t*>(at);
        int n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(b)));
        if (n > 0 && b[n - 1] == ',') --n;
        dispOneLineString(drawObj, b, f, cell, n, 0);
      }
    }
    // The 8-bit branch finds its end with strlen(), so remains of a longer row must not follow a
    // shorter one. A length of 10 clears 44 bytes, and the buffer size is the limit.
    std::memset(text.get(), 0, static_cast<size_t>(std::min<int64_t>(int64_t{len} * 4 + 4, kTextBytes)));
  }
}

void VCmpFormDisp::drawInto(bool withRows) {
  if (image.data == nullptr) initObjMem();
  if (image.data == nullptr) return;
  image.clrMemory();
  // The table as wide as the component, shifted by the browse offset: the same pixels as a memory
  // of the whole row would give, whatever width the file's fields ask for.
  VMemory tmp(frame.width(), frame.height(), system_info.colorBits);
  if (tmp.data == nullptr) return;  // refused by the heap: nothing drawn
  tmp.clrMemory();
  // tmp is local, so curMem has to be restored before this function returns, or later drawing
  // would go to freed memory.
  VMemory* const kept = drawObj.curMem;
  drawObj.curMem = &tmp;
  drawBackGrd(tmp);
  if (withRows) drawRows();
  drawObj.curMem = kept;
  bitBlt(tmp, image, VPoint(0, 0), VPoint(0, 0), frame.width(), frame.height(), RopCopy, nullptr);
}

int VCmpFormDisp::update() {
  drawInto(true);
  return 1;
}

// Draws the grid and titles without loading rows for the body, whereas update() draws both.
void VCmpFormDisp::display() { drawInto(false); }

int VCmpFormDisp::browseTo(int x, int y) {
  // The lower bound is applied last, so a table smaller than the frame gives 0 and not a negative
  // offset. The extents come from getBrwsInf(): 240 in a frame of 200 allows offsets 0 to 40.
  x = std::max(std::min(x, totalW - frame.width()), 0);
  y = std::max(std::min(y, totalH - frame.height()), 0);
  if (x == browseX && y == browseY) return 0;
  // Both offsets are kept when one call changes both.
  browseX = x;
  browseY = y;
  dirty();
  return 1;
}

int VCmpFormDisp::browseBy(int dx, int dy) {
  // The sum is formed in 64 bits, so a very large step ends at the int limit instead of
  // overflowing, and browseTo() then clamps it to the table.
  return browseTo(static_cast<int>(std::clamp<int64_t>(int64_t{browseX} + dx, INT_MIN, INT_MAX)),
                  static_cast<int>(std::clamp<int64_t>(int64_t{browseY} + dy, INT_MIN, INT_MAX)));
}

VKvWidget::BrowseInfo VCmpFormDisp::getBrowseInfo() const {
  BrowseInfo b;
  b.hPos = browseX;
  b.vPos = browseY;
  b.hExtent = totalW;
  b.vExtent = totalH;
  return b;
}

int VCmpFormDisp::stepBrowsH(int) const { return std::max(frame.width() / 16, 1); }
// One step is one row height, so it shifts fileRow() by exactly one row.
int VCmpFormDisp::stepBrowsV(int) const { return lineSize().height; }
