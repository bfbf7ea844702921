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
  // Plays the sound the record names; nothing for -1. Sound output is not built yet: every
  // request ends here without a sound.
  static void GotoPlay(const VAudioInf& inf);
};
