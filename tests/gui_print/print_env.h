// A board with the segment mapped (LB 9017, LB 9133, the capture title), a 320 x 240 screen at 16
// bits and windows whose components print a colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpBase.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VPrintItem.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace print_test {

constexpr int kW = screen_test::kScreenW, kH = screen_test::kScreenH;

// A component whose image is one colour and that belongs to the print groups of mask.
struct ColourCmp : VCmpBase {
  ColourCmp(VManageWindow* w, const VRect& r, uint32_t colour, uint32_t mask) : VCmpBase(w) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
    flags = kShown;
    printMask = mask;
    initObjMem();
    for (int y = 0; y < image.height; ++y) image.setMemPixel(0, y, colour, image.width);
    insert(&w->cmpList);
  }
};

// The 16-bit pixel (x, y) of a job's page.
inline uint16_t pixelOf(const VPrintItem& job, int x, int y) {
  const int w = job.rect.width();
  const uint8_t* p = job.printDat + (static_cast<size_t>(y) * w + x) * 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

class PrintBoard : public screen_test::ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    screen_test::resetWindowGlobals();
    if (HasFatalFailure()) return;
    glob_append_info.setU32(glob_field::kWinCount, 10);
    curPrintFunc = 0;
    drain();
  }
  void TearDown() override {
    windows_.clear();
    drain();
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  static void drain() {
    for (int q = 0; q < VPrintItem::kQueues; ++q) {
      VPrintItem job;
      while (VPrintItem::takePrintRequest(q, &job) == 1) job.freePrintDat();
    }
  }
  // A window of number n at frame, in the current list or among the pop-ups.
  VManageWindow* window(int n, const VRect& frame, bool popup = false) {
    auto* w = new VManageWindow(nullptr);
    w->frame = frame;
    w->localRect = VRect(0, 0, frame.width(), frame.height());
    w->header.winNo = static_cast<uint16_t>(n);
    w->flags = VKvWidget::kShown;
    (popup ? KvHmiObj.popWinList : *KvHmiObj.curWinList).addBack(&w->sibling);
    windows_.emplace_back(w);
    return w;
  }
  // The one job waiting on the main queue.
  static std::unique_ptr<VPrintItem> onlyJob() {
    auto job = std::make_unique<VPrintItem>();
    if (VPrintItem::takePrintRequest(VPrintItem::kMainQueue, job.get()) != 1) return nullptr;
    VPrintItem more;
    EXPECT_EQ(VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &more), 0) << "more than one job";
    return job;
  }
  // With message 1537 waiting and "Waiting to Print" shown: a turn prints nothing and queues the
  // message again; once the message has gone, the next turn prints. The one job printed.
  static std::unique_ptr<VPrintItem> jobAfterWaiting() {
    disposeProcMsg();
    EXPECT_TRUE(printList[0].empty());
    EXPECT_EQ(lastMsgList.count(), 1);
    VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgWaitingToPrint);
    disposeProcMsg();
    return onlyJob();
  }
  void setLb(int n, int v) {
    if (v)
      ASSERT_EQ(lw().setLBDat(n, 1), 1);
    else
      ASSERT_EQ(lw().clrLBDat(n, 1), 1);
  }

  std::vector<std::unique_ptr<VManageWindow>> windows_;
};

}  // namespace print_test
