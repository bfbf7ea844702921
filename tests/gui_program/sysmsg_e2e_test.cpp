// System messages on the panel's screen through the real programs: servo boots the real datahub and
// gui on a board of model 100 with the demo project's screens. The removable disks come and go
// (mount points linked, their folders, the present bits seen by a second program, the mount log),
// and a card at 2 % free shows "SD Card Full" in the information window of the frame buffer, pixel
// for pixel as drawn here from the rules. The PNG is kept for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/info_window_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace fs = std::filesystem;

constexpr const char* kPartHead = "major minor  #blocks  name\n\n";
constexpr const char* kSdSmall = " 179     1        999 mmcblk0p1\n";
constexpr const char* kSdPart5 = " 179     5    7744512 mmcblk0p5\n";
constexpr const char* kUsb1 = "   8     1    3915744 sda1\n";

class SysMsgEndToEnd : public servo_program_test::ServoRun {
 protected:
  std::string at(const std::string& rel) const { return board_.path(rel); }
  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
  }
  void partitions(const std::string& rows) const { put("proc/partitions", std::string(kPartHead) + rows); }
  bool isLinkTo(const std::string& rel, const std::string& targetRel) const {
    std::error_code ec;
    return fs::is_symlink(at(rel), ec) && fs::read_symlink(at(rel), ec) == fs::path(at(targetRel));
  }
  bool present(const std::string& rel) const {
    struct stat st {};
    return ::lstat(at(rel).c_str(), &st) == 0;
  }
  int modeOf(const std::string& rel) const {
    struct stat st {};
    return ::stat(at(rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  std::vector<std::string> mountLog() const {
    std::ifstream in(at("log/mount.log"));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // LB n as a second program attached to the panel's segment sees it.
  bool lbSeen(int n) { return panel().ok() && panel().lb(n); }
  // The segment as a second program of the panel sees it.
  Panel& panel() {
    if (!panel_) panel_.emplace(shmid_, semid_);
    return *panel_;
  }
  // The demo's screens with the demo font.
  void bootDemo() {
    project_builder::Project p;
    demo::addDemoScreens(p);
    project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
    writeProject(p);
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
  }
  void dump(const std::string& name) {
    fs::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }

  std::optional<Panel> panel_;
};

// The panel is server 1 with the simulated PLC on port 0; its base screen covers the whole panel.
constexpr uint8_t kOwnId = demo::kPanelId;
using demo::plcBit;
namespace pb = project_builder;

pb::Project plcProject() {
  pb::Project p;
  p.formatVersion = 26;
  p.network.datahubPort = test_support::freeLoopbackPort();
  p.network.serverId = kOwnId;
  // The panel reaches its own datahub through its row of the IP map.
  pb::IpMapRow self;
  self.serverId = kOwnId;
  self.port = p.network.datahubPort;
  self.ip = pb::ipv4(127, 0, 0, 1);
  p.ipMap.push_back(self);
  ComPortRecord port0 = ComPortRecord::launcherDefault(0);
  port0.workingMode = 0;
  port0.driverNo = 7;
  port0.maxWords = 32;
  port0.maxBits = 64;
  p.addPort(port0);
  ComPortRecord port1 = ComPortRecord::launcherDefault(1);
  port1.driverNo = ComPortRecord::kNoDriver;
  p.addPort(port1);
  pb::setFontLibrary(p, pb::demoFontLibrary());
  p.setSetting32(pb::settings::kBaseWinNo, 1);
  return p;
}

pb::WinRecordDesc screenWindow(uint32_t colour) {
  pb::WinRecordDesc w;
  w.right = demo::kScreenW - 1;
  w.bottom = demo::kScreenH - 1;
  w.brushStyle = 1;
  w.brushFore = w.brushBack = colour;
  return w;
}

pb::BitModeFace faceAt(int x, int y, const VRegAddr& r) {
  pb::BitModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + 59);
  f.bottom = static_cast<int16_t>(y + 39);
  f.reg = r;
  f.texts = {u"0", u"1"};
  return f;
}

// Writes p with the windows, the first component of window 1 at the first free offset behind the
// chain, its records made by `records`.
void writeWithComponent(pb::Project& p, std::vector<std::optional<pb::WinRecordDesc>> wins,
                        const std::function<std::vector<pb::RawRecord>(uint32_t at)>& records,
                        const std::string& path) {
  pb::setWindows(p, wins);
  const uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
  wins[1]->components[0].rawOffset = static_cast<int32_t>(at);
  pb::setWindows(p, wins);
  std::string error;
  ASSERT_TRUE(pb::writeWithRecords(p, records(at), path, &error)) << error;
}

TEST_F(SysMsgEndToEnd, APlcThatStopsAnsweringShowsInTheInformationWindowUntilItAnswers) {
  makeBoard(100);
  sim_plc::SimPlc plc(board_.root());
  ASSERT_TRUE(plc.install(SIM_PLC_DRIVER, 0, true));
  ASSERT_TRUE(plc.write_bits(0, 1, 1, 0, {true}));

  pb::Project p = plcProject();
  pb::WinRecordDesc base = screenWindow(0x7BEF);
  base.components.push_back({0x201, {}, 0});
  pb::BitLampDesc lamp;
  lamp.face = faceAt(10, 10, plcBit(0));
  writeWithComponent(
      p, {std::nullopt, base}, [&](uint32_t at) { return pb::bitLampRecords(at, lamp, p.formatVersion); },
      board_.workDir() + "/HMI0.hmi");
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();

  const auto want =
      test_support::infoWindowPicture(board_.workDir() + "/HMI0.hmi", demo::kScreenW, demo::kScreenH,
                                      VPLCErrInfo::kMsgPlcNoResponse, u"01-01-0");
  ASSERT_GT(want.textPixels, 40);
  const auto part = [&] {
    return test_support::screenPart(test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH),
                                    demo::kScreenW, want);
  };
  // The PLC answers: the lamp's value comes and no message shows.
  ASSERT_TRUE(waitFor([&] { return !plc.calls(0, "zq_plc_read_bits").empty() || !plc.log(0).empty(); }, 10s))
      << console();
  std::this_thread::sleep_for(1s);
  const std::vector<uint16_t> before = part();
  EXPECT_NE(before, want.px);

  // No answer: after the no-response time the information window shows the message.
  sim_plc::Control c;
  c.result = 2;
  ASSERT_TRUE(plc.set_control(0, c));
  std::vector<uint16_t> got;
  const bool shown = waitFor(
      [&] {
        got = part();
        return got == want.px;
      },
      20s);
  dump("plc_no_response.png");
  std::string calls;
  for (const auto& l : plc.log(0)) calls += l.text + "\n";
  EXPECT_TRUE(shown) << test_support::firstDifference(got, want.px, want.width) << "\n"
                     << console() << calls.substr(0, 3000);

  // It answers again: the window goes.
  ASSERT_TRUE(plc.clear_control(0));
  EXPECT_TRUE(waitFor([&] { return part() == before; }, 10s));
}

TEST_F(SysMsgEndToEnd, DisksComeAndGoAndAFullCardShowsInTheInformationWindow) {
  makeBoard(100);
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  fs::create_directories(at("media/part5"));
  fs::create_directories(at("media/sda1"));
  bootDemo();

  // Both disks linked soon after the start, with their folders, and seen by another program.
  ASSERT_TRUE(
      waitFor([&] { return isLinkTo("disk/sd", "media/part5") && isLinkTo("disk/usb1", "media/sda1"); }, 20s))
      << console();
  // The folders are made one after the other once a disk is linked.
  const std::vector<std::string> folders = {"historystore", "trend", "event", "exmem", "log", "scr"};
  waitFor(
      [&] {
        for (const char* disk : {"part5", "sda1"})
          for (const std::string& sub : folders)
            if (modeOf("media/" + std::string(disk) + "/" + sub) < 0) return false;
        return true;
      },
      20s);
  for (const char* disk : {"part5", "sda1"})
    for (const std::string& sub : folders)
      EXPECT_EQ(modeOf("media/" + std::string(disk) + "/" + sub), 0700) << disk << "/" << sub;
  EXPECT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbSdPresent) && lbSeen(sysreg::kLbUsb1Present); }, 3s));
  bool vfat = false;
  for (const std::string& l : mountLog())
    if (l.find("vfat 0x10 iocharset=cp936 ok") != std::string::npos) vfat = true;
  EXPECT_TRUE(vfat) << ::testing::PrintToString(mountLog());

  // The card at 2 % free: the information window shows "SD Card Full".
  put("media/part5.statfs", "7744512 154890 512\n");
  const auto want = test_support::infoWindowPicture(board_.workDir() + "/HMI0.hmi", demo::kScreenW,
                                                    demo::kScreenH, VPLCErrInfo::kMsgSdFull);
  ASSERT_GT(want.textPixels, 40);  // the text is drawn, not only the brush
  std::vector<uint16_t> got;
  const bool shown = waitFor(
      [&] {
        got = test_support::screenPart(
            test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH), demo::kScreenW, want);
        return got == want.px;
      },
      10s);
  dump("sd_card_full.png");
  EXPECT_TRUE(shown) << test_support::firstDifference(got, want.px, want.width);

  // The USB disk pulled: unmounted at the next poll, its bit cleared.
  partitions(std::string(kSdSmall) + kSdPart5);
  EXPECT_TRUE(waitFor([&] { return !lbSeen(sysreg::kLbUsb1Present); }, 3s));
  EXPECT_FALSE(present("disk/usb1"));
  // Back, then pulled while busy: the bit stays until the file goes.
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  ASSERT_TRUE(waitFor([&] { return lbSeen(sysreg::kLbUsb1Present); }, 3s));
  put("media/sda1.busy", "");
  partitions(std::string(kSdSmall) + kSdPart5);
  ASSERT_TRUE(waitFor(
      [&] {
        for (const std::string& l : mountLog())
          if (l == "umount /disk/usb1 refused") return true;
        return false;
      },
      3s));
  std::this_thread::sleep_for(1200ms);  // one more poll
  EXPECT_TRUE(lbSeen(sysreg::kLbUsb1Present));
  fs::remove(at("media/sda1.busy"));
  EXPECT_TRUE(waitFor([&] { return !lbSeen(sysreg::kLbUsb1Present); }, 3s));
  EXPECT_FALSE(present("disk/usb1"));
  EXPECT_TRUE(lbSeen(sysreg::kLbSdPresent));
}

