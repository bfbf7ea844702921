// The keypad keys for the entry in progress, from a function key or the keyboard; while pinyin
// letters are typed, backspace and clear act on the letters.
#include <cctype>
#include <cstring>

#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

namespace {

// An end of -1 means no selection; selectKey sets both ends together.
bool selecting() { return cursor_info.selStart != -1 && cursor_info.selEnd != -1; }

// A p outside 0-7 moves nothing but still gives 1, so keyboardInput publishes the text all the
// same.
int caretKey(VCmpInput& e, int p) {
  VCursorInfo& c = cursor_info;
  switch (p) {
    case 0:
      c.upMovOneChar();
      break;
    case 1:
      c.downMovOneChar();
      break;
    case 2:
      c.leftMovOneChar();
      break;
    case 3:
      c.rightMovOneChar();
      break;
    case 4:
      c.movToLeft();
      break;
    case 5:
      c.movToRight();
      break;
    case 6:
      c.movToStart();
      break;
    case 7:
      c.movToEnd();
      break;
    default:
      break;
  }
  if (selecting()) e.setRefreshState(VCmpBase::kRefreshChanged);
  return 1;
}

// Starting puts both ends on the caret index, so selecting() is true at once although the two ends
// are still equal.
int selectKey(VCmpInput& e, int p) {
  VCursorInfo& c = cursor_info;
  if (p == 0) {
    e.setRefreshState(VCmpBase::kRefreshChanged);
    c.selStart = c.selEnd = static_cast<int32_t>(c.caretIndex());
  } else {
    // The test has to come before the reset: afterwards selecting() is false and no refresh would
    // be requested.
    if (selecting()) e.setRefreshState(VCmpBase::kRefreshChanged);
    c.selStart = c.selEnd = -1;
  }
  return 1;
}

// A clipboard operation that returns 0 gives 2 without a refresh; a p outside 0-2 leaves ok at 1
// and counts as done.
int clipboardKey(VCmpInput& e, int p) {
  int ok = 1;
  switch (p) {
    case 0:
      ok = cursor_info.copyTextToBuf();
      break;
    case 1:
      ok = cursor_info.cutTextToBuf();
      break;
    case 2:
      ok = cursor_info.pasteTextFromBuf();
      break;
    default:
      break;
  }
  if (ok == 0) return 2;
  e.setRefreshState(VCmpBase::kRefreshChanged);
  return 1;
}

// Pinyin gets only letters that are lower case after caps lock is applied: with caps lock on, a
// becomes A, fails the letter test and goes to inputASC. The range test is needed because islower
// takes only unsigned char values and EOF.
int charKey(VCmpInput& e, int c) {
  const bool caps = VLwObj::Instance().readLBDat(sysreg::kLbCapsLock, 1) == 1;
  const int mapped = caps ? VCmpFunction::capsChar(c) : c;
  const bool letter = mapped >= 0 && mapped <= 0xFF && std::islower(mapped) != 0;
  int r;
  if (e.isUnicodeTxt())
    r = e.inputUnicode(mapped);
  else if ((hzkSpellInfo.flags & VSpellInfo::kSwitchOn) != 0 && letter)
    r = e.inputHzk(c);
  else
    r = e.inputASC(mapped);
  if (r == 1) e.outPutEditor();
  return r;
}

}  // namespace

int VCmpFunction::keyboardInput(int code, int p) {
  if (code < kFnKeypadFirst || code > kFnKeypadLast) return 0;
  VCmpInput* const e = VCmpInput::current();
  if (e == nullptr) return 0;
  const bool spelling = hzkSpellInfo.letters[0] != 0;
  // Caret, selection and clipboard keys act only in multi-line editing: a paste would otherwise
  // put unchecked text into a single-line (numeric) entry.
  if (code >= kKeyCaret && (cursor_info.flags & VCursorInfo::kMultiLine) == 0) return 2;
  switch (code) {
    case kKeyEnter: {
      // The window is asked for the next entry whatever dealEnter returned; only the publishing
      // depends on r being 1.
      const int r = e->dealEnter();
      if (e->isSeqValid())
        if (VWinIf* w = e->ownerWin()) w->inputNext(e);
      if (r == 1) e->outPutEditor();
      return r;
    }
    case kKeyBackspace:
      if (spelling)
        hzkSpellInfo.doBackSpace();
      else
        e->dealBackSpace();
      e->outPutEditor();
      return 1;
    case kKeyClear:
      if (spelling)
        hzkSpellInfo.clrSpellInputBuf();
      else
        e->dealClear();
      e->outPutEditor();
      return 1;
    // Esc has no spelling branch: it goes to the entry even while pinyin letters are typed.
    case kKeyEsc:
      e->dealEsc();
      e->outPutEditor();
      return 1;
    case kKeyChar:
      return charKey(*e, p);
    default: {
      const int r = code == kKeyCaret    ? caretKey(*e, p)
                    : code == kKeySelect ? selectKey(*e, p)
                                         : clipboardKey(*e, p);
      if (r == 1) e->outPutEditor();
      return r;
    }
  }
}

// A code found in kKeys gives the kShifted value at the same index, so the two tables must stay
// aligned. Others are upper-cased, as 0x61 to 0x41; codes outside 0-255 come back unchanged
// because toupper does not take them.
int VCmpFunction::capsChar(int c) {
  // Searched from the last pair towards the first.
  static constexpr uint8_t kKeys[20] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,
                                        0x60, 0x5B, 0x5D, 0x5C, 0x2F, 0x3B, 0x27, 0x2D, 0x2C, 0x2E};
  static constexpr uint8_t kShifted[20] = {0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29,
                                           0x7E, 0x7B, 0x7D, 0x7C, 0x3F, 0x3A, 0x22, 0x5F, 0x3C, 0x3E};
  for (int i = 19; i >= 0; --i)
    if (kKeys[i] == c) return kShifted[i];
  return c >= 0 && c <= 0xFF ? std::toupper(c) : c;
}
