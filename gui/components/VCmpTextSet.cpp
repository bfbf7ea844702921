/*
 * Edits a line of at most 32 bytes and carries it between a register and the screen. While the
 * entry is idle, isRefreshCmp reads the register, puts it into screen order and keeps it in field,
 * from which update draws. A press sets up the shared caret cursor_info; each key then goes
 * through Typing, which changes those same bytes. Polling leaves the register unread until input
 * ends, so typed text is not overwritten. Enter turns the bytes back into register order in place,
 * queues the write and blanks the field; Esc drops them.
 */
#include "gui/components/VCmpTextSet.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VPrjBytes.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCursorInfo.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

namespace text_entry {

int textLength(int registerBytes) {
  if (registerBytes < 0) return 0;
  return registerBytes > kTextBytes ? kTextBytes : registerBytes;
}

namespace {

// One routine serves both directions because a swap done twice restores the order. When both word
// conditions hold, the second word swap likewise undoes the first.
void swapOrder(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137) {
  const int n = textLength(length);
  if (o.isRevsBytes(lb9137)) ReverseBytes(text, n);
  if (o.isRevsWords(elemBytes)) ReverseWords(text, n);
  if (o.isRevsWord()) ReverseWords(text, n);
}

}  // namespace

void fromRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137, bool lb9138) {
  swapOrder(text, length, o, elemBytes, lb9137);
  if (lb9138) FilterAscii(text, textLength(length));
}

void toRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137) {
  swapOrder(text, length, o, elemBytes, lb9137);
}

void editorText(const uint8_t* text, int length, bool leftAligned, bool lb9137, bool lb9161, uint8_t* out) {
  const int n = textLength(length);
  std::memset(out, 0, kTextBytes);
  // The text ends at the last byte of the area: with length 10 it fills bytes 22 to 31 and zeros
  // stand before it. The byte swap below then runs over the whole area, not just the text.
  std::memcpy(out + kTextBytes - n, text, n);
  if (lb9137) ReverseBytes(out, kTextBytes);
  if (leftAligned && lb9161) LeftMoveBuf(out, kTextBytes, n);
}

int writeRuns(const VRegAddr& reg, const uint8_t* text, VRegAddr* targets, int (*data)[8]) {
  if (reg.elemBytes == 0) return 0;
  const int e = reg.elemBytes;
  // Elements are counted after the 32-byte limit: a 40-byte register of 2-byte elements gives 16,
  // so two runs of 8. With 1-byte elements 32 give four runs, which is kMaxRuns.
  const int elems = textLength(getBytes(reg)) / e;
  VRegAddr run = reg;
  int n = 0;
  for (int done = 0; done < elems && n < kMaxRuns; ++n) {
    const int k = std::min(8, elems - done);
    // The count has to be set before the run is stored, viewed and advanced, since a last run may
    // be shorter than 8. Its unused data slots become 0.
    run.count = static_cast<int16_t>(k);
    targets[n] = run;
    const VRegBuf view(run, static_cast<const void*>(text + done * e), 0);
    for (int i = 0; i < 8; ++i) data[n][i] = i < k ? view[i] : 0;
    done += k;
    ++run;  // past the k elements just taken
  }
  return n;
}

// ---- typing ----

bool Typing::onFree(const VCursorInfo& c) const {
  // freeAt_ counts only while the caret still stands on that byte, so a caret moved elsewhere
  // makes the note void without a reset.
  return freeAt_ >= 0 && !(c.flags & VCursorInfo::kLineEnd) && static_cast<int>(c.caretIndex()) == freeAt_;
}

// Not a pure query: when no free byte is under the caret, it moves the caret one character on, and
// the caller stores where it lands.
int Typing::storeAt(VCursorInfo& c) {
  if (onFree(c)) return freeAt_;
  if (c.flags & VCursorInfo::kLineEnd) return -1;
  c.rightMovOneChar();
  if (c.flags & VCursorInfo::kLineEnd) return -1;
  return static_cast<int>(c.caretIndex());
}

void Typing::noteFree(const VCursorInfo& c) {
  freeAt_ = (c.flags & VCursorInfo::kLineEnd) ? -1 : static_cast<int>(c.caretIndex());
}

void Typing::shiftFront(int n, int len) { std::memmove(text, text + n, static_cast<size_t>(len - n)); }

bool Typing::empty() const { return unicode ? (text[0] == 0 && text[1] == 0) : text[0] == 0; }

