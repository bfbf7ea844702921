// The print queue and the screen print: what a job holds, when it is refused, and who owns its
// pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VMsg.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VSysMWin.h"
#include "tests/gui_print/print_env.h"

namespace print_test {
namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kBlue = 0x001F;

using PrintQueue = PrintBoard;

VPrintItem* job(VPrintItem& item, uint8_t fill) {
  item.rect = VRect(0, 0, 4, 1);
  item.printDat = static_cast<uint8_t*>(VMallocSysHeap2(8));
  std::memset(item.printDat, fill, 8);
  item.dataKind = 1;
  item.scale = 10;
  return &item;
}

TEST_F(PrintQueue, FifteenJobsWaitTheSixteenthIsRefusedAndFreedByItsOwner) {
  for (int i = 0; i < 16; ++i) {
    VPrintItem item;
    const int queued =
        VPrintItem::sendPrintRequest(*job(item, static_cast<uint8_t>(i)), VPrintItem::kMainQueue);
    EXPECT_EQ(queued, i < 15 ? 1 : 0) << i;
    if (queued) item.detachPrintDat();  // else the item frees its pixels itself
  }
  for (int i = 0; i < 15; ++i) {
    VPrintItem taken;
    ASSERT_EQ(VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &taken), 1);
    EXPECT_EQ(taken.printDat[0], i);  // in order
    EXPECT_EQ(taken.rect.width(), 4);
    EXPECT_EQ(taken.dataKind, 1);
  }
  VPrintItem none;
  EXPECT_EQ(VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &none), 0);
  EXPECT_EQ(none.printDat, nullptr);
}

TEST_F(PrintQueue, RefusedWhilePrintingIsDisabledOrNoPrinterIsConfigured) {
  VPrintItem item;
  job(item, 1);
  setLb(sysreg::kLbPrintRefused, 1);
  EXPECT_EQ(VPrintItem::sendPrintRequest(item, VPrintItem::kMainQueue), 0);
  setLb(sysreg::kLbPrintRefused, 0);
  glob_append_info.setU32(4 * kPrinterModelWord, 0xFFFFFFFFu);
  EXPECT_EQ(VPrintItem::sendPrintRequest(item, VPrintItem::kMainQueue), 0);
  EXPECT_EQ(VPrintItem::sendPrintRequest(item, VPrintItem::kChartQueue), 0);
  EXPECT_TRUE(printList[0].empty());
  glob_append_info.setU32(4 * kPrinterModelWord, 0);
  EXPECT_EQ(VPrintItem::sendPrintRequest(item, VPrintItem::kChartQueue), 1);
  item.detachPrintDat();
  EXPECT_EQ(VPrintItem::sendPrintRequest(item, 2), 0);  // no such queue
}

// No print thread is installed: the jobs wait.
TEST_F(PrintQueue, NoPrintThreadStartsWithoutThePipeline) {
  VPrintItem item;
  ASSERT_EQ(VPrintItem::sendPrintRequest(*job(item, 1), VPrintItem::kMainQueue), 1);
  item.detachPrintDat();
  EXPECT_EQ(threadGroup[kSlotPrint].load(), 0u);
}

using ScreenPrint = PrintBoard;

// The page of a 40 x 30 window whose one component fills (5, 5)-(14, 14) red.
void expectRedSquare(const VPrintItem& j) {
  EXPECT_EQ(j.rect, VRect(0, 0, 40, 30));
  EXPECT_EQ(pixelOf(j, 5, 5), kRed);
  EXPECT_EQ(pixelOf(j, 14, 14), kRed);
  EXPECT_EQ(pixelOf(j, 4, 5), kWhite);
  EXPECT_EQ(pixelOf(j, 15, 14), kWhite);
}

TEST_F(ScreenPrint, TheWholeScreenThroughTheComponentsPrintForms) {
  VManageWindow* w = window(1, VRect(20, 10, 100, 50));
  new ColourCmp(w, VRect(5, 5, 10, 10), kRed, 0x1);
  new ColourCmp(w, VRect(40, 5, 10, 10), 0x07E0, 0x2);  // another print group
  KvHmiObj.print(0x1, -1);
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->rect, VRect(0, 0, kW, kH));
  EXPECT_EQ(pixelOf(*j, 25, 15), kRed);
  EXPECT_EQ(pixelOf(*j, 34, 24), kRed);
  EXPECT_EQ(pixelOf(*j, 24, 15), kWhite);
  EXPECT_EQ(pixelOf(*j, 65, 20), kWhite);
  EXPECT_EQ(curPrintFunc, 0x1);
}

