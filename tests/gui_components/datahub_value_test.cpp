// A PLC value on the screen: the simulated PLC driver as drv_p0.so behind the real datahub on the
// board, the block thread polling the window's row, and register-bound components of a window
// opened from a builder record taking their values in the window's scans. Also the panel's own
// words, the initial look of a PLC that stops answering (LB 9144) and the block item cancelled
// with the window.
#include <chrono>
#include <fstream>

#include "gui/base/VHmiFile.h"
#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VCommParts.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_regcomm_routing/routing_fixture.h"
#include "tests/gui_screen/window_env.h"

namespace cmp_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kType = 3;
constexpr int kWin = 1;
constexpr int kLb9144 = 9144;
using client_test::kNativeId;

// A register-bound component from its record that counts its image rebuilds.
struct ValueCmp : VCmpMessage {
  explicit ValueCmp(int offset) : VCmpMessage(offset) {}
  int update() override { return ++updates, 0; }
  int updates = 0;
};

std::vector<uint8_t> valueRecord(int l, int t, const VRegAddr& a) {
  uint8_t rest[VRegAddr::kSize];
  a.encode(rest);
  return project_builder::componentRecord(l, t, l + 39, t + 19, rest);
}

class DatahubValue : public routing_test::SimPlcRoutingBoard {
 protected:
  void SetUp() override {
    SimPlcRoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    screen_test::resetWindowGlobals();
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0, true));
    ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x0011, 0x0022}));
    pid_ = startDatahubPath(0);
    ASSERT_GT(pid_, 0);

    // The window: the PLC words 100-101 of station 1, and LW 200.
    plcAddr_ = client_test::plcWord(kNativeId, 100, 2, 0, 1);
    VRegAddr lw = ownLwAddr(200, 1);
    lw.serverId = kNativeId;
    project_builder::WinRecordDesc w;
    w.right = 199;
    w.bottom = 99;
    w.components = {{0x202, valueRecord(0, 0, plcAddr_), std::nullopt},
                    {0x202, valueRecord(50, 0, lw), std::nullopt}};
    project_builder::Project p;
    p.formatVersion = 26;
    project_builder::setWindows(p, {std::nullopt, w});
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    const std::string path = board_.root() + "/win.hmi";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    screen_test::applyChain(*file);
    VManageWindow::cmpFactory = [](VManageWindow* win, const GlobalTypeOffset& e) {
      win->addCmpt(new ValueCmp(e.offset));
    };
    ASSERT_EQ(win_.open(kWin), 1);
    ASSERT_EQ(screen_test::cmpCount(win_), 2);
    plcCmp_ = static_cast<ValueCmp*>(VCmpBase::fromNode(win_.cmpList.next));
    lwCmp_ = static_cast<ValueCmp*>(VCmpBase::fromNode(win_.cmpList.next->next));
    lw_ = lw;
  }
  void TearDown() override {
    win_.close();
    VManageWindow::cmpFactory = nullptr;
    lwObj().clrLBDat(kLb9144, 1);
    stopBlockThread();
    if (pid_ > 0) board_.stopProgram(pid_);
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    KvHmiObj.image.freeMem();
    SimPlcRoutingBoard::TearDown();
  }
  static VLwObj& lwObj() { return VLwObj::Instance(); }

  // Window scans 10 ms apart, as the main loop runs them, until f holds.
  bool scanUntil(const std::function<bool()>& f, std::chrono::milliseconds timeout) {
    return routing_test::eventually(
        [&] {
          win_.scaning();
          return f();
        },
        timeout);
  }
  void scanFor(std::chrono::milliseconds d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
      win_.scaning();
      std::this_thread::sleep_for(10ms);
    }
  }
  // The first value of both components.
  void firstValues() {
    int16_t v = 0x0055;
    ASSERT_EQ(lwObj().writeLwDat(200, &v), 1);
    ASSERT_TRUE(scanUntil([&] { return plcCmp_->updates == 1 && lwCmp_->updates == 1; }, 5s))
        << board_.console(pid_);
    EXPECT_EQ(plcCmp_->lastValue, 0x0011);
    EXPECT_EQ(lwCmp_->lastValue, 0x0055);
  }

  std::optional<sim_plc::SimPlc> plc_;
  pid_t pid_ = -1;
  VManageWindow win_;
  ValueCmp* plcCmp_ = nullptr;
  ValueCmp* lwCmp_ = nullptr;
  VRegAddr plcAddr_;
  VRegAddr lw_;
};

