/*
 * Keeps the caret of the active entry as firstLine, row and column, from which caretIndex()
 * derives the byte position in the entry's buffer. Input starts with setCorsorInfo, which clears
 * all state, so setTextMode has to follow it. The moving and editing methods change row, column or
 * firstLine and then call changeDispRect, which realigns the caret to whole characters, rebuilds
 * its rectangle, drags the selection end along and writes the position to LW. Drawing runs
 * separately: blinkTick flips the phase and invalidates the component, and copyCursorBufTo paints
 * only in the visible phase.
 */
#include "gui/components/VCursorInfo.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/widget/VWinIf.h"

// Two bytes per pixel, 144 * 144 * 2 = 41472 bytes, enough for the deepest format panelDepth can
// return.
uint8_t VCursorInfo::cursorBuf[VCursorInfo::kImageSide * VCursorInfo::kImageSide * 2];
VCursorInfo cursor_info;

namespace {

void writeLw(int addr, unsigned v) {
  const uint16_t w = static_cast<uint16_t>(v);
  VLwObj::Instance().writeLwDat(addr, &w);
}

}  // namespace

namespace {

// The panel's depth: 16 bits in a colour project, the project's own depth otherwise.
int panelDepth() {
  // Depths outside 1 to 16 fall back to 16, so the image never outgrows cursorBuf; a setting of 24
  // gives 16.
  const int d = glob_append_info.i32At(glob_field::kColorBits);
  return d > 0 && d <= 16 ? d : 16;
}

}  // namespace

VCursorInfo::VCursorInfo() : caretImage(kImageSide, kImageSide, cursorBuf, 16) {}

void VCursorInfo::initCursor() {
  caretImage.setMemParam(kImageSide, kImageSide, panelDepth());
  const VColor colour(glob_append_info.u32At(glob_field::kCursorColour));
  for (int y = 0; y < kImageSide; ++y) {
    for (int x = 0; x < kImageSide; ++x) caretImage.setMemPixel(x, y, colour);
  }
}

void VCursorInfo::copyCursorBufTo(VMemory& target, const VRect& clip) const {
  const VRect cut = getCursorCutRect();
  const VRect r = VRect::fromEdges(std::max(cut.left, clip.left), std::max(cut.top, clip.top),
                                   std::min(cut.right, clip.right), std::min(cut.bottom, clip.bottom));
  if (r.isEmpty()) return;
  // The block caret copies from the image origin whatever part was clipped away, which works
  // because initCursor fills every pixel with one colour.
  if (!(flags & kBarCaret)) {
    // The image is 144 x 144: a taller or wider caret shows only that much.
    bitBlt(caretImage, target, VPoint(0, 0), r.topLeft(), std::min(r.width(), kImageSide),
           std::min(r.height(), kImageSide), 0, nullptr);
    return;
  }
  const VColor colour(glob_append_info.u32At(glob_field::kCursorColour));
  // The bar leaves two rows free at the top and is tested pixel by pixel against the target's
  // size. A clipped rectangle whose bottom is less than 4 below its top draws nothing.
  for (int y = r.top + 2; y <= r.bottom - 2; ++y) {
    for (int x = r.left + 1; x <= r.left + 2; ++x) {
      if (x >= 0 && y >= 0 && x < target.width && y < target.height) target.setMemPixel(x, y, colour);
    }
  }
}

void VCursorInfo::blinkTick(uint32_t tick) {
  // The phase flips only when updateCursor reports running input, so one full blink takes 16 ticks
  // and an idle cursor keeps its flags.
  if (tick % 8 == 0 && cursor_info.updateCursor()) cursor_info.flags ^= kBlink;
}

void VCursorInfo::clearAll() {
  flags = 0;
  firstLine = visibleLines = lineCount = lineLength = row = column = 0;
  // -1 in either end means no selection; 0 would be a valid byte index.
  selStart = selEnd = -1;
  window = nullptr;
  component = nullptr;
  buffer = nullptr;
  caretRect = VRect();
  editRect = VRect();
  font = VFont();
  clipLength = 0;
  std::memset(clipboard, 0, sizeof clipboard);
  unicodeText = singleByteText = false;
}