TEST_F(ScreenPrint, NothingPrintedQueuesAnAllZeroPage) {
  window(1, VRect(0, 0, 100, 50));
  KvHmiObj.print(0x1, -1);
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  const std::vector<uint8_t> zero(kW * kH * 2, 0);
  EXPECT_EQ(std::memcmp(j->printDat, zero.data(), zero.size()), 0);
}

TEST_F(ScreenPrint, ModeByte1Bit1TurnsThePage) {
  VManageWindow* w = window(1, VRect(0, 0, kW, kH));
  new ColourCmp(w, VRect(0, 0, 1, 1), kRed, 0x1);
  KvHmiObj.print(0x0201, -1);
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->rect.width(), 240);
  EXPECT_EQ(j->rect.height(), 320);
  // A quarter turn clockwise: the top-left corner goes to the top-right.
  EXPECT_EQ(pixelOf(*j, 239, 0), kRed);
  EXPECT_EQ(pixelOf(*j, 0, 0), kWhite);
  EXPECT_EQ(j->feedFlags, 2);
}

TEST_F(ScreenPrint, OptionBytesAreKindFeedAndScale) {
  KvHmiObj.print(0x030A0501, -1);
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->dataKind, 3);
  EXPECT_EQ(j->feedFlags, 5);
  EXPECT_EQ(j->scale, 10);
}

TEST_F(ScreenPrint, Lb9133AddsMonochromeToThePrintFunction) {
  setLb(sysreg::kLbPrintOption, 1);
  KvHmiObj.print(0x1234, -1);
  EXPECT_EQ(curPrintFunc, 0x10034);
}

TEST_F(ScreenPrint, RefusedPrintsQueueNothingAndFreeTheirPixels) {
  setLb(sysreg::kLbPrintRefused, 1);
  KvHmiObj.print(0x1, -1);
  setLb(sysreg::kLbPrintRefused, 0);
  glob_append_info.setU32(4 * kPrinterModelWord, 0xFFFFFFFFu);
  KvHmiObj.print(0x1, -1);
  EXPECT_TRUE(printList[0].empty());
  glob_append_info.setU32(4 * kPrinterModelWord, 0);
  // The sixteenth print finds the queue full: its page is freed (the leak checker watches).
  for (int i = 0; i < 16; ++i) KvHmiObj.print(0x1, -1);
  EXPECT_EQ(printList[0].count(), 15);
}

TEST_F(ScreenPrint, APopUpIsRenderedAtTheOriginAndPutBack) {
  VManageWindow* w = window(5, VRect(100, 50, 40, 30), true);
  w->flags = 0;  // not shown: printed all the same
  new ColourCmp(w, VRect(5, 5, 10, 10), kRed, 0x1);
  KvHmiObj.image.init(kW, kH, 16, 0);
  const VMemory before(KvHmiObj.image);
  KvHmiObj.print(0x1, 5);
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  expectRedSquare(*j);
  EXPECT_EQ(w->frame, VRect(100, 50, 40, 30));
  EXPECT_EQ(w->localRect, VRect(0, 0, 40, 30));
  EXPECT_EQ(w->flags & VKvWidget::kShown, 0u);
  EXPECT_EQ(std::memcmp(KvHmiObj.image.data, before.data, before.bufferBytes()), 0);
  KvHmiObj.image.freeMem();
}

TEST_F(ScreenPrint, AWindowNumberOutOfRangePrintsNothing) {
  window(12, VRect(0, 0, 10, 10));
  KvHmiObj.print(0x1, 12);  // the project has 10 windows
  KvHmiObj.print(0x1, -2);
  EXPECT_TRUE(printList[0].empty());
}

// Message 1537 prints its window once "Waiting to Print" has gone, and waits while it shows.
TEST_F(ScreenPrint, TheDeferredPrintWaitsWhileWaitingToPrintShows) {
  VManageWindow* w = window(5, VRect(100, 50, 40, 30), true);
  new ColourCmp(w, VRect(0, 0, 40, 30), kRed, 0x1);
  VKvHmiScr::installPrintRow();
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgWaitingToPrint);
  ASSERT_EQ(postLastMsg(w, kPmPrint, 0x1, 0), 1);
  const auto j = jobAfterWaiting();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->rect, VRect(0, 0, 40, 30));
  EXPECT_EQ(pixelOf(*j, 20, 20), kRed);
  EXPECT_TRUE(lastMsgList.empty());
  clearProcMsgRow(kPmPrint);
}

