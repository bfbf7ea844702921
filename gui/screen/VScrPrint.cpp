// Printing the screen or one window into the print queue, and capturing the screen as a BMP file.
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMsg.h"
#include "gui/base/VSavFileInf.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/graphics/VBmpHead.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VSysMWin.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VPrintItem.h"
#include "platform/board.h"
#include "platform/wall_clock.h"

namespace {

constexpr uint32_t kMonochromePrint = 0x10000;
constexpr int kTurnBit = 0x200;  // bit 1 of byte 1
constexpr size_t kTitleBuf = 64;
constexpr size_t kTitleBytes = 32;

// A w x h page at the panel depth over a block of the accounted heap, every byte `fill`; false
// when memory is short.
bool makePage(VMemory& page, int w, int h, uint8_t fill) {
  if (w <= 0 || h <= 0) return false;
  page.setMemParam(w, h, system_info.colorBits);
  const uint32_t bytes = static_cast<uint32_t>(page.rowBytes) * static_cast<uint32_t>(h);
  auto* buf = static_cast<uint8_t*>(VMallocSysHeap2(bytes));
  if (buf == nullptr) return false;
  std::memset(buf, fill, bytes);
  page.setMemPtr(buf);
  return true;
}

// The page turned by a quarter into a new block (width and height exchange); the old block freed.
// false (the page unchanged) when memory is short.
bool turnPage(VMemory& page) {
  VMemory turned;
  if (!makePage(turned, page.height, page.width, 0)) return false;
  turned.verticalRotate(page, page.tranToRect(0));
  VFreeSysHeap2(page.data);
  page.setMemParam(turned.width, turned.height, turned.bitsPerPixel);
  page.setMemPtr(turned.data);
  return true;
}

// Renders an open window at the origin of a page of its own size: its frame and local rectangle
// moved there for the print and put back afterwards.
bool renderWindow(VManageWindow* w, VMemory& page) {
  const VRect keepFrame = w->frame;
  const VRect keepLocal = w->localRect;
  const uint32_t keepShown = w->flags & VKvWidget::kShown;
  const VRect at(0, 0, keepFrame.width(), keepFrame.height());
  if (!makePage(page, at.width(), at.height(), 0xFF)) return false;
  w->frame = at;
  w->localRect = at;
  w->flags |= VKvWidget::kShown;
  w->collectPrintData(page, curPrintFunc);
  if (keepShown == 0) w->flags &= ~VKvWidget::kShown;
  w->frame = keepFrame;
  w->localRect = keepLocal;
  return true;
}

bool printWinHolds() { return VPrintMWin::Instance().winNo() != 0xFFFF; }

// The print window gives up the window it built; nothing to do while it holds none.
void releasePrintWin() {
  VPrintMWin& pw = VPrintMWin::Instance();
  if (!printWinHolds()) return;
  pw.close();
  pw.minimize();
}

// Opens winNo in the hidden print window, to be drawn whole and printed on a later turn while
// "Waiting to Print" shows. A window it still holds is closed first, so that two windows' components
// never mix in it.
void holdForPrint(int mode, int winNo) {
  VPrintMWin& pw = VPrintMWin::Instance();
  releasePrintWin();
  if (pw.open(winNo) != 1) return;
  pw.invalidCount = VManageWindow::kInvalidMax;
  postLastMsg(&pw, kPmPrint, mode, 0);
  VSysMsg::trigErrorInfo(VSysMsg::kMsgWaitingToPrint);
}

int fixedClock(timeval* now) {
  *now = board::wall_now();
  return 0;
}

}  // namespace

int (*VKvDispDev::captureClock)(timeval* now) = fixedClock;

void VKvHmiScr::print(int mode, int winNo) {
  curPrintFunc =
      (mode & 0xFF) | (VLwObj::Instance().readLBDat(sysreg::kLbPrintOption, 1) == 1 ? kMonochromePrint : 0);
  VMemory page;
  if (winNo == -1) {
    if (!makePage(page, frame.width(), frame.height(), 0xFF)) return;
    if (CollectWinPrintData(curWinList, page) == 0)
      std::memset(page.data, 0, static_cast<size_t>(page.rowBytes) * static_cast<size_t>(page.height));
  } else {
    if (winNo < 0 || winNo >= glob_append_info.i32At(glob_field::kWinCount)) return;
    VManageWindow* w = FindSysMWin(winNo);
    if (w == nullptr) w = FindPopMWin(winNo);
    // The print window also when the current list is another than the one it was appended to:
    // else its window would be built again on every turn and never printed.
    if (w == nullptr && VPrintMWin::Instance().winNo() == winNo) w = &VPrintMWin::Instance();
    if (w == nullptr) {
      // Built off-screen in the print window first and printed by message 1537 once drawn.
      holdForPrint(mode, winNo);
      return;
    }
    const bool rendered = renderWindow(w, page);
    // 4.4
    releasePrintWin();
    if (!rendered) return;
  }
  if ((mode & kTurnBit) != 0 && !turnPage(page)) {
    VFreeSysHeap2(page.data);
    return;
  }
  VPrintItem item;
  item.rect = VRect(0, 0, page.width, page.height);
  item.printDat = page.data;
  item.dataKind = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> 24);
  item.feedFlags = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> 8);
  item.scale = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> 16);
  if (VPrintItem::sendPrintRequest(item, VPrintItem::kMainQueue) == 1) item.detachPrintDat();
}

