// The browse bars in-process on a simulated 800 x 480 x 16 board: a window holding the test owner
// (content 300 x 2000 in a 200 x 200 view) with both bars, touched as the board tool touches the
// screen (records into the touch FIFO, through the touch reader's steps and the screen's dispatch),
// scanned, painted and copied to dev/fb0; each PNG dump of the frame buffer is compared with the
// screen the drawing rules give.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpLeds.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VBrowseBar.h"
#include "gui/graphics/VDraw.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VTouch.h"
#include "gui/screen/VWindow.h"
#include "platform/board.h"
#include "tests/gui_browse/browse_owner.h"
#include "tests/gui_browse/browse_reference.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"
#include "tests/support/png_picture.h"
#include "tools/board/board_tool.h"

namespace browse_test {
namespace {

constexpr int kW = 800, kH = 480;
constexpr VColor kWindowColour = 0xE71C, kOwnerColour = 0x07FF;
constexpr int kContentW = 300, kContentH = 2000;
const VRect kOwnerRect(100, 60, 200, 200);  // (100, 60)-(299, 259)
// By the geometry rules with W = 20.
const VRect kHBar(120, 260, 160, 20), kLeft(100, 260, 20, 20), kRight(280, 260, 20, 20);
const VRect kVBar(300, 80, 20, 160), kUp(300, 60, 20, 20), kDown(300, 240, 20, 20);
constexpr int kBarW = 20;

template <class T, int32_t N>
void empty(RingList<T, N>& r) {
  T m;
  while (r.take(&m)) {
  }
}

class BrowseBoard : public screen_test::ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    screen_test::resetWindowGlobals();
    system_info.lcdWidth = kW;
    system_info.lcdHeight = kH;
    system_info.colorBits = 16;
    system_info.frameBytes = kW * kH * 2;
    VKvHmiScr& s = KvHmiObj;
    s.frame = VRect(0, 0, kW, kH);
    s.localRect = s.frame;
    s.image.init(kW, kH, 16, 0);
    ASSERT_EQ(KvDispDev.initDev(), 1);
    KvDispDev.initObjMem();
    ASSERT_NE(KvDispDev.image.data, nullptr);
    VKvHmiScr::connectMsgRows();
    empty(trigMsgList);
    empty(touchMsgList);
    empty(mouseMsgList);
    empty(keybdMsgList);
    empty(keyMsgList);
    VCmpTouchLed::touchState = 0;
    timer_info.store(100);
    VMsg::touchMoveStep.store(0);
    // The touch reader's side: the matrix of the fresh board, the pen up, the device read without
    // waiting, so that a pass after the last record ends the pumping.
    ASSERT_EQ(loadTouchMatrix(), 1);
    VTouch::resetStates();
    fd_ = board::open_device(kTouchDevice, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);

    win_ = screen_test::placeWindow<VManageWindow>(VRect(0, 0, kW, kH), 1, windows_);
    win_->flags |= VKvWidget::kShown;
    win_->header.brush = VBrush(1, kWindowColour, kWindowColour);
    win_->initObjMem();
    win_->invalidCount = VManageWindow::kInvalidMax;
    owner_ = new BrowseOwner(win_, kOwnerRect, kContentW, kContentH, kOwnerColour);
    win_->addCmpt(owner_);
    ASSERT_EQ(installHScrollBar(owner_, &win_->cmpList, 0), 1);
    ASSERT_EQ(installVScrollBar(owner_, &win_->cmpList, 0), 1);
    KvHmiObj.invalidateAll();
  }
  void TearDown() override {
    windows_.clear();
    if (fd_ >= 0) board::close_device(fd_);
    KvDispDev.closeDev();
    KvHmiObj.image.freeMem();
    KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
    timer_info.store(0);
    VMsg::touchMoveStep.store(0);
    ProjectBoard::TearDown();
  }

