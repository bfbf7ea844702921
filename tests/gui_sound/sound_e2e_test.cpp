// Sounds through the real gui on a simulated board of model 100 whose sound device runs at 48 kHz
// only: a builder project of format 26 with two set buttons, one playing the project's inline 1 s
// sine at 44.1 kHz, the other an "exfl" record naming a 10 s sine on USB disk 1. Taps of the board
// tool press them; the device's log and the PCM in dev/dsp show what was played, and LW 9464 sets
// the mixer's volume beside a playing sound.
#include <gtest/gtest.h>
#include <sys/soundcard.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gui_program/panel_view.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_screens.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/sounds.h"
#include "tools/projectbuilder/vectmaps.h"

namespace {

namespace pb = project_builder;
namespace fs = std::filesystem;
using namespace sound_test;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kW = 80, kH = 40;
struct Button {
  int x, y;
  uint32_t lb;
  int32_t sound;
  int cx() const { return x + kW / 2; }
  int cy() const { return y + kH / 2; }
};
constexpr Button kInline{40, 40, 1400, 0}, kExternal{160, 40, 1401, 1};
constexpr uint16_t kUp = 0x001F, kDown = 0xF800;

// A momentary set button on its LB, a filled rectangle per state, with its sound.
pb::BitSetDesc button(const Button& b) {
  pb::BitSetDesc d;
  d.face.left = static_cast<int16_t>(b.x);
  d.face.top = static_cast<int16_t>(b.y);
  d.face.right = static_cast<int16_t>(b.x + kW - 1);
  d.face.bottom = static_cast<int16_t>(b.y + kH - 1);
  d.face.reg = demo::lbBit(b.lb);
  d.face.texts = {std::nullopt, std::nullopt};
  for (uint32_t c : {kUp, kDown}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kW - 1, kH - 1, c);
    s.brushStyle = 1;
    s.brushFore = c;
    d.face.vectmaps.push_back({s});
  }
  d.mode = 3;
  d.sound.fill(0);
  d.sound[0] = static_cast<uint8_t>(b.sound);
  return d;
}

std::string mixerLine(int level) {
  char b[64];
  std::snprintf(b, sizeof b, "/dev/mixer 0x%lx %02x%02x0000",
                static_cast<unsigned long>(SOUND_MIXER_WRITE_VOLUME), level, level);
  return b;
}