void VCursorInfo::setCorsorInfo(const VWinIf* win, const VCmpBase* cmp, unsigned char* buf, VFont f,
                                const VRect& caret, const VRect& edit, unsigned lines, unsigned length,
                                unsigned visible, unsigned first, int multiLine, int ttfCaret) {
  // Clearing first also drops the blink phase, so the caret stays hidden until a later blinkTick
  // turns it on.
  clearAll();
  window = win != nullptr ? const_cast<VWinIf*>(win)->objOperWin() : nullptr;
  component = const_cast<VCmpBase*>(cmp);
  buffer = buf;
  font = f;
  caretRect = caret;
  editRect = edit;
  lineCount = lines;
  lineLength = length;
  visibleLines = visible;
  firstLine = first;
  if (multiLine) flags |= kMultiLine;
  // The bar needs both the caller's request and a font with a TrueType number; otherwise the block
  // caret is used.
  if (ttfCaret && f.ttfNo() != 0) flags |= kBarCaret;
  publishFirstLine();
}

void VCursorInfo::cancel() {
  // The area must be invalidated before clearAll, because invalidate does nothing once window and
  // component are null.
  invalidate();
  clearAll();
}

void VCursorInfo::resetCursorInfo() { clearAll(); }

int VCursorInfo::updateCursor() {
  if (component == nullptr || window == nullptr) return 0;
  invalidate();
  return 1;
}

void VCursorInfo::invalidate() const {
  if (window != nullptr && component != nullptr) window->updateInvalidRects(component);
}

void VCursorInfo::publishFirstLine() const { writeLw(kFirstLineLw, firstLine); }

// Sets n without a range check, so callers bound it. The row stays as it is, which means
// caretIndex() moves by one line length for every line scrolled.
void VCursorInfo::scrollTo(unsigned n) {
  firstLine = n;
  flags |= kFirstLineChanged;
  publishFirstLine();
}

// Judges only the byte at i, and the second byte of a pair can also be 0xA0 or more. Callers must
// therefore walk from a line start; an index past the text counts as one byte.
unsigned VCursorInfo::charBytesAt(unsigned i) const {
  if (unicodeText) return 2;
  if (singleByteText || buffer == nullptr || i >= totalBytes()) return 1;
  return buffer[i] >= 0xA0 ? 2 : 1;
}

bool VCursorInfo::isNowCharHzk() const {
  if (unicodeText) return true;
  if (singleByteText || buffer == nullptr) return false;
  const unsigned i = caretIndex();
  return i < totalBytes() && buffer[i] >= 0xA0;
}

// Returns bytes, not characters, up to the first zero byte or, in UTF-16, the first zero unit: 41
// 00 42 00 00 00 gives 4.
unsigned VCursorInfo::validChars() const {
  if (buffer == nullptr) return 0;
  const unsigned n = totalBytes();
  unsigned k = 0;
  if (unicodeText) {
    while (k + 1 < n && (buffer[k] != 0 || buffer[k + 1] != 0)) k += 2;
  } else {
    while (k < n && buffer[k] != 0) ++k;
  }
  return k;
}

int VCursorInfo::charWidth() const {
  return VFont(0, 0, caretRect.height()).charSize('0', CharEncWestern).width;
}

void VCursorInfo::updateLineIdx() {
  if (buffer == nullptr || lineLength == 0) return;
  const unsigned L = lineLength, total = totalBytes();
  for (unsigned line = 0; line < lineCount; ++line) {
    const unsigned base = line * L;
    for (unsigned k = 0; k < L;) {
      const unsigned w = charBytesAt(base + k);
      if (k + w > L) {
        // The lead byte of a pair at the line end: the pair starts the next line.
        std::memmove(buffer + base + L, buffer + base + L - 1, total - (base + L));
        buffer[base + L - 1] = ' ';
        break;
      }
      k += w;
    }
  }
  // The caret on the second byte of a character goes back to its first.
  const unsigned base = (firstLine + row) * L;
  if (base < total) {
    for (unsigned k = 0; k < L;) {
      const unsigned w = charBytesAt(base + k);
      // Leftward steps and line-end jumps rely on this: with a pair at columns 2 and 3, a caret
      // put on 3 goes back to 2.
      if (column > k && column < k + w) {
        column = k;
        break;
      }
      if (k >= column) break;
      k += w;
    }
  }
  if (flags & kMultiLine) {
    const unsigned len = validChars();
    // A multi-line caret may not pass the end of the text. With L = 10, 23 text bytes, firstLine 0
    // and the caret at row 4, column 7, the index 47 is too far, so it goes to row 2, column 3. A
    // column already smaller than 3 is kept.
    if (caretIndex() > len) {
      const unsigned line = len / L;
      if (len % L < column) column = len % L;
      if (line < firstLine) firstLine = line;
      row = line - firstLine;
    }
  }
}

