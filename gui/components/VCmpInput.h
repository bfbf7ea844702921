// What every entry component shares and what stands without the entry class itself: the keypad
// record and the placement of its window on the screen, the entry option words, and the end of
// the entry in progress (finishInput).
//
// The entry class VCmpInput (the input cycle, the keypad sub-window, the input order, painting and
// printing) builds on these; it opens its keypad through keypadRect() and ends input through
// finishInput().
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/graphics/VRect.h"

// Where an entry's keypad window pops up (16 bytes, little-endian).
struct KeypadRecord {
  static constexpr size_t kSize = 16;
  static constexpr uint32_t kHasWindow = 0x1;
  // Placements: 0 left or top edge, 1 centred, 2 right or bottom edge, other values as recorded.
  enum Place : int32_t { kStart = 0, kCentre = 1, kEnd = 2 };

  uint32_t options = 0;
  int32_t winNo = -1;
  int32_t horizontal = 0;
  int32_t vertical = 0;

  static KeypadRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
  // The keypad window number, -1 when option bit 0 is clear.
  int keypadNo() const { return (options & kHasWindow) ? winNo : -1; }
  // The window rectangle (as its record puts it) placed on the screen rectangle; the size stays.
  VRect place(const VRect& window, const VRect& screen) const;
};

// The two option words of an entry record.
struct EntryOptions {
  uint32_t numeric = 0;
  uint32_t text = 0;

  static constexpr uint32_t kDynamicBound = 0x1, kUpflowBlink = 0x2, kDownflowBlink = 0x4, kDispSign = 0x8;
  static constexpr uint32_t kRevsTxt = 0x1, kUnicode = 0x2, kExAsc = 0x4, kRevsWord = 0x8;
  static constexpr uint32_t kWriteReg = 0x100, kNoKeypad = 0x200, kInSequence = 0x400;

  bool isDynamicBound() const { return numeric & kDynamicBound; }
  bool isUpflowBlink() const { return numeric & kUpflowBlink; }
  bool isDownflowBlink() const { return numeric & kDownflowBlink; }
  bool isDispSign() const { return numeric & kDispSign; }
  // Decimals of the display upper and lower limits (bits 24-27 and 28-31).
  int upperDecimals() const { return static_cast<int>((numeric >> 24) & 0xF); }
  int lowerDecimals() const { return static_cast<int>((numeric >> 28) & 0xF); }
  bool isRevsTxt() const { return text & kRevsTxt; }
  // lb9137: the panel-wide byte-swap option.
  bool isRevsBytes(bool lb9137) const { return (text & kRevsTxt) || lb9137; }
  bool isRevsWords(int mainElemBytes) const { return (text & kRevsTxt) && mainElemBytes == 4; }
  bool isUnicodeTxt() const { return text & kUnicode; }
  bool isExAsc() const { return text & kExAsc; }
  bool isRevsWord() const { return text & kRevsWord; }
  int visibleLines() const { return static_cast<int>(text >> 24); }
  bool either(uint32_t bit) const { return ((numeric | text) & bit) != 0; }
  bool hasWriteReg() const { return either(kWriteReg); }
  bool isKeyBdValid() const { return !either(kNoKeypad); }
  bool isSeqValid() const { return either(kInSequence); }
};

// Ends the entry in progress: the saved entry record cleared, LW 9060 cleared, the position bits
// reset, the caret cancelled, the pinyin entry flag cleared. Installed as VKvHmiScr::finishInput
// at start-up.
void finishInput();
