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
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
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

constexpr int kPort = 0, kStation = 1, kBitType = 1;

class BitsEndToEnd : public servo_program_test::ServoRun {
 protected:
  // The demo project with its simulated PLC on port 0, the programs, the driver, font and macro;
  // with `sdCard` an SD card inserted (partition 5 of mmcblk0).
  void bootDemo(bool sdCard = false) {
    makeBoard(100);
    if (HasFatalFailure()) return;
    if (sdCard) {
      std::ofstream(board_.path("proc/partitions")) << "major minor  #blocks  name\n\n"
                                                    << " 179     5    7744512 mmcblk0p5\n";
      fs::create_directories(board_.path("media/part5"));
    }
    project_builder::Project p;
    p.network.datahubPort = test_support::freeLoopbackPort();
    p.addPort(ComPortRecord::launcherDefault(0));
    demo::addOperLog(p);
    const auto records = demo::addDemoPanel(p);
    std::string error;
    ASSERT_TRUE(project_builder::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi", &error))
        << error;
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    install(SIM_PLC_DRIVER, "drv_p0.so");
    install(SIM_PLC_DRIVER, "sim_drv_p0.so");
    install(MACRO_SIM, "macro_7.so");
    if (fs::exists(kFont)) install(kFont, "font_1.ttf");
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, 0, {false, false, false}));
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    panel_.emplace(shmid_, semid_);
    ASSERT_TRUE(panel_->ok());
  }
  void TearDown() override {
    panel_.reset();
    ServoRun::TearDown();
  }

  // The colour of a component's corner on the screen (no text reaches it).
  uint16_t colourAt(const demo::Place& at) const {
    const auto screen = test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH);
    const int x = at.x + demo::kCmpW - 3, y = at.y + demo::kCmpH - 3;
    return screen.empty() ? 0 : screen[static_cast<size_t>(y * demo::kScreenW + x)];
  }
  // The middle of the ink in a component showing state 0 (what is not the state picture's colour),
  // -1 while there is none.
  int inkMiddleX(const demo::Place& at) const {
    const auto screen = test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH);
    if (screen.empty()) return -1;
    int lo = INT32_MAX, hi = -1;
    for (int y = at.y; y < at.y + demo::kCmpH; ++y)
      for (int x = at.x; x < at.x + demo::kCmpW; ++x)
        if (screen[static_cast<size_t>(y * demo::kScreenW + x)] != demo::kOffColour) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
    return hi < 0 ? -1 : (lo + hi) / 2;
  }
  bool showsState(const demo::Place& at, int state, std::chrono::milliseconds within) const {
    const uint16_t want = state ? demo::kOnColour : demo::kOffColour;
    return waitFor([&] { return colourAt(at) == want; }, within);
  }
  bool plcBit(int bit) const {
    const auto b = plc_->read_bits(kPort, kStation, kBitType, bit, 1);
    return b && !b->empty() && (*b)[0];
  }
  // The data of each zq_plc_write of PLC bit `bit` in the driver's log, in order.
  std::vector<std::string> bitWrites(int bit) const {
    std::vector<std::string> out;
    for (const auto& c : plc_->calls(kPort, "zq_plc_write"))
      if (c.num("type") == kBitType && c.num("addr") == bit && c.num("station") == kStation)
        out.push_back(c.fields.count("data") ? c.fields.at("data") : std::string("?"));
    return out;
  }
  void setPlcBit(int bit, bool on) { ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, bit, {on})); }
  void tap(const demo::Place& at) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), board_tool::tapSamples(at.cx(), at.cy(), 1), &error))
        << error;
  }
  // Pen down on the component, held for `ms`, then up.
  void hold(const demo::Place& at, int ms) {
    std::vector<board_tool::TouchSample> s = board_tool::tapSamples(at.cx(), at.cy(), 1);
    std::vector<board_tool::TouchSample> up{s.back()};
    s.pop_back();
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), s, &error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), up, &error)) << error;
  }

  // The UTF-16 text of the only ".csv" file in `dir`, empty while there is none.
  static std::u16string dayFileText(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.path().extension() != ".csv") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::u16string text;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
      return text;
    }
    return {};
  }

  static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::optional<sim_plc::SimPlc> plc_;
  std::optional<Panel> panel_;
};

