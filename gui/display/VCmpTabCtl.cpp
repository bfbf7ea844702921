#include "gui/display/VCmpTabCtl.h"

#include <algorithm>
#include <cstdio>

#include "gui/base/VPrjBytes.h"
#include "gui/components/VCmpBitmode.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/display/VDisplayRegs.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "gui/widget/VHoldMsg.h"
#include "shared/byteio.h"

namespace {

constexpr int kNotPolled = 0;
constexpr int kFieldBytes = 6 * 4;  // options, rows, columns, three colours

// The new selection of n cells from an index: -1 unless it lies in 0 .. n-1.
int16_t selectionOf(int32_t v, int32_t n) {
  return n > 0 && static_cast<uint32_t>(v) < static_cast<uint32_t>(n) ? static_cast<int16_t>(v) : -1;
}

}  // namespace

VCmpTabCtl::VCmpTabCtl(int recordOffset) : VCmpMultimode(recordOffset) {
  const int at = kindFieldsAt();
  regs[kGroupWrite].part = new VCommParts(at, kNotPolled);
  const int fieldsAt = at + static_cast<int>(VRegAddr::kSize);
  uint8_t b[kFieldBytes];
  if (PrjBytes().at(fieldsAt, b, sizeof b)) {
    options = byteio::get_u32le(b);
    rows = byteio::get_i32le(b + 4);
    columns = byteio::get_i32le(b + 8);
    background = byteio::get_u32le(b + 12);
    selection = byteio::get_u32le(b + 16);
    gridColour = byteio::get_u32le(b + 20);
  }
  readSoundAndControl(*this, fieldsAt + kFieldBytes);
  printMask = kPrintVector;
  flags |= kShown;
  setRefreshState(kRefreshWait);
}

int VCmpTabCtl::indexAt(int p, int extent, int n) {
  if (n < 1 || extent <= 1) return 0;
  const int64_t i = int64_t{p} * n / (extent - 1);
  return static_cast<int>(std::clamp<int64_t>(i, 0, n - 1));
}

int VCmpTabCtl::isRefreshCmp() {
  const VCommParts* const main = theReg();
  uint8_t buf[kIndexBytes] = {};
  if (readMajorAddressData(buf, sizeof buf) != 1) return 0;
  // Elements of the writer's size, so that a pair written into one word reads back as written.
  const int n = std::max(indexCount(), 1);
  const VRegAddr head = headOfRegister(main->addr, kIndexBytes);
  const unsigned size = static_cast<unsigned>(std::max(getBytes(head) / n, 1));
  const VRegBuf v(head, static_cast<const void*>(buf), size);
  int k = 0;
  if (options & kRows) {
    const int16_t r = selectionOf(v[0], rows);
    if (r != selRow) {
      selRow = r;
      setRefreshState(kRefreshChanged);
    }
    k = 1;
  }
  if (options & kColumns) {
    const int16_t c = selectionOf(v[k], columns);
    if (c != selColumn) {
      selColumn = c;
      setRefreshState(kRefreshChanged);
    }
  }
  return 1;
}

void VCmpTabCtl::drawGrid() const {
  // The lines at (extent - 1) x i / n, the spacing a touch divides by, and at the far edges.
  const int W = frame.width(), H = frame.height();
  drawObj.pen = VPen(1, 1, gridColour);
  drawObj.dashPos = 1;
  // From extent - 1 lines on, a line falls on every pixel row or column: each is drawn once, however
  // many lines the record asks for.
  if (rows > 0) {
    const bool every = rows >= H - 1;
    for (int i = 0, n = every ? H : rows; i < n; ++i) {
      const int y = every ? i : static_cast<int>(int64_t{H - 1} * i / rows);
      drawObj.drawLine(0, y, W - 1, y);
    }
    drawObj.drawLine(0, H - 1, W - 1, H - 1);
  }
  if (columns > 0) {
    const bool every = columns >= W - 1;
    for (int j = 0, n = every ? W : columns; j < n; ++j) {
      const int x = every ? j : static_cast<int>(int64_t{W - 1} * j / columns);
      drawObj.drawLine(x, 0, x, H - 1);
    }
    drawObj.drawLine(W - 1, 0, W - 1, H - 1);
  }
}

void VCmpTabCtl::display() {
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, background, background);
  drawRect(drawObj, 0, 0, frame.width(), frame.height());
  drawGrid();
}

int VCmpTabCtl::update() {
  setToCurMem();
  display();
  if (selColumn < 0 && selRow < 0) return 1;
  const int W = frame.width(), H = frame.height();
  int left = 0, top = 0, right = W - 1, bottom = H - 1;
  bool empty = false;
  if (options & kColumns) {
    if (selColumn < 0) {
      empty = true;
    } else if (columns > 0) {
      left = W * selColumn / columns;
      right = W * (selColumn + 1) / columns;
    }
  }
  if (options & kRows) {
    if (selRow < 0) {
      empty = true;
    } else if (rows > 0) {
      top = H * selRow / rows;
      bottom = H * (selRow + 1) / rows;
    }
  }
  if (empty) return 1;
  // Both edges inclusive: the highlight reaches onto the following grid line.
  drawObj.pen = VPen(0, 0, 0);
  drawObj.brush = VBrush(1, selection, selection);
  drawRect(drawObj, left, top, right - left + 1, bottom - top + 1);
  drawGrid();
  return 1;
}

int VCmpTabCtl::dealButtonDown() {
  const int n = indexCount();
  if (n == 0) {
    playAudio();
    exeMacro();
    recOper();
    return 2;
  }
  const VRect r = screenRect();
  const int px = curMsg.x - r.left, py = curMsg.y - r.top;
  const VCommParts* const w = regs[kGroupWrite].part;
  int i = 0;
  if (w != nullptr) {
    const VRegAddr target = headOfRegister(w->addr, kIndexBytes);
    // The indexes laid into the register's bytes by the writer's element size, then taken as the
    // register's own elements for the order.
    uint8_t raw[kIndexBytes] = {};
    VRegBuf view(target, static_cast<void*>(raw), static_cast<unsigned>(std::max(getBytes(target) / n, 1)));
    int written[2] = {0, 0};
    if (options & kRows) {
      written[i] = indexAt(py, frame.height(), rows);
      view.set(i, written[i]);
      ++i;
    }
    if (options & kColumns) {
      written[i] = indexAt(px, frame.width(), columns);
      view.set(i, written[i]);
      ++i;
    }
    const VRegBuf elements(target, static_cast<const void*>(raw), 0);
    int data[VRegWrCtrl::kWords] = {};
    const int words = std::min(static_cast<int>(elements.count()), VRegWrCtrl::kWords);
    for (int e = 0; e < words; ++e) data[e] = elements[e];
    AddWrRegItem(getWrRegInf(target, data, words, VRegWrCtrl::kWrite));
    char detail[kOpDetailSize];
    if (i == 2)
      std::snprintf(detail, sizeof detail, "(%d,%d)", written[0], written[1]);
    else
      std::snprintf(detail, sizeof detail, "(%d)", written[0]);
    recDetail(detail);
  }
  playAudio();
  exeMacro();
  recOper();
  return 1;
}
