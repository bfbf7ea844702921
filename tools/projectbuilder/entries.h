// Writers of the entry components: the head every entry record shares (the face, the activation
// register of old projects, the edit rectangle), the tail of format 26 (keypad record, write
// register, sequence number) and the keypad record, and the numeric entry's own fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

// Where an entry's keypad window pops up (16 bytes).
struct KeypadDesc {
  uint32_t options = 1;  // bit 0: a keypad window is set
  int32_t winNo = -1;
  int32_t horizontal = 0;  // 0 left edge, 1 centred, 2 right edge, other: as the window record puts it
  int32_t vertical = 0;    // 0 top, 1 middle, 2 bottom, other: as recorded
};
std::array<uint8_t, 16> encodeKeypad(const KeypadDesc& k);

// What every entry record holds besides the kind's fields.
struct EntryDesc {
  BitModeFace face;
  VRegAddr activation;  // read up to format 24
  // The edit rectangle, relative to the component's corner, edges inside.
  int16_t editLeft = 0, editTop = 0, editRight = -1, editBottom = -1;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
  // Format 26 on: the keypad record (none: offset 0), the write register, the sequence number.
  std::optional<KeypadDesc> keypad;
  VRegAddr write;
  uint32_t sequence = 0;
};

// An entry whose kind fields (behind the edit rectangle, before the sound record) are given.
std::vector<RawRecord> entryRecords(uint32_t at, const EntryDesc& e, std::span<const uint8_t> kindFields,
                                    int32_t formatVersion, uint32_t* end = nullptr);

// The digit format of numeric components (28 bytes).
struct DigitTraitDesc {
  uint8_t type = 0;  // 0 signed, 1 unsigned, 2 hex, 3 binary, 4 password, 5 float, 6 double
  uint8_t scaled = 0;
  uint8_t intDigits = 5;
  uint8_t fracDigits = 0;
  // Register upper and lower, display upper and lower: integers, or float bits for types 5 and 6
  // from format 24 on.
  uint32_t hs = 0, ls = 0, hd = 0, ld = 0;
  uint32_t fontColour = 0;  // colour | TrueType number << 24
  int16_t fontHeight = 16;
  uint8_t fontStyle = 0;
  uint8_t align = 1;  // 0 left, 1 right, 2 right with zeros, 3 centred
};
std::array<uint8_t, 28> encodeDigitTrait(const DigitTraitDesc& t);

struct DigitEntryDesc {
  EntryDesc entry;
  DigitTraitDesc trait;
  uint32_t options = 0;  // numeric options (format 19 on)
  VRegAddr limits;       // the limit register pair, used with option bit 0
  // Colour words of a value above or below the limits (format 24 on).
  uint32_t upperColour = 0, lowerColour = 0;
};
std::vector<RawRecord> digitEntryRecords(uint32_t at, const DigitEntryDesc& d, int32_t formatVersion,
                                         uint32_t* end = nullptr);

}  // namespace project_builder
