// The main loop turn by turn on a simulated board: the load figure, the touch signal pulse, and the
// scan of every window and component with the register values handed over before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpLeds.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"

namespace screen_test {
namespace {

using namespace std::chrono_literals;
constexpr int kOwnServer = 3;

// A component whose scan answers as told and can act meanwhile.
struct ScanCmp : VCmpBase {
  ScanCmp(VManageWindow* w, const VRect& r, int scanAnswer, uint32_t flagBits = kShown)
      : VCmpBase(w), answer(scanAnswer) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
    flags = flagBits;
    insert(&w->cmpList);
  }
  int scaning() override {
    scanned.push_back(this);
    if (onScan) onScan();
    return answer;
  }
  int answer;
  std::function<void()> onScan;
  static inline std::vector<const ScanCmp*> scanned;
};

VRegAddr lwAddr(uint32_t address) {
  VRegAddr a;
  a.serverId = kOwnServer;
  a.regType = sysreg::kTypeLw;
  a.elemBytes = 2;
  a.addrUnit = 2;
  a.address = address;
  a.count = 1;
  return a;
}

class MainLoop : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    resetWindowGlobals();
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = kOwnServer;
    VIpMapTable::freeTable();
    resetTickState();
    VCmpCPULed::resetCpuRate();
    VCmpCPULed::sysCpuRate = 0;
    VCmpTouchLed::touchState = 8;
    KvHmiObj.pendingTouchSig = 0;
    ScanCmp::scanned.clear();
  }
  void TearDown() override {
    windows_.clear();
    bkGrdLoopHooks = BkGrdLoopHooks{};
    clearProcMsgRow(kStepProbe);
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ProjectBoard::TearDown();
  }

  // A window linked at the top of the current list, or as the last child of parent.
  VManageWindow* window(const VRect& frame, int number, VManageWindow* parent = nullptr) {
    return placeWindow(frame, number, windows_, parent);
  }
  static std::vector<VRect> invalid(const VManageWindow& w) {
    return std::vector<VRect>(w.invalidRects, w.invalidRects + w.invalidCount);
  }
  void setLwWord(int n, int16_t v) { ASSERT_EQ(lw().writeLwDat(n, &v), 1); }

  std::vector<std::unique_ptr<VManageWindow>> windows_;
  static constexpr int kStepProbe = 0x7F01;
  static inline std::vector<std::string> steps;
};

// The load figure by the working times of the turns.
TEST(CpuRate, MeanWorkingTimeOverABudgetOfOneSecond) {
  struct Case {
    const char* what;
    std::vector<int> turns;
    int32_t before;  // the figure before the turns
    int32_t after;
  };
  const std::vector<int> fast(20, 0);
  std::vector<int> slow = fast;
  slow.push_back(1500);
  std::vector<int> afresh(10, 100);  // 100 after the tenth
  afresh.insert(afresh.end(), 20, 50);
  for (const Case& c : {
           Case{"turns under a millisecond never use the budget up", std::vector<int>(5000, 0), 37, 37},
           Case{"a 1,500 ms turn after 20 fast ones", slow, 37, 1500 / 21},
           Case{"a 1,500 ms turn alone is capped", {1500}, 0, 100},
           Case{"turns of 25 ms", std::vector<int>(40, 25), 0, 25},
           Case{"39 turns of 25 ms leave the budget", std::vector<int>(39, 25), 7, 7},
           Case{"the budget starts afresh", afresh, 0, 50},
       }) {
    SCOPED_TRACE(c.what);
    VCmpCPULed::resetCpuRate();
    VCmpCPULed::sysCpuRate = c.before;
    for (int t : c.turns) VCmpCPULed::updateCpuRate(t);
    EXPECT_EQ(VCmpCPULed::sysCpuRate, std::min(c.after, 100));
  }
}

