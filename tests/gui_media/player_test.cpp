// The MP3 player through the real libmad onto the simulated board's sound device: the input blocks
// and their guard bytes (seen on the console and in the frames that reach dev/dsp), the device's
// configuration and resampling, the channel choice, a stop from another thread, and the ends of a
// playback that fails.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/media/madops.h"
#include "gui/media/player.h"
#include "tests/gui_media/media_fixture.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait.h"

namespace {

using namespace sound_test;
using namespace std::chrono_literals;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class Player : public media_test::SoundBoard {
 protected:
  void TearDown() override {
    PlayerClearStop();
    if (fd_ >= 0) ::close(fd_);
    SoundBoard::TearDown();
  }
  // The stream as a file of the board, open for reading.
  std::string put(const std::vector<uint8_t>& stream, const std::string& name = "stream.mp3") {
    const std::string path = root() + "/" + name;
    putFile(path, stream);
    return path;
  }
  // Plays the stream's file (or `length` bytes of it) and gives what the console got.
  std::string play(const std::vector<uint8_t>& stream, long length = -1, int* result = nullptr) {
    const std::string path = put(stream);
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd_, 0);
    testing::internal::CaptureStdout();
    const int r = PlayAudioFile(fd_, length < 0 ? static_cast<unsigned>(stream.size()) : unsigned(length),
                                path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    if (result != nullptr) *result = r;
    return out;
  }
  static std::vector<uint8_t> pcm() { return fileBytes("dev/dsp"); }
  // The device's requests of one kind, as "asked -> answer".
  static std::vector<std::string> answers(const std::string& request) {
    std::vector<std::string> out;
    for (const std::string& l : logLines("SNDCTL_DSP_" + request + " "))
      out.push_back(l.substr(l.find(request) + request.size() + 1));
    return out;
  }
  static size_t opens() { return logLines("/dev/dsp open -> ok").size(); }
  static size_t closes() { return logLines("/dev/dsp close -> ").size(); }
  int fd_ = -1;
};

TEST_F(Player, AnEmptyStreamOpensAndFinishesTheDeviceAndWritesNothing) {
  int result = 0;
  const std::string out = play({}, -1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(opens(), 1u);
  EXPECT_EQ(logLines("/dev/dsp close -> ok, 0 bytes written").size(), 1u);
  EXPECT_TRUE(answers("SPEED").empty()) << "no frame, so no configuration";
  EXPECT_TRUE(pcm().empty());
  // The first read gives nothing: eight zero bytes are all the decoder gets.
  EXPECT_NE(out.find("decode_input_read-- fd=" + std::to_string(fd_) + ", length=0, leftBytes=0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("leftBytes=0, len=8, length=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("decode:start--"), std::string::npos);
  EXPECT_NE(out.find("decode:end--"), std::string::npos);
}

TEST_F(Player, FortyThousandBytesAreOneReadWithoutGuardBytes) {
  // 95 frames (39,615 bytes) and zero bytes up to 40,000.
  std::vector<uint8_t> stream = silentFrames(kStereo128, 95);
  stream.resize(40000, 0);
  const std::string out = play(stream);
  EXPECT_EQ(count(out, "decode_input_read--"), 1u) << "the next input request ends the decoding\n" << out;
  EXPECT_NE(out.find("leftBytes=0, len=40000, length=0\n"), std::string::npos) << out;
  // Each frame has its eight bytes behind it inside the block, so all 95 are decoded.
  EXPECT_EQ(pcm().size(), 95u * 1152 * 2 * 2);
  EXPECT_EQ(answers("CHANNELS"), std::vector<std::string>{"2 -> 2"});
  EXPECT_EQ(answers("SPEED"), std::vector<std::string>{"44100 -> 44100"});
  EXPECT_EQ(closes(), 1u);
}

// Each decoded frame of silence gives samples x channels x 2 bytes; a frame is decoded only when
// eight bytes follow it in what was read, and the last read gets zero bytes up to eight only when it
// gave fewer.
TEST_F(Player, TheFramesDecodedAreThoseTheGuardBytesLetTheDecoderFinish) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    long length;  // -1: the stream's
    size_t frames;
    unsigned channels;
  };
  std::vector<uint8_t> withGuard = silentFrames(kStereo128, 3);
  withGuard.resize(withGuard.size() + 8, 0);
  // 40,004 bytes: the first read takes 40,000, the last one 4, padded with 4 zero bytes, which
  // leaves the last frame 4 bytes short of its guard.
  std::vector<uint8_t> longStream = silentFrames(kStereo32, 316);
  appendFrames(longStream, kStereo32Padded, 68);
  const Case cases[] = {
      {"three frames and nothing behind: the last is not decoded", silentFrames(kStereo128, 3), -1, 2, 2},
      {"three frames and eight zero bytes", withGuard, -1, 3, 2},
      {"mono frames", silentFrames(kMono128, 4), -1, 3, 1},
      // The file ends before the length: the second read gives nothing, and eight zero bytes follow.
      {"a length beyond the file's end", silentFrames(kStereo128, 3), 2000, 3, 2},
      {"a last read of four bytes", longStream, -1, 383, 2},
  };
  ASSERT_EQ(longStream.size(), 40004u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::resize_file(root() + "/dev/dsp", 0);
    const size_t before = closes();
    const std::string out = play(c.stream, c.length);
    EXPECT_EQ(closes(), before + 1);
    EXPECT_EQ(pcm().size(), c.frames * 1152 * c.channels * 2) << out;
  }
}

TEST_F(Player, ALastReadOfFourBytesIsPaddedToEight) {
  std::vector<uint8_t> stream = silentFrames(kStereo32, 316);
  appendFrames(stream, kStereo32Padded, 68);
  const std::string out = play(stream);
  EXPECT_NE(out.find("leftBytes=0, len=8, length=101\n"), std::string::npos) << out;
}

// The stream is resampled only when the device's rate differs by 2 % or more; the output then has
// the device's number of samples for the stream's time.
TEST_F(Player, TheDeviceRateDecidesTheResampling) {
  struct Case {
    unsigned streamRate;
    const char* mode;
    unsigned deviceRate;
    bool resampled;
  };
  const Case cases[] = {
      {44100, "stereo", 44000, false}, {44100, "stereo", 48000, true}, {48000, "stereo", 48000, false},
      {22050, "stereo", 44100, true},  {8000, "mono", 48000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.streamRate) + " on " + std::to_string(c.deviceRate));
    const unsigned channels = std::strcmp(c.mode, "mono") == 0 ? 1 : 2;
    const std::vector<uint8_t> stream = sine(c.streamRate, c.mode, 1);
    ASSERT_FALSE(stream.empty());
    // The stream's own samples, on a device of its rate.
    setConf("dsp_rates=" + std::to_string(c.streamRate) + "\n");
    std::filesystem::resize_file(root() + "/dev/dsp", 0);
    play(stream);
    const size_t own = pcm().size() / (2 * channels);
    ASSERT_GT(own, c.streamRate / 2);

    setConf("dsp_rates=" + std::to_string(c.deviceRate) + "\n");
    std::filesystem::resize_file(root() + "/dev/dsp", 0);
    play(stream);
    EXPECT_EQ(answers("SPEED").back(), std::to_string(c.streamRate) + " -> " + std::to_string(c.deviceRate));
    const std::vector<uint8_t> out = pcm();
    const size_t played = out.size() / (2 * channels);
    if (!c.resampled) {
      EXPECT_EQ(played, own);
    } else {
      // The outputs between the stream's last sample and a next one never come.
      const double ratio = static_cast<double>(c.deviceRate) / c.streamRate;
      const double want = static_cast<double>(own) * ratio;
      EXPECT_LE(static_cast<double>(played), want + 1);
      EXPECT_GE(static_cast<double>(played), want - ratio - 1);
    }
    // Still a 440 Hz sine at the rate the device plays.
    EXPECT_NEAR(sineFrequency(channelOf(out, channels, 0), c.resampled ? c.deviceRate : c.streamRate), 440.0,
                440.0 * 0.02);
  }
}

