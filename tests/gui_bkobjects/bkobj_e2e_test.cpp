// PLC-control actions and a bit alarm through the real programs: gui and datahub on a board of
// model 100 with the simulated PLC driver on device port 0, a builder project of windows 1-3 (each
// one colour), an alarm on PLC bit 4 of station 1, a base-screen switch on word 20 and a sound on
// word 30. What the driver's memory holds, the frame buffer, the sound device and the beeper line
// show what the panel did.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpio_sim.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_program/panel_view.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/sounds.h"
#include "tools/projectbuilder/windows.h"

namespace {

namespace pb = project_builder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kW = 800, kH = 480;
constexpr int kPort = 0, kStation = 1, kWordType = 3, kBitType = 1;
constexpr int kSwitchWord = 20, kSoundWord = 30, kAlarmBit = 4;
constexpr uint16_t kColours[4] = {0, 0x001F, 0x07E0, 0xF800};  // windows 1-3
// Model 100's beeper line.
constexpr int kBeepLine = 95;
// LB 9052: a switch made by a PLC-control action is not written back.
constexpr int kLbNoReport = 9052;

VRegAddr stationWord(uint32_t n) {
  VRegAddr a;
  a.serverId = 1;
  a.devicePort = kPort;
  a.station = kStation;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kWordType;
  a.address = n;
  a.count = 1;
  return a;
}
VRegAddr stationBit(uint32_t n) {
  // A bit has no address unit: datahub scales an address of a unit by the element size.
  VRegAddr a = stationWord(n);
  a.addrUnit = 0;
  a.elemBytes = 0;
  a.regType = kBitType;
  return a;
}

class BkObjEndToEnd : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 100;
    o.ports = {datahub_it::simPlcPort(kPort)};
    return o;
  }
  void TearDown() override {
    if (gui_ > 0) board_.stopProgram(gui_);
    if (datahub_ > 0) board_.stopProgram(datahub_);
    LauncherFixture::TearDown();
  }
  void writeProject() {
    pb::Project p;
    p.network.serverId = 1;
    p.addPort(datahub_it::simPlcPort(kPort));
    p.ipMap = {{1, 0, board_.datahubPort(), pb::ipv4(127, 0, 0, 1)}};
    std::vector<std::optional<pb::WinRecordDesc>> windows{std::nullopt};
    for (int i = 1; i <= 3; ++i) windows.push_back(pb::plainWindow(kW, kH, kColours[i]));
    pb::setWindows(p, windows);
    p.setSetting32(pb::settings::kColorBits, 16);
    p.setSetting32(pb::settings::kBaseWinNo, 1);
    pb::setAudioMap(p, {{sound_test::sine(44100, "stereo", 1), {}, {}}});
    pb::AlarmDesc alarm;
    alarm.bit = stationBit(kAlarmBit);
    alarm.trigger = 1;
    // A long beep (200 x 10 ticks): one that the clear failed to stop would still sound when the
    // test looks, which a beep of 3 (under 3 s) ending by itself could hide.
    alarm.beepTime = 200;
    alarm.sound = 0;
    pb::BackgroundLists lists;
    lists.alarms = pb::RawList{pb::alarmRecord(alarm, p.formatVersion)};
    lists.plcCtrl = pb::RawList{pb::plcCtrlRecord(stationWord(kSwitchWord), 0),
                                pb::plcCtrlRecord(stationWord(kSoundWord), 17, 0)};
    pb::setBackgroundLists(p, lists);
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, {}, board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  void boot() {
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, kPort, true));
    ASSERT_TRUE(plc_->write_words(kPort, kStation, kWordType, 0, std::vector<uint16_t>(40, 0)));
    ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, 0, std::vector<bool>(8, false)));
    writeProject();
    if (HasFatalFailure()) return;
    datahub_ = datahub_it::startDatahub(board_, 0);
    ASSERT_GT(datahub_, 0);
    gui_ = board_.startProgram(GUI_PROGRAM, 0);
    ASSERT_GT(gui_, 0);
    panel_.emplace(board_.shmid(), board_.semid());
    ASSERT_TRUE(panel_->ok());
  }
  std::string console() const { return board_.console(gui_) + board_.console(datahub_); }
  int word(int n) const {
    const auto w = plc_->read_words(kPort, kStation, kWordType, n, 1);
    return w && !w->empty() ? (*w)[0] : -1;
  }
  void setWord(int n, uint16_t v) { ASSERT_TRUE(plc_->write_words(kPort, kStation, kWordType, n, {v})); }
  uint16_t centre() const {
    const auto s = test_support::boardScreen(board_.root(), kW, kH);
    return s.empty() ? 0 : s[static_cast<size_t>(kH / 2 * kW + kW / 2)];
  }
  bool shows(int win) const {
    return waitFor([&] { return centre() == kColours[win]; }, 20s);
  }
  std::vector<std::string> soundLog() const { return sound_test::fileLines(board_.path("log/ioctl.log")); }
  size_t closes() const { return sound_test::linesWith(soundLog(), "/dev/dsp close -> "); }
  size_t pcmBytes() const {
    std::error_code ec;
    const auto n = fs::file_size(board_.path("dev/dsp"), ec);
    return ec ? 0 : static_cast<size_t>(n);
  }
  static uint32_t beeperChanges() { return board::sim::gpio_line_changes(0, kBeepLine).value_or(0); }
  // A write to the sound word acknowledged by gui: at least one main-loop pass ran after it.
  bool soundRound(uint16_t v) {
    setWord(kSoundWord, v);
    return waitFor([&] { return word(kSoundWord) == (v ^ 1); }, 10s);
  }

  std::optional<sim_plc::SimPlc> plc_;
  std::optional<gui_program_test::Panel> panel_;
  pid_t datahub_ = -1, gui_ = -1;
};