void VCursorInfo::changeDispRect() {
  // This has to run first, since it can change column, row and firstLine, which the rectangle, the
  // selection end and the LW values are built from.
  updateLineIdx();
  const int H = caretRect.height() > 0 ? caretRect.height() : 0;
  const int c = charWidth();
  int w = c;
  if (isNowCharHzk()) {
    const FontInfo* pair = VFont::fontPair(H);
    w = pair != nullptr ? pair[1].width : 0;
  }
  caretRect = VRect(c * static_cast<int>(column), H * static_cast<int>(row), w, H);
  // An active selection follows the caret: selStart stays as the anchor, and selEnd may end up
  // before it.
  if (selStart != -1 && selEnd != -1) selEnd = static_cast<int32_t>(caretIndex());
  invalidate();
  writeLw(kColumnLw, column);
  writeLw(kRowLw, row);
}

VRect VCursorInfo::getLocRect() const {
  if (font.ttfNo() == 0) return caretRect;
  // A TrueType caret is a bar; right-aligned texts keep it at the right end.
  const int H = caretRect.height();
  if (font.align != 0) return VRect(editRect.width() - 2, H * static_cast<int>(row), 2, H);
  int x = 0, h = H;
  if (buffer != nullptr) {
    const unsigned base = (firstLine + row) * lineLength;
    // Widths are added up to and including the character at the caret, so the bar stands behind
    // it: with single bytes and column 2, three characters are summed. GB2312 codes take the first
    // byte as the high one, UTF-16 codes the second.
    for (unsigned k = 0; k <= column && base + k < totalBytes();) {
      const unsigned w = charBytesAt(base + k);
      uint16_t code = buffer[base + k];
      if (w == 2 && base + k + 1 < totalBytes()) {
        code = unicodeText ? static_cast<uint16_t>(buffer[base + k] | (buffer[base + k + 1] << 8))
                           : static_cast<uint16_t>((buffer[base + k] << 8) | buffer[base + k + 1]);
      }
      const VSize s = font.charSize(code, unicodeText ? CharEncWestern : CharEncGb2312);
      x += s.width;
      if (s.height > h) h = s.height;
      k += w;
    }
  }
  return VRect(x, h * static_cast<int>(row), 2, h);
}

VRect VCursorInfo::getCursorCutRect() const {
  static VRect held;
  held = VRect();
  if (component != nullptr && window != nullptr && (flags & kBlink)) {
    const VRect r = getLocRect();
    // The caret rectangle is relative to the edit area, so the area's origin is added. Without a
    // component, a window or the visible phase the result stays empty and nothing is drawn.
    held = VRect(r.left + editRect.left, r.top + editRect.top, r.width(), r.height());
  }
  return held;
}

int VCursorInfo::loadSelectRect(VRect* out) const {
  if (selStart == -1 || selEnd == -1 || lineLength == 0 || visibleLines == 0) return 0;
  const int L = static_cast<int>(lineLength), V = static_cast<int>(visibleLines);
  const int s = selStart < selEnd ? selStart : selEnd, e = selStart < selEnd ? selEnd : selStart;
  int sLine = s / L - static_cast<int>(firstLine), sCol = s % L;
  int eLine = e / L - static_cast<int>(firstLine), eCol = e % L;
  if (sLine < 0) sLine = 0, sCol = 0;
  if (eLine >= V) eLine = V - 1, eCol = L - 1;
  const int k = eLine - sLine + 1;
  const int c = charWidth(), H = caretRect.height();
  // A selection wholly above or below the visible lines ends up with its last line before its
  // first after the clamping, and gives no rectangle.
  if (k < 1) return 0;
  if (k == 1) {
    out[0] = VRect(c * sCol, H * sLine, c * (eCol - sCol), H);
    return 1;
  }
  out[0] = VRect(c * sCol, H * sLine, c * (L - sCol), H);
  out[1] = VRect(0, H * eLine, c * eCol + c, H);
  if (k == 2) return 2;
  out[2] = VRect(0, H * sLine + H, c * L, H * (k - 2));
  return 3;
}

