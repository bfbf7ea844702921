// The demo's screen "Video" and the task bar's lamps end to end: servo boots the real datahub and
// gui on a board with the demo project, the screen opened through the screens menu. On model 100
// the USB camera's area shows the board camera's frames scaled to it and follows the selection,
// and the lamps show the outcome of the last touch and the share of raised alarms; on model 7 (two
// analogue inputs) the analogue windows' rectangles and settings reach the decoder's device node,
// also from the pop-up video window, its task-bar icon minimising and restoring it (its zoom is
// tested on the window itself, tests/gui_video_cmps).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "gui/base/VRect.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/demo_screen.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/global_tables.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace vd = demo::video;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kFrameW = 320, kFrameH = 240, kFrames = 8;

class VideoEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override { demo_.end(); }

  void boot() {
    demo_.customize = [this](project_builder::Project&) {
      std::string error;
      for (int node : {0, 1})
        EXPECT_TRUE(board_tool::makeCamera(demo_.board.root(), node, kFrameW, kFrameH, kFrames, &error))
            << error;
    };
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void openScreen() {
    tapAt(demo::kKeyMore.x + demo::kMenuKeyW / 2, demo::kKeyMore.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 10s))
        << demo_.console();
    const auto screens = demo::moreScreens();
    size_t i = 0;
    while (i < screens.size() && screens[i].window != vd::kWin) ++i;
    ASSERT_LT(i, screens.size());
    const demo::MenuPlace at = demo::menuKeyPlace(i);
    tapAt(at.x + demo::kMenuKeyW / 2, at.y + demo::kMenuKeyH / 2);
    ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(vd::kColour); }, 10s)) << demo_.console();
  }
  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void tapKey(int x, int y) { tapAt(x + demo::motion::kKeyW / 2, y + demo::motion::kKeyH / 2); }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(),
                                            std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", &error))
        << error;
  }
  // The w x h pixels at (x, y) of the screen, row by row.
  std::vector<uint16_t> area(int x, int y, int w, int h) const {
    const auto s = demo_.screen();
    std::vector<uint16_t> out;
    if (s.size() < size_t(demo::kScreenW) * demo::kScreenH) return out;
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) out.push_back(s[size_t(r) * demo::kScreenW + size_t(c)]);
    return out;
  }
  std::vector<uint16_t> lamp(int i) const {
    const auto f = test_support::demoBarFrames();
    return area(f.lampsLeft + i * demo::kBarH, f.top, demo::kBarH, demo::kBarH);
  }
  std::vector<std::string> logLines(const std::string& name) const {
    std::ifstream in(demo_.board.path("log/" + name));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  DemoRun demo_;
};

// ---- the USB camera ----

