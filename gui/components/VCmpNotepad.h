// The notepad: a block of text of N lines of L bytes kept in a run of registers, shown a page of V
// lines at a time and edited with the multi-line caret (placed by touch), its selection, clipboard
// and pinyin input. Every key is inserted at the caret, the first key keeps the text, and Enter
// writes the block at once on the main loop, in pieces the link takes.
#pragma once

#include <cstdint>

#include "gui/components/VCmpInput.h"
#include "gui/graphics/VFont.h"

class VCmpNotepad : public VCmpInput {
 public:
  // A text block larger than this is not taken (two 16-bit fields can ask for 4 GB): the notepad
  // then holds no text, draws nothing and refuses presses.
  static constexpr uint32_t kMaxTextBytes = 1u << 20;

  // The entry base, then the font, N, L, the text options (from format 22), the sound record, the
  // control block and the format-26 tail; V from the edit height and the font, the buffer cleared.
  explicit VCmpNotepad(int recordOffset);
  ~VCmpNotepad() override;

  // 2 when the entry may not take input (or holds no text); a first press starts the input with
  // the caret at the start, a later one puts the caret on the touched character. 1.
  int dealButtonDown() override;
  // The visible lines into the edit image in bands of edit height / V, the selection inverted.
  int update() override;
  // Current: the input ends when its activity is lost; a page turn of the caret moves the first
  // line. Idle: the register's text (its bytes up to N x L) into the buffer. 1.
  int isRefreshCmp() override;
  int inputUnicode(int ch) override;
  int inputOrientChar(int ch) override;
  int inputASC(int ch) override;
  // The block written in register order: 1 and the input ended; on a failed write "Transmit Data
  // Failed", no log line, the text and the caret kept: 2.
  int dealEnter() override;
  void dealBackSpace() override;
  void dealClear() override;
  void dealEsc() override;
  // The first 32 bytes of the text in LW 9060-9075.
  void outPutEditor() override;

  uint32_t textBytes() const { return buffer != nullptr ? lineLength * lineCount : 0; }
  // The band height of one visible line.
  int bandHeight() const { return visible > 0 ? editRect.height() / visible : 0; }

  // ---- members, in their fixed order ----
  VFont font;
  uint32_t lineLength = 0;
  uint32_t lineCount = 0;
  int32_t visible = 1;
  uint32_t firstLine = 0;
  uint8_t* buffer = nullptr;

 private:
  // Bytes and words swapped between screen and register order over the first n bytes of p.
  void swapOrder(uint8_t* p, uint32_t n) const;
  void closeSelection();
  // The caret index, kept inside the buffer.
  uint32_t caretAt() const;
  int typed();
};
