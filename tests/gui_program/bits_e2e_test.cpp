// The demo's lamps and switches end to end: servo boots the real datahub and gui on a board of
// model 100 with the demo project and the simulated PLC driver on device port 0. A bit set in the
// driver's memory changes the lamp's pixels in the frame buffer; taps on the screen write PLC bits
// and the panel's own bits.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/com_port_record.h"
#include "shared/system_registers.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::waitFor;

class BitsEndToEnd : public ::testing::Test {
 protected:
  void bootDemo(bool sdCard = false) {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, sdCard, &error))
        << error;
  }
  void TearDown() override { demo_.end(); }

  std::string console() const { return demo_.console(); }
  bool showsState(const demo::Place& at, int state, std::chrono::milliseconds within) const {
    return demo_.showsState(at, state, within);
  }
  bool plcBit(int bit) const { return demo_.plcBit(bit); }
  void setPlcBit(int bit, bool on) { ASSERT_TRUE(demo_.setPlcBit(bit, on)); }
  void tap(const demo::Place& at) {
    std::string error;
    ASSERT_TRUE(demo_.tap(at, &error)) << error;
  }
  // The pen put down on the component (the two pen-down samples of a tap), and taken up again.
  void penDown(const demo::Place& at) { feed(at, false); }
  void penUp(const demo::Place& at) { feed(at, true); }
  void feed(const demo::Place& at, bool up) {
    std::vector<board_tool::TouchSample> samples = board_tool::tapSamples(at.cx(), at.cy(), 1);
    const auto pen = std::partition(samples.begin(), samples.end(),
                                    [](const board_tool::TouchSample& s) { return s.pen != 0; });
    if (up)
      samples.erase(samples.begin(), pen);
    else
      samples.erase(pen, samples.end());
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), samples, &error)) << error;
  }
  // The driver's time stamps (t_us, the monotonic clock) of its writes of PLC bit `bit`, in order.
  std::vector<int64_t> bitWriteStamps(int bit) const {
    std::vector<int64_t> out;
    for (const auto& c : demo_.plc->calls(kPort, "zq_plc_write"))
      if (c.num("type") == DemoRun::kBitType && c.num("addr") == bit && c.num("station") == DemoRun::kStation)
        out.push_back(c.num("t_us"));
    return out;
  }
  static int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  }
  DemoRun demo_;
  static constexpr const char* kFont = DemoRun::kFont;
  static constexpr int kPort = DemoRun::kPort;
};

TEST_F(BitsEndToEnd, PlcBitsOnTheScreenAndTapsOnThePlc) {
  bootDemo();
  if (HasFatalFailure()) return;
  // A PLC bit in the driver's memory turns its lamp's pictures, each way, five times over (how fast
  // is the row "lamp after a PLC bit" of bench/pairs).
  ASSERT_TRUE(showsState(demo::kLampPlc0, 0, 20s)) << console();
  // Lamps whose bits never change show their text "0" too, though the fonts may have been set up
  // after they were first drawn, and centred.
  if (fs::exists(kFont)) {
    for (const demo::Place& at : {demo::kLampTouch, demo::kLampLb101}) {
      int middle = -1;
      EXPECT_TRUE(waitFor([&] { return (middle = demo_.inkMiddleX(at)) >= 0; }, 10s)) << at.x;
      EXPECT_NEAR(middle, at.cx(), 2) << at.x;
    }
  }
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    setPlcBit(0, true);
    EXPECT_TRUE(showsState(demo::kLampPlc0, 1, 10s));
    setPlcBit(0, false);
    EXPECT_TRUE(showsState(demo::kLampPlc0, 0, 10s));
  }

  // A tap on the inverting switch inverts PLC bit 0 in the memory, through one logged driver
  // write of that bit; its lamp follows.
  ASSERT_TRUE(demo_.plc->clear_log(kPort));
  tap(demo::kSwitchPlc0);
  EXPECT_TRUE(waitFor([&] { return plcBit(0); }, 10s));
  EXPECT_EQ(demo_.bitWrites(0), std::vector<std::string>{"01"});
  EXPECT_TRUE(showsState(demo::kLampPlc0, 1, 10s));
  EXPECT_TRUE(showsState(demo::kSwitchPlc0, 1, 10s));
  ASSERT_TRUE(demo_.plc->clear_log(kPort));
  tap(demo::kSwitchPlc0);
  EXPECT_TRUE(waitFor([&] { return !plcBit(0); }, 10s));
  EXPECT_EQ(demo_.bitWrites(0), std::vector<std::string>{"00"});
  EXPECT_TRUE(showsState(demo::kLampPlc0, 0, 10s));

  // The momentary button on PLC bit 2 held: 1 while held (the pen stays down until the bit is 1),
  // 0 after, and no more than those two writes, the 0 not before the pen went up.
  ASSERT_TRUE(demo_.plc->clear_log(kPort));
  penDown(demo::kSetPlc2);
  EXPECT_TRUE(waitFor([&] { return plcBit(2); }, 10s));
  const int64_t released = nowUs();
  penUp(demo::kSetPlc2);
  EXPECT_TRUE(waitFor([&] { return !plcBit(2); }, 10s));
  EXPECT_EQ(demo_.bitWrites(2), (std::vector<std::string>{"01", "00"}));
  const std::vector<int64_t> heldStamps = bitWriteStamps(2);
  ASSERT_EQ(heldStamps.size(), 2u);
  EXPECT_GE(heldStamps[1], released);
  // Tapped briefly: one pulse in the driver's log, and the bit ends 0.
  ASSERT_TRUE(demo_.plc->clear_log(kPort));
  tap(demo::kSetPlc2);
  EXPECT_TRUE(waitFor([&] { return demo_.bitWrites(2).size() >= 2; }, 10s));
  EXPECT_EQ(demo_.bitWrites(2), (std::vector<std::string>{"01", "00"}));
  EXPECT_FALSE(plcBit(2));

  // The momentary button on LB 101 held: 1 while held, 0 after. (A tap's pulse of one tick on a
  // panel bit leaves no record that another program could read; the gui's component tests step it
  // tick by tick: 1 at once and 0 again within two ticks.)
  penDown(demo::kSetLb101);
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lb(101); }, 10s));
  penUp(demo::kSetLb101);
  EXPECT_TRUE(waitFor([&] { return !demo_.panel->lb(101); }, 10s));

  // The heartbeat lamp changes (about every 0.76 s).
  const uint16_t before = demo_.colourAt(demo::kLampBeat);
  EXPECT_TRUE(waitFor([&] { return demo_.colourAt(demo::kLampBeat) != before; }, 10s));

  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/demo_bits.png",
                                          &error))
      << error;
}