int Typing::typeByte(VCursorInfo& c, int32_t& edited, int ch) {
  const int L = length;
  if (L < 1 || unicode) return kRefused;
  const auto b = static_cast<uint8_t>(ch);
  if (edited == 0) {
    // The first key replaces the register's text, so all 32 bytes are filled, not just the L in
    // use.
    std::memset(text, ' ', kTextBytes);
    edited = 1;
    freeAt_ = -1;
    if (leftAligned) {
      text[0] = b;
      c.movToLeft();
    } else {
      text[L - 1] = b;
      c.movToRight();
    }
    return kTaken;
  }
  if (const int p = storeAt(c); p >= 0 && p < L) {
    text[p] = b;
    freeAt_ = -1;
    return kTaken;
  }
  // At the end: the text scrolls; a double-byte character at the front leaves whole and leaves
  // the last byte free for the next key.
  const int n = L >= 2 && lead(0) && lead(1) ? 2 : 1;
  // With L = 6, a pair followed by "abcd" and the key e: two bytes leave, "abcd" moves to the
  // front, e goes to byte 4 and byte 5 becomes a space. Clearing the end flag and noting byte 5
  // lets the next key fill it instead of scrolling again.
  shiftFront(n, L);
  text[L - 1] = ' ';
  text[L - n] = b;
  c.movToRight();
  freeAt_ = -1;
  if (n == 2) {
    c.flags &= ~VCursorInfo::kLineEnd;
    freeAt_ = L - 1;
  }
  return kTaken;
}

// Callers make sure that L is at least 2, which the writes at the front and at L - 2 rely on.
bool Typing::putWide(VCursorInfo& c, int32_t& edited, uint8_t lo, uint8_t hi, uint8_t fill, int L) {
  if (edited == 0) {
    std::memset(text, fill, kTextBytes);
    edited = 1;
    freeAt_ = -1;
    if (leftAligned) {
      text[0] = lo, text[1] = hi;
      c.movToLeft();
      c.rightMovOneChar();
      noteFree(c);
    } else {
      text[L - 2] = lo, text[L - 1] = hi;
      c.movToRight();
    }
    return true;
  }
  if (!leftAligned) return false;
  const int p = storeAt(c);
  // A pair needs two bytes, so a single byte left at the end also sends the caller to its scroll.
  if (p < 0 || p + 1 >= L) return false;
  text[p] = lo, text[p + 1] = hi;
  c.rightMovOneChar();
  noteFree(c);
  return true;
}

int Typing::typePair(VCursorInfo& c, int32_t& edited, int ch) {
  const int L = length;
  if (L < 2 || unicode) return kRefused;
  const auto lo = static_cast<uint8_t>(ch), hi = static_cast<uint8_t>(ch >> 8);
  if (putWide(c, edited, lo, hi, ' ', L)) return kTaken;
  // At the end: n front bytes leave so that no character is cut. The end-of-line flag clear means
  // the last byte is free already.
  const bool atEnd = (c.flags & VCursorInfo::kLineEnd) != 0;
  // Catches a pair in bytes 1 and 2, which dropping two bytes would cut in half. With L = 6, "a",
  // a pair and "bcd" at the end of the line, three bytes leave, the new pair goes to bytes 3 and
  // 4, and byte 5 stays free.
  const bool pairAfterFirst = L >= 3 && lead(1) && lead(2);
  int n = atEnd ? 2 : 1;
  bool leavesFree = false;
  if (lead(0)) {
    n = 2;
    leavesFree = !atEnd;
  } else if (pairAfterFirst && atEnd) {
    n = 3;
    leavesFree = true;
  }
  // Without the end flag the free last byte is used up: "abcde" and a space with L = 6 lose only
  // a, and the pair lands in bytes 4 and 5.
  const int at = atEnd ? L - n : L - n - 1;
  // Checked before anything shifts, so a refusal leaves the text as it was. It happens with L = 2
  // when a pair leads the text and the end flag is clear, which gives at = -1.
  if (n > L || at < 0) return kRefused;
  shiftFront(n, L);
  text[L - 1] = ' ';
  text[at] = lo, text[at + 1] = hi;
  c.movToRight();
  freeAt_ = -1;
  if (leavesFree) {
    c.flags &= ~VCursorInfo::kLineEnd;
    freeAt_ = L - 1;
  }
  return kTaken;
}

int Typing::typeUnicode(VCursorInfo& c, int32_t& edited, int ch) {
  // An odd length loses its last byte here: 7 bytes hold three units, and byte 6 is never typed
  // into.
  const int L = caretLength();
  if (L < 2 || !unicode) return kRefused;
  const auto lo = static_cast<uint8_t>(ch), hi = static_cast<uint8_t>(ch >> 8);
  if (putWide(c, edited, lo, hi, 0, L)) return kTaken;
  shiftFront(2, L);
  text[L - 2] = lo, text[L - 1] = hi;
  c.movToRight();
  freeAt_ = -1;
  return kTaken;
}

