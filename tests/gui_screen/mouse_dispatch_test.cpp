// Mouse records in the dispatch: the cursor window follows the movement and its tip is the point
// a click, a hover or the wheel acts on; hover and wheel count only while the cursor is shown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/components/VCmpBase.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VMouseKeyBoard.h"
#include "gui/screen/VPopUpMWin.h"
#include "gui/screen/VSysMWin.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VUsbDev.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

// A window that counts the wheel steps it is offered.
struct WheelWin : VManageWindow {
  using VManageWindow::VManageWindow;
  int wheel(int direction) override {
    steps.push_back(direction);
    return 1;
  }
  std::vector<int> steps;
};

// A component that counts its presses.
struct PressCmp : VCmpBase {
  PressCmp(VManageWindow* w, const VRect& r) : VCmpBase(w) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
    flags |= kShown;
    insert(&w->cmpList);
  }
  int dealButtonDown() override { return ++presses, 1; }
  int dealButtonUp() override { return ++releases, 1; }
  int presses = 0, releases = 0;
};

VMsg mouse(int kind, int dx, int dy) {
  VMsg m;
  m.kind = kind;
  m.x = static_cast<int16_t>(dx);
  m.y = static_cast<int16_t>(dy);
  return m;
}

class MouseDispatch : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    resetBackLightState();
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.scrFlags = 0;
    VMsg m;
    while (mouseMsgList.take(&m)) {
    }
    UsbDev.mouseState = 0;
    base_ = new WheelWin(nullptr);
    setFrame(base_, VRect(0, 0, kScreenW, kScreenH), 1);
    linkWindow(base_, windows_);
    showCursorAt(100, 100);
  }
  void TearDown() override {
    cursor().flags &= ~VKvWidget::kShown;
    windows_.clear();
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }
  static VMouseMWin& cursor() { return VMouseMWin::Instance(); }
  static void setFrame(VManageWindow* w, const VRect& r, int number) {
    w->frame = r;
    w->localRect = VRect(0, 0, r.width(), r.height());
    w->header.winNo = static_cast<uint16_t>(number);
    w->flags |= VKvWidget::kShown;
    w->invalidCount = 0;
  }
  static void showCursorAt(int x, int y) {
    VMouseMWin& c = cursor();
    c.frame = VRect(x, y, VMouseMWin::kSide, VMouseMWin::kSide);
    c.localRect = VRect(0, 0, VMouseMWin::kSide, VMouseMWin::kSide);
    c.flags = (c.flags | VKvWidget::kShown) & ~VKvWidget::kHidden;
  }
  // Moves the cursor so that its tip lands on (x, y), then sends `kind` there.
  static void at(int kind, int x, int y) {
    const VRect f = cursor().frame;
    mouseMsgList.post(mouse(kind, x - f.left, y - (f.top - 1)));
    KvHmiObj.LookupTouchMsgQueue();
  }
  static VPoint tip() { return VPoint(cursor().frame.left, cursor().frame.top - 1); }

  WheelWin* base_ = nullptr;
  std::vector<std::unique_ptr<VManageWindow>> windows_;
};

TEST_F(MouseDispatch, MovesTheCursorAndAPastTheEdgeAxisIsUndone) {
  struct Case {
    int dx, dy;
    VPoint corner;  // the cursor's top-left corner after the move
  } cases[] = {
      {30, 20, {130, 120}},                          // right and down
      {-30, -20, {100, 100}},                        // back
      {-101, 5, {100, 105}},                         // x would leave on the left: only y moves
      {10, -105, {110, 105}},                        // the tip would leave the top row: only x moves
      {kScreenW - 110, 0, {110, 105}},               // onto x = 320, outside the screen
      {kScreenW - 111, kScreenH - 106, {319, 239}},  // the last pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    mouseMsgList.post(mouse(kMsgHover, c.dx, c.dy));
    KvHmiObj.LookupTouchMsgQueue();
    EXPECT_EQ(VPoint(cursor().frame.left, cursor().frame.top), c.corner);
    EXPECT_EQ(curMsg.point(), tip()) << "the message acts at the cursor's tip";
  }
}

TEST_F(MouseDispatch, AClickPressesTheComponentUnderTheTip) {
  PressCmp* c = new PressCmp(base_, VRect(200, 50, 40, 30));
  at(kMsgPress, 210, 60);
  at(kMsgRelease, 210, 60);
  EXPECT_EQ(c->presses, 1);
  EXPECT_EQ(c->releases, 1);
  // A double click is dispatched as a press.
  at(kMsgDblClick, 239, 79);
  EXPECT_EQ(c->presses, 2);
  at(kMsgRelease, 239, 79);
  at(kMsgPress, 241, 60);
  EXPECT_EQ(c->presses, 2) << "beside the component";
}

TEST_F(MouseDispatch, HoverOverAVideoWindowsStripsGivesTheHandShape) {
  auto* video = new VVideoMWin(base_, VRect::Zero());
  setFrame(video, VRect(40, 40, 100, 80), 7);  // right strip x 131-139, bottom strip y 111-119
  linkWindow(video, windows_);
  struct Case {
    int x, y, state;
  } cases[] = {{135, 60, 1}, {60, 60, 0}, {60, 115, 1}, {139, 119, 1}, {128, 60, 0}, {200, 60, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    at(kMsgHover, c.x, c.y);
    EXPECT_EQ(UsbDev.mouseState.load(), c.state);
  }
}

TEST_F(MouseDispatch, WheelAndHoverCountOnlyWhileTheCursorIsShown) {
  auto* video = new VVideoMWin(base_, VRect::Zero());
  setFrame(video, VRect(40, 40, 100, 80), 7);
  linkWindow(video, windows_);
  at(kMsgWheelBack, 300, 200);
  at(kMsgWheelFwd, 300, 200);
  EXPECT_EQ(base_->steps, (std::vector<int>{-1, 1}));

  for (uint32_t hidden : {0u, static_cast<uint32_t>(VKvWidget::kHidden)}) {
    SCOPED_TRACE(hidden);
    base_->steps.clear();
    UsbDev.mouseState = 0;
    cursor().flags = hidden ? cursor().flags | hidden : cursor().flags & ~VKvWidget::kShown;
    at(kMsgWheelBack, 300, 200);
    at(kMsgHover, 135, 60);
    EXPECT_TRUE(base_->steps.empty());
    EXPECT_EQ(UsbDev.mouseState.load(), 0);
    showCursorAt(100, 100);
  }
}

}  // namespace
}  // namespace screen_test
