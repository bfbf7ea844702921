// The input readers through the real programs: servo boots datahub and gui on a board of model 44
// (touch and panel keys) with the demo project. A panel key operates the switch bound to it; the
// mouse moves the cursor window over the screen and clicks the switch; the cursor window goes when
// the mouse leaves the input devices; nothing typed on the keyboard reaches the console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "shared/com_port_record.h"
#include "shared/sharemem.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace input_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr const char* kMouseListed =
    "I: Bus=0011 Vendor=0002 Product=0005 Version=0000\nN: Name=\"ImPS/2 Generic Wheel Mouse\"\n\n";
constexpr const char* kKeyboardOnly =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\nN: Name=\"AT Translated Set 2 keyboard\"\n\n";

// Where the cursor is looked for: left of the blinking lamps and above the switches, a part of the
// base screen that nothing but the cursor changes.
constexpr int kStillRight = 130, kStillBottom = 110;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The pixels of the still part that differ between two dumps.
Box changed(const test_support::Picture& a, const test_support::Picture& b) {
  Box box;
  if (a.width < kStillRight || b.width < kStillRight || a.height < kStillBottom || b.height < kStillBottom)
    return Box{0, 0, 0, 0};
  for (int y = 0; y < kStillBottom; ++y)
    for (int x = 0; x < kStillRight; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

class InputEndToEnd : public servo_program_test::ServoRun {
 protected:
  void bootDemo() {
    makeBoard(44);
    if (HasFatalFailure()) return;
    project_builder::Project p;
    p.network.datahubPort = test_support::freeLoopbackPort();
    p.addPort(ComPortRecord::launcherDefault(0));
    const auto records = demo::addDemoPanel(p);
    std::string error;
    ASSERT_TRUE(project_builder::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi", &error))
        << error;
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    install(SIM_PLC_DRIVER, "drv_p0.so");
    install(SIM_PLC_DRIVER, "sim_drv_p0.so");
    install(MACRO_SIM, "macro_7.so");
    devices(kKeyboardOnly);
    fs::create_directories(SCREEN_DUMP_DIR);
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    att_ = ShareMemAttach::attach(shmid_);
    ASSERT_TRUE(att_.has_value());
    seg_ = ShareMemSeg::open(att_->bytes());
    ASSERT_TRUE(seg_.has_value());
    sem_.emplace(semid_);
  }
  void TearDown() override {
    seg_.reset();
    att_.reset();
    ServoRun::TearDown();
  }

  void devices(const std::string& text) const {
    fs::create_directories(board_.path("proc/bus/input"));
    std::ofstream(board_.path("proc/bus/input/devices"), std::ios::trunc) << text;
  }
  std::string ioctlLog() const {
    std::ifstream in(board_.path("log/ioctl.log"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool lb(int n) {
    ShareMemLock lock(*sem_);
    return seg_->lb(n);
  }
  test_support::Picture dump(const std::string& name) const {
    const std::string path = std::string(SCREEN_DUMP_DIR) + "/input_" + name + ".png";
    std::string error;
    test_support::Picture pic;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(board_.root(), path, &error)) << error;
    EXPECT_TRUE(test_support::readPng(path, &pic)) << path;
    return pic;
  }
  // The still part's change against `base`, once it is something other than `notThis`.
  Box settledChange(const test_support::Picture& base, const Box& notThis, const std::string& name) const {
    Box box = notThis;
    waitFor([&] { return (box = changed(base, dump(name))) != notThis; }, 5s);
    return box;
  }
  void mouse(int dx, int dy, uint8_t buttons = 0) const {
    std::string error;
    ASSERT_TRUE(board_tool::feedMouse(board_.root(), dx, dy, buttons, 0, &error)) << error;
  }
  // Bytes waiting in an input FIFO, without taking them.
  int pending(const std::string& rel) const {
    const int fd = ::open(board_.path(rel).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    int n = -1;
    if (fd >= 0 && ::ioctl(fd, FIONREAD, &n) != 0) n = -1;
    if (fd >= 0) ::close(fd);
    return n;
  }

  std::optional<ShareMemAttach> att_;
  std::optional<ShareMemSeg> seg_;
  std::optional<ShareMemSem> sem_;
};

TEST_F(InputEndToEnd, KeysMouseAndKeyboardThroughTheRealPrograms) {
  bootDemo();
  if (HasFatalFailure()) return;
  const int lbKey = static_cast<int>(demo::kSwitchKeyLb);
  // The mouse's set-up went to the record, not back into its FIFO.
  ASSERT_TRUE(
      waitFor([&] { return ioctlLog().find("/dev/mouse write f3c8f364f350") != std::string::npos; }, 10s))
      << ioctlLog() << console();
  EXPECT_EQ(pending("dev/mouse"), 0);
  std::this_thread::sleep_for(1500ms);  // the start screen drawn
  const test_support::Picture start = dump("start");

  // The panel key of the switch inverts its bit, and again; another key operates nothing.
  std::string error;
  EXPECT_FALSE(lb(lbKey));
  ASSERT_TRUE(board_tool::feedKey(board_.root(), demo::kSwitchKeyCode, 1, &error)) << error;
  EXPECT_TRUE(waitFor([&] { return lb(lbKey); }, 3s)) << console();
  ASSERT_TRUE(board_tool::feedKey(board_.root(), demo::kSwitchKeyCode, 1, &error)) << error;
  EXPECT_TRUE(waitFor([&] { return !lb(lbKey); }, 3s));
  ASSERT_TRUE(board_tool::feedKey(board_.root(), demo::kSwitchKeyCode + 1, 1, &error)) << error;
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(lb(lbKey));

  // A mouse among the input devices shows the cursor window at the top-left corner.
  devices(std::string(kKeyboardOnly) + kMouseListed);
  const Box atStart = settledChange(start, Box{}, "cursor");
  ASSERT_FALSE(atStart.empty()) << "the cursor window shows";
  EXPECT_LT(atStart.right - atStart.left, 24) << atStart;
  EXPECT_LT(atStart.bottom - atStart.top, 24) << atStart;

  // 30 right and 20 down (the y sign set: downwards on the screen).
  mouse(30, -20);
  const Box moved = settledChange(start, atStart, "moved");
  EXPECT_EQ(moved, (Box{atStart.left + 30, atStart.top + 20, atStart.right + 30, atStart.bottom + 20}));

  // The cursor window's corner is at (30, 20) now, its tip at (30, 19): onto the switch's middle,
  // where a left click inverts its bit.
  mouse(demo::kSwitchKey.cx() - 30, -(demo::kSwitchKey.cy() - 19));
  std::this_thread::sleep_for(300ms);
  mouse(0, 0, 1);
  mouse(0, 0, 0);
  EXPECT_TRUE(waitFor([&] { return lb(lbKey); }, 3s)) << console();

  // Back into the still part, then the mouse leaves the input devices: the cursor window hides
  // within 2 s.
  mouse(60 - demo::kSwitchKey.cx(), demo::kSwitchKey.cy() - 40);
  EXPECT_FALSE(settledChange(start, Box{}, "back").empty());
  devices(kKeyboardOnly);
  EXPECT_TRUE(waitFor([&] { return changed(start, dump("hidden")).empty(); }, 2s))
      << "the cursor window hides";

  // Typing on the console keyboard leaves nothing on the console.
  ASSERT_TRUE(board_tool::feedKeyboard(board_.root(), "Pa55w0rd\x1b[A\r", &error)) << error;
  ASSERT_TRUE(waitFor([&] { return pending("dev/tty1") == 0; }, 5s)) << "the keyboard reader takes the bytes";
  std::this_thread::sleep_for(300ms);
  const std::string out = console();
  EXPECT_EQ(out.find("Pa55"), std::string::npos) << out;
  EXPECT_EQ(out.find("] = "), std::string::npos) << out;
}

}  // namespace
}  // namespace input_e2e_test
