// Sound requests of a builder project read by the project reader: inline sounds and "exfl" records
// naming files on a disk, requests outside the map, a sound requested again, disks that are gone or
// names that leave them, and many requests in quick succession; seen in the sound device's log and
// the PCM it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/media/VAudio.h"
#include "gui/screen/VGlobData.h"
#include "platform/board.h"
#include "tests/gui_screen/project_board.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/sounds.h"

namespace {

namespace pb = project_builder;
namespace fs = std::filesystem;
using namespace sound_test;
using namespace std::chrono_literals;

// The sounds of the project: 0 the 1 s sine inline, 1 "tone.mp3" on USB disk 1, 2 the 10 s sine
// inline, 3 a record with disk number 5, 4 a name that climbs out of USB disk 1.
enum Sound : int32_t { kShort = 0, kOnDisk = 1, kLong = 2, kDisk5 = 3, kClimbs = 4, kSounds = 5 };

VAudioInf request(int32_t n) {
  VAudioInf a;
  a.raw[0] = static_cast<uint8_t>(n);
  a.raw[1] = static_cast<uint8_t>(n >> 8);
  a.raw[2] = static_cast<uint8_t>(n >> 16);
  a.raw[3] = static_cast<uint8_t>(n >> 24);
  return a;
}

class SoundRequests : public screen_test::ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    audio().forgetProject();
    system_info = VSysInfo{800, 480, 16, 800 * 480 * 2};
  }
  void TearDown() override {
    audio().stop();
    audio().forgetProject();
    ProjectBoard::TearDown();
  }
  static VAudio& audio() { return VAudio::Instance(); }

  void load(int32_t format = 26) {
    pb::Project p;
    p.formatVersion = format;
    pb::setAudioMap(p, {{sine(44100, "stereo", 1), {}, {}},
                        pb::externalSound(2, "tone.mp3"),
                        {sine(44100, "stereo", 10), {}, {}},
                        pb::externalSound(5, "tone.mp3"),
                        pb::externalSound(2, "../tone.mp3")});
    const auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    HmiFile = work("HMI0.hmi");
    ASSERT_EQ(readGlobalData(), 1);
  }
  void paced(bool on) {
    std::ofstream(board_.path("board.conf"), std::ios::app) << "dsp_paced=" << (on ? 1 : 0) << "\n";
    board::reload_settings();
  }
  // USB disk 1 as gui finds it, with the 1 s mono sine as "tone.mp3"; the same file also beside
  // the disk's folder, where a name climbing out of it would find it.
  void insertDisk() {
    fs::create_directories(board_.path("disk/usb1"));
    putFile(board_.path("disk/usb1/tone.mp3"), sine(44100, "mono", 1));
    putFile(board_.path("disk/tone.mp3"), sine(44100, "mono", 1));
  }

  // USB disk 1's sound played whole, the project loaded and the device not paced.
  void playFromDisk() {
    paced(false);
    load();
    insertDisk();
    VAudio::GotoPlay(request(kOnDisk));
    ASSERT_TRUE(closedTimes(1));
    audio().stop();
  }

  std::vector<std::string> log() const { return fileLines(board_.path("log/ioctl.log")); }
  size_t lines(const std::string& what) const { return linesWith(log(), what); }
  size_t opens() const { return lines("/dev/dsp open -> ok"); }
  size_t closes() const { return lines("/dev/dsp close -> "); }
  std::vector<uint8_t> pcm() const { return fileBytes(board_.path("dev/dsp")); }
  bool pcmBeyond(size_t bytes) const {
    return waitFor([&] { return fs::file_size(board_.path("dev/dsp")) > bytes; }, 20s);
  }
  bool closedTimes(size_t n) const {
    return waitFor([&] { return closes() >= n; }, 20s);
  }
  static bool waitFor(const std::function<bool()>& f, std::chrono::milliseconds t) {
    return test_support::waitFor(f, t);
  }
};

TEST_F(SoundRequests, AnInlineSoundPlaysOnceOnTheDevice) {
  paced(false);
  load();
  EXPECT_EQ(AudioMapLen, kSounds);
  EXPECT_EQ(VAudio::GotoPlay(request(kShort)), 0);
  ASSERT_TRUE(closedTimes(1)) << "the playback ends by itself";
  audio().stop();
  EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, 0u);
  const std::vector<uint8_t> out = pcm();
  EXPECT_EQ(playbackBytes(log()), std::vector<size_t>{out.size()});
  EXPECT_NEAR(static_cast<double>(out.size()), 44100.0 * 4, 44100.0 * 4 * 0.1);
  EXPECT_NEAR(sineFrequency(channelOf(out, 2, 0), 44100), 440.0, 440.0 * 0.02);
}

TEST_F(SoundRequests, ARequestOutsideTheMapLeavesThePlayingSoundAlone) {
  paced(true);
  load();
  VAudio::GotoPlay(request(kLong));
  ASSERT_TRUE(pcmBeyond(0));
  for (int32_t n : {-1, static_cast<int32_t>(kSounds), 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(VAudio::GotoPlay(request(n)), 0);
    EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, VAudio::kPlaying);
  }
  // It goes on playing: more PCM comes, and nothing was reset or closed.
  const size_t now = pcm().size();
  EXPECT_TRUE(pcmBeyond(now));
  EXPECT_EQ(lines("RESET"), 0u);
  EXPECT_EQ(closes(), 0u);
  EXPECT_EQ(opens(), 1u);
  audio().stop();
  EXPECT_EQ(lines("RESET"), 1u);
  EXPECT_EQ(closes(), 1u);
}

