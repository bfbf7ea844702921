// The numeric entry: a register value shown as a number in its digit format and typed anew into a
// fixed-width text of character cells. Enter judges the text against fixed or register-given
// limits, writes the value through the write queue and tells the window's mode-set records; on
// panels with keys the value can be stepped digit by digit. The variant for panels without touch
// input starts its caret at the end of the field.
#pragma once

#include <cstdint>

#include "gui/components/VCmpInput.h"
#include "gui/components/VDigitText.h"

class VCmpDigitSet : public VCmpInput {
 public:
  static constexpr int kGroupLimits = 8;
  static constexpr int kLimitPairBytes = 8;  // the limit pair is read whole into this
  static constexpr int kCells = DigitEditText::kMaxCells;
  // Projects from these format versions carry the numeric options and limit pair, and the two
  // overflow colours.
  static constexpr uint32_t kOptionsFrom = 19, kColoursFrom = 24;
  static constexpr int kBlinkTicks = 8;

  explicit VCmpDigitSet(int recordOffset);

  // ---- keypad navigation (only while current; else 0) ----
  int doUp() override;
  int doDown() override;
  int doNext() override;
  int doPrev() override;
  int doExe() override;
  int doEsc() override;

  // Starts input (2 when the entry may not take it), the pressed look, sound, macro and the text
  // published as the previous entry text. 1.
  int dealButtonDown() override;
  // Draws the edit text (current) or the register value in its overflow colour.
  int update() override;
  // The limits, then: the end of an input whose activity is lost and the published limits
  // (current), or the register value as text with its overflow blink. 1.
  int isRefreshCmp() override;
  bool isSecretValue() const override { return trait.type == DigitTrait::kHidden; }

  int inputHzk(int letter) override { return inputASC(letter); }
  int inputASC(int ch) override;
  int dealEnter() override;
  void dealBackSpace() override;
  void dealClear() override;
  void dealEsc() override;
  void outPutEditor() override;

  // ---- value and text ----
  // The register value into `value`: 1 when it changed (always for a good first read).
  int readDigitCommDat();
  // The value queued for the write register.
  int sendDigitCommDat();
  // Every cell "*", with "." at the integer-digit count when there are fraction digits.
  void dispInvalidDigit();
  // The first non-blank cell of buf (the edit text when null), at most `length` cells searched.
  int findStartBuf(const unsigned char* buf) const;
  int incDigitVal(unsigned char* cell) const;
  int decDigitVal(unsigned char* cell) const;
  // The cell under the caret made a digit when blank (and a "*" on the key-only models 52-55, 232).
  void checkBlankChar();

  // ---- limits and checks ----
  // The limits from the register pair: 1 none or unchanged, 2 changed, 0 no valid data.
  int getLimits();
  // Judges the edit text: 1 legal (the value into out when given), 0 no valid limits, -1
  // malformed, -2 above, -3 below.
  int isDataLegal(RecvDigitDat* out);
  // The limits published for the keypad window (LW 9002-9005, 9180, 9190). 1.
  int storeLimits();
  int checkInputOverflow() const { return ::checkInputOverflow(editText(), trait); }
  int checkInputFull() const { return ::checkInputFull(editText()); }
  int checkFmtValid() const { return ::checkFmtValid(editText()); }
  int checkInvalidBlankChar() const { return ::checkInvalidBlankChar(editText()); }

  DigitEditText editText() const { return DigitEditText{text, length}; }
  int regBytes() const;

  // ---- members, in their fixed order ----
  DigitTrait trait;
  uint32_t upperColour = 0;
  uint32_t lowerColour = 0;
  RecvDigitDat value;
  unsigned char text[kCells] = {};
  int32_t length = 0;
  uint32_t upperDecimals = 0;
  uint32_t lowerDecimals = 0;

 private:
  // One step of a cell up (dir > 0) or down in its format's cycle: 1 changed, 0 unchanged.
  int stepDigit(unsigned char* cell, int dir) const;
  int stepUnderCaret(int dir);
  // The cell under the moved caret fixed, the field redrawn. 1.
  int caretMoved();
  DigitJudgeArgs judgeArgs() const;
  void initialText();
  void clearText();
  void addSign();
  // 32 bytes of the text for the keypad: "*" for each typed cell of a password.
  void maskedText(unsigned char* out) const;
};

// On panels without a touch thread: the caret starts at the right end (left end for alignment 0).
class VCmpDovDigitSet : public VCmpDigitSet {
 public:
  explicit VCmpDovDigitSet(int recordOffset) : VCmpDigitSet(recordOffset) {}
  int dealButtonDown() override;
};

// The index of ch in the sign characters "-." (0 or 1), or -1.
int getSignIdx(unsigned char ch);
