/*
 * Turns a register value into a row of character cells the operator can edit, and turns the edited
 * cells back into a value. The constructor decodes the record and fixes the number of cells; after
 * that isRefreshCmp polls limits and value and rebuilds the text, and update paints it. While
 * input runs, the text belongs to the operator: keys change it through inputASC or the step
 * methods, and the register value is not read. dealEnter judges the text with isDataLegal, stores
 * the result in `value` and queues it. Typing, stepping and drawing share the global caret, which
 * dealButtonDown has to start first.
 */
#include "gui/components/VCmpDigitSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysMsg.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpTextSet.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
// Must equal the size of the control block in the record, because the tail is read directly behind
// it.
constexpr int kControlBlockSize = 16;

// An empty cell may hold 0 or a space, so scans have to accept both.
bool blank(unsigned char c) { return c == 0 || c == ' '; }

bool isKeyOnlyStarModel() {
  const int m = panelModel();
  return (m >= 52 && m <= 55) || m == 232;
}

bool isStepModel() {
  const int m = panelModel();
  return m == 233 || m == 234;
}

bool touchModel() { return modelHasTouchReader(panelModel()); }

int lb(int a) { return VLwObj::Instance().readLBDat(a, 1); }

// The caret fields a refused key puts back.
struct CaretState {
  uint32_t flags;
  unsigned firstLine, row, column;
  int32_t selStart, selEnd;
  static CaretState save() {
    const VCursorInfo& c = cursor_info;
    return {c.flags, c.firstLine, c.row, c.column, c.selStart, c.selEnd};
  }
  // Undoes both caret changes inputASC can make: the jump to the left edge and the move by one
  // character.
  void restore() const {
    VCursorInfo& c = cursor_info;
    c.flags = flags, c.firstLine = firstLine, c.row = row, c.column = column;
    c.selStart = selStart, c.selEnd = selEnd;
  }
};

// Looks at the single character only, not at its place in the text; inputASC has the resulting
// text judged afterwards. The signed and unsigned formats take a point only when they have
// fraction digits, the float formats regardless.
bool accepted(const DigitTrait& t, int ch) {
  const bool digit = ch >= '0' && ch <= '9';
  switch (t.type) {
    case DigitTrait::kSigned:
      return digit || ch == '-' || (ch == '.' && t.fracDigits != 0);
    case DigitTrait::kUnsigned:
      return digit || (ch == '.' && t.fracDigits != 0);
    case DigitTrait::kHex:
      return digit || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
    case DigitTrait::kBinary:
      return ch == '0' || ch == '1';
    case DigitTrait::kHidden:
      return digit;
    case DigitTrait::kFloat:
    case DigitTrait::kDouble:
      return digit || ch == '.' || ch == '-';
    default:
      return false;
  }
}

}  // namespace

int getSignIdx(unsigned char ch) {
  if (ch == '-') return 0;
  if (ch == '.') return 1;
  return -1;
}

