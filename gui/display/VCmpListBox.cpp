#include "gui/display/VCmpListBox.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/bitblt.h"
#include "gui/services/VStrList.h"
#include "gui/widget/VHoldMsg.h"

namespace {

int32_t clampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The bitwise complement of a colour within the depth's bits.
VColor complement(VColor c, int bpp) {
  const uint32_t mask = bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1u;
  return VColor(~static_cast<uint32_t>(c) & mask);
}

}  // namespace

VCmpListBox::VCmpListBox(int recordOffset) : VCmpMultimode(recordOffset) {
  uint8_t b[VFont::kSize];
  if (PrjBytes().at(kindFieldsAt(), b, sizeof b)) font = VFont::decode(b);
  // The font's height; a TrueType font's line height, its height being no pixel size.
  rowHeight = font.ttfNo() != 0 ? VStrList::Cell(font).height : font.height;
  setRefreshState(kRefreshWait);
  flags |= kShown;
}

VCmpListBox::~VCmpListBox() { delStrList(); }

int VCmpListBox::pitch() const {
  const int64_t p = int64_t{rowHeight} + rowGap;
  return p < 1 ? 1 : clampInt(p);
}

int VCmpListBox::getCommServerID(unsigned int*) { return 0; }

void VCmpListBox::init() { delStrList(); }

void VCmpListBox::delStrList() { VStrList::Free(&rows); }

int VCmpListBox::strLenMax() { return VStrList::MaxStrLen(&rows, 0); }

VStrList* VCmpListBox::getSelStr() { return VStrList::GetStrObj(&rows, selected); }

int VCmpListBox::rowsWidth() { return clampInt(int64_t{strLenMax()} * stepBrowsH(0)); }

// ---- browsing ----

VKvWidget::BrowseInfo VCmpListBox::getBrowseInfo() const {
  BrowseInfo i;
  i.hPos = hOffset;
  i.vPos = clampInt(int64_t{topRow} * pitch());
  i.hExtent = std::max(contentWidth, 1);
  i.vExtent = clampInt(std::max<int64_t>((int64_t{rowCount} + 1) * pitch(), 1));
  return i;
}