// The data of the simulated PLC's writes to bit n, in order.
std::vector<std::string> bitWrites(const sim_plc::SimPlc& plc, int n) {
  std::vector<std::string> out;
  for (const auto& c : plc.calls(0, "zq_plc_write"))
    if (c.num("addr") == n && c.num("type") == 1)
      out.push_back(c.fields.count("data") ? c.fields.at("data") : "");
  return out;
}

TEST_F(SysMsgEndToEnd, AConfirmingMomentaryButtonActsOnlyOnTheOperatorsAnswer) {
  makeBoard(100);
  sim_plc::SimPlc plc(board_.root());
  ASSERT_TRUE(plc.install(SIM_PLC_DRIVER, 0, true));
  ASSERT_TRUE(plc.write_bits(0, 1, 1, 5, {false}));

  constexpr int kConfirmWin = 2;
  constexpr uint16_t kBase = 0x7BEF, kBox = 0xF800;
  pb::Project p = plcProject();
  p.setSetting32(pb::settings::kConfirmWinNo, kConfirmWin);
  pb::WinRecordDesc base = screenWindow(kBase);
  base.components.push_back({0x301, {}, 0});
  pb::WinRecordDesc box;  // 200 x 100, its buttons left to the test
  box.right = 199;
  box.bottom = 99;
  box.brushStyle = 1;
  box.brushFore = box.brushBack = kBox;
  pb::BitSetDesc button;
  button.face = faceAt(100, 100, plcBit(5));
  button.mode = 3;  // momentary
  pb::ExCtrlDesc confirm;
  confirm.flags = 0x1000;
  confirm.confirmTime = 3;
  button.control.extended = confirm;
  writeWithComponent(
      p, {std::nullopt, base, box},
      [&](uint32_t at) { return pb::bitSetRecords(at, button, p.formatVersion); },
      board_.workDir() + "/HMI0.hmi");
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();

  const auto pixel = [&](int x, int y) {
    const auto s = test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH);
    const size_t i = static_cast<size_t>(y) * demo::kScreenW + static_cast<size_t>(x);
    return i < s.size() ? s[i] : uint16_t{0};
  };
  // The confirm window centred: (300, 190)-(499, 289).
  const auto boxShown = [&] {
    return pixel(300, 190) == kBox && pixel(499, 289) == kBox && pixel(299, 190) == kBase &&
           pixel(500, 289) == kBase;
  };
  const auto boxGone = [&] { return pixel(300, 190) == kBase && pixel(499, 289) == kBase; };
  constexpr int kAnswerWord = 9370;
  ASSERT_TRUE(panel().ok());
  const auto answerWord = [&] { return int{panel().lw(kAnswerWord, 1)[0]}; };
  const auto setAnswer = [&](uint16_t v) { panel().setLw(kAnswerWord, v); };
  const auto tap = [&](int x, int y) {
    auto samples = board_tool::tapSamples(x, y, 1);
    std::string e;
    ASSERT_TRUE(board_tool::toRawSamples(board_.root(), samples, &e)) << e;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), samples, &e)) << e;
  };
  ASSERT_TRUE(waitFor([&] { return pixel(400, 400) == kBase; }, 10s)) << console();
  std::this_thread::sleep_for(1s);  // the button's first value

  // The press opens the confirm window and writes nothing.
  tap(130, 120);
  const bool opened1 = waitFor(boxShown, 10s);
  dump("confirm_open.png");
  ASSERT_TRUE(opened1) << console();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(bitWrites(plc, 5).empty());
  EXPECT_EQ(answerWord(), 0);

  // Confirmed: exactly one pulse, the window closes, the answer word is 0 again.
  setAnswer(1);
  EXPECT_TRUE(waitFor(boxGone, 10s));
  EXPECT_TRUE(waitFor([&] { return answerWord() == 0; }, 10s));
  EXPECT_TRUE(waitFor([&] { return bitWrites(plc, 5).size() >= 2; }, 10s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(bitWrites(plc, 5), (std::vector<std::string>{"01", "00"}));

  // No answer: the window closes by itself 30 ticks after it opened, and nothing is written. The
  // ticks are the panel's own (its heartbeat counts them): 21 ticks after the tap the window is still
  // open. A look that the machine held up past the 29th tick cannot tell an early close from one in
  // time, so the window is opened again for another look.
  bool looked = false;
  for (int round = 0; round < 5 && !looked; ++round) {
    SCOPED_TRACE(round);
    const uint32_t tapped = panel().heartbeat();
    tap(130, 120);
    ASSERT_TRUE(waitFor(boxShown, 10s));
    ASSERT_TRUE(waitFor([&] { return panel().heartbeat() >= tapped + 21; }, 20s));
    const bool shown = boxShown();
    if (panel().heartbeat() <= tapped + 29) {
      EXPECT_TRUE(shown) << "closed before its time";
      looked = true;
    }
    EXPECT_TRUE(waitFor(boxGone, 20s));
  }
  EXPECT_TRUE(looked) << "every look came too late";
  EXPECT_EQ(bitWrites(plc, 5).size(), 2u);
  EXPECT_EQ(answerWord(), 0);
}

}  // namespace
}  // namespace gui_program_test