TEST_F(Player, EightKilohertzOnAFortyEightKilohertzDeviceIsSixSamplesForEach) {
  const std::vector<uint8_t> stream = sine(8000, "mono", 1);
  setConf("dsp_rates=8000\n");
  play(stream);
  const size_t own = pcm().size();
  ASSERT_GT(own, 0u);
  std::filesystem::resize_file(root() + "/dev/dsp", 0);
  setConf("dsp_rates=48000\n");
  play(stream);
  // All but the last input sample's six, which lie between it and a next frame that never comes.
  EXPECT_EQ(pcm().size(), 6 * own - 6 * 2);
}

// A frame of 576 samples at 8 kHz is 13,824 samples at 192 kHz, more than the resample buffer's
// half holds: the playback ends at the first frame, nothing written past the buffer.
TEST_F(Player, AFrameThatOverflowsTheResampleBufferEndsThePlayback) {
  setConf("dsp_rates=192000\n");
  int result = 0;
  play(sine(8000, "mono", 1), -1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(answers("SPEED"), std::vector<std::string>{"8000 -> 192000"});
  EXPECT_TRUE(pcm().empty());
  EXPECT_EQ(logLines("/dev/dsp close -> ok, 0 bytes written").size(), 1u);
}

TEST_F(Player, MonoOnAStereoOnlyDeviceIsTheSameOnBothChannels) {
  setConf("dsp_channels=2\n");
  play(sine(44100, "mono", 1));
  EXPECT_EQ(answers("CHANNELS"), std::vector<std::string>{"1 -> 2"});
  const std::vector<uint8_t> out = pcm();
  ASSERT_GT(out.size(), 44100u * 2);
  const auto left = channelOf(out, 2, 0), right = channelOf(out, 2, 1);
  EXPECT_EQ(left, right);
  EXPECT_NEAR(sineFrequency(left, 44100), 440.0, 440.0 * 0.02);
}

TEST_F(Player, AStereoStreamOnAMonoOnlyDeviceIsItsFirstChannel) {
  setConf("dsp_channels=1\n");
  play(sine(44100, "stereo", 1));
  EXPECT_EQ(answers("CHANNELS"), std::vector<std::string>{"2 -> 1"});
  const std::vector<uint8_t> out = pcm();
  ASSERT_GT(out.size(), 44100u);
  EXPECT_NEAR(sineFrequency(channelOf(out, 1, 0), 44100), 440.0, 440.0 * 0.02);
}

TEST_F(Player, TwoIndependentChannelsPlayTheFirst) {
  play(sine(44100, "dual", 1));
  EXPECT_EQ(answers("CHANNELS"), std::vector<std::string>{"1 -> 1"});
  const std::vector<uint8_t> out = pcm();
  ASSERT_GT(out.size(), 44100u);
  // 440 Hz is the first channel; the second has 1000 Hz.
  EXPECT_NEAR(sineFrequency(channelOf(out, 1, 0), 44100), 440.0, 440.0 * 0.02);
}

TEST_F(Player, AStopDuringALongStreamEndsBeforeTheNextFrameAndFinishesTheDevice) {
  setConf("dsp_paced=1\n");
  const std::string path = put(sine(44100, "stereo", 10));
  fd_ = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd_, 0);
  const auto size = static_cast<unsigned>(std::filesystem::file_size(path));
  testing::internal::CaptureStdout();
  std::thread player([&] { PlayAudioFile(fd_, size, path.c_str()); });
  // A tenth of a second played.
  const bool playing = test_support::waitFor([&] { return pcm().size() > 44100u * 4 / 10; }, 20s);
  PlayerRequestStop();
  const size_t atStop = pcm().size();
  player.join();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(playing);
  // The frame that was past its header when the request came may still be written, no other.
  const size_t after = pcm().size();
  EXPECT_LE(after - atStop, 1152u * 2 * 2);
  EXPECT_LT(after, 44100u * 4 * 9);
  const auto log = ioctlLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[log.size() - 2].find("SNDCTL_DSP_RESET -> 0"), std::string::npos) << log[log.size() - 2];
  EXPECT_EQ(log.back(), "/dev/dsp close -> ok, " + std::to_string(after) + " bytes written");
}