// `at` walks the record from front to back, and the format version decides which parts exist. Each
// part that is present must advance `at` by its full size, or everything behind it is read from
// the wrong place. Version 24, for example, has the options, the limit address and the two
// colours, but no control block, which needs a version above 24.
VCmpDigitSet::VCmpDigitSet(int recordOffset) : VCmpInput(recordOffset) {
  const uint32_t version = glob_start_area.formatVersion();
  const PrjBytes f;
  int at = kindRecordAt();
  uint8_t b[DigitTrait::kSize] = {};
  if (!f.at(at, b, sizeof b)) std::memset(b, 0, sizeof b);
  trait = DigitTrait::decode(b, version);
  at += static_cast<int>(DigitTrait::kSize);
  // Both overflow colours start from the same word of the format record; newer projects replace
  // them below, and a failed read there keeps this default.
  upperColour = lowerColour = byteio::get_u32le(b + 20);
  if (version >= kOptionsFrom) {
    int32_t o = 0;
    if (f.i32(at, &o)) options.numeric = static_cast<uint32_t>(o);
    at += 4;
    if (isDynamicBound()) {
      regs[kGroupLimits].part = new VCommParts(at, kBuffered);
      readsAtMost(kGroupLimits, kLimitPairBytes);
    }
    // The address takes up room in the record even when the limits are fixed, so this step stands
    // outside the condition.
    at += static_cast<int>(VRegAddr::kSize);
    if (version >= kColoursFrom) {
      int32_t up = 0, down = 0;
      if (f.i32(at, &up)) upperColour = static_cast<uint32_t>(up);
      if (f.i32(at + 4, &down)) lowerColour = static_cast<uint32_t>(down);
      at += 8;
    }
  }
  upperDecimals = static_cast<uint32_t>(options.upperDecimals());
  lowerDecimals = static_cast<uint32_t>(options.lowerDecimals());
  if (initAudioInf(at)) at += static_cast<int>(VAudioInf::kSize);
  if (version > CmpCtrlOffsets::kAboveVersion) {
    initCtrlCmpInf(at);
    at += kControlBlockSize;
  }
  readTail(at);
  // The value holds the register whole: a larger one is refused.
  readsAtMost(kGroupMain, static_cast<int>(RecvDigitDat::kSize));
  // The write order writes as many bytes as the register holds.
  if (VCommParts* m = theReg()) setDataTypeBytes(m->addr, getBytes(m->addr));
  if (hasWriteReg() && regs[kGroupWrite].part != nullptr)
    setDataTypeBytes(regs[kGroupWrite].part->addr, getBytes(regs[kGroupWrite].part->addr));

  const VFont font = trait.font();
  int n = 0;
  // With ttfNo 0 the field width decides: 100 pixels and a digit 8 wide give 12 cells. Otherwise
  // the digit format decides: 5 integer and 2 fraction digits need 8 cells, one of them for the
  // point.
  if (font.ttfNo() == 0) {
    const int w = font.charSize('0', CharEncWestern).width;
    n = w > 0 ? editRect.width() / w : 0;
  } else {
    n = trait.intDigits + trait.fracDigits + (trait.fracDigits != 0 ? 1 : 0);
  }
  // A very wide field with a narrow font: the text has 32 cells.
  length = std::clamp(n, 0, kCells);
  initialText();
}

// Without a register this is 0, and readDigitCommDat then compares no bytes and reports no change
// once the first read is over.
int VCmpDigitSet::regBytes() const { return theReg() != nullptr ? getBytes(theReg()->addr) : 0; }

// Built anew for each check, so a change of the two system bits counts from the next one. It holds
// a pointer to `trait`, so it sees limits getLimits has just stored and must not outlive this
// object.
DigitJudgeArgs VCmpDigitSet::judgeArgs() const {
  DigitJudgeArgs a;
  a.trait = &trait;
  a.dU = static_cast<int>(upperDecimals);
  a.dL = static_cast<int>(lowerDecimals);
  a.regBytes = regBytes();
  a.lb9900 = lb(sysreg::kLbValueCheck1) != 0;
  a.lb9901 = lb(sysreg::kLbValueCheck2) != 0;
  return a;
}

void VCmpDigitSet::clearText() { std::memset(text, 0, sizeof text); }

// The text before any value is known. With 4 cells, alignment 0 puts a 0 in the first cell, 1 puts
// it in the last, and 2 fills all four; a password replaces any of these with four stars.
void VCmpDigitSet::initialText() {
  clearText();
  if (length > 0) {
    switch (trait.align) {
      case 0:
        text[0] = '0';
        break;
      case 1:
        text[length - 1] = '0';
        break;
      case 2:
        std::memset(text, '0', static_cast<size_t>(length));
        break;
      default:
        break;
    }
    if (trait.type == DigitTrait::kHidden) std::memset(text, '*', static_cast<size_t>(length));
  }
  value = RecvDigitDat{};
}

// Returns `length` when all the cells are blank, so the result has to be checked before it is used
// as an index.
int VCmpDigitSet::findStartBuf(const unsigned char* buf) const {
  const unsigned char* t = buf != nullptr ? buf : text;
  int i = 0;
  while (i < length && blank(t[i])) ++i;
  return i;
}

// Masks a copy, because the digits in `text` are still needed for judging. Blank cells stay blank,
// so only the number of typed characters shows.
void VCmpDigitSet::maskedText(unsigned char* out) const {
  std::memcpy(out, text, kCells);
  if (trait.type != DigitTrait::kHidden) return;
  for (int i = 0; i < kCells; ++i)
    if (!blank(out[i])) out[i] = '*';
}

// ---- press ----