void VCursorInfo::upMovOneChar() {
  if (row > 0) {
    --row;
  } else if (firstLine > 0) {
    scrollTo(firstLine - 1);
  }
  changeDispRect();
}

void VCursorInfo::downMovOneChar() {
  if (row + 1 < visibleLines) {
    ++row;
  } else if (firstLine + row + 1 < lineCount) {
    scrollTo(firstLine + 1);
  }
  changeDispRect();
}

void VCursorInfo::leftMovOneChar() {
  if (column > 0) {
    // One byte back may land on the second half of a pair; changeDispRect then moves the caret to
    // the lead byte.
    column = column >= lineLength ? 0 : column - 1;
    flags &= ~kLineEnd;
  } else if (row > 0) {
    --row;
    column = lineLength > 0 ? lineLength - 1 : 0;
    flags |= kLineEnd;
  } else if (firstLine > 0) {
    scrollTo(firstLine - 1);
    column = lineLength > 0 ? lineLength - 1 : 0;
    flags |= kLineEnd;
  }
  changeDispRect();
}

void VCursorInfo::rightMovOneChar() {
  const unsigned wide = charBytesAt(caretIndex()) == 2 ? 1 : 0;
  const unsigned last = lineLength > 0 ? lineLength - 1 : 0;
  // A pair that reaches the last column counts as the line's end. With L = 10, a pair at column 8
  // leads to the next line, while one at column 7 leads to column 9.
  if (column + wide >= last) {
    if (row + 1 < visibleLines) {
      ++row;
      column = 0;
      flags &= ~kLineEnd;
    } else if (firstLine + row + 1 < lineCount) {
      scrollTo(firstLine + 1);
      column = 0;
      flags &= ~kLineEnd;
    } else {
      column = last;
      flags |= kLineEnd;
    }
  } else {
    column = column + 1 + wide < last ? column + 1 + wide : last;
  }
  changeDispRect();
}

void VCursorInfo::movToLeft() {
  column = 0;
  flags &= ~kLineEnd;
  changeDispRect();
}

void VCursorInfo::movToRight() {
  column = lineLength > 0 ? lineLength - 1 : 0;
  flags |= kLineEnd;
  changeDispRect();
}

void VCursorInfo::movToStart() {
  row = 0;
  column = 0;
  if (firstLine != 0) scrollTo(0);
  flags &= ~kLineEnd;
  changeDispRect();
}

void VCursorInfo::movToEnd() {
  row = visibleLines > 0 ? visibleLines - 1 : 0;
  column = lineLength > 0 ? lineLength - 1 : 0;
  const unsigned top = lineCount > visibleLines ? lineCount - visibleLines : 0;
  // Scrolls forward only. In a multi-line text changeDispRect then pulls the caret back from the
  // grid's last cell to the end of the text.
  if (firstLine < top) scrollTo(top);
  flags |= kLineEnd;
  changeDispRect();
}

void VCursorInfo::moveTo(const VPoint& p) {
  const int H = caretRect.height();
  const int c = charWidth();
  const int x = p.x < 0 ? 0 : p.x, y = p.y < 0 ? 0 : p.y;
  // A caret height of 0 puts every point on row 0.
  unsigned r = H > 0 ? static_cast<unsigned>(y / H) : 0;
  if (visibleLines > 0 && r > visibleLines - 1) r = visibleLines - 1;
  row = r;
  if (x > c * static_cast<int>(lineLength)) {
    column = lineLength > 0 ? lineLength - 1 : 0;
  } else {
    const unsigned base = (firstLine + row) * lineLength;
    int rest = x;
    for (unsigned k = 0; k < lineLength;) {
      const unsigned w = charBytesAt(base + k);
      // The point belongs to the character whose width takes the rest below zero: with 8-pixel
      // characters and x = 20, the rest runs 12, 4, -4 and column 2 is chosen. A pair takes two
      // widths at once, so its second half also selects its first byte.
      rest -= c * static_cast<int>(w);
      if (rest < 0) {
        column = k;
        break;
      }
      k += w;
    }
  }
  changeDispRect();
}