class UsbCameraEndToEnd : public VideoEndToEnd {
 protected:
  void SetUp() override {
    boot();
    if (HasFatalFailure()) return;
    openScreen();
  }
  // Frame k of camera 0's file scaled to the component by nearest neighbour (destination pixel x
  // takes source column x * 320 / w rounded to the nearest, within the frame; rows likewise), black
  // showing the window's colour through.
  std::vector<uint16_t> scaledFrame(int k) const {
    std::ifstream in(demo_.board.path("dev/video0"), std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = size_t(kFrameW) * kFrameH * 2, at = size_t(k) * frameBytes;
    std::vector<uint16_t> out;
    if (all.size() < at + frameBytes) return out;
    const int w = vd::kCameraW, h = vd::kCameraH;
    for (int y = 0; y < h; ++y) {
      const int sy = std::min((y * kFrameH + h / 2) / h, kFrameH - 1);
      for (int x = 0; x < w; ++x) {
        const int sx = std::min((x * kFrameW + w / 2) / w, kFrameW - 1);
        const size_t i = at + 2 * (size_t(sy) * kFrameW + size_t(sx));
        const auto v = uint16_t(all[i] | all[i + 1] << 8);
        out.push_back(v != 0 ? v : uint16_t(vd::kColour));
      }
    }
    return out;
  }
  std::vector<uint16_t> cameraArea() const {
    return area(vd::kCameraX, vd::kCameraY, vd::kCameraW, vd::kCameraH);
  }
  // The frame of `frames` that the camera area shows, or -1. gui may be writing the next frame into the
  // screen while it is read, so a read may hold the top of one frame and the rest of the next: the
  // area shows frame k when its rows from the top are k's and the others all one frame's.
  int frameShown(const std::vector<std::vector<uint16_t>>& frames) const {
    const std::vector<uint16_t> a = cameraArea();
    const size_t w = vd::kCameraW, h = vd::kCameraH;
    if (a.size() != w * h) return -1;
    const auto rowsOf = [&](const std::vector<uint16_t>& f, size_t from) {
      size_t r = from;
      while (r < h &&
             std::equal(a.begin() + long(r * w), a.begin() + long((r + 1) * w), f.begin() + long(r * w)))
        ++r;
      return r;
    };
    for (size_t top = 0; top < frames.size(); ++top) {
      const size_t torn = rowsOf(frames[top], 0);
      if (torn == 0) continue;
      for (const auto& below : frames)
        if (rowsOf(below, torn) == h) return int(top);
    }
    return -1;
  }
  // The opens and closes of the cameras in log/ioctl.log.
  std::vector<std::string> openings() const {
    std::vector<std::string> out;
    for (const std::string& l : logLines("ioctl.log"))
      if (l.rfind("/dev/video", 0) == 0 && l.find(" capture ") == std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(UsbCameraEndToEnd, TheCameraAreaShowsTheFramesScaledAndFollowsTheSelectionOneTwoZero) {
  std::vector<std::vector<uint16_t>> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(scaledFrame(k));
  ASSERT_FALSE(frames[0].empty());
  const std::vector<uint16_t> cleared(frames[0].size(), uint16_t(vd::kColour));
  EXPECT_EQ(cameraArea(), cleared) << "no camera selected";

  tapKey(vd::selectKeyX(0), vd::kKeysY);
  // Each scan captures the next frame: the area shows one frame of the file after another.
  int shown = -1;
  ASSERT_TRUE(waitFor(
      [&] {
        shown = frameShown(frames);
        return shown >= 0;
      },
      10s))
      << demo_.console();
  dump("video_usb_camera_1");
  ASSERT_TRUE(waitFor(
      [&] {
        const int now = frameShown(frames);
        return now >= 0 && now != shown;
      },
      10s))
      << "the picture moves on";

  tapKey(vd::selectKeyX(1), vd::kKeysY);
  ASSERT_TRUE(waitFor([&] { return openings().size() >= 3; }, 10s)) << demo_.console();
  tapKey(vd::selectKeyX(2), vd::kKeysY);
  ASSERT_TRUE(waitFor([&] { return openings().size() >= 4 && cameraArea() == cleared; }, 10s))
      << demo_.console();
  dump("video_usb_camera_off");
  EXPECT_EQ(openings(), (std::vector<std::string>{"/dev/video0 open", "/dev/video0 close", "/dev/video1 open",
                                                  "/dev/video1 close"}));
  EXPECT_EQ(demo_.panel->lw(vd::kCameraLw, 1)[0], 0);
}

// ---- the lamps ----

TEST_F(UsbCameraEndToEnd, TheTouchLampShowsWhatTookThePressWhileItIsHeld) {
  struct Case {
    const char* what;
    int x, y;
    int colour;  // the fill: words 3, 4 and 5 of the task-bar settings
  } cases[] = {
      {"empty screen space: nothing took it", 730, 200, int(demo::kLampColours[0])},
      {"a disabled key refused it", vd::kLockedKeyX + 40, vd::kKeysY + 20, int(demo::kLampColours[1])},
      {"a key took it", vd::selectKeyX(2) + 40, vd::kKeysY + 20, int(demo::kLampColours[2])},
  };
  const auto unfilled = test_support::demoLamp(0, -1, 0);
  EXPECT_TRUE(waitFor([&] { return lamp(0) == unfilled; }, 10s)) << "no touch of it yet";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pen down; the release comes once the lamp has been looked at.
    std::vector<board_tool::TouchSample> tap = board_tool::tapSamples(c.x, c.y, 1);
    const board_tool::TouchSample up = tap.back();
    tap.pop_back();
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), tap, &error)) << error;
    const auto want = test_support::demoLamp(0, c.colour, 0);
    EXPECT_TRUE(waitFor([&] { return lamp(0) == want; }, 10s))
        << test_support::firstDifference(lamp(0), want, demo::kBarH);
    dump(std::string("video_touch_lamp_") + std::to_string(&c - cases));
    // The release is signal 8: no fill.
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), {up}, &error)) << error;
    EXPECT_TRUE(waitFor([&] { return lamp(0) == unfilled; }, 10s))
        << test_support::firstDifference(lamp(0), unfilled, demo::kBarH);
  }
  EXPECT_EQ(demo_.panel->lw(vd::kLockedLw, 1)[0], 0) << "the disabled key wrote nothing";
}

class AlarmLampEndToEnd : public VideoEndToEnd {};

