// The caret, the selection and the clipboard of the one entry that takes input at a time. The text
// is a grid of `lines` lines of `lineLength` bytes; the caret stays on whole characters (a byte
// from 0xA0 leads a GB2312 pair, UTF-16 characters are two bytes), a multi-line text scrolls by
// lines, and the caret column and row and the first visible line are published in LW 9520, 9521
// and 9170. Only the main loop touches it.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"

class VWinIf;
class VCmpBase;

class VCursorInfo {
 public:
  static constexpr uint32_t kBlink = 0x01;      // caret drawn in this phase
  static constexpr uint32_t kMultiLine = 0x02;  // caret keys, selection and paging work
  static constexpr uint32_t kLineEnd = 0x04;    // the caret stands at a line end
  static constexpr uint32_t kFirstLineChanged = 0x08;
  static constexpr uint32_t kBarCaret = 0x20;  // TrueType font: a 2-pixel bar
  static constexpr int kClipBytes = 256;
  static constexpr int kFirstLineLw = 9170, kColumnLw = 9520, kRowLw = 9521;
  static constexpr int kImageSide = 144;
  static uint8_t cursorBuf[kImageSide * kImageSide * 2];

  VCursorInfo();

  // Starts input: everything cleared, the arguments stored; the window is the one win paints in.
  void setCorsorInfo(const VWinIf* win, const VCmpBase* cmp, unsigned char* buffer, VFont font,
                     const VRect& caretRect, const VRect& editRect, unsigned lines, unsigned lineLength,
                     unsigned visible, unsigned firstLine, int multiLine, int ttfCaret);
  // How the entry's bytes form characters; setCorsorInfo resets both. UTF-16 text: every
  // character two bytes. Single-byte text (an extended-ASCII entry): every byte one character,
  // so a Latin-1 byte is never taken for the lead of a pair.
  void setTextMode(int unicode, int singleBytes) {
    unicodeText = unicode != 0;
    singleByteText = singleBytes != 0;
  }
  // Ends input: the component's area invalidated, then everything cleared, clipboard included.
  void cancel();
  void resetCursorInfo();
  // Every 8th tick: the component's area invalidated (1) while input runs; else 0.
  int updateCursor();

  bool isUnicodeMod() const { return unicodeText; }
  bool isNowCharHzk() const;
  unsigned validChars() const;
  VRect getLocRect() const;
  VRect getCursorCutRect() const;
  int loadSelectRect(VRect* out) const;

  void upMovOneChar();
  void downMovOneChar();
  void leftMovOneChar();
  void rightMovOneChar();
  void movToLeft();
  void movToRight();
  void movToStart();
  void movToEnd();
  void moveTo(const VPoint& p);
  void turnOverPage(unsigned page);
  void flipPage();

  int copyTextToBuf();
  int cutTextToBuf();
  int pasteTextFromBuf();
  int wipeOffSelectText();
  void reviseSelectIdx();

  void changeDispRect();
  void updateLineIdx();
  // Fills the caret image with the caret colour (settings word at byte 112) at the panel's depth.
  void initCursor();
  // The caret (while the blink phase shows it) into target, cut to clip and to the caret image.
  void copyCursorBufTo(VMemory& target, const VRect& clip) const;
  // The tick work's blink: every 8th tick updateCursor, and the phase toggled when input runs.
  static void blinkTick(uint32_t tick);

  unsigned caretIndex() const { return column + lineLength * (firstLine + row); }
  // Width of a one-byte character in the caret's line height.
  int charWidth() const;

  // ---- fields, in their fixed order ----
  uint32_t flags = 0;
  unsigned firstLine = 0;
  unsigned visibleLines = 0;
  int32_t selStart = -1;
  int32_t selEnd = -1;
  unsigned lineCount = 0;
  unsigned lineLength = 0;
  unsigned row = 0;
  unsigned column = 0;
  VWinIf* window = nullptr;
  VCmpBase* component = nullptr;
  unsigned char* buffer = nullptr;
  VRect caretRect;
  VRect editRect;
  VFont font;
  unsigned clipLength = 0;
  unsigned char clipboard[kClipBytes] = {};
  VMemory caretImage;

 private:
  bool unicodeText = false;
  bool singleByteText = false;

  unsigned totalBytes() const { return lineCount * lineLength; }
  // Bytes of the character that starts at buffer index i: 1 or 2.
  unsigned charBytesAt(unsigned i) const;
  // Scrolls to first line n: bit 3 set, LW 9170 written.
  void scrollTo(unsigned n);
  void publishFirstLine() const;
  void invalidate() const;
  void clearAll();
};

extern VCursorInfo cursor_info;