// What later parts plug into a turn runs in the turn's order: the background objects' register
// blocks and their four refreshers, then the scan, then the process messages, among them one
// that a scan posted in the same turn.
TEST_F(MainLoop, ATurnRunsItsStepsInOrder) {
  steps.clear();
  bkGrdLoopHooks.bkCmpBlockComm = [] { steps.push_back("blocks"); };
  bkGrdLoopHooks.refreshAlarmList = [] { steps.push_back("alarms"); };
  bkGrdLoopHooks.refreshEventRecord = [] { steps.push_back("events"); };
  bkGrdLoopHooks.refreshHolder = [] { steps.push_back("trends"); };
  bkGrdLoopHooks.refreshPlcCtrl = [] { steps.push_back("plc control"); };
  ProcMsgRow row;
  row.action = [](const VProcMsg& m) { steps.push_back("message " + std::to_string(m.arg1)); };
  ASSERT_EQ(setProcMsgRow(kStepProbe, row), 1);
  VManageWindow* w = window(VRect(0, 0, 100, 100), 1);
  auto* c = new ScanCmp(w, VRect(0, 0, 10, 10), 0);
  c->onScan = [] {
    steps.push_back("scan");
    postProcMsg(nullptr, kStepProbe, int(steps.size()), 0);
  };
  KvHmiObj.runTurn();
  EXPECT_EQ(steps, (std::vector<std::string>{"blocks", "alarms", "events", "trends", "plc control", "scan",
                                             "message 6"}));
  // Without hooks a turn skips those steps.
  bkGrdLoopHooks = BkGrdLoopHooks{};
  steps.clear();
  KvHmiObj.runTurn();
  EXPECT_EQ(steps, (std::vector<std::string>{"scan", "message 1"}));
}

TEST_F(MainLoop, TurnsUnderTheBudgetKeepTheLoad) {
  VCmpCPULed::sysCpuRate = 37;
  for (int i = 0; i < 20; ++i) KvHmiObj.runTurn();
  EXPECT_EQ(VCmpCPULed::sysCpuRate, 37);
}

// The turn that uses the budget up sets the load from every turn's working time; a slow scan is
// part of the working time.
TEST_F(MainLoop, ASlowTurnUsesTheBudgetUp) {
  VManageWindow* w = window(VRect(0, 0, 100, 100), 1);
  auto* slow = new ScanCmp(w, VRect(0, 0, 10, 10), 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 19; ++i) KvHmiObj.runTurn();
  slow->onScan = [] { ::usleep(1200 * 1000); };
  KvHmiObj.runTurn();
  const auto total =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  // (sum + t) / 20 with sum + t between the slow scan and the whole run.
  EXPECT_GE(VCmpCPULed::sysCpuRate, 1200 / 20);
  EXPECT_LE(VCmpCPULed::sysCpuRate, std::min<int64_t>(100, total.count() / 20));
}

// Two components ask for signals 2 and 8 in one turn: the word holds 10, signal 2 is pulsed on its
// board output when LW 10012 allows it, and the touch lamp shows 10.
TEST_F(MainLoop, PendingTouchSignalPulsesItsLowestBit) {
  const int line = beepLine(100, 2);
  ASSERT_NE(line, 0);
  const std::string on = "gpio 0." + std::to_string(line) + " 1",
                    off = "gpio 0." + std::to_string(line) + " 0";
  VManageWindow* w = window(VRect(0, 0, 100, 100), 1);
  auto* a = new ScanCmp(w, VRect(0, 0, 10, 10), 0);
  auto* b = new ScanCmp(w, VRect(20, 0, 10, 10), 0);
  for (int enabled : {1, 0}) {
    SCOPED_TRACE(enabled);
    setLwWord(sysreg::kLwBeepOption, static_cast<int16_t>(enabled));
    a->onScan = [] { KvHmiObj.pendingTouchSig |= 2; };
    b->onScan = [&] {
      EXPECT_EQ(KvHmiObj.pendingTouchSig, 2u);
      KvHmiObj.pendingTouchSig |= 8;
    };
    const size_t ons = gpioLines(on), offs = gpioLines(off);
    VCmpTouchLed::touchState = 8;
    KvHmiObj.runTurn();
    EXPECT_EQ(KvHmiObj.pendingTouchSig, 0u);
    EXPECT_EQ(VCmpTouchLed::touchState, 10);
    EXPECT_EQ(gpioLines(on), ons + static_cast<size_t>(enabled));
    EXPECT_EQ(gpioLines(off), offs + static_cast<size_t>(enabled));
    // Nothing pending: nothing pulsed, the lamp keeps its state.
    a->onScan = nullptr;
    b->onScan = nullptr;
    KvHmiObj.runTurn();
    EXPECT_EQ(gpioLines(on), ons + static_cast<size_t>(enabled));
    EXPECT_EQ(VCmpTouchLed::touchState, 10);
  }
}

