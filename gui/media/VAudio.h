// Sound on request of a component, an alarm, an event or a PLC-control action: the 16-byte sound
// record, and the one sound object that plays the project's numbered sounds on a player thread of
// its own, one at a time (a new request stops the playing sound first), and sets the volume.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "gui/base/VMemCtrl.h"

// A component's sound record, kept raw as the project file holds it; its first word indexes the
// project's audio map, -1 meaning no sound.
struct VAudioInf {
  static constexpr int kSize = 16;
  uint8_t raw[kSize] = {0xFF, 0xFF, 0xFF, 0xFF};

  int32_t index() const;
  static VAudioInf decode(const uint8_t* p);
};
static_assert(sizeof(VAudioInf) == VAudioInf::kSize);

class VAudio : public VKvGui {
 public:
  static constexpr uint32_t kPlaying = 1;   // a player thread runs
  static constexpr uint32_t kExternal = 2;  // the current sound is a file on a disk
  static constexpr int kNameSize = 256;

  // The one sound object of gui.
  static VAudio& Instance();

  // Plays the sound the record names: a number outside the audio map (-1 among them) changes
  // nothing, so a playing sound goes on; else the playing sound is stopped and its thread has
  // ended before the new one starts. 0. The main loop's thread calls it.
  static int GotoPlay(const VAudioInf& inf);
  // How many sound requests GotoPlay has taken since start-up, whether or not they named a sound.
  static uint32_t requests() { return requests_.load(std::memory_order_relaxed); }

  // The project's own descriptor (opened read-only on first use from `path`) stands on sound
  // `index`: at its inline data, or, for an external-file record, the file's name is taken (left
  // empty when the record names no file on a disk, so that the request plays nothing). 1.
  int init(const char* path, unsigned index);

  ~VAudio() override;
  // Starts the player thread in its slot. 1; 0 when the thread does not start (nothing plays).
  virtual int play();
  // Ends the player: the playback stops before its next frame, and this returns when its thread
  // has ended. 1.
  virtual int stop();

  // The player thread's body (the sound object as argument).
  static void* AudioPlaying(void* arg);

  // The mixer's master volume for a volume of 0-100: level 0 for 0, else (volume + 1) / 2 + 50,
  // in both channel bytes of one int. 1 when the mixer took it, 0 when it failed or does not open.
  int turnVol(int volume);
  static int mixerLevel(int volume) { return volume == 0 ? 0 : (volume + 1) / 2 + 50; }

  uint32_t flagBits() const { return flags.load(std::memory_order_acquire); }
  // Closes the project descriptor, so that the next request opens the project anew (for tests that
  // give the process another project; gui keeps one project for its life).
  void forgetProject();

 private:
  VAudio() = default;

  int projectFd = -1;
  uint32_t dataLength = 0;
  std::atomic<uint32_t> flags{0};
  static inline std::atomic<uint32_t> requests_{0};
  int exFd = -1;
  char fileName[kNameSize] = {};

  // The player thread's end, which stop() waits for: the thread is detached, so it is never joined.
  std::mutex endLock;
  std::condition_variable endSignal;
  bool threadRunning = false;
};