TEST_F(Player, AStopBeforeThePlaybackBeganPlaysNothing) {
  PlayerRequestStop();
  int result = 0;
  play(sine(44100, "stereo", 1), -1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(opens(), 0u);
  EXPECT_TRUE(pcm().empty());
  // No device was open, so the request reset none and said nothing.
  EXPECT_TRUE(logLines("RESET").empty());
}

// Left by the decoder, 39,995 bytes leave 5 of room: the stream's end cannot get its guard bytes.
TEST_F(Player, ALeftoverWithoutRoomForTheGuardBytesEndsThePlayback) {
  ASSERT_EQ(LoadMadOps(madOpers), 1);
  const std::string path = put({});
  struct Case {
    int left;
    mad_flow flow;
  } cases[] = {{39995, MAD_FLOW_BREAK}, {40000, MAD_FLOW_BREAK}, {39992, MAD_FLOW_CONTINUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    PlayerInput& in = PlayObj.input;
    in.fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in.fd, 0);
    in.fdEx = -1;
    in.remaining = 0;
    in.length = kPlayerInputBytes;
    in.eof = 0;
    mad_stream stream{};
    stream.buffer = in.data;
    stream.bufend = in.data + kPlayerInputBytes;
    stream.next_frame = stream.bufend - c.left;
    testing::internal::CaptureStdout();
    EXPECT_EQ(decode_input_read(&PlayObj, &stream), c.flow);
    testing::internal::GetCapturedStdout();
    if (c.flow == MAD_FLOW_CONTINUE) {
      EXPECT_EQ(in.length, kPlayerInputBytes);
      EXPECT_EQ(in.eof, 1);
    }
    ::close(in.fd);
  }
}

TEST_F(Player, ReadsThatKeepFailingEndThePlayback) {
  // Write-only: every read fails, and the descriptor can be positioned, so no second one is opened.
  const std::string path = put(sine(44100, "stereo", 1));
  fd_ = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd_, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PlayAudioFile(fd_, 1000, path.c_str()), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("fdEx"), std::string::npos) << out;
  EXPECT_EQ(count(out, "decode_input_read--"), 1u) << out;
  EXPECT_EQ(count(out, "leftBytes="), 1u) << "no read was taken\n" << out;
  EXPECT_EQ(opens(), 1u);
  EXPECT_EQ(logLines("/dev/dsp close -> ok, 0 bytes written").size(), 1u);
}