int VCmpDigitSet::dealButtonDown() {
  if (isTrigInputActive() == 0) return kRefused;
  if (tryStartInput()) {
    const VFont font = trait.font();
    startCaret(text, font, length);
    if (trait.align == 0 && font.ttfNo() == 0) {
      // Puts the caret on the last filled cell: for 123 in cells 8 wide, n is 3 and x becomes 16.
      // The max keeps an empty field at x 0 instead of one cell to the left of it.
      int n = 0;
      while (n < length && !blank(text[n])) ++n;
      const int c = font.charSize('0', CharEncWestern).width;
      cursor_info.moveTo(VPoint(c * (std::max(n, 1) - 1), 0));
    } else {
      cursor_info.movToRight();
    }
    // isRefreshCmp does not toggle the phase during input, so a bit left set here would stay set
    // until the input ends.
    flags &= ~kBlinkPhase;
  }
  dispState(1);
  playAudio();
  exeMacro();
  // The previous entry text: a PLC may read it, so a password shows only as "*".
  unsigned char old[kCells];
  maskedText(old);
  VLwObj::Instance().storeOldInputContent(old);
  return 1;
}

// Runs after the base method because that one places the caret itself; the edge chosen here
// replaces its position.
int VCmpDovDigitSet::dealButtonDown() {
  const int r = VCmpDigitSet::dealButtonDown();
  if (r == 1) {
    if (trait.align == 0)
      cursor_info.movToLeft();
    else
      cursor_info.movToRight();
  }
  return r;
}

// ---- typing ----

int VCmpDigitSet::inputASC(int ch) {
  if (!accepted(trait, ch) || length <= 0) return kRefused;
  unsigned char keep[kCells];
  std::memcpy(keep, text, sizeof keep);
  const CaretState caret = CaretState::save();
  const auto c = static_cast<unsigned char>(ch);
  // The first key replaces the shown value instead of extending it: over 250, a 7 gives 7.
  if (!edited()) {
    clearText();
    if (trait.align == 0) {
      text[0] = c;
      cursor_info.movToLeft();
    } else {
      text[length - 1] = c;
    }
    setEdited(true);
  } else if (trait.align != 0 || (cursor_info.flags & VCursorInfo::kLineEnd)) {
    // Right-aligned text grows from the right: with 5 cells holding 12 in the last two, a 3 shifts
    // them left and gives 123 in the last three. When no cell is free, n equals `length` and the
    // shift is skipped, as it would push out the leading digit.
    const int s = findStartBuf(nullptr);
    int n = 0;
    while (s + n < length && text[s + n] != 0) ++n;
    if (n < length) {
      std::memmove(text, text + 1, static_cast<size_t>(length - 1));
      text[length - 1] = c;
    }
  } else if (checkInputOverflow() == 0) {
    // The caret stands on the last typed cell, so it moves first and the character goes into the
    // cell it reaches. The index test keeps the write inside the field.
    cursor_info.rightMovOneChar();
    const unsigned i = cursor_info.caretIndex();
    if (i < static_cast<unsigned>(length)) text[i] = c;
  }
  setRefreshState(kRefreshChanged);
  if (isDataLegal(nullptr) != kDigitMalformed && checkInputOverflow() == 0) return kTaken;
  std::memcpy(text, keep, sizeof keep);
  caret.restore();
  return kRefused;
}

// Alignment 0 loses the cell under the caret; the others lose the last cell, by a shift to the
// right. When nothing is left, a 0 is put in and the text counts as unedited, so the next key
// replaces that 0: 7, backspace, 4 gives 4 and not 04.
void VCmpDigitSet::dealBackSpace() {
  if (length <= 0) return;
  setEdited(true);
  if (trait.align == 0) {
    const unsigned i = cursor_info.caretIndex();
    if (i < static_cast<unsigned>(length)) text[i] = 0;
    if (text[0] == 0) {
      text[0] = '0';
      setEdited(false);
    }
    cursor_info.leftMovOneChar();
  } else {
    std::memmove(text + 1, text, static_cast<size_t>(length - 1));
    text[0] = 0;
    if (text[length - 1] == 0) {
      text[length - 1] = '0';
      setEdited(false);
    }
  }
  setRefreshState(kRefreshChanged);
}

// Input goes on with a lone 0 that counts as unedited, so the next key replaces it.
void VCmpDigitSet::dealClear() {
  clearText();
  if (length > 0) {
    if (trait.align == 0) {
      text[0] = '0';
      cursor_info.movToLeft();
    } else {
      text[length - 1] = '0';
    }
  }
  setEdited(false);
  setRefreshState(kRefreshChanged);
}

