// The demo panel run by the real programs: servo boots datahub and gui on a board of model 100
// with the demo project (its lamps, switches and operation log) and the simulated PLC driver on
// device port 0; what a test or a benchmark reads and does on it. Free of gtest, so that the
// benchmarks drive the same panel as the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/board.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/com_port_record.h"
#include "tests/gui_program/panel_view.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_accounts.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/project_builder.h"

namespace gui_program_test {

// The programs a demo run installs, as built.
struct DemoPrograms {
  std::string servo, datahub, gui, simPlc, macro;
};

class DemoRun {
 public:
  static constexpr int kPort = 0, kStation = 1, kBitType = 1;
  static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  DemoRun() = default;
  DemoRun(const DemoRun&) = delete;
  DemoRun& operator=(const DemoRun&) = delete;
  ~DemoRun() { end(); }

  // A fresh board of `model` with the demo project and the programs, PLC bits 0-2 cleared, servo
  // started; true once servo's segment is attached and (with `waitForGui`) servo has started gui.
  // With `sdCard` an SD card is inserted (partition 5 of mmcblk0). `started` (when given) receives the moment
  // servo was started.
  bool boot(const DemoPrograms& programs, bool sdCard, std::string* error,
            std::chrono::steady_clock::time_point* started = nullptr, bool waitForGui = true) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    end();
    fbStart = -1;
    test_support::LauncherOptions o;
    o.plc = plcSettings;
    o.board.model = model;
    o.board.pcLinkPort = test_support::freeLoopbackPort();
    if (!board.setUp(o, error)) return false;
    if (sdCard || usbDisk) {
      std::ofstream parts(board.path("proc/partitions"));
      parts << "major minor  #blocks  name\n\n";
      if (sdCard) parts << " 179     5    7744512 mmcblk0p5\n";
      if (usbDisk) parts << "   8     1    3915744 sda1\n";
      if (sdCard) fs::create_directories(board.path("media/part5"));
      if (usbDisk) fs::create_directories(board.path("media/sda1"));
    }
    if (keyboard) {
      fs::create_directories(board.path("proc/bus/input"));
      std::ofstream(board.path("proc/bus/input/devices"))
          << "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\nN: Name=\"AT Translated Set 2 "
             "keyboard\"\n\n";
    }
    project_builder::Project p;
    p.network.datahubPort = test_support::freeLoopbackPort();
    datahubPort = p.network.datahubPort;
    p.addPort(ComPortRecord::launcherDefault(0));
    demo::addOperLog(p);
    demo::accounts::addUsers(p);
    if (customize) customize(p);
    auto records = panelWriter ? panelWriter(p) : demo::addDemoPanel(p);
    if (customizeRecords) customizeRecords(records);
    if (!project_builder::writeWithRecords(p, records, board.workDir() + "/HMI0.hmi", error)) return false;
    install(programs.datahub, "datahub");
    install(programs.gui, "gui");
    install(programs.simPlc, "drv_p0.so");
    install(programs.simPlc, "sim_drv_p0.so");
    install(programs.macro, "macro_7.so");
    if (fs::exists(kFont)) install(kFont, "font_1.ttf");
    for (const auto& [path, as] : files) install(path, as);
    plc.emplace(board.root());
    if (!plc->write_bits(kPort, kStation, kBitType, 0, {false, false, false})) return fail(error, "PLC bits");
    if (started != nullptr) *started = std::chrono::steady_clock::now();
    servo = board.startProgram(programs.servo, 0);
    if (servo <= 0) return fail(error, "servo did not start");
    if (!consoleHas("semid=", 20s)) return fail(error, "no segment from servo:\n" + console());
    const std::string c = console();
    const size_t shm = c.find("\nshmid="), sem = c.find("\nsemid=");
    if (shm == std::string::npos || sem == std::string::npos) return fail(error, c);
    shmid = std::atoi(c.c_str() + shm + 7);
    semid = std::atoi(c.c_str() + sem + 7);
    panel.emplace(shmid, semid);
    if (!panel->ok()) return fail(error, "segment not attached");
    if (waitForGui && !consoleHas("./gui started", 15s)) return fail(error, "gui not started:\n" + console());
    return true;
  }
  // Ends servo's process group and removes its segment and semaphore.
  void end() {
    panel.reset();
    board.tearDown();
    if (shmid >= 0) ::shmctl(shmid, IPC_RMID, nullptr);
    if (semid >= 0) ::semctl(semid, 0, IPC_RMID);
    shmid = semid = -1;
    servo = -1;
  }