void VKvHmiScr::installPrintRow() {
  ProcMsgRow row;
  row.deferred = [](const VProcMsg&) { return VSysMsg::isErrorInfo(VSysMsg::kMsgWaitingToPrint) == 1; };
  row.action = [](const VProcMsg& m) {
    const auto* w = static_cast<const VManageWindow*>(m.target);
    if (w != nullptr) KvHmiObj.print(m.arg1, w->header.winNo);
  };
  setProcMsgRow(kPmPrint, row);
}

int VKvDispDev::scr2Bmp() {
  // 1-2.
  if (VSysMsg::isErrorInfo(VSysMsg::kMsgCopyingFile) == 1) return 0;
  const int medium = glob_append_info.i32At(glob_field::kScrCapMedium);
  static const char* const kMediumDir[] = {"/disk/sd", "/disk/usb1", "/disk/usb2"};
  if (medium < 1 || medium > 3) return 0;
  // The title names only the front of the file: a slash would leave the capture folder.
  timeval now{};
  captureClock(&now);
  const time_t secs = now.tv_sec;
  std::tm t{};
  localtime_r(&secs, &t);
  char title[kTitleBuf] = {};
  VLwObj::Instance().readScrFileTitle(title);
  title[kTitleBytes] = '\0';
  size_t len = std::strlen(title);
  while (len > 0 && title[len - 1] == ' ') title[--len] = '\0';
  std::replace(title, title + len, '/', '_');
  char name[VSavFileInf::kNameSize];
  std::snprintf(name, sizeof name, "%s%s%s%04d-%02d-%02d,%02d;%02d;%02d;%03d.bmp", kMediumDir[medium - 1],
                "/scr/", title, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  const std::string path = board::path(name);
  VBmpFileHead fh;
  VBmpInfoHead ih;
  uint32_t table[256];
  const int colours = loadBmpInf(fh, ih, table, system_info.colorBits);
  const int h = static_cast<int>(ih.height);
  if (image.data == nullptr || h <= 0 || h > image.height) return 0;
  const size_t stride = ih.sizeImage / static_cast<uint32_t>(h);
  const size_t head = VBmpFileHead::kSize + VBmpInfoHead::kSize + 4u * static_cast<size_t>(colours);
  const size_t total = head + ih.sizeImage;
  auto* buf = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(total)));
  if (buf == nullptr) return 0;
  fh.encode(buf);
  ih.encode(buf + VBmpFileHead::kSize);
  for (int i = 0; i < colours; ++i) {
    uint8_t* p = buf + VBmpFileHead::kSize + VBmpInfoHead::kSize + 4 * i;
    p[0] = static_cast<uint8_t>(table[i]);
    p[1] = static_cast<uint8_t>(table[i] >> 8);
    p[2] = static_cast<uint8_t>(table[i] >> 16);
    p[3] = static_cast<uint8_t>(table[i] >> 24);
  }
  // Rows bottom up. A row of the file is padded to 4 bytes; only the image's own bytes are read, so
  // the last row never reaches past the image.
  const size_t own = std::min(stride, static_cast<size_t>(image.rowBytes));
  for (int i = 0; i < h; ++i) {
    uint8_t* dst = buf + head + static_cast<size_t>(i) * stride;
    std::memcpy(dst, image.getCurBufPtr(0, h - 1 - i), own);
    std::memset(dst + own, 0, stride - own);
  }
  // Message 21 is raised before the thread runs, so that a capture right after this one finds
  // the save running.
  VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyingFile);
  if (VSavFileInf::start(new VSavFileInf(path.c_str(), buf, static_cast<int>(total))) == 0)
    VSysMsg::clearErrorInfo(VSysMsg::kMsgCopyingFile);
  return 1;
}
