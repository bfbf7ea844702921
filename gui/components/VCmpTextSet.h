// The text entry: one line of text over a run of registers, typed in ASCII, GB2312 or UTF-16. The
// byte work stands apart from the entry class: the register length it edits, the text between
// screen order and register order, the text it publishes for the keypad, typing over the caret and
// the write orders of Enter.
#pragma once

#include <cstdint>

#include "gui/components/VCmpInput.h"

#include "shared/vregaddr_codec.h"

class VCursorInfo;

namespace text_entry {

inline constexpr int kTextBytes = 32;

// The bytes a text entry edits: the main register's data size, at most the 32 bytes of its text
// (a longer register edits its first 32 bytes).
int textLength(int registerBytes);

// Register data (32 bytes, zero behind the register's own) into the shown text, in place: bytes
// of every word swapped (text option 0x1 or LB 9137), words of every pair swapped (option 0x1 on
// 4-byte elements, and again for option 0x8), each over `length` bytes; with LB 9138 every byte
// outside 0x21-0x7E shows as a space.
void fromRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137, bool lb9138);
// The typed text into register order before it is written, in place: the same swaps, no filter.
void toRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137);
// The 32 bytes published in LW 9060 while typing: the text in the last `length` bytes; LB 9137
// swaps the bytes of every word; with left alignment LB 9161 moves it to the front.
void editorText(const uint8_t* text, int length, bool leftAligned, bool lb9137, bool lb9161, uint8_t* out);

// The text in register order as write orders of at most 8 elements each (what one order carries):
// the register's first 32 bytes cut into runs of 8 elements, each run's address and data. The
// number of runs (at most kMaxRuns); 0 for a bit register.
inline constexpr int kMaxRuns = 4;
int writeRuns(const VRegAddr& reg, const uint8_t* text, VRegAddr* targets, int (*data)[8]);

// The text being typed, over the caret set up on `text` as one line of caretLength() bytes. Left
// aligned, the first key starts at the front and later ones go in at the caret; otherwise, or once
// the caret stands at the end, characters shift in from the right and the front ones leave (a
// double-byte character as a whole). The caret stands either on the last character typed or on
// the free byte behind it (after a double-byte or UTF-16 character, or where a scroll left a byte
// free); each key takes the byte where it stands. `edited` is the saved entry record's edited
// flag: while it is 0 the next key replaces the whole text. Every index stays inside the text;
// a character that does not fit is refused.
class Typing {
 public:
  static constexpr int kTaken = 1, kRefused = 2;

  uint8_t text[kTextBytes] = {};
  int32_t length = 0;        // the register's bytes, at most 32
  bool leftAligned = true;   // alignment 0; every other alignment types from the right
  bool unicode = false;      // UTF-16 units, low byte first
  bool singleBytes = false;  // extended ASCII: no byte leads a pair

  void setLength(int registerBytes) { length = textLength(registerBytes); }
  // The bytes the caret walks: UTF-16 text keeps to whole units.
  int caretLength() const { return unicode ? (length & ~1) : length; }
  // Called as input starts: the caret stands on whatever the register showed.
  void begin() { freeAt_ = -1; }

  int typeByte(VCursorInfo& c, int32_t& edited, int ch);
  // A GB2312 character: first byte in bits 0-7, second in bits 8-15.
  int typePair(VCursorInfo& c, int32_t& edited, int ch);
  int typeUnicode(VCursorInfo& c, int32_t& edited, int ch);
  void backSpace(VCursorInfo& c, int32_t& edited);
  void clear(VCursorInfo& c, int32_t& edited);
  // What the entry shows after Enter until the register is read back: 32 spaces, or 16 units
  // 0x0020 of UTF-16 text.
  void blank();

 private:
  int32_t freeAt_ = -1;  // the free byte the caret stands on, -1 none

  bool lead(int i) const { return !singleBytes && text[i] >= 0xA0; }
  // The caret stands on the byte the last key left free.
  bool onFree(const VCursorInfo& c) const;
  // The byte where the next character goes in while the caret is inside the line: the free byte
  // it stands on, else the one behind the caret's character; -1 once the caret is at the end.
  int storeAt(VCursorInfo& c);
  // The first n bytes leave, the rest moves to the front.
  void shiftFront(int n, int len);
  // A two-byte character as the first key (the text filled with `fill` first) or inside a
  // left-aligned line of L bytes: true when it went in there, false when the text must scroll.
  bool putWide(VCursorInfo& c, int32_t& edited, uint8_t lo, uint8_t hi, uint8_t fill, int L);
  // Where the caret is after a key that left it behind a character.
  void noteFree(const VCursorInfo& c);
  bool empty() const;
};

}  // namespace text_entry

// The text entry (component 0x307). Idle it shows its register's text; while current the text
// follows the keys, and Enter writes it, all 32 bytes, through the write queue.
class VCmpTextSet : public VCmpInput {
 public:
  // The entry base, then the font, the text options (from format 22), the sound record, the
  // control block and the format-26 tail; the length from the main register.
  explicit VCmpTextSet(int recordOffset);

  // While current: Enter and Esc of the keypad navigation; 0 otherwise.
  int doExe() override;
  int doEsc() override;
  // 2 when the entry may not take input; else input starts (caret at the right end) and 1.
  int dealButtonDown() override;
  // The text into the edit image (or the text plane): LB 9138 shows bytes outside 0x21-0x7E as
  // spaces, the text itself keeps them.
  int update() override;
  // Current: the input ends when the entry lost its activity. Idle: the register's text in
  // screen order; a change (or the first value) redraws. 1.
  int isRefreshCmp() override;
  int inputUnicode(int ch) override;
  int inputOrientChar(int ch) override;
  int inputASC(int ch) override;
  // The log line "(text)", the text in register order to the write register, input ended, the
  // field blank until the register is read back. 1.
  int dealEnter() override;
  void dealBackSpace() override;
  void dealClear() override;
  void dealEsc() override;
  // The text in LW 9060-9075 for the keypad.
  void outPutEditor() override;
  // The 32 bytes update draws: the text, with LB 9138 every byte outside 0x21-0x7E a space.
  void shownText(uint8_t* out) const;

  // ---- members, in their fixed order ----
  VFont font;
  text_entry::Typing field;  // the 32 text bytes and the register's length

 private:
  int typed(int result);
};