class SoundEndToEnd : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 100;
    return o;
  }
  std::string at(const std::string& rel) const { return board_.path(rel); }
  void writeProject() {
    pb::Project p;
    ASSERT_EQ(p.formatVersion, 26);
    p.network.serverId = 1;
    pb::setAudioMap(p, {{sine(44100, "stereo", 1), {}, {}}, pb::externalSound(2, "long.mp3")});
    const Button buttons[] = {kInline, kExternal};
    auto components = [&](const std::vector<uint32_t>& offsets) {
      std::vector<pb::WinComponent> out;
      for (size_t i = 0; i < 2; ++i) out.push_back({0x301, {}, offsets.empty() ? 0 : int32_t(offsets[i])});
      return out;
    };
    demo::addDemoScreens(p, components({}));
    uint32_t next = (*pb::chainEnd(p) + 3u) & ~3u;
    std::vector<pb::RawRecord> records;
    std::vector<uint32_t> offsets;
    for (const Button& b : buttons) {
      offsets.push_back(next);
      for (auto& r : pb::bitSetRecords(next, button(b), p.formatVersion, &next))
        records.push_back(std::move(r));
    }
    demo::addDemoScreens(p, components(offsets));
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  uint16_t pixel(const Button& b) const {
    const auto s = test_support::boardScreen(board_.root(), demo::kScreenW, demo::kScreenH);
    return s.empty() ? 0 : s[static_cast<size_t>((b.y + 5) * demo::kScreenW + b.x + 5)];
  }
  bool tap(const Button& b) const {
    std::string error;
    const bool ok = board_tool::feedTouch(board_.root(), board_tool::tapSamples(b.cx(), b.cy(), 1), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  std::vector<std::string> log() const { return fileLines(at("log/ioctl.log")); }
  size_t lines(const std::string& what) const { return linesWith(log(), what); }
};

TEST_F(SoundEndToEnd, SetButtonsPlayTheirSoundsAndTheVolumeFollowsLw9464) {
  // The device runs at 48 kHz only; USB disk 1 holds the 10 s sine.
  std::ofstream(at("board.conf"), std::ios::app) << "dsp_rates=48000\n";
  std::ofstream(at("proc/partitions")) << "major minor  #blocks  name\n\n   8     1    3915744 sda1\n";
  fs::create_directories(at("media/sda1"));
  putFile(at("media/sda1/long.mp3"), sine(44100, "stereo", 10));
  writeProject();
  if (HasFatalFailure()) return;

  const pid_t gui = board_.startProgram(GUI_PROGRAM, 0);
  ASSERT_GT(gui, 0);
  gui_program_test::Panel panel(board_.shmid(), board_.semid());
  ASSERT_TRUE(panel.ok());
  ASSERT_TRUE(waitFor([&] { return pixel(kInline) == kUp && pixel(kExternal) == kUp; }, 30s))
      << "the buttons are not on the screen\n"
      << board_.console(gui);
  ASSERT_TRUE(waitFor([&] { return fs::is_symlink(at("disk/usb1")); }, 30s)) << "USB disk 1 not mounted";

  // The inline sound: opened, configured for two channels at 48 kHz, a second of 440 Hz, closed.
  ASSERT_TRUE(tap(kInline));
  ASSERT_TRUE(waitFor([&] { return lines("/dev/dsp close -> ") == 1; }, 30s)) << board_.console(gui);
  std::vector<std::string> l = log();
  EXPECT_EQ(lines("/dev/dsp open -> ok"), 1u);
  EXPECT_EQ(lines("SNDCTL_DSP_SETFMT 0x10 -> 0x10"), 1u);
  EXPECT_EQ(lines("SNDCTL_DSP_CHANNELS 2 -> 2"), 1u);
  EXPECT_EQ(lines("SNDCTL_DSP_SPEED 44100 -> 48000"), 1u);
  const std::vector<uint8_t> first = fileBytes(at("dev/dsp"));
  EXPECT_EQ(playbackBytes(l), std::vector<size_t>{first.size()});
  EXPECT_NEAR(static_cast<double>(first.size()), 48000.0 * 4, 48000.0 * 4 * 0.1) << "about a second";
  EXPECT_NEAR(sineFrequency(channelOf(first, 2, 0), 48000), 440.0, 440.0 * 0.02);
  EXPECT_NEAR(sineFrequency(channelOf(first, 2, 1), 48000), 440.0, 440.0 * 0.02);

  // The external sound plays; beside it LW 9464 = 30 sets mixer level 65 in both bytes.
  ASSERT_TRUE(tap(kExternal));
  ASSERT_TRUE(waitFor([&] { return fs::file_size(at("dev/dsp")) > first.size() + 48000 * 4 / 5; }, 30s))
      << board_.console(gui);
  panel.setLw(9464, 30);
  EXPECT_TRUE(waitFor([&] { return lines(mixerLine(65)) == 1; }, 30s));
  EXPECT_EQ(lines("/dev/dsp close -> "), 1u) << "still playing beside the volume";

  // A tap on the first while the second plays: the second's reset and close come before the
  // first's open.
  ASSERT_TRUE(tap(kInline));
  ASSERT_TRUE(waitFor([&] { return lines("/dev/dsp close -> ") == 3; }, 30s)) << board_.console(gui);
  l = log();
  std::vector<std::string> order;
  for (const std::string& line : l) {
    if (line.find("/dev/dsp open -> ok") != std::string::npos) order.push_back("open");
    if (line.find("SNDCTL_DSP_RESET") != std::string::npos) order.push_back("reset");
    if (line.find("/dev/dsp close") != std::string::npos) order.push_back("close");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"open", "close", "open", "reset", "close", "open", "close"}));
  const std::vector<size_t> bytes = playbackBytes(l);
  ASSERT_EQ(bytes.size(), 3u);
  EXPECT_LT(bytes[1], 48000u * 4 * 9) << "the 10 s sound was cut short";
  // The first sound again, whole.
  const std::vector<uint8_t> all = fileBytes(at("dev/dsp"));
  ASSERT_EQ(all.size(), bytes[0] + bytes[1] + bytes[2]);
  EXPECT_NEAR(static_cast<double>(bytes[2]), static_cast<double>(bytes[0]), 48000.0 * 4 * 0.01);
  EXPECT_NEAR(sineFrequency(channelOf(all, 2, 0, bytes[0] + bytes[1]), 48000), 440.0, 440.0 * 0.02);
}

}  // namespace