TEST_F(Player, ADescriptorThatCannotBePositionedIsReadThroughTheName) {
  // A pipe's writing end: it cannot be positioned and gives no reads, so the file is opened by
  // its name and read instead.
  const std::vector<uint8_t> stream = sine(44100, "stereo", 1);
  const std::string path = put(stream);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PlayAudioFile(pipeEnds[1], static_cast<unsigned>(stream.size()), path.c_str()), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_NE(out.find("player->input.fdEx:"), std::string::npos) << out;
  EXPECT_EQ(out.find("player->input.fdEx:-1"), std::string::npos) << out;
  EXPECT_NEAR(sineFrequency(channelOf(pcm(), 2, 0), 44100), 440.0, 440.0 * 0.02);
  // The second descriptor is closed with the playback.
  const int next = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(next, 0);
  ::close(next);
}

TEST_F(Player, WithoutTheLibraryNothingPlaysAndTheNextSoundTriesAgain) {
  const MadOps loaded = madOpers;
  madOpers = MadOps{};
  madLibraryName = "libmad-missing.so.0";
  int result = -1;
  play(sine(44100, "stereo", 1), -1, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(opens(), 0u);
  EXPECT_TRUE(pcm().empty());
  madLibraryName = "libmad.so.0";
  play(sine(44100, "stereo", 1), -1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(pcm().empty());
  if (loaded.handle != nullptr) dlclose(loaded.handle);  // loaded once more meanwhile
}

TEST_F(Player, ADeviceThatDoesNotOpenPlaysNothing) {
  std::filesystem::remove(root() + "/dev/dsp");
  int result = 0;
  const std::string out = play(sine(44100, "stereo", 1), -1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("audio error******AUDIO_COMMAND_INIT "), std::string::npos) << out;
  EXPECT_EQ(out.find("decode:start"), std::string::npos) << out;
}

TEST_F(Player, AFailedConfigurationEndsThePlayback) {
  setConf("dsp_fail=SPEED\n");
  play(sine(44100, "stereo", 1));
  EXPECT_EQ(answers("SPEED"), std::vector<std::string>{"44100 -> failed"});
  EXPECT_TRUE(pcm().empty());
  EXPECT_EQ(closes(), 1u);
}

TEST_F(Player, AStreamThatIsNoMp3IsReadToItsEndAndPlaysNothing) {
  std::vector<uint8_t> noise(100000);
  uint32_t x = 12345;
  for (uint8_t& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
    if (b == 0xFF) b = 0x7F;  // no sync word anywhere
  }
  const std::string out = play(noise);
  EXPECT_NE(out.find("leftBytes=0, len="), std::string::npos) << out;
  EXPECT_TRUE(pcm().empty());
  EXPECT_EQ(closes(), 1u);
}

}  // namespace