int VCmpListBox::browseTo(int x, int y) {
  const int64_t p = pitch();
  int64_t ny = std::min<int64_t>(y, (int64_t{rowCount} + 1) * p - frame.height());
  int64_t nx = std::min<int64_t>(x, int64_t{contentWidth} - frame.width());
  nx = std::max<int64_t>(nx, 0);
  const int32_t top = ny >= 0 ? clampInt((ny + p / 2) / p) : 0;
  if (top == topRow && nx == hOffset) return 0;
  topRow = top;
  hOffset = clampInt(nx);
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpListBox::browseBy(int dx, int dy) {
  return browseTo(clampInt(int64_t{hOffset} + dx), clampInt(int64_t{topRow} * pitch() + dy));
}

int VCmpListBox::stepBrowsH(int) const { return VStrList::Cell(font).width; }

int VCmpListBox::stepBrowsV(int) const { return pitch(); }

int VCmpListBox::wheel(int n) { return browseBy(0, clampInt(int64_t{n} * stepBrowsV(0))); }

// ---- rows ----

int VCmpListBox::rowAt(const VPoint& p) const {
  const int64_t row = p.y / pitch() + int64_t{topRow};
  return row < 0 || row >= rowCount ? -1 : static_cast<int>(row);
}

int VCmpListBox::touchedRow() const {
  const VWinIf* const w = ownerWin();
  const int wx = w != nullptr ? w->frame.left : 0, wy = w != nullptr ? w->frame.top : 0;
  return rowAt(VPoint(curMsg.x - frame.left - wx, curMsg.y - frame.top - wy));
}

int VCmpListBox::chgSelNo(const VPoint& p) {
  const int row = rowAt(p);
  if (row < 0) return -1;
  if (row == selected) return 0;
  selected = row;
  setRefreshState(kRefreshChanged);
  return 1;
}

// ---- drawing ----

int VCmpListBox::dispState(int state) {
  const int r = VCmpMultimode::dispState(state);
  int rowNumber = -1;
  redraw(image, &rows, rowNumber, 0);
  return r;
}

int VCmpListBox::redraw(VMemory& target, VListHead* list, int& rowNumber, int depth) {
  Scratch s;
  VMemory* const kept = drawObj.curMem;
  const int r = redrawRows(target, list, rowNumber, depth, s);
  drawObj.curMem = kept;
  return r;
}

int VCmpListBox::redrawRows(VMemory& target, VListHead* list, int& rowNumber, int depth, Scratch& s) {
  const int W = frame.width(), H = frame.height();
  if (W <= 0 || H <= 0) return 1;  // no area: nothing fits
  const int p = pitch();
  const int bpp = target.bitsPerPixel;
  // No row is taller than the area it is drawn into.
  const int rowH = std::min(p, std::max(H, 1));
  const int charW = stepBrowsH(0);
  for (VListHead* l = list->next; l != list; l = l->next) {
    VStrList* const e = VStrList::fromLink(l);
    ++rowNumber;
    if (rowNumber >= topRow) {
      const int icons = e->iconCount();
      const int64_t textX = int64_t{p} * (depth + icons);
      const int visX = static_cast<int>(std::clamp<int64_t>(textX - hOffset, 0, W));
      if (s.row.data == nullptr) s.row.init(W, rowH, bpp, 0);
      s.row.clrMemory();
      const bool sel = rowNumber == selected;
      const VRect selRect(visX, 0, W - visX, rowH);
      if (sel) {
        for (int y = 0; y < rowH; ++y) s.row.setMemPixel(visX, y, complement(font.colour(), bpp), W - visX);
        e->openfolder();
      }
      const int64_t indent = int64_t{depth} * p;
      const int srcX = clampInt(std::max<int64_t>(0, hOffset - indent));
      const int dstX = clampInt(std::max<int64_t>(0, indent - hOffset));
      // Only what the copy below takes of the text is drawn: at most a width from srcX on.
      const int64_t textW = int64_t{icons} * p + int64_t{static_cast<int>(std::strlen(e->text()))} * charW;
      const int tw =
          static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(textW, int64_t{srcX} + W), 1, INT16_MAX));
      if (s.text.data == nullptr || s.text.width < tw) s.text.init(tw, rowH, bpp, 0);
      s.text.clrMemory();
      drawObj.curMem = &s.text;
      e->display(font);
      if (srcX < s.text.width && dstX < W)
        bitBlt(s.text, s.row, VPoint(srcX, 0), VPoint(dstX, 0), W, rowH, RopTransparent, nullptr);
      if (sel) {
        s.row.inverseRect(selRect);
        e->closefolder();
      }
      const int64_t y = (int64_t{rowNumber} - topRow) * p;
      bitBlt(s.row, target, VPoint(0, 0), VPoint(0, clampInt(y)), W, rowH, RopTransparent, nullptr);
      if (y + p >= H) return 1;
    }
    if (redrawRows(target, &e->children, rowNumber, depth + 1, s) == 1) return 1;
  }
  return 0;
}

// ---- printing ----

int VCmpListBox::collectPrintData(VMemory& page, int pass) {
  const int r = outputBmpVectTextPrintData(page, pass & ~kPrintRows, getImageBuf(0), vectmapOf(0), textOf(0));
  if ((pass & kPrintRows) == 0) return r;
  const int W = frame.width(), H = frame.height();
  if (W <= 0 || H <= 0) return r;
  VMemory tmp(W, H, system_info.colorBits);
  int rowNumber = -1;
  redraw(tmp, &rows, rowNumber, 0);
  if ((pass & kPrintMono) != 0) tmp.threshold();
  const VRect at = screenRect();
  bitBlt(tmp, page, VPoint(0, 0), at.topLeft(), W, H, RopTransparent, nullptr);
  return 1;
}