// Every component of every window and child is scanned bottom-up, also one whose shown bit is
// clear; the rectangles of those that answer go to their window's and the screen's lists. A
// component that a scan inserts behind the one scanning is scanned in the same walk.
TEST_F(MainLoop, ScanVisitsEveryComponentAndInvalidatesThoseThatAnswer) {
  VManageWindow* base = window(VRect(0, 0, 320, 240), 1);
  VManageWindow* child = window(VRect(100, 100, 50, 40), 2, base);
  VManageWindow* top = window(VRect(200, 10, 60, 60), 3);
  auto* quiet = new ScanCmp(base, VRect(0, 0, 10, 10), 0);
  auto* hidden = new ScanCmp(base, VRect(20, 20, 10, 5), 1, 0);
  auto* inChild = new ScanCmp(child, VRect(5, 5, 8, 8), 1);
  auto* onTop = new ScanCmp(top, VRect(0, 0, 4, 4), 0);
  ScanCmp* inserted = nullptr;
  quiet->onScan = [&] {
    if (inserted != nullptr) return;
    inserted = new ScanCmp(base, VRect(40, 40, 6, 6), 1);  // at the tail, behind `hidden`
  };
  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  // The turn's scan step alone: the turn's painting would repair what it invalidated.
  KvHmiObj.scaning();

  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(ScanCmp::scanned, (std::vector<const ScanCmp*>{quiet, hidden, inserted, inChild, onTop}));
  EXPECT_EQ(invalid(*base), (std::vector<VRect>{VRect(20, 20, 10, 5), VRect(40, 40, 6, 6)}));
  EXPECT_EQ(invalid(*child), (std::vector<VRect>{VRect(5, 5, 8, 8)}));
  EXPECT_TRUE(invalid(*top).empty());
  std::vector<VRect> screen(KvHmiObj.ScreenDirtyRects.rects,
                            KvHmiObj.ScreenDirtyRects.rects + KvHmiObj.ScreenDirtyRects.count);
  for (const VRect& r : {VRect(20, 20, 10, 5), VRect(40, 40, 6, 6), VRect(105, 105, 8, 8)})
    EXPECT_NE(std::find(screen.begin(), screen.end(), r), screen.end()) << r.left << "," << r.top;
}

// Before its components are scanned a window's rows, and those of the window lent to it, are read:
// each row's data area holds a result byte and the value per address.
TEST_F(MainLoop, ScanReadsTheRowsOfTheWindowAndOfItsLentWindow) {
  setLwWord(300, 0x1234);
  setLwWord(301, -2);
  setLwWord(400, 77);
  VManageWindow* base = window(VRect(0, 0, 320, 240), 1);
  VManageWindow lent;
  lent.header.winNo = 5;
  VRegAddr own[2] = {lwAddr(300), lwAddr(301)};
  VRegAddr other[1] = {lwAddr(400)};
  uint8_t ownData[6] = {}, otherData[3] = {};
  VWinCommBuf ownRow{VWinCommBuf::kOwnSpacesTag, 2, 6, 2, own, ownData};
  VWinCommBuf otherRow{VWinCommBuf::kOwnSpacesTag, 1, 3, 1, other, otherData};
  base->rows = &ownRow;
  base->rowCount = 1;
  lent.rows = &otherRow;
  lent.rowCount = 1;
  base->attached = &lent;
  KvHmiObj.runTurn();
  EXPECT_EQ((std::vector<uint8_t>(ownData, ownData + 6)),
            (std::vector<uint8_t>{1, 0x34, 0x12, 1, 0xFE, 0xFF}));
  EXPECT_EQ((std::vector<uint8_t>(otherData, otherData + 3)), (std::vector<uint8_t>{1, 77, 0}));
  base->attached = nullptr;
  base->rows = nullptr;
  base->rowCount = 0;
  lent.rows = nullptr;
  lent.rowCount = 0;
}

}  // namespace
}  // namespace screen_test
