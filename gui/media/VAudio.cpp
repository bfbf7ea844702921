#include "gui/media/VAudio.h"

#include <fcntl.h>
#include <sys/soundcard.h>

#include <cstring>

#include "platform/board.h"
#include "platform/device_record.h"
#include "shared/byteio.h"

namespace {
constexpr const char* kMixer = "/dev/mixer";
}  // namespace

int32_t VAudioInf::index() const { return byteio::get_i32le(raw); }

VAudioInf VAudioInf::decode(const uint8_t* p) {
  VAudioInf a;
  std::memcpy(a.raw, p, kSize);
  return a;
}

void VAudio::GotoPlay(const VAudioInf& inf) {
  if (inf.index() < 0) return;
}

VAudio& VAudio::Instance() {
  static VAudio audio;
  return audio;
}

int VAudio::turnVol(int volume) {
  const int fd = board::open_device(kMixer, O_RDWR);
  if (fd < 0) return 0;
  const int level = mixerLevel(volume);
  int both = level | (level << 8);
  const int rc = board::device_ioctl_bytes(fd, kMixer, SOUND_MIXER_WRITE_VOLUME, &both, sizeof both);
  board::close_device(fd);
  return rc == 0 ? 1 : 0;
}