// Writes nothing and leaves `value` alone. The changed state makes isRefreshCmp rebuild the text
// from `value` once input is over.
void VCmpDigitSet::dealEsc() {
  quitInput();
  clearText();
  setRefreshState(kRefreshChanged);
  VLwObj::Instance().resetNumInputVal();
}

// A refused text returns before quitInput and clearText, so it stays in the field for correction.
// On success the log detail is built before clearText, which wipes the cells it is taken from.
int VCmpDigitSet::dealEnter() {
  RecvDigitDat v;
  if (isDataLegal(&v) != kDigitLegal) {
    tellWindow(kMsgRefused);
    VSysMsg::trigErrorInfo(kErrInputFailed);
    return kRefused;
  }
  const int s = findStartBuf(nullptr);
  // One byte longer than the text, so it stays terminated when all the cells are used.
  char typed[kCells + 1] = {};
  for (int i = s, k = 0; i < length && text[i] != 0; ++i) typed[k++] = static_cast<char>(text[i]);
  char detail[kOpDetailSize];
  std::snprintf(detail, sizeof detail, "(%s)", typed);
  recDetail(detail);
  recOper();
  value = v;
  sendDigitCommDat();
  quitInput();
  clearText();
  VLwObj::Instance().resetNumInputVal();
  setRefreshState(kRefreshChanged);
  tellWindow(kMsgAccepted);
  return 1;
}

// Passes all 8 bytes as two little-endian words, the low one first; a register of up to 4 bytes
// has its whole value in the first word.
int VCmpDigitSet::sendDigitCommDat() {
  const int words[2] = {static_cast<int>(byteio::get_u32le(value.bytes)),
                        static_cast<int>(byteio::get_u32le(value.bytes + 4))};
  return writeWords(words, 2);
}

// Masking comes before publishing, so a password reaches the keypad registers as stars only. The
// two system bits shape the published copy and leave `text` as it is.
void VCmpDigitSet::outPutEditor() {
  unsigned char shown[kCells];
  maskedText(shown);
  uint8_t out[kCells];
  text_entry::editorText(shown, length, trait.align == 0, lb(sysreg::kLbSwapTextBytes) != 0,
                         lb(sysreg::kLbEntryLeftAlign) != 0, out);
  VLwObj::Instance().storeInputContent(out);
}

// ---- register value ----

int VCmpDigitSet::readDigitCommDat() {
  uint8_t buf[RecvDigitDat::kSize] = {};
  const int status = readMajorAddressData(buf);
  if (refreshState() == kRefreshWait) {
    if (status != 1) return 0;
    std::memcpy(value.bytes, buf, sizeof buf);
    return 1;
  }
  const size_t n = static_cast<size_t>(std::clamp(regBytes(), 0, static_cast<int>(RecvDigitDat::kSize)));
  if (std::memcmp(buf, value.bytes, n) == 0) return 0;
  std::memcpy(value.bytes, buf, n);
  return 1;
}

void VCmpDigitSet::dispInvalidDigit() {
  clearText();
  overflowDigitText(text, length, trait);
}

// A full text has no room for a sign unless it is padded with zeros: 0042 becomes +042, while 1234
// in 4 cells stays as it is. Otherwise the blank cell before the number takes the sign, or the
// text moves right by one cell when it starts at the left edge.
void VCmpDigitSet::addSign() {
  if (length <= 0) return;
  // A full text has no terminating 0, hence the bounded length.
  if (static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(length))) >= length) {
    if (trait.align == 2 && text[0] == '0') text[0] = '+';
    return;
  }
  const int i = findStartBuf(nullptr);
  if (i >= length || text[i] == '-') return;
  if (i > 0) {
    text[i - 1] = '+';
    return;
  }
  std::memmove(text + 1, text, static_cast<size_t>(length - 1));
  text[0] = '+';
}