TEST_F(BitsEndToEnd, PlcBitsOnTheScreenAndTapsOnThePlc) {
  bootDemo();
  if (HasFatalFailure()) return;
  // A PLC bit in the driver's memory turns its lamp's pictures, within 300 ms each way (the best of
  // five rounds, so that a loaded machine does not decide it).
  ASSERT_TRUE(showsState(demo::kLampPlc0, 0, 20s)) << console();
  // Lamps whose bits never change show their text "0" too, though the fonts may have been set up
  // after they were first drawn, and centred.
  if (fs::exists(kFont)) {
    for (const demo::Place& at : {demo::kLampTouch, demo::kLampLb101}) {
      int middle = -1;
      EXPECT_TRUE(waitFor([&] { return (middle = inkMiddleX(at)) >= 0; }, 10s)) << at.x;
      EXPECT_NEAR(middle, at.cx(), 2) << at.x;
    }
  }
  auto best = [](Clock::duration a, Clock::duration b) { return std::min(a, b); };
  Clock::duration on = 1h, off = 1h;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    setPlcBit(0, true);
    Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(showsState(demo::kLampPlc0, 1, 3s));
    on = best(on, Clock::now() - t0);
    setPlcBit(0, false);
    t0 = Clock::now();
    EXPECT_TRUE(showsState(demo::kLampPlc0, 0, 3s));
    off = best(off, Clock::now() - t0);
  }
  EXPECT_LT(on, 300ms);
  EXPECT_LT(off, 300ms);

  // A tap on the inverting switch inverts PLC bit 0 in the memory, through one logged driver
  // write of that bit; its lamp follows.
  ASSERT_TRUE(plc_->clear_log(kPort));
  tap(demo::kSwitchPlc0);
  EXPECT_TRUE(waitFor([&] { return plcBit(0); }, 3s));
  EXPECT_EQ(bitWrites(0), std::vector<std::string>{"01"});
  EXPECT_TRUE(showsState(demo::kLampPlc0, 1, 2s));
  EXPECT_TRUE(showsState(demo::kSwitchPlc0, 1, 2s));
  ASSERT_TRUE(plc_->clear_log(kPort));
  tap(demo::kSwitchPlc0);
  EXPECT_TRUE(waitFor([&] { return !plcBit(0); }, 3s));
  EXPECT_EQ(bitWrites(0), std::vector<std::string>{"00"});
  EXPECT_TRUE(showsState(demo::kLampPlc0, 0, 2s));

  // The momentary button on PLC bit 2 held: 1 while held, 0 after.
  std::thread holder([&] { hold(demo::kSetPlc2, 1500); });
  EXPECT_TRUE(waitFor([&] { return plcBit(2); }, 1400ms));
  holder.join();
  EXPECT_TRUE(waitFor([&] { return !plcBit(2); }, 2s));
  // Tapped briefly: one pulse, and the bit ends 0.
  tap(demo::kSetPlc2);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(plcBit(2));

  // The momentary button on LB 101, tapped: 1 and then 0 within two ticks.
  bool seenOne = false;
  tap(demo::kSetLb101);
  const bool one = waitFor([&] { return panel_->lb(101); }, 2s);
  seenOne = one;
  const Clock::time_point rose = Clock::now();
  EXPECT_TRUE(seenOne);
  EXPECT_TRUE(waitFor([&] { return !panel_->lb(101); }, 2s));
  EXPECT_LT(Clock::now() - rose, 2 * 95ms + 100ms);

  // The heartbeat lamp changes about every 0.76 s.
  const uint16_t before = colourAt(demo::kLampBeat);
  EXPECT_TRUE(waitFor([&] { return colourAt(demo::kLampBeat) != before; }, 3s));

  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  std::string error;
  EXPECT_TRUE(
      board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/demo_bits.png", &error))
      << error;
}

// A clear request in LW 9904 is carried out by the gui that the watchdog starts after gui stopped:
// events and trends go on the SD card, recipes, the flash recipe file and the logs stay.
TEST_F(BitsEndToEnd, ARestartedGuiClearsWhatLw9904Asks) {
  bootDemo(true);
  if (HasFatalFailure()) return;
  const std::string sd = board_.path("disk/sd");
  ASSERT_TRUE(waitFor([&] { return panel_->lb(9153) && fs::exists(sd + "/log"); }, 10s)) << console();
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
        logText = dayFileText(logDir);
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
  std::ofstream(board_.workDir() + "/frw0.frp") << "x";
  const pid_t first = static_cast<pid_t>(panel_->guiPid());
  panel_->watchGui();
  panel_->setLw(sysreg::kLwClearHistory, 6);
  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  ASSERT_TRUE(waitFor([&] { return panel_->guiPid() != 0 && panel_->guiPid() != uint32_t(first); }, 30s))
      << console();
  EXPECT_TRUE(waitFor([&] { return panel_->lw(sysreg::kLwClearHistory, 1)[0] == 0; }, 20s)) << console();
  EXPECT_TRUE(waitFor(
      [&] {
        for (const auto& f : cleared)
          if (fs::exists(sd + "/" + f)) return false;
        return true;
      },
      10s));
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(sd + "/" + f)) << f;
  EXPECT_TRUE(fs::exists(board_.workDir() + "/frw0.frp"));
}

}  // namespace
}  // namespace gui_program_test