void Typing::backSpace(VCursorInfo& c, int32_t& edited) {
  const int L = caretLength();
  if (L < 1) return;
  if (!leftAligned) {
    // The last character leaves; the text moves towards the end.
    int n = unicode || (L >= 2 && lead(L - 2) && lead(L - 1)) ? 2 : 1;
    if (n > L) n = L;
    // Overlapping ranges, hence memmove. The n bytes opened at the front are zeroed, and edited
    // stays set, so the next key shifts in behind the remaining text.
    std::memmove(text + n, text, static_cast<size_t>(L - n));
    text[0] = 0;
    text[n - 1] = 0;
    c.movToRight();
    freeAt_ = -1;
    return;
  }
  // The character under the caret goes, or the one before the free byte it stands on.
  const bool free = onFree(c);
  if (free) c.leftMovOneChar();
  // The caret index is held inside the text, as the caret may stand at the end of the line.
  const int i = std::min(static_cast<int>(c.caretIndex()), L - 1);
  if (unicode || (i + 1 < L && lead(i) && lead(i + 1))) {
    if (i + 1 < L) text[i + 1] = 0;
  }
  text[i] = 0;
  // With the front character gone the next key counts as a first key again; otherwise storeAt
  // would step past byte 0.
  if (empty()) edited = 0;
  // Either way the next key takes the emptied place: directly as the free byte, or after storeAt
  // steps right again from the character before it.
  if (free) {
    freeAt_ = static_cast<int>(c.caretIndex());
  } else {
    c.leftMovOneChar();
    freeAt_ = -1;
  }
}

void Typing::clear(VCursorInfo& c, int32_t& edited) {
  if (leftAligned) c.movToLeft();
  std::memset(text, unicode ? 0 : ' ', kTextBytes);
  // The next key starts afresh, at the front of a left-aligned text.
  edited = 0;
  freeAt_ = -1;
}

void Typing::blank() {
  if (!unicode) {
    std::memset(text, ' ', kTextBytes);
    return;
  }
  for (int i = 0; i < kTextBytes; i += 2) text[i] = ' ', text[i + 1] = 0;
}

}  // namespace text_entry

// ---- the entry ----

namespace {

bool lb(int address) { return VLwObj::Instance().readLBDat(address, 1) != 0; }

}  // namespace

using namespace text_entry;

VCmpTextSet::VCmpTextSet(int recordOffset) : VCmpInput(recordOffset) {
  const PrjBytes f;
  int at = kindRecordAt();
  uint8_t b[VFont::kSize];
  if (f.at(at, b, sizeof b)) font = VFont::decode(b);
  at += VFont::kSize;
  readTextKindTail(at);
  // Without a main register the length is 0, and the typing methods refuse every key.
  field.setLength(theReg() != nullptr ? getBytes(theReg()->addr) : 0);
  // Needs the font decoded above, as the alignment is part of it.
  field.leftAligned = font.align == 0;
  field.unicode = isUnicodeTxt();
  field.singleBytes = isExAsc();
}

int VCmpTextSet::dealButtonDown() {
  if (isTrigInputActive() == 0) return kBeepRefused;
  // When input does not start, the press still draws, sounds and runs the macro, and returns 1.
  if (tryStartInput() != 0) {
    startCaret(field.text, font, field.caretLength());
    cursor_info.setTextMode(field.unicode, field.singleBytes);
    hzkSpellInfo.startSpellMode(this);
    // Drops a free byte noted during an earlier input, which could otherwise match the new caret
    // position.
    field.begin();
    cursor_info.movToRight();
  }
  dispState(1);
  playAudio();
  exeMacro();
  return 1;
}

int VCmpTextSet::typed(int result) {
  // A refused key changes no text, so no redraw is asked for.
  if (result == kTaken) setRefreshState(kRefreshChanged);
  return result;
}

int VCmpTextSet::inputASC(int ch) { return typed(field.typeByte(cursor_info, oldInputMsg.word2, ch)); }

int VCmpTextSet::inputOrientChar(int ch) { return typed(field.typePair(cursor_info, oldInputMsg.word2, ch)); }

int VCmpTextSet::inputUnicode(int ch) { return typed(field.typeUnicode(cursor_info, oldInputMsg.word2, ch)); }

void VCmpTextSet::dealBackSpace() {
  field.backSpace(cursor_info, oldInputMsg.word2);
  setRefreshState(kRefreshChanged);
}

void VCmpTextSet::dealClear() {
  field.clear(cursor_info, oldInputMsg.word2);
  setRefreshState(kRefreshChanged);
}

void VCmpTextSet::dealEsc() {
  quitInput();
  // Zeroed text differs from a register holding anything else, so the next idle poll brings the
  // register's text back.
  std::memset(field.text, 0, kTextBytes);
  setRefreshState(kRefreshChanged);
}