// Windows of a project, built by a factory whose components print their record's colour (group 1),
// and the print window in the current list, as start-up leaves it.
class ClosedWindowPrint : public ScreenPrint {
 protected:
  static constexpr int kHeld = 3;      // a window with a record, not open
  static constexpr int kOther = 4;     // another, blue
  static constexpr int kNoRecord = 7;  // below the window count, without record
  void SetUp() override {
    ScreenPrint::SetUp();
    if (HasFatalFailure()) return;
    project_builder::WinRecordDesc d;
    d.left = 100;
    d.top = 50;
    d.right = 139;
    d.bottom = 79;
    d.components = {
        project_builder::WinComponent{1, screen_test::cmpRecord(5, 5, 14, 14, kRed), std::nullopt}};
    project_builder::WinRecordDesc other = d;
    other.components = {
        project_builder::WinComponent{1, screen_test::cmpRecord(20, 20, 29, 29, kBlue), std::nullopt}};
    project_builder::Project p;
    project_builder::setWindows(p, {std::nullopt, std::nullopt, std::nullopt, d, other});
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    screen_test::applyChain(*file);
    glob_append_info.setU32(glob_field::kWinCount, 10);
    VManageWindow::cmpFactory = [](VManageWindow* w, const GlobalTypeOffset& e) {
      auto* c = new screen_test::TestCmp(e.offset, e.typeCode);
      c->printMask = 0x1;
      w->addCmpt(c);
      for (int y = 0; y < c->image.height; ++y) c->image.setMemPixel(0, y, c->colour, c->image.width);
    };
    KvHmiObj.curWinList->addBack(&VPrintMWin::Instance().sibling);
    VKvHmiScr::installPrintRow();
  }
  void TearDown() override {
    clearProcMsgRow(kPmPrint);
    VPrintMWin& pw = VPrintMWin::Instance();
    if (pw.winNo() != 0xFFFF) pw.close();
    pw.sibling.unlink();
    ScreenPrint::TearDown();
  }
};

TEST_F(ClosedWindowPrint, AClosedWindowShowsMessage15AndPrintsLater) {
  VPrintMWin& pw = VPrintMWin::Instance();
  const VMemory before(KvHmiObj.image);
  KvHmiObj.print(0x1, kHeld);
  // Built hidden in the print window, whole window to be drawn, print deferred.
  EXPECT_TRUE(printList[0].empty());
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgWaitingToPrint), 1);
  EXPECT_EQ(pw.winNo(), kHeld);
  EXPECT_EQ(pw.frame, VRect(100, 50, 40, 30));
  EXPECT_EQ(pw.invalidCount, VManageWindow::kInvalidMax);
  EXPECT_EQ(pw.flags & VKvWidget::kShown, 0u);
  EXPECT_EQ(lastMsgList.count(), 1);
  EXPECT_EQ(std::memcmp(KvHmiObj.image.data, before.data, before.bufferBytes()), 0);
  const auto j = jobAfterWaiting();
  ASSERT_NE(j, nullptr);
  expectRedSquare(*j);
  EXPECT_TRUE(lastMsgList.empty());
  // The print window gave the window up and stays hidden.
  EXPECT_EQ(pw.winNo(), 0xFFFF);
  EXPECT_EQ(pw.image.data, nullptr);
  EXPECT_EQ(pw.flags & VKvWidget::kShown, 0u);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgWaitingToPrint), 0);
}

TEST_F(ClosedWindowPrint, AWindowThatCannotBeOpenedPrintsNothingAndShowsNoMessage) {
  KvHmiObj.print(0x1, kNoRecord);
  EXPECT_TRUE(printList[0].empty());
  EXPECT_TRUE(lastMsgList.empty());
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgWaitingToPrint), 0);
  EXPECT_EQ(VPrintMWin::Instance().winNo(), 0xFFFF);
}

// A second closed window asked for before the first was printed takes the print window's place:
// the print window never mixes two windows' components, and the later request is printed once.
TEST_F(ClosedWindowPrint, TheLatestClosedWindowTakesThePrintWindow) {
  KvHmiObj.print(0x1, kHeld);
  KvHmiObj.print(0x1, kOther);
  EXPECT_EQ(VPrintMWin::Instance().winNo(), kOther);
  EXPECT_EQ(screen_test::cmpCount(VPrintMWin::Instance()), 1);
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgWaitingToPrint);
  disposeProcMsg();  // the first message prints the window held; the second finds none
  const auto j = onlyJob();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(pixelOf(*j, 25, 25), kBlue);
  EXPECT_EQ(pixelOf(*j, 5, 5), kWhite);
  EXPECT_TRUE(lastMsgList.empty());
}

// Printed also when the current list is not the one the print window was appended to.
TEST_F(ClosedWindowPrint, PrintedWhenThePrintWindowIsNotInTheCurrentList) {
  VPrintMWin::Instance().sibling.unlink();
  KvHmiObj.print(0x1, kHeld);
  const auto j = jobAfterWaiting();
  ASSERT_NE(j, nullptr);
  expectRedSquare(*j);
  EXPECT_EQ(VPrintMWin::Instance().winNo(), 0xFFFF);
}

}  // namespace
}  // namespace print_test
