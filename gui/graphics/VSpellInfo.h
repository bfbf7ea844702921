// The pinyin input state and the GB2312 glyph files of the 16- and 24-pixel system fonts. The
// pinyin entry builds on this state; the text drawing reads GB2312 glyphs through it.
#pragma once

#include <cstdint>
#include <cstdio>

class VCmpInput;
class VCmpSpellItem;

// The glyph files in the working folder, lower-case name first.
inline constexpr const char* kHzk16Names[2] = {"hzk16", "HZK16"};
inline constexpr const char* kHzk24Names[2] = {"hzk24", "HZK24"};
inline constexpr int kHzk16GlyphBytes = 32;
inline constexpr int kHzk24GlyphBytes = 72;

class VSpellInfo {
 public:
  static constexpr uint32_t kEntryActive = 1;  // a pinyin-capable text entry takes input
  static constexpr uint32_t kSwitchOn = 2;     // follows LB 9100

  // Fields in their fixed order.
  uint32_t flags = 0;
  int32_t candOffset = 0;  // first shown candidate; -1 forces the next update
  char letters[32] = {};   // typed letters, NUL-terminated
  const uint8_t* candidates = nullptr;
  VCmpInput* target = nullptr;
  FILE* hzk16 = nullptr;  // kept open for the run; null without the file
  VCmpSpellItem* buttons[8] = {};

  // The 16 x 16 glyph of a pair (first byte in the low half) from the open file, 16 rows of 2
  // bytes with the leftmost pixel in bit 0. dest is left as it is without the file or for a pair
  // the file cannot hold.
  void putHzkMatrix(unsigned gbCode, uint8_t* dest);
  // The 24 x 24 glyph from "hzk24" (opened and closed per glyph; rows from 0xB0 on), turned from
  // its columns into 24 rows of 3 bytes, leftmost pixel in bit 0. Nothing without the file.
  void putHzk24Matrix(unsigned gbCode, uint8_t* dest);
  // The entry side of pinyin input; the candidates themselves come with the pinyin input. A
  // change of the letters asks for a new candidate list (candOffset -1).
  void startSpellMode(VCmpInput* entry);
  void endSpellMode();
  void updateHzkBySpell();
  // The keypad's backspace and clear while letters are typed: the last letter removed (the
  // letters looked up again), or all of them; the letters published to LW 9152 (defined with the
  // keypad keys).
  void doBackSpace();
  void clrSpellInputBuf();
};

extern VSpellInfo hzkSpellInfo;

// Opens the 16-pixel glyph file for reading; null when neither name opens.
FILE* openHzkFile();