TEST_F(DatahubValue, PlcAndPanelValuesReachTheirComponentsOnce) {
  ASSERT_EQ(win_.rowCount, 2u);
  firstValues();
  // A new value in the driver's memory: redraw state 0x200 and one update (how soon is a benchmark's
  // aim, not this test's).
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x0033, 0x0022}));
  ASSERT_TRUE(scanUntil([&] { return plcCmp_->updates == 2; }, 5s)) << board_.console(pid_);
  EXPECT_EQ(plcCmp_->lastValue, 0x0033);
  // The same value again, and a change of the second word only, redraw nothing.
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x0033, 0x0044}));
  scanFor(400ms);
  EXPECT_EQ(plcCmp_->updates, 2);
  EXPECT_EQ(lwCmp_->updates, 1);
  // The panel's own word.
  int16_t v = 0x0066;
  ASSERT_EQ(lwObj().writeLwDat(200, &v), 1);
  ASSERT_TRUE(scanUntil([&] { return lwCmp_->updates == 2; }, 2s));
  EXPECT_EQ(lwCmp_->lastValue, 0x0066);
}

TEST_F(DatahubValue, WithLb9144ANonAnsweringPlcReturnsTheComponentToItsInitialLook) {
  firstValues();
  ASSERT_EQ(lwObj().setLBDat(kLb9144, 1), 1);
  sim_plc::Control c;
  c.result = 2;
  ASSERT_TRUE(plc_->set_control(0, c));
  ASSERT_TRUE(scanUntil([&] { return plcCmp_->refreshState() == VCmpBase::kRefreshWait; }, 10s))
      << board_.console(pid_);
  EXPECT_EQ(plcCmp_->lastValue, 0);
  EXPECT_NE(VPLCErrInfo::CheckComNak(plcAddr_), 0);
  // The panel's own word is not touched.
  EXPECT_EQ(lwCmp_->lastValue, 0x0055);
  // Data come back: drawn again.
  ASSERT_TRUE(plc_->clear_control(0));
  ASSERT_TRUE(scanUntil([&] { return plcCmp_->updates == 2; }, 10s)) << board_.console(pid_);
  EXPECT_EQ(plcCmp_->lastValue, 0x0011);
}

TEST_F(DatahubValue, WithoutLb9144ANonAnsweringPlcKeepsTheLastValue) {
  firstValues();
  sim_plc::Control c;
  c.result = 2;
  ASSERT_TRUE(plc_->set_control(0, c));
  ASSERT_TRUE(scanUntil([&] { return VPLCErrInfo::CheckComNak(plcAddr_) != 0; }, 10s))
      << board_.console(pid_);
  scanFor(300ms);
  EXPECT_EQ(plcCmp_->lastValue, 0x0011);
  EXPECT_NE(plcCmp_->refreshState(), VCmpBase::kRefreshWait);
  EXPECT_EQ(plcCmp_->updates, 1);
}

TEST_F(DatahubValue, ClosingTheWindowCancelsItsBlockItem) {
  firstValues();
  ASSERT_NE(VComBase::FindItem(kWin, 0, kNativeId), nullptr);
  win_.close();
  EXPECT_EQ(VComBase::FindItem(kWin, 0, kNativeId), nullptr);
  // The block thread unregisters it and drops it.
  EXPECT_TRUE(routing_test::eventually([] { return VComBase::ItemCount() == 0; }, 5s));
}

}  // namespace
}  // namespace cmp_test