int VCmpTextSet::dealEnter() {
  // The text is logged before toRegister reorders it. The loop's limit leaves room for both
  // brackets and the closing zero.
  char detail[kOpDetailSize] = "(";
  size_t n = 0;
  while (n < static_cast<size_t>(field.length) && n < sizeof detail - 3 && field.text[n] != 0) ++n;
  std::memcpy(detail + 1, field.text, n);
  detail[n + 1] = ')';
  detail[n + 2] = 0;
  recDetail(detail);
  recOper();

  const VCommParts* const main = theReg();
  // Swaps follow the main register's element size, while the runs below are cut by the write
  // register's.
  toRegister(field.text, field.length, options, main != nullptr ? main->addr.elemBytes : 0,
             lb(sysreg::kLbSwapTextBytes));
  if (const VCommParts* const w = getWriteReg()) {
    VRegAddr targets[kMaxRuns];
    int data[kMaxRuns][8];
    const int runs = writeRuns(w->addr, field.text, targets, data);
    // No runs, as for a bit register, queue nothing, yet input still ends.
    if (runs == 1) {
      AddWrRegItem(getWrRegInf(targets[0], data[0], 8, kWriteCode));
    } else if (runs > 1) {
      int kinds[kMaxRuns];
      std::fill(kinds, kinds + runs, kWriteCode);
      AddWrRegItem(getWrRegInf(targets, data, runs, kinds, 0));
    }
  }
  quitInput();
  // The bytes are in register order by now and must not be drawn, so blanks stand in until the
  // next poll.
  field.blank();
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpTextSet::doExe() { return isInputNow() ? dealEnter() : 0; }

int VCmpTextSet::doEsc() {
  if (!isInputNow()) return 0;
  dealEsc();
  return 1;
}

void VCmpTextSet::outPutEditor() {
  uint8_t area[kTextBytes];
  editorText(field.text, field.length, field.leftAligned, lb(sysreg::kLbSwapTextBytes),
             lb(sysreg::kLbEntryLeftAlign), area);
  VLwObj::Instance().storeInputContent(area);
}

int VCmpTextSet::isRefreshCmp() {
  if (isInputNow()) {
    tryEndInput();
    return 1;
  }
  const VCommParts* const main = theReg();
  if (main == nullptr) return 1;
  // The register is read whole (it may be longer than the text); its status does not matter.
  const int size = std::max(getBytes(main->addr), kTextBytes);
  // The buffer has at least 32 bytes, so the clearing and the 32-byte copy below stay inside it
  // even for a short register.
  VValueBuf value(size);
  uint8_t* const buf = value.data();
  std::memset(buf, 0, static_cast<size_t>(size));
  readMajorAddressData(buf, value.size());
  // Clears what a longer register left behind the edited length.
  std::memset(buf + field.length, 0, static_cast<size_t>(kTextBytes - field.length));
  // The text keeps every byte; LB 9138 filters what update draws, not what Enter writes back.
  fromRegister(buf, field.length, options, main->addr.elemBytes, lb(sysreg::kLbSwapTextBytes), false);
  // The waiting state forces a first draw even when the register matches the text already held.
  if (std::memcmp(buf, field.text, static_cast<size_t>(field.length)) != 0 ||
      refreshState() == kRefreshWait) {
    std::memcpy(field.text, buf, kTextBytes);
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

void VCmpTextSet::shownText(uint8_t* out) const {
  std::memcpy(out, field.text, kTextBytes);
  if (lb(sysreg::kLbAsciiText)) FilterAscii(out, field.length);
}

int VCmpTextSet::update() {
  // drawObj is shared, so its target is put back after drawing; the early return comes before it
  // is changed.
  VMemory* const keep = drawObj.curMem;
  VMemory* const m = getInnerMem(font, editRectInWindow());
  if (m == nullptr) return 0;
  drawObj.curMem = m;
  const VRect r(0, 0, editRect.width(), editRect.height());
  uint8_t shown[kTextBytes];
  shownText(shown);
  if (field.unicode) {
    uint16_t units[kTextBytes / 2];
    // Units are built low byte first: bytes 0x41 and 0x00 give 0x0041.
    for (int i = 0; i < kTextBytes / 2; ++i)
      units[i] = static_cast<uint16_t>(shown[2 * i] | (shown[2 * i + 1] << 8));
    dispOneLineUnicodeStr(drawObj, units, font, r, field.length / 2, 1);
  } else {
    dispOneLineString(drawObj, shown, font, r, field.length,
                      isExAsc() ? kTxtAddGap | kTxtWesternOnly : kTxtAddGap);
  }
  drawObj.curMem = keep;
  return 1;
}