// The limits are read first, since both branches depend on them. New limits (g is 2) rebuild the
// field even when the value is the same, because it may now lie on the other side of a limit.
int VCmpDigitSet::isRefreshCmp() {
  const int g = getLimits();
  if (isInputNow()) {
    if (isTrigInputActive() == 0) tryEndInput();
    storeLimits();
    return 1;
  }
  if (readDigitCommDat() || refreshState() == kRefreshChanged || g == 2) {
    const int ok = transformDataToStr(text, trait, value, length, static_cast<int>(upperDecimals),
                                      static_cast<int>(lowerDecimals));
    if (!ok) dispInvalidDigit();
    if (ok && isDispSign()) addSign();
    // Judges the text just built, so it has to follow the conversion and the sign.
    const int r = isDataLegal(nullptr);
    if ((isUpflowBlink() && r == kDigitAbove) || (isDownflowBlink() && r == kDigitBelow))
      flags |= kBlinking;
    else
      flags &= ~(kBlinking | kBlinkPhase);
    setRefreshState(kRefreshChanged);
  }
  if ((flags & kBlinking) && updateLocaltime(kBlinkTicks)) {
    flags ^= kBlinkPhase;
    // Asks for a redraw only when nothing is pending, so that a waiting change is not replaced by
    // the weaker request.
    if (refreshState() == 0) setRefreshState(kRefreshRedraw);
  }
  return 1;
}

int VCmpDigitSet::update() {
  VFont font = trait.font();
  unsigned char shown[kCells];
  // Masking works on this copy; the typed digits must survive the drawing.
  std::memcpy(shown, text, sizeof shown);
  if (isInputNow()) {
    if (trait.type == DigitTrait::kHidden) {
      std::memset(shown, 0, sizeof shown);
      if (trait.align == 0) {
        for (int i = 0; i < length && !blank(text[i]); ++i) shown[i] = '*';
      } else {
        // Finds the last blank cell, and the stars start behind it: with two blanks followed by
        // 42, last is 1 and cells 2 and 3 are masked.
        int last = -1;
        for (int i = 0; i < length; ++i)
          if (blank(text[i])) last = i;
        for (int i = last + 1; i < length; ++i) shown[i] = '*';
      }
      // Stepping with keys needs the digit under the caret.
      if (!touchModel()) {
        const unsigned i = cursor_info.caretIndex();
        if (i < static_cast<unsigned>(length)) shown[i] = text[i];
      }
    }
    if (font.align == 3) font.align = 1;
  } else {
    const int r = isDataLegal(nullptr);
    // Replaces the low 24 bits, the colour, and keeps the top byte of the font's colour word.
    if (r == kDigitAbove) font.colorWord = (font.colorWord & 0xFF000000u) | (upperColour & 0xFFFFFF);
    if (r == kDigitBelow) font.colorWord = (font.colorWord & 0xFF000000u) | (lowerColour & 0xFFFFFF);
  }
  // drawObj is shared, so its target is put back after the text is drawn.
  VMemory* const keep = drawObj.curMem;
  VMemory* const target = getInnerMem(font, editRectInWindow());
  drawObj.curMem = target;
  dispOneLineString(drawObj, shown, font, VRect(0, 0, editRect.width(), editRect.height()), length, 0);
  drawObj.curMem = keep;
  return 1;
}

// ---- stepping with keys ----

namespace {

// The cycle a format steps a cell through (lower-case hex letters keep their own case), null for
// a format that does not step.
const char* stepCycle(uint8_t type, unsigned char v) {
  switch (type) {
    case DigitTrait::kSigned:
    case DigitTrait::kUnsigned:
    case DigitTrait::kFloat:
    case DigitTrait::kDouble:
      return "0123456789-.";
    case DigitTrait::kHex:
      return v >= 'a' && v <= 'f' ? "0123456789abcdef" : "0123456789ABCDEF";
    case DigitTrait::kBinary:
      return "01";
    case DigitTrait::kHidden:
      return "0123456789";
    default:
      return nullptr;
  }
}

}  // namespace

int VCmpDigitSet::stepDigit(unsigned char* c, int dir) const {
  if (blank(*c)) {
    *c = '0';
    return 1;
  }
  // A password cell not typed yet starts at either end.
  if (trait.type == DigitTrait::kHidden && *c == '*') {
    *c = dir > 0 ? '0' : '9';
    return 1;
  }
  const char* cycle = stepCycle(trait.type, *c);
  const char* at = cycle != nullptr ? std::strchr(cycle, *c) : nullptr;
  // strchr also finds the terminating 0 of the cycle, which is why a 0 cell is excluded
  // explicitly.
  if (at == nullptr || *c == 0) return 0;
  // Stepping down adds n - 1 instead of subtracting 1, which keeps the index from going negative:
  // with the 12 characters of the signed cycle, 0 steps down to index 11, the point.
  const int n = static_cast<int>(std::strlen(cycle));
  *c = static_cast<unsigned char>(cycle[(at - cycle + (dir > 0 ? 1 : n - 1)) % n]);
  return 1;
}