TEST_F(BkObjEndToEnd, ThePlcSwitchesScreensPlaysSoundsAndRaisesTheAlarm) {
  boot();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(shows(1)) << console();

  // Word 20 = 3: window 3 on the screen and reported in word 21.
  setWord(kSwitchWord, 3);
  ASSERT_TRUE(shows(3)) << console();
  EXPECT_TRUE(waitFor([&] { return word(kSwitchWord + 1) == 3; }, 5s));

  // With LB 9052 set the switch is not reported: word 21 keeps what it holds. The report is written
  // before the switch is carried out, so once window 2 shows it would be there.
  panel_->setLb(kLbNoReport, true);
  ASSERT_TRUE(waitFor([&] { return panel_->lb(kLbNoReport); }, 5s));
  setWord(kSwitchWord + 1, 0);
  setWord(kSwitchWord, 2);
  ASSERT_TRUE(shows(2)) << console();
  EXPECT_EQ(word(kSwitchWord + 1), 0);

  // Word 30 = 3 plays sound 0 and becomes 2.
  ASSERT_EQ(closes(), 0u);
  setWord(kSoundWord, 3);
  EXPECT_TRUE(waitFor([&] { return word(kSoundWord) == 2; }, 10s)) << console();
  ASSERT_TRUE(waitFor([&] { return closes() == 1; }, 30s)) << console();
  const size_t firstPcm = pcmBytes();
  EXPECT_GT(firstPcm, 44100u * 4 / 2) << "about a second of PCM";

  // Bit 4 set: the alarm beeps and plays its sound.
  const uint32_t quiet = beeperChanges();
  ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, kAlarmBit, {true}));
  EXPECT_TRUE(waitFor([&] { return beeperChanges() >= quiet + 6; }, 10s)) << console();
  EXPECT_TRUE(waitFor([&] { return closes() == 2; }, 30s)) << console();
  EXPECT_GT(pcmBytes(), firstPcm + 44100u * 4 / 2);

  // Bit 4 cleared: the beep stops, while its 190 s would still run. Once it has stopped, two
  // sound-word rounds (each acknowledged by a pass of gui) see the beeper line unchanged.
  ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, kAlarmBit, {false}));
  bool stopped = false;
  uint16_t v = 5;
  for (int round = 0; round < 20 && !stopped; ++round) {
    const uint32_t before = beeperChanges();
    ASSERT_TRUE(soundRound(v)) << console();
    ASSERT_TRUE(soundRound(static_cast<uint16_t>(v + 2))) << console();
    v = static_cast<uint16_t>(v + 4);
    stopped = beeperChanges() == before;
  }
  EXPECT_TRUE(stopped) << "the beeper still pulses";

  std::string error;
  fs::create_directories(SCREEN_DUMP_DIR);
  EXPECT_TRUE(
      board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/plc_control.png", &error))
      << error;
}

}  // namespace
