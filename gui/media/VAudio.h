// Sound on request of a component: the component's 16-byte sound record and the one call that
// plays it.
#pragma once

#include <cstdint>

// A component's sound record, kept raw as the project file holds it; its first word indexes the
// project's audio map, -1 meaning no sound.
struct VAudioInf {
  static constexpr int kSize = 16;
  uint8_t raw[kSize] = {0xFF, 0xFF, 0xFF, 0xFF};

  int32_t index() const;
  static VAudioInf decode(const uint8_t* p);
};
static_assert(sizeof(VAudioInf) == VAudioInf::kSize);

class VAudio {
 public:
  // The one sound object of gui.
  static VAudio& Instance();

  // Plays the sound the record names; nothing for -1. Sound output is not built yet: every
  // request ends here without a sound.
  static void GotoPlay(const VAudioInf& inf);

  // The mixer's master volume for a volume of 0-100: level 0 for 0, else (volume + 1) / 2 + 50,
  // in both channel bytes of one int. 1 when the mixer took it, 0 when it failed or does not open.
  int turnVol(int volume);
  static int mixerLevel(int volume) { return volume == 0 ? 0 : (volume + 1) / 2 + 50; }

 private:
  VAudio() = default;
};