  // The main loop's steps that matter here: scan, update and paint, the copy to the frame buffer.
  void turn() {
    KvHmiObj.scaning();
    KvHmiObj.update();
    KvHmiObj.paint(&KvDispDev);
  }
  // The records into the board's touch FIFO as the board tool writes them; then the reader's
  // passes, each followed by the screen's dispatch of what it posted, until the FIFO is empty.
  void touch(const std::vector<board_tool::TouchSample>& samples) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), samples, &error)) << error;
    VMsg records[kTouchOutRecords];
    VTsEvent e;
    while (readDataFromTouchDriver(fd_, &e, n_) == 1) {
      touchStep(fd_, e, records, &n_);
      KvHmiObj.LookupTouchMsgQueue();
    }
  }
  void tap(int x, int y) {
    touch(board_tool::tapSamples(x, y, stamp_));
    stamp_ += 1000;  // never a double click
  }

  // The screen by the rules: the window's colour, the owner's, both bars for the owner's view
  // (the vertical one as `look` says) and the four arrows, raised.
  VMemory reference(BarLook look) const {
    VMemory ref(kW, kH, 16);
    for (int y = 0; y < kH; ++y) ref.setMemPixel(0, y, kWindowColour, kW);
    for (int y = kOwnerRect.top; y <= kOwnerRect.bottom; ++y)
      ref.setMemPixel(kOwnerRect.left, y, kOwnerColour, kOwnerRect.width());
    drawBarReference(ref, kHBar, true,
                     thumbRule(true, kOwnerRect.width(), kHBar.width(), kContentW, owner_->x, kBarW),
                     BarLook::kIdle);
    drawBarReference(ref, kVBar, false,
                     thumbRule(false, kOwnerRect.height(), kVBar.height(), kContentH, owner_->y, kBarW),
                     look);
    drawArrowReference(ref, kLeft, -1, 0, false);
    drawArrowReference(ref, kRight, 1, 0, false);
    drawArrowReference(ref, kUp, 0, -1, false);
    drawArrowReference(ref, kDown, 0, 1, false);
    return ref;
  }
  // dev/fb0 dumped as a PNG (kept for a look) equals the reference, pixel for pixel.
  void expectScreen(const std::string& name, BarLook look) {
    const std::string dir = SCREEN_DUMP_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    std::string error;
    ASSERT_TRUE(board_tool::dumpFrameBuffer(board_.root(), path, &error)) << error;
    test_support::Picture pic;
    ASSERT_TRUE(test_support::readPng(path, &pic));
    ASSERT_EQ(pic.width, kW);
    ASSERT_EQ(pic.height, kH);
    const VMemory ref = reference(look);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const auto want = test_support::rgbOf565(static_cast<uint16_t>(ref.getMemPixel(x, y)));
        if (pic.at(x, y) == want) continue;
        if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    EXPECT_EQ(wrong, 0) << name << ": first at " << first;
  }

  std::vector<std::unique_ptr<VManageWindow>> windows_;
  VManageWindow* win_ = nullptr;
  BrowseOwner* owner_ = nullptr;
  int fd_ = -1;
  int n_ = 1;
  uint16_t stamp_ = 100;
};

TEST_F(BrowseBoard, ArrowTapTrackTapAndThumbDragMoveTheView) {
  turn();
  turn();
  ASSERT_EQ(owner_->y, 0);
  expectScreen("bars_idle", BarLook::kIdle);

  // A tap on the down arrow: one step.
  tap(kDown.left + kDown.width() / 2, kDown.top + kDown.height() / 2);
  EXPECT_EQ(owner_->y, owner_->vStep);
  turn();
  expectScreen("bars_arrow_tapped", BarLook::kIdle);

  // A tap on the track below the thumb (at 2..17 of the bar): one page, the view's height.
  tap(kVBar.left + 10, kVBar.top + 100);
  EXPECT_EQ(owner_->y, owner_->vStep + kOwnerRect.height());
  turn();
  expectScreen("bars_track_tapped", BarLook::kIdle);

  // The thumb (now at 18..33) dragged 40 px down, as `board drag X Y X Y+40 --steps 3` feeds it: the
  // press, then one move of 40 px; the drag range D = 160 - 10.
  const int before = owner_->y;
  const int x = kVBar.left + 10, y = kVBar.top + 25;
  std::vector<board_tool::TouchSample> drag = board_tool::dragSamples(x, y, x, y + 40, 3, stamp_);
  stamp_ += 1000;
  const board_tool::TouchSample up = drag.back();
  drag.pop_back();
  touch(drag);
  const int D = kVBar.height() - kBarW / 2;
  EXPECT_EQ(owner_->y, before + (kContentH * 40 + D / 2) / D);
  turn();
  expectScreen("bars_thumb_dragged", BarLook::kGrabbed);
  touch({up});
  EXPECT_EQ(VMsg::touchMoveStep.load(), 0) << "the release ends the drag";
  turn();
  expectScreen("bars_released", BarLook::kIdle);
}

}  // namespace
}  // namespace browse_test