  std::string console() const { return servo > 0 ? board.console(servo) : std::string(); }
  bool consoleHas(const std::string& text, std::chrono::milliseconds timeout) const {
    return test_support::waitFor([&] { return console().find(text) != std::string::npos; }, timeout);
  }

  // The UTF-16 text of the only ".csv" file in `dir`, empty while there is none.
  static std::u16string dayFileText(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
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

  std::vector<uint16_t> screen() const {
    return test_support::boardScreen(board.root(), demo::kScreenW, demo::kScreenH);
  }
  // The colour of a component's corner on the screen (no text reaches it).
  uint16_t colourAt(const demo::Place& at) const {
    const auto s = screen();
    const int x = at.x + demo::kCmpW - 3, y = at.y + demo::kCmpH - 3;
    return s.empty() ? 0 : s[static_cast<size_t>(y * demo::kScreenW + x)];
  }
  // One pixel of the screen read straight from dev/fb0 (cheap enough to poll every millisecond);
  // -1 when it cannot be read.
  int pixel(int x, int y) const {
    if (fbStart < 0) {
      board::reload_settings();
      fbStart = board::setting_int("fb_start", 0) & 0xFFF;
    }
    const int fd = ::open(board.path("dev/fb0").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint8_t b[2];
    const off_t at = fbStart + 2 * (static_cast<off_t>(y) * demo::kScreenW + x);
    const ssize_t n = ::pread(fd, b, 2, at);
    ::close(fd);
    return n == 2 ? b[0] | b[1] << 8 : -1;
  }
  int cornerPixel(const demo::Place& at) const {
    return pixel(at.x + demo::kCmpW - 3, at.y + demo::kCmpH - 3);
  }
  static uint16_t stateColour(int state) { return state ? demo::kOnColour : demo::kOffColour; }
  bool showsState(const demo::Place& at, int state, std::chrono::milliseconds within) const {
    return test_support::waitFor([&] { return colourAt(at) == stateColour(state); }, within);
  }
  // The middle of the ink in a component showing state 0 (what is not the state picture's
  // colour), -1 while there is none.
  int inkMiddleX(const demo::Place& at) const {
    const auto s = screen();
    if (s.empty()) return -1;
    int lo = INT_MAX, hi = -1;
    for (int y = at.y; y < at.y + demo::kCmpH; ++y)
      for (int x = at.x; x < at.x + demo::kCmpW; ++x)
        if (s[static_cast<size_t>(y * demo::kScreenW + x)] != demo::kOffColour) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
    return hi < 0 ? -1 : (lo + hi) / 2;
  }

  bool plcBit(int bit) const {
    const auto b = plc->read_bits(kPort, kStation, kBitType, bit, 1);
    return b && !b->empty() && (*b)[0];
  }
  bool setPlcBit(int bit, bool on) { return plc->write_bits(kPort, kStation, kBitType, bit, {on}); }
  // The data of each zq_plc_write of PLC bit `bit` in the driver's log, in order.
  std::vector<std::string> bitWrites(int bit) const {
    std::vector<std::string> out;
    for (const auto& c : plc->calls(kPort, "zq_plc_write"))
      if (c.num("type") == kBitType && c.num("addr") == bit && c.num("station") == kStation)
        out.push_back(c.fields.count("data") ? c.fields.at("data") : std::string("?"));
    return out;
  }

  // The driver's reads covering PLC bit `bit` logged after its last write of it: the panel has taken
  // in what the write left only through a read that came after it.
  size_t bitReadsSinceWrite(int bit) const {
    size_t n = 0;
    for (const auto& c : plc->log(kPort)) {
      if (c.num("type") != kBitType || c.num("station") != kStation) continue;
      if (bit < c.num("addr") || bit >= c.num("addr") + c.num("count", 1)) continue;
      if (c.entry == "zq_plc_write") n = 0;
      if (c.entry == "zq_plc_read") ++n;
    }
    return n;
  }

  // The data of each zq_plc_write of PLC word `word` in the driver's log, in order.
  std::vector<std::string> wordWrites(int word) const {
    std::vector<std::string> out;
    for (const auto& c : plc->calls(kPort, "zq_plc_write"))
      if (c.num("type") == demo::kPlcWordType && c.num("addr") == word && c.num("station") == kStation)
        out.push_back(c.fields.count("data") ? c.fields.at("data") : std::string("?"));
    return out;
  }

  // From the base screen through its MORE key and the screens menu to the further screen `window`,
  // shown once pixel (20, 20) has its colour.
  bool openMoreScreen(uint16_t window, uint32_t colour, std::chrono::milliseconds within,
                      std::string* error) {
    auto tapAt = [&](int x, int y) {
      return board_tool::feedTouch(board.root(), board_tool::tapSamples(x, y, 1), error);
    };
    if (!tapAt(demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2)) return false;
    if (!test_support::waitFor([&] { return pixel(20, 20) == int(demo::kMenuColour); }, within)) {
      if (error != nullptr) *error = "no screens menu";
      return false;
    }
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != window) ++i;
    if (i == screens.size()) {
      if (error != nullptr) *error = "no screen " + std::to_string(window) + " in the menu";
      return false;
    }
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    if (!tapAt(at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2)) return false;
    if (!test_support::waitFor([&] { return pixel(20, 20) == int(colour); }, within)) {
      if (error != nullptr) *error = "screen " + std::to_string(window) + " not shown";
      return false;
    }
    return true;
  }

  // A tap on the component's centre, written to the touch FIFO.
  bool tap(const demo::Place& at, std::string* error = nullptr) const {
    return board_tool::feedTouch(board.root(), board_tool::tapSamples(at.cx(), at.cy(), 1), error);
  }
  // The base screen's MORE key, then the key of `window` in the screens menu: true once the screen's
  // top-left corner shows `colour` (the window's brush).
  bool openMoreScreen(uint16_t window, int colour, std::string* error = nullptr) const {
    using namespace std::chrono_literals;
    auto tapKey = [&](int x, int y) {
      return board_tool::feedTouch(
          board.root(), board_tool::tapSamples(x + demo::kMenuKeyW / 2, y + demo::kMenuKeyH / 2, 1), error);
    };
    if (!tapKey(demo::kKeyMore.x, demo::kKeyMore.y)) return false;
    if (!test_support::waitFor([&] { return pixel(20, 20) == int(demo::kMenuColour); }, 10s)) return false;
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != window) ++i;
    if (i == screens.size()) return false;
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    return tapKey(at.x, at.y) && test_support::waitFor([&] { return pixel(20, 20) == colour; }, 10s);
  }
  // Pen down on the component, held for `ms`, then up.
  bool hold(const demo::Place& at, int ms, std::string* error = nullptr) const {
    return board_tool::holdTouch(board.root(), at.cx(), at.cy(), ms, 1, error);
  }