TEST_F(SoundRequests, AProjectOfFormat23PlaysNothing) {
  paced(false);
  load(23);
  EXPECT_EQ(AudioMapLen, 0);
  const uint32_t started = slotStartNumber(kSlotAudio);
  for (int32_t n : {0, 1, 2}) VAudio::GotoPlay(request(n));
  EXPECT_EQ(slotStartNumber(kSlotAudio), started) << "no player thread";
  EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, 0u);
  EXPECT_EQ(opens(), 0u);
}

TEST_F(SoundRequests, TheSameSoundTwiceStartsAgainFromItsFirstBytes) {
  paced(true);
  load();
  VAudio::GotoPlay(request(kLong));
  // A third of a second, then the same sound again.
  ASSERT_TRUE(pcmBeyond(44100 * 4 / 3));
  VAudio::GotoPlay(request(kLong));
  ASSERT_EQ(closes(), 1u) << "the first playback ended before the second began";
  const size_t first = playbackBytes(log()).at(0);
  ASSERT_TRUE(pcmBeyond(first + 44100 * 4 / 3));
  audio().stop();
  const std::vector<size_t> bytes = playbackBytes(log());
  ASSERT_EQ(bytes.size(), 2u);
  const std::vector<uint8_t> out = pcm();
  ASSERT_EQ(out.size(), bytes[0] + bytes[1]);
  // The second playback's first third of a second is the first's, but for the dither.
  const size_t n = 44100 / 3;
  const auto a = channelOf(out, 2, 0, 0, 4 * n), b = channelOf(out, 2, 0, bytes[0], bytes[0] + 4 * n);
  ASSERT_EQ(a.size(), n);
  ASSERT_EQ(b.size(), n);
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  EXPECT_LE(worst, 8);
  EXPECT_NEAR(sineFrequency(b, 44100), 440.0, 440.0 * 0.02);
  // The open, its configuration, the reset and the close of one, then the other's.
  const std::vector<std::string> l = log();
  std::vector<std::string> order;
  for (const std::string& line : l) {
    if (line.find("/dev/dsp open -> ok") != std::string::npos) order.push_back("open");
    if (line.find("RESET") != std::string::npos) order.push_back("reset");
    if (line.find("/dev/dsp close") != std::string::npos) order.push_back("close");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"open", "reset", "close", "open", "reset", "close"}));
}

TEST_F(SoundRequests, AnExternalSoundPlaysItsFileAndARemovedDiskIsSilence) {
  playFromDisk();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> tone = pcm();
  // The file's mono sine; the device took one channel.
  EXPECT_NEAR(sineFrequency(channelOf(tone, 1, 0), 44100), 440.0, 440.0 * 0.02);

  fs::remove_all(board_.path("disk/usb1"));
  VAudio::GotoPlay(request(kOnDisk));
  audio().stop();
  EXPECT_EQ(opens(), 1u) << "nothing played";
  EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, 0u);
  EXPECT_EQ(pcm().size(), tone.size());
  // The next request plays.
  VAudio::GotoPlay(request(kShort));
  ASSERT_TRUE(closedTimes(2));
  audio().stop();
  EXPECT_GT(pcm().size(), tone.size());
}

TEST_F(SoundRequests, ARecordThatNamesNoFileOnADiskPlaysNothingAndNoEarlierName) {
  playFromDisk();
  if (HasFatalFailure()) return;
  const size_t played = pcm().size();
  ASSERT_GT(played, 0u);
  for (int32_t n : {static_cast<int32_t>(kDisk5), static_cast<int32_t>(kClimbs)}) {
    SCOPED_TRACE(n);
    VAudio::GotoPlay(request(n));
    audio().stop();
    EXPECT_EQ(opens(), 1u);
    EXPECT_EQ(pcm().size(), played);
    EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, 0u);
  }
}

// Each request stops the playing sound and waits for its thread: the device is opened and closed by
// one player at a time, and at the end no player holds the slot.
TEST_F(SoundRequests, ManyRequestsInQuickSuccessionRunOnePlayerAtATime) {
  paced(true);
  load();
  const uint32_t before = slotStartNumber(kSlotAudio);
  for (int i = 0; i < 100; ++i) VAudio::GotoPlay(request(i % 2 == 0 ? kLong : kShort));
  EXPECT_GT(slotStartNumber(kSlotAudio), before);
  // The last one, not stopped by another, opens the device.
  EXPECT_TRUE(waitFor([&] { return opens() == closes() + 1; }, 20s));
  audio().stop();
  EXPECT_EQ(isSlotBusy(kSlotAudio), 0);
  EXPECT_EQ(audio().flagBits() & VAudio::kPlaying, 0u);
  int open = 0;
  size_t played = 0;
  for (const std::string& l : log()) {
    if (l.find("/dev/dsp open -> ok") != std::string::npos) {
      EXPECT_EQ(open, 0) << "a second open before the close";
      ++open;
    }
    if (l.find("/dev/dsp close") != std::string::npos) {
      EXPECT_EQ(open, 1) << "a close without an open";
      --open;
      ++played;
    }
  }
  EXPECT_EQ(open, 0);
  EXPECT_LE(played, 100u);
  EXPECT_GE(played, 1u);
}

}  // namespace