void VCursorInfo::turnOverPage(unsigned page) {
  if (!(flags & kMultiLine) || page == firstLine) return;
  // Signed 64-bit values let the differences go below zero and be clamped instead of wrapping.
  int64_t n = page;
  if (n + static_cast<int64_t>(visibleLines) > static_cast<int64_t>(lineCount)) {
    n = static_cast<int64_t>(lineCount) - static_cast<int64_t>(visibleLines);
    if (n < 0) n = 0;
  }
  int64_t r = static_cast<int64_t>(row) + static_cast<int64_t>(firstLine) - n;
  if (r >= static_cast<int64_t>(visibleLines)) r = static_cast<int64_t>(visibleLines) - 1;
  if (r < 0) r = 0;
  row = static_cast<unsigned>(r);
  firstLine = static_cast<unsigned>(n);
  changeDispRect();
  flags |= kFirstLineChanged;
  // Published after changeDispRect, because realigning the caret can lower firstLine once more.
  publishFirstLine();
}

void VCursorInfo::flipPage() {
  flags |= kFirstLineChanged;
  publishFirstLine();
}

void VCursorInfo::reviseSelectIdx() {
  if (selEnd < selStart) {
    const int32_t t = selStart;
    selStart = selEnd;
    selEnd = t;
  }
}

int VCursorInfo::copyTextToBuf() {
  if (selStart == -1 || selEnd == -1 || buffer == nullptr) return 0;
  // The ends must be in order before the unsigned subtraction, or a selection made backwards would
  // wrap to a huge length.
  reviseSelectIdx();
  unsigned n = static_cast<unsigned>(selEnd - selStart);
  if (n > kClipBytes) n = kClipBytes;
  if (static_cast<unsigned>(selStart) + n > totalBytes()) n = totalBytes() - static_cast<unsigned>(selStart);
  std::memcpy(clipboard, buffer + selStart, n);
  clipLength = n;
  return 1;
}

int VCursorInfo::cutTextToBuf() {
  if (!copyTextToBuf()) return 0;
  wipeOffSelectText();
  return 1;
}

int VCursorInfo::wipeOffSelectText() {
  if (selStart == -1 || selEnd == -1 || buffer == nullptr || lineLength == 0) return 0;
  reviseSelectIdx();
  const unsigned total = totalBytes();
  const unsigned s = static_cast<unsigned>(selStart) < total ? static_cast<unsigned>(selStart) : total;
  const unsigned e = static_cast<unsigned>(selEnd) < total ? static_cast<unsigned>(selEnd) : total;
  // The tail closes the gap and zeros fill the end, so the grid keeps its size: in 20 bytes,
  // removing 4 to 7 moves 13 bytes forward and clears the last 3.
  std::memmove(buffer + s, buffer + e, total - e);
  std::memset(buffer + total - (e - s), 0, e - s);
  const unsigned line = s / lineLength;
  column = s % lineLength;
  if (line < firstLine) {
    scrollTo(line);
    row = 0;
  } else if (line - firstLine >= visibleLines && visibleLines > 0) {
    scrollTo(line - visibleLines + 1);
    row = visibleLines - 1;
  } else {
    row = line - firstLine;
  }
  // Cleared before changeDispRect, which would otherwise set selEnd to the caret again.
  selStart = selEnd = -1;
  changeDispRect();
  return 1;
}

int VCursorInfo::pasteTextFromBuf() {
  if (clipLength == 0 || buffer == nullptr || lineLength == 0) return 0;
  // Pasting replaces a selection, so the insert position is read only after the wipe has moved the
  // caret.
  wipeOffSelectText();
  const unsigned total = totalBytes(), at = caretIndex();
  if (at < total) {
    const unsigned room = total - at;
    // Text pushed past the end of the buffer is lost. With 20 bytes, the caret at 15 and 8 in the
    // clipboard, 5 are copied and nothing is left to move. The caret itself is not advanced past
    // the pasted text.
    const unsigned n = clipLength < room ? clipLength : room;
    std::memmove(buffer + at + n, buffer + at, room - n);
    std::memcpy(buffer + at, clipboard, n);
  }
  const unsigned line = at / lineLength;
  if (visibleLines > 0 && line >= firstLine + visibleLines) {
    scrollTo(line - visibleLines + 1);
    row = visibleLines - 1;
  }
  changeDispRect();
  return 1;
}
