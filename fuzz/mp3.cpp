// An MP3 file from a disk through the sound player as the sound thread plays it: libmad (loaded as
// the player loads it) decodes the stream read from the file's descriptor, and the player's
// callbacks configure the board's sound device, resample and play. Byte 0 picks the rates and
// channels the device accepts (its own rate, or another that makes the player resample); the
// file is the rest. What the device was given is dropped after each input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gui/media/audio.h"
#include "gui/media/madops.h"
#include "gui/media/player.h"
#include "platform/board.h"

namespace {

// The device's answers: the rates and channels it takes.
constexpr const char* kDevices[] = {"dsp_rates=44100\ndsp_channels=2\n", "dsp_rates=48000\ndsp_channels=2\n",
                                    "dsp_rates=8000\ndsp_channels=1\n",
                                    "dsp_rates=22050,44100\ndsp_channels=1,2\n",
                                    "dsp_rates=96000\ndsp_channels=2\n"};
constexpr size_t kDeviceCount = std::size(kDevices);

std::string baseConf;

void setDevice(size_t d) {
  static size_t current = kDeviceCount;
  if (d == current) return;
  current = d;
  // Unpaced: the device takes a frame at once instead of at the stream's speed.
  std::ofstream(fuzz::board() + "/board.conf") << baseConf << "dsp_paced=0\n" << kDevices[d];
  board::reload_settings();
}

// The device closed and what it was given dropped.
void dropOutput() {
  if (sfd >= 0) {
    AudioControl c;
    audio_control_init(&c, AUDIO_COMMAND_FINISH);
    audio_output(0)(&c);
  }
  std::error_code ec;
  std::filesystem::resize_file(fuzz::board() + "/dev/dsp", 0, ec);
  for (const auto& e : std::filesystem::directory_iterator(fuzz::board() + "/log", ec))
    std::filesystem::resize_file(e.path(), 0, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    std::ifstream in(fuzz::board() + "/board.conf");
    baseConf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fuzz::mustHold(LoadMadOps(madOpers) == 1, "libmad does not load");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  setDevice(data[0] % kDeviceCount);
  const std::string path = fuzz::writeTemp("sound.mp3", std::span<const uint8_t>(data + 1, size - 1));
  if (path.empty()) return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  PlayerClearStop();
  fuzz::mustHold(PlayAudioFile(fd, static_cast<unsigned>(size - 1), path.c_str()) == 1, "no playback");
  ::close(fd);
  fuzz::mustHold(PlayObj.input.fdEx < 0, "the second descriptor stayed open");
  dropOutput();
  return 0;
}
