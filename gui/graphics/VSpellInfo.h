// The pinyin input state and the GB2312 glyph files of the 16- and 24-pixel system fonts. The
// text drawing reads GB2312 glyphs through it (defined here); what works on the candidate buttons,
// the pinyin window and the target entry is defined with the components (VSpell.cpp), which this
// floor never calls. Main thread only.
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
  // The current syllable's GB2312 pairs, NUL-terminated, or null. Writable: adapt reorders them.
  uint8_t* candidates = nullptr;
  VCmpInput* target = nullptr;
  FILE* hzk16 = nullptr;  // kept open for the run; null without the file
  VCmpSpellItem* buttons[8] = {};

  // The 16 x 16 glyph of a pair (first byte in the low half) from the open file, 16 rows of 2
  // bytes with the leftmost pixel in bit 0. dest is left as it is without the file or for a pair
  // the file cannot hold (a byte outside 0xA1-0xFE).
  void putHzkMatrix(unsigned gbCode, uint8_t* dest);
  // The 24 x 24 glyph from "hzk24" (opened and closed per glyph; rows from 0xB0 on), turned from
  // its columns into 24 rows of 3 bytes, leftmost pixel in bit 0. Nothing without the file, for a
  // lead byte below 0xB0 or a byte above 0xFE.
  void putHzk24Matrix(unsigned gbCode, uint8_t* dest);

  // ---- the pinyin entry (VSpell.cpp) ----
  // After a change of the letters: their candidates looked up, the buttons filled from the first
  // one, LW 9150 := 0.
  void updateHzkBySpell();
  // The eight buttons from candidate `offset` on (every main-loop turn, from LW 9150): refilled
  // only when the offset differs from candOffset; all empty without candidates.
  void updateSpellHzkCode(int offset);
  // A chosen pair beyond the ninth candidate moves 8 places forward, the 8 before it one back:
  // 1; 0 when it stands among the first nine; -1 when it is not there or there are no candidates.
  int adapt(unsigned code);
  // The text entry takes input: flag bit 0, the entry recorded, then startSpellMode().
  void startSpellMode(VCmpInput* entry);
  // With flag bits 0 and 1: the window shown from candidate 0 (LW 9150 := 0); without "hzk16"
  // system message 0 instead.
  void startSpellMode();
  // Unless bits 0 and 1 are both set: the letters and their candidates cleared (LW 9152, the
  // buttons empty), LW 9150 := 0, the window hidden; the entry forgotten once bit 0 is clear.
  void endSpellMode();
  // The keypad's backspace and clear while letters are typed: the last letter removed (the
  // letters looked up again), or all of them (the buttons stay); the letters published to LW 9152.
  void doBackSpace();
  void clrSpellInputBuf();
  // After a choice: the syllable used is consumed; what follows stays when it begins with a
  // lower-case letter, else the letters are cleared; LW 9152.
  void delOldPyItem();
};

extern VSpellInfo hzkSpellInfo;

// Opens the 16-pixel glyph file for reading; null when neither name opens.
FILE* openHzkFile();