int VCmpDigitSet::incDigitVal(unsigned char* c) const { return stepDigit(c, 1); }
int VCmpDigitSet::decDigitVal(unsigned char* c) const { return stepDigit(c, -1); }

void VCmpDigitSet::checkBlankChar() {
  const unsigned i = cursor_info.caretIndex();
  if (i >= static_cast<unsigned>(length)) return;
  if (blank(text[i]) || (text[i] == '*' && isKeyOnlyStarModel())) text[i] = '0';
}

// The stepped text is not judged here, so a misplaced sign or point can stand in the field until
// dealEnter checks it.
int VCmpDigitSet::stepUnderCaret(int dir) {
  if (!isInputNow()) return 0;
  const unsigned i = cursor_info.caretIndex();
  if (i >= static_cast<unsigned>(length) || !stepDigit(&text[i], dir)) return 0;
  VMsg::keyHoldProg.validateKeyHold(1);
  setRefreshState(kRefreshChanged);
  return 1;
}

int VCmpDigitSet::doUp() { return stepUnderCaret(1); }
int VCmpDigitSet::doDown() { return stepUnderCaret(-1); }

// On the step models this key changes the digit and leaves the caret where it is. It returns 1
// even when the cell did not change.
int VCmpDigitSet::doNext() {
  if (!isInputNow()) return 0;
  if (isStepModel()) {
    doUp();
    return 1;
  }
  cursor_info.rightMovOneChar();
  return caretMoved();
}

// Since doNext does not move the caret on the step models, this key wraps from the first cell to
// the right end, so that one key reaches all the cells.
int VCmpDigitSet::doPrev() {
  if (!isInputNow()) return 0;
  if (isStepModel() && cursor_info.caretIndex() == 0)
    cursor_info.movToRight();
  else
    cursor_info.leftMovOneChar();
  return caretMoved();
}

int VCmpDigitSet::caretMoved() {
  checkBlankChar();
  setRefreshState(kRefreshChanged);
  return 1;
}

// The 1 says that the key was used, even when dealEnter refuses the text.
int VCmpDigitSet::doExe() {
  if (!isInputNow()) return 0;
  dealEnter();
  return 1;
}

int VCmpDigitSet::doEsc() {
  if (!isInputNow()) return 0;
  dealEsc();
  return 1;
}

// ---- limits ----

int VCmpDigitSet::getLimits() {
  const VCommParts* const pair = regs[kGroupLimits].part;
  if (pair == nullptr) return 1;
  uint8_t buf[kLimitPairBytes] = {};
  if (pair->readFromComBuf(buf) != 1) return 0;
  const VRegBuf e(pair->addr, static_cast<const void*>(buf), static_cast<unsigned>(getBytes(pair->addr) / 2));
  const auto lower = static_cast<uint32_t>(e[0]), upper = static_cast<uint32_t>(e[1]);
  if (lower == trait.ls && upper == trait.hs) return 1;
  trait.ls = lower;
  trait.hs = upper;
  return 2;
}

// Checks the shape before the limits, so a malformed text is reported as such even when the limits
// cannot be read. The judge works on a copy of `value`, and `out` is written only for a legal
// text. The :: picks the free functions over the members of the same name.
int VCmpDigitSet::isDataLegal(RecvDigitDat* out) {
  const DigitEditText t = editText();
  if (::checkInvalidBlankChar(t) || ::checkFmtValid(t) < 0) return kDigitMalformed;
  if (getLimits() == 0) return kDigitNoLimits;
  RecvDigitDat r = value;
  const int j = judgeDigitText(t, judgeArgs(), r);
  if (j == kDigitLegal && out != nullptr) *out = r;
  return j;
}

int VCmpDigitSet::storeLimits() {
  const DigitLimitTexts l = makeLimitTexts(judgeArgs());
  VLwObj& lw = VLwObj::Instance();
  lw.setNumInputMaxVal(l.upperVal);
  lw.setNumInputMinVal(l.lowerVal);
  // One byte longer than the copied texts, so that they end in 0 even when they fill their whole
  // length.
  char up[DigitLimitTexts::kTextBytes + 1] = {}, low[DigitLimitTexts::kTextBytes + 1] = {};
  std::memcpy(up, l.upper, DigitLimitTexts::kTextBytes);
  std::memcpy(low, l.lower, DigitLimitTexts::kTextBytes);
  lw.setNumInputMaxTxt(up);
  lw.setNumInputMinTxt(low);
  return 1;
}
