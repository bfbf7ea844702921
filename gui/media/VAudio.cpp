#include "gui/media/VAudio.h"

#include <fcntl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/base/VExFileInf.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/media/player.h"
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

VAudio& VAudio::Instance() {
  static VAudio audio;
  return audio;
}

int VAudio::GotoPlay(const VAudioInf& inf) {
  requests_.fetch_add(1, std::memory_order_relaxed);
  const auto index = static_cast<uint32_t>(inf.index());
  if (AudioMapLen <= 0 || pAudioMap == nullptr || index >= static_cast<uint32_t>(AudioMapLen)) return 0;
  VAudio& a = Instance();
  a.stop();
  a.init(HmiFile.c_str(), index);
  a.play();
  return 0;
}

int VAudio::init(const char* path, unsigned index) {
  if (projectFd == -1) projectFd = ::open(path, O_RDONLY | O_CLOEXEC);
  const AudioMapEntry& e = pAudioMap[index];
  dataLength = e.length;
  fileName[0] = '\0';
  flags.fetch_and(~kExternal, std::memory_order_acq_rel);
  uint8_t head[VExFileInf::kSize] = {};
  const bool positioned = projectFd >= 0 && ::lseek(projectFd, static_cast<off_t>(e.offset), SEEK_SET) != -1;
  if (positioned && ::read(projectFd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
      VExFileInf(head).isValid()) {
    // An external file: a record that names none leaves the name empty, and nothing plays.
    if (VExFileInf(head).loadFileName(fileName, sizeof fileName) != 1) fileName[0] = '\0';
    flags.fetch_or(kExternal, std::memory_order_acq_rel);
  } else if (positioned) {
    // Back to the first byte of the inline data, also after a short read near the file's end.
    ::lseek(projectFd, static_cast<off_t>(e.offset), SEEK_SET);
  }
  return 1;
}

VAudio::~VAudio() {
  // No player may read the descriptor or the player state while they go.
  stop();
  if (projectFd >= 0) ::close(projectFd);
  projectFd = -1;
}

void VAudio::forgetProject() {
  stop();
  if (projectFd >= 0) ::close(projectFd);
  projectFd = -1;
}

int VAudio::play() {
  PlayerClearStop();
  flags.fetch_or(kPlaying, std::memory_order_acq_rel);
  {
    std::lock_guard lock(endLock);
    threadRunning = true;
  }
  if (createSlotThread(kSlotAudio, AudioPlaying, this, 1) == 1) return 1;
  // No thread: nothing plays, and no stop() waits for one.
  flags.fetch_and(~kPlaying, std::memory_order_acq_rel);
  std::lock_guard lock(endLock);
  threadRunning = false;
  endSignal.notify_all();
  return 0;
}

int VAudio::stop() {
  if ((flags.load(std::memory_order_acquire) & kPlaying) != 0) PlayerRequestStop();
  // Also with bit 0 clear: a thread that has just cleared it may not have posted its end yet.
  std::unique_lock lock(endLock);
  endSignal.wait(lock, [this] { return !threadRunning; });
  lock.unlock();
  if (exFd >= 0) ::close(exFd);
  exFd = -1;
  flags.fetch_and(~kPlaying, std::memory_order_acq_rel);
  return 1;
}

void* VAudio::AudioPlaying(void* arg) {
  VAudio& a = *static_cast<VAudio*>(arg);
  int fd = a.projectFd;
  uint32_t length = a.dataLength;
  const char* name = "";
  bool playable = true;
  if ((a.flags.load(std::memory_order_acquire) & kExternal) != 0) {
    // A missing file, or a record that named none, plays nothing.
    a.exFd = a.fileName[0] != '\0' ? ::open(a.fileName, O_RDONLY | O_CLOEXEC) : -1;
    fd = a.exFd;
    name = a.fileName;
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    playable = size >= 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    length = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
  }
  if (playable) PlayAudioFile(fd, length, name);
  if (a.exFd >= 0) ::close(a.exFd);
  a.exFd = -1;
  a.flags.fetch_and(~kPlaying, std::memory_order_acq_rel);
  // The slot is free before the end is posted, so whoever waited for the end finds it so.
  leaveSlot(kSlotAudio);
  std::lock_guard lock(a.endLock);
  a.threadRunning = false;
  a.endSignal.notify_all();
  return nullptr;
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