TEST_F(AlarmLampEndToEnd, ThreeOfFourRaisedAlarmsFillThreeQuartersOfTheColumn) {
  constexpr uint32_t kFirstLb = 3550;
  // The demo's windows and task bar with four alarms of their own, and no components.
  demo_.panelWriter = [](project_builder::Project& p) {
    demo::addPanelNetwork(p);
    demo::addDemoScreens(p);
    project_builder::BackgroundLists lists;
    std::vector<std::vector<uint8_t>> alarms;
    for (uint32_t i = 0; i < 4; ++i) {
      project_builder::AlarmDesc a;
      a.bit = demo::lbBit(kFirstLb + i);
      a.text = u"raised";
      alarms.push_back(project_builder::alarmRecord(a, p.formatVersion));
    }
    lists.alarms = alarms;
    project_builder::setBackgroundLists(p, lists);
    return std::vector<project_builder::RawRecord>{};
  };
  std::string error;
  ASSERT_TRUE(
      demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
      << error;
  fs::create_directories(SCREEN_DUMP_DIR);
  EXPECT_TRUE(waitFor([&] { return lamp(2) == test_support::demoLamp(2, -1, 0); }, 10s)) << "none raised";
  for (uint32_t i = 0; i < 3; ++i) demo_.panel->setLb(int(kFirstLb + i), true);
  // 36 x 3 / 4 = 27 rows.
  const auto want = test_support::demoLamp(2, -1, 27);
  EXPECT_TRUE(waitFor([&] { return lamp(2) == want; }, 10s))
      << test_support::firstDifference(lamp(2), want, demo::kBarH) << demo_.console();
  dump("video_alarm_lamp_3_of_4");
}

// ---- the analogue cameras on a model with video ----

class AnalogueEndToEnd : public VideoEndToEnd {
 protected:
  void SetUp() override {
    demo_.model = 7;
    boot();
    if (HasFatalFailure()) return;
    openScreen();
  }
  // The display-window requests of the decoder's node, as rectangles.
  std::vector<VRect> placements() const {
    std::vector<VRect> out;
    for (const std::string& l : logLines("ioctl.log")) {
      if (l.rfind("/dev/5150a 0x0 ", 0) != 0 || l.size() < 15 + 24) continue;
      int16_t f[4];
      for (int i = 0; i < 4; ++i) {
        const unsigned lo = unsigned(std::stoul(l.substr(15 + 4 * size_t(i), 2), nullptr, 16));
        const unsigned hi = unsigned(std::stoul(l.substr(17 + 4 * size_t(i), 2), nullptr, 16));
        f[i] = int16_t(lo | hi << 8);
      }
      out.push_back(VRect::fromEdges(f[1], f[0], f[3], f[2]));  // top, left, bottom, right
    }
    return out;
  }
  bool lastPlacement(const VRect& r) const {
    const auto p = placements();
    return !p.empty() && p.back() == r;
  }
  // Whether the two-input chip (slave 0x5C) was written value v at register reg.
  bool chipWritten(int reg, int v) const {
    for (const std::string& l : logLines("i2c.log")) {
      unsigned slave = 0;
      int used = 0;
      if (std::sscanf(l.c_str(), "slave 0x%x write%n", &slave, &used) != 1 || used == 0 || slave != 0x5C)
        continue;
      std::istringstream in(l.substr(size_t(used)));
      std::vector<int> b;
      for (std::string h; in >> h;) b.push_back(int(std::stoul(h, nullptr, 16)));
      if (b.size() == 2 && b[0] == reg && b[1] == v) return true;
    }
    return false;
  }
};

TEST_F(AnalogueEndToEnd, TheRectanglesAndSettingsReachTheDecoderAlsoFromThePopUpAndItsIcon) {
  const VRect onScreen(vd::kAnalogueX, vd::kAnalogueY, vd::kAnalogueW, vd::kAnalogueH);
  ASSERT_TRUE(waitFor([&] { return lastPlacement(onScreen); }, 10s)) << demo_.console();
  // The settings in force written back: brightness, contrast and colour after the channel.
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lw(vd::kAnalogueLw + 1, 1)[0] != 0; }, 10s));
  const auto settings = demo_.panel->lw(vd::kAnalogueLw, 4);
  EXPECT_EQ(settings[0], 0);
  // A new brightness reaches the chip (register 0x09) on the next turn.
  demo_.panel->setLw(int(vd::kAnalogueLw + 1), 100);
  EXPECT_TRUE(waitFor([&] { return chipWritten(0x09, 100); }, 10s)) << demo_.console();

  // The pop-up video window: its camera's rectangle, then minimised and restored by its icon.
  tapKey(vd::kPopUpKeyX, vd::kKeysY);
  const VRect inPopUp(vd::kPopUpX + vd::kPopUpCameraX, vd::kPopUpY + vd::kPopUpCameraY, vd::kPopUpCameraW,
                      vd::kPopUpCameraH);
  ASSERT_TRUE(waitFor([&] { return lastPlacement(inPopUp); }, 10s)) << demo_.console();
  dump("video_analogue_pop_up");
  const auto f = test_support::demoBarFrames();
  const int iconX = f.clientLeft + (f.clientRight - f.clientLeft + 1) / 8, iconY = f.top + demo::kBarH / 2;
  tapAt(iconX, iconY);
  ASSERT_TRUE(waitFor([&] { return lastPlacement(VRect(-1, -1, 1, 1)); }, 10s))
      << "minimised: off the screen";
  dump("video_analogue_pop_up_minimised");
  tapAt(iconX, iconY);
  ASSERT_TRUE(waitFor([&] { return lastPlacement(inPopUp); }, 10s)) << "restored: back in place";

  // Leaving the screen takes the picture away.
  tapAt(demo::kBackX + demo::kMenuKeyW / 2, demo::kBackY + demo::kMenuKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(20, 20) == int(demo::kMenuColour); }, 10s));
  EXPECT_TRUE(waitFor([&] { return lastPlacement(VRect(-1, -1, 1, 1)); }, 10s));
}

}  // namespace
}  // namespace gui_program_test
