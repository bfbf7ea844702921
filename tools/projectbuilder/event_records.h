// The writer of an event's record for the events list of setBackgroundLists: the watched bit or
// word, print flags, condition and threshold, the text, the actions (pop-up window, bit write,
// macro), and by format version the sound, the bounds and the group block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"

namespace project_builder {

struct EventDesc {
  VRegAddr reg;            // a bit register (0 bytes per element) or a word register
  uint8_t printFlags = 0;  // bit 0 at trigger, bit 1 at recovery
  uint8_t condition = 1;   // bit: the trigger value; word: the condition code
  int16_t threshold = 0;
  uint8_t textKind = 1;  // 1 a label text follows; another kind writes no text record
  uint8_t actions = 0;   // bit 0 pop-up, bit 1 write, bit 2 macro, bit 3 pop-up at trigger
  uint16_t windowNo = 0;
  uint16_t macroNo = 0;
  uint16_t writeValue = 0;  // 0 or 1 written, 2 or more toggles
  VRegAddr writeTarget;
  std::u16string text = u"Event";
  uint32_t colourWord = 0;  // bits 24-31 a TrueType font number
  int16_t height = 16;
  std::array<int16_t, 4> textRect{0, 0, 199, 19};
  int32_t sound = -1;  // above format 23, with the bounds
  int32_t lowBound = 0;
  int32_t highBound = 0;
  int32_t group = 0;  // above format 24
};
std::vector<uint8_t> eventRecord(const EventDesc& d, int32_t formatVersion);

}  // namespace project_builder