  // What boot makes besides: USB disk 1 (sda1) inserted, a USB keyboard listed.
  bool usbDisk = false;
  bool keyboard = false;
  // Files installed into the work folder besides the programs: (path, name there).
  std::vector<std::pair<std::string, std::string>> files;
  // Called with the project (the board made) before the demo panel is added and the file written.
  std::function<void(project_builder::Project&)> customize;
  // Writes a panel of the test's own in place of the demo panel, returning its records.
  std::function<std::vector<project_builder::RawRecord>(project_builder::Project&)> panelWriter;
  // Called with the demo panel's records before the file is written.
  std::function<void(std::vector<project_builder::RawRecord>&)> customizeRecords;

  test_support::LauncherBoard board;
  pid_t servo = -1;
  int shmid = -1, semid = -1;
  // The board's panel model; set before boot (the demo is drawn for model 100's screen).
  int model = 100;
  // The simulated PLC's settings for every port; by default it answers at once and logs.
  sim_plc::Control plcSettings;
  uint16_t datahubPort = 0;
  std::optional<sim_plc::SimPlc> plc;
  std::optional<Panel> panel;

 private:
  mutable int fbStart = -1;
  void install(const std::string& program, const std::string& as) {
    namespace fs = std::filesystem;
    const std::string target = board.workDir() + "/" + as;
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
  }
  static bool fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  }
};

}  // namespace gui_program_test