// A clear request in LW 9904 is carried out by the gui that the watchdog starts after gui stopped:
// events and trends go on the SD card, recipes, the flash recipe file and the logs stay.
TEST_F(BitsEndToEnd, ARestartedGuiClearsWhatLw9904Asks) {
  bootDemo(true);
  if (HasFatalFailure()) return;
  const std::string sd = demo_.board.path("disk/sd");
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(9153) && fs::exists(sd + "/log"); }, 10s)) << console();
  // Recorded data on the card, and the clear request for events and trends (6).
  const std::vector<std::string> cleared = {"historystore/hevt0001.evt", "historystore/htrd0001.trd",
                                            "event/alarms/20270305.csv", "trend/temps/20270305.csv"};
  const std::vector<std::string> kept = {"exmem/emi0.erp", "log/ops/20270304.csv"};
  // The logged switch tapped: its line "<time>\t<user>\tPump(ON)" reaches today's day file in
  // UTF-16 with its byte-order mark and title.
  ASSERT_TRUE(showsState(demo::kSwitchPlc0, 0, 20s)) << console();
  tap(demo::kSwitchPlc0);
  ASSERT_TRUE(waitFor([&] { return plcBit(0); }, 3s)) << console();
  const std::string logDir = sd + "/log/" + demo::kOperLogName;
  std::u16string logText;
  EXPECT_TRUE(waitFor(
      [&] {
        logText = DemoRun::dayFileText(logDir);
        return logText.find(u"Pump(ON)") != std::u16string::npos;
      },
      5s))
      << console();
  EXPECT_EQ(logText.substr(0, 1), u"\uFEFF");
  EXPECT_NE(logText.find(u"TIME\tUSER\tCONTENT\t"), std::u16string::npos);
  for (const auto& f : cleared) {
    fs::create_directories(fs::path(sd + "/" + f).parent_path());
    std::ofstream(sd + "/" + f) << "x";
  }
  for (const auto& f : kept) {
    fs::create_directories(fs::path(sd + "/" + f).parent_path());
    std::ofstream(sd + "/" + f) << "x";
  }
  std::ofstream(demo_.board.workDir() + "/frw0.frp") << "x";
  const pid_t first = static_cast<pid_t>(demo_.panel->guiPid());
  demo_.panel->watchGui();
  demo_.panel->setLw(sysreg::kLwClearHistory, 6);
  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  ASSERT_TRUE(
      waitFor([&] { return demo_.panel->guiPid() != 0 && demo_.panel->guiPid() != uint32_t(first); }, 30s))
      << console();
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(sysreg::kLwClearHistory, 1)[0] == 0; }, 20s)) << console();
  EXPECT_TRUE(waitFor(
      [&] {
        for (const auto& f : cleared)
          if (fs::exists(sd + "/" + f)) return false;
        return true;
      },
      10s));
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(sd + "/" + f)) << f;
  EXPECT_TRUE(fs::exists(demo_.board.workDir() + "/frw0.frp"));
}

}  // namespace
}  // namespace gui_program_test
