/*
 * Lets one entry in the whole program take input at a time: the shared record oldInputMsg names
 * the current component, and starting, ending and querying input go through it. The constructor
 * and the tail readers load the project record, and later steps depend on the option words found
 * there. tryStartInput ends the entry holding the record, opens its own keypad window and then
 * claims the record; tryEndInput, quitInput and the destructor release it through the free
 * finishInput. Painting lays the picture down first, then the typed text from the text plane or
 * the edit image, then the caret. Component kinds build on this by overriding the editing slots at
 * the end.
 */
#include "gui/components/VCmpInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"
#include "shared/byteio.h"

// Needs KeypadRecord::kSize readable bytes at p. The last three words are signed, so a stored
// 0xFFFFFFFF becomes -1.
KeypadRecord KeypadRecord::decode(const uint8_t* p) {
  KeypadRecord k;
  k.options = byteio::get_u32le(p);
  k.winNo = static_cast<int32_t>(byteio::get_u32le(p + 4));
  k.horizontal = static_cast<int32_t>(byteio::get_u32le(p + 8));
  k.vertical = static_cast<int32_t>(byteio::get_u32le(p + 12));
  return k;
}

void KeypadRecord::encode(uint8_t* p) const {
  byteio::put_u32le(p, options);
  byteio::put_u32le(p + 4, static_cast<uint32_t>(winNo));
  byteio::put_u32le(p + 8, static_cast<uint32_t>(horizontal));
  byteio::put_u32le(p + 12, static_cast<uint32_t>(vertical));
}

namespace {

// The new start of a span [a, b] placed in [s0, s1].
int placeSpan(int place, int a, int b, int s0, int s1) {
  // Both ends of a span are inclusive, so its length is b - a + 1. For a span 10..109 on a screen
  // 0..319, kCentre gives 159 - 50 = 109 and kEnd gives 319 - 99 = 220, which puts the last pixel
  // on 319.
  switch (place) {
    case KeypadRecord::kStart:
      return s0;
    case KeypadRecord::kCentre:
      return (s0 + s1) / 2 - (b - a + 1) / 2;
    case KeypadRecord::kEnd:
      return s1 - (b - a);
    default:
      // An unlisted placement leaves the window where its own record puts it on this axis.
      return a;
  }
}

}  // namespace

VRect KeypadRecord::place(const VRect& w, const VRect& s) const {
  const int left = placeSpan(horizontal, w.left, w.right, s.left, s.right);
  const int top = placeSpan(vertical, w.top, w.bottom, s.top, s.bottom);
  return VRect(left, top, w.width(), w.height());
}

// Ends whichever entry is current, without asking which one. It neither closes a keypad window nor
// requests a redraw, so callers do that themselves where it is needed.
void finishInput() {
  oldInputMsg.clear();
  VLwObj& lw = VLwObj::Instance();
  const uint8_t zeros[32] = {};
  lw.storeInputContent(zeros);
  lw.resetInputLocalBit();
  cursor_info.cancel();
  hzkSpellInfo.flags &= ~VSpellInfo::kEntryActive;
  hzkSpellInfo.endSpellMode();
}

// ---- the entry class ----

namespace {

constexpr int kBuffered = 1;  // the part's flag bit: read through the window register buffer
constexpr uint32_t kLetterMax = 30;

uint32_t formatVersion() { return glob_start_area.formatVersion(); }

bool noCaretModel() {
  const int m = panelModel();
  return (m >= 52 && m <= 55) || m == 232;
}

// Shifting all four edges alike keeps the size, so an empty rectangle stays empty.
VRect moved(const VRect& r, int dx, int dy) {
  return VRect::fromEdges(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

}  // namespace

VCmpInput::VCmpInput(int recordOffset) : VCmpBitmode(recordOffset) {
  const int at = kindFieldsAt();
  if (formatVersion() <= kActivationUpToVersion) {
    // The group owns its part, so one already there is deleted before being replaced; deleting
    // null does nothing.
    delete regs[kGroupActivation].part;
    regs[kGroupActivation].part = new VCommParts(at, kBuffered);
  }
  const PrjBytes f;
  // The defaults describe an empty rectangle, for which no edit image is made. The loop below puts
  // a default back for each edge that cannot be read.
  int16_t e[4] = {0, 0, -1, -1};
  for (int i = 0; i < 4; ++i)
    if (!f.i16(int64_t{at} + VRegAddr::kSize + 2 * i, &e[i])) e[i] = i < 2 ? 0 : -1;
  editRect = VRect::fromEdges(e[0], e[1], e[2], e[3]);
  // The edit image is as large as its rectangle: one larger than the screen is never drawn whole.
  if (!editRect.isEmpty() && fitsScreen(editRect))
    editImage.init(editRect.width(), editRect.height(), system_info.colorBits, 0);
  // Leaves the file at the kind's own fields, wherever the reads above moved it.
  if (pfile != nullptr) std::fseek(pfile, kindRecordAt(), SEEK_SET);
  flags |= kShown | kFocusable;
  setRefreshState(kRefreshWait);
}

VCmpInput::~VCmpInput() {
  // The saved record must not keep pointing at a destroyed component, so a current entry ends its
  // input first.
  if (isInputNow()) {
    ::finishInput();
    // Works after the record is cleared, because the window number comes from this entry's own
    // keypad record.
    closeKeyWin();
  }
  // Takes the node out of the window's input list before its memory goes; a node in no list is
  // linked to itself.
  seqNode.unlink();
  editImage.freeMem();
}

// ---- options and the current entry ----

bool VCmpInput::isRevsBytes() const {
  return options.isRevsBytes(VLwObj::Instance().readLBDat(sysreg::kLbSwapTextBytes, 1) != 0);
}

bool VCmpInput::isRevsWords() const {
  const VCommParts* m = theReg();
  return options.isRevsWords(m != nullptr ? m->addr.elemBytes : 0);
}

// The kind is tested as well as the pointer, since the record can also hold something other than
// an entry.
bool VCmpInput::isInputNow() const {
  return oldInputMsg.kind == VHoldMsg::kEntry && oldInputMsg.component == this;
}

VCmpInput* VCmpInput::current() {
  if (oldInputMsg.kind != VHoldMsg::kEntry) return nullptr;
  // Null also when the recorded component is of another class; tryStartInput handles that case in
  // its second branch.
  return dynamic_cast<VCmpInput*>(oldInputMsg.component);
}

// The flag lives in the shared record, not in the entry, so it describes the current input only
// and starts at 0 with each new one.
bool VCmpInput::edited() { return oldInputMsg.word2 != 0; }
void VCmpInput::setEdited(bool e) { oldInputMsg.word2 = e ? 1 : 0; }

// ---- record parts ----

int VCmpInput::initWriteReg(int offset) {
  if (!hasWriteReg()) return 0;
  delete regs[kGroupWrite].part;
  // Flag 0, unlike kBuffered, means the part is not read through the window register buffer.
  regs[kGroupWrite].part = new VCommParts(offset, 0);
  return regs[kGroupWrite].part != nullptr ? 1 : 0;
}

VCommParts* VCmpInput::getWriteReg() const {
  if (hasWriteReg() && regs[kGroupWrite].part != nullptr) return regs[kGroupWrite].part;
  return theReg();
}

// The option words must be loaded before this call, because initWriteReg consults them. A failed
// read leaves the field concerned as it was, and the result is still 1.
int VCmpInput::readTail(int offset) {
  if (formatVersion() < kTailFromVersion) return 0;
  const PrjBytes f;
  uint8_t b[KeypadRecord::kSize];
  if (LoadFromHmiFile(offset, b, sizeof b) >= 1) keypad = KeypadRecord::decode(b);
  initWriteReg(offset + 4);
  int32_t seq = 0;
  // The sequence number lies behind the write register's bytes, which take up their space even
  // when the option for that register is off.
  if (f.i32(int64_t{offset} + 4 + VRegAddr::kSize, &seq)) sequence = static_cast<uint32_t>(seq);
  if (pfile != nullptr) std::fseek(pfile, offset + kTailSize, SEEK_SET);
  return 1;
}

// Each block exists only from its own format on, so the offset advances only past blocks that are
// present. In format 26 the text word is at the given offset, the sound record 4 bytes on, the
// control block behind that, and the tail 16 bytes after the control block's start.
void VCmpInput::readTextKindTail(int at) {
  const uint32_t version = formatVersion();
  if (version >= kTextOptionsFromVersion) {
    int32_t t = 0;
    if (PrjBytes().i32(at, &t)) options.text = static_cast<uint32_t>(t);
    at += 4;
  }
  if (static_cast<int>(version) > kAudioAboveVersion) {
    initAudioInf(at);
    at += VAudioInf::kSize;
  }
  if (version > CmpCtrlOffsets::kAboveVersion) {
    initCtrlCmpInf(at);
    at += kControlBlockSize;
  }
  readTail(at);
}

// ---- the input cycle ----

int VCmpInput::isTrigInputActive() {
  const VCmpInput* cur = current();
  if (VLwObj::Instance().readLBDat(sysreg::kLbEntryInterlock, 1) != 0 && cur != nullptr && cur != this)
    return 0;
  if (formatVersion() <= kActivationUpToVersion) {
    const VCommParts* a = regs[kGroupActivation].part;
    if (a == nullptr) return 0;
    // Its first bit, whatever its status: a register without a buffer slot reads as 0.
    uint8_t buf[1] = {};
    a->syncReadComBuf(buf, sizeof buf, ownerWin() != nullptr ? ownerWin()->winNo() : -1);
    // The buffer starts zeroed, so a read that delivers nothing counts as inactive.
    return buf[0] & 1;
  }
  return isEnable() != 0 ? 1 : 0;
}

int VCmpInput::tryStartInput() {
  if (isInputNow()) return 0;
  // The previous entry must be ended before the record is claimed below, because finishInput
  // clears that record.
  if (VCmpInput* other = current()) {
    // The other entry's typed text is discarded: it shows its register value again.
    other->setRefreshState(kRefreshChanged);
    ::finishInput();
    // Two entries with the same keypad number share the window, so it is left open when input
    // passes between them.
    if (other->keypad.keypadNo() != keypad.keypadNo()) other->closeKeyWin();
  } else if (oldInputMsg.kind == VHoldMsg::kEntry) {
    ::finishInput();
  }
  // Only -1, a keypad allowed but no window set, leads to the position bits. A result of 0 does
  // neither, and the entry still becomes current.
  if (openKeyWin() == -1) {
    // The centre is in window coordinates, and the operating window's corner is added to it. A
    // frame 100..199 in a window at left 40 gives 149 + 40 = 189.
    VPoint p((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    if (VWinIf* w = ownerWin()) {
      const VRect op = w->objOperWin()->frame;
      p = VPoint(p.x + op.left, p.y + op.top);
    }
    VLwObj::Instance().setInputLocalBit(p);
  }
  oldInputMsg.kind = VHoldMsg::kEntry;
  oldInputMsg.word2 = 0;
  oldInputMsg.window = ownerWin();
  oldInputMsg.component = this;
  return 1;
}

// On false, *out is left untouched.
bool VCmpInput::keypadRect(VRect* out) const {
  const VScrIf& scr = *VScrIf::screen();
  VRect win;
  if (!scr.winRecordFrame(keypad.winNo, &win)) return false;
  *out = keypad.place(win, scr.frame);
  return true;
}

int VCmpInput::openKeyWin() {
  if (!isKeyBdValid()) return 0;
  // Also covers a recorded window number that is itself negative.
  if (keypad.keypadNo() < 0) return -1;
  VRect r;
  if (!keypadRect(&r)) return 0;
  VWinIf* const owner = ownerWin();
  VWinIf* const from = owner != nullptr ? owner->objOperWin() : nullptr;
  if (from == nullptr) return 0;
  // The sub-window's rectangle is given in its parent's coordinates.
  const VRect local = moved(r, -from->frame.left, -from->frame.top);
  return from->creatSubWin(keypad.winNo, local) != nullptr ? 1 : 0;
}

int VCmpInput::closeKeyWin() const {
  if (!isKeyBdValid() || keypad.keypadNo() < 0) return -1;
  VWinIf* const w = VScrIf::screen()->FindPopMWin(keypad.winNo);
  if (w == nullptr) return 0;
  // The close is only posted, so the window may still exist when this returns.
  postLastMsg(w, kPmCloseWin, 0, 0);
  return 1;
}

// Call it only for the current entry: that is not checked here, and finishInput would end
// whichever entry holds the record.
int VCmpInput::tryEndInput() {
  if (isTrigInputActive() != 0) return 0;
  ::finishInput();
  closeKeyWin();
  setRefreshState(kRefreshWait);
  return 1;
}

// ---- the input order ----

void VCmpInput::insertSeqNd(VListHead* head) {
  if (head == nullptr || !isSeqValid()) return;
  // Unlinking first makes a repeated call move the node instead of linking it twice.
  seqNode.unlink();
  for (VListHead* n = head->next; n != head; n = n->next) {
    // The strict comparison keeps equal numbers in order of insertion: a further 3 put into 1, 3,
    // 5 lands behind the existing 3 and before 5. This relies on the list already being sorted.
    if (fromSeqNode(n)->sequence > sequence) {
      n->addBack(&seqNode);
      return;
    }
  }
  // Reached when no greater number exists, which includes an empty list, where head->next is head
  // itself.
  head->addBack(&seqNode);
}

void VCmpInput::enterInputList(VListHead* inputList, VCmpBase* entry) {
  if (auto* e = dynamic_cast<VCmpInput*>(entry); e != nullptr && inputList != nullptr)
    e->insertSeqNd(inputList);
}

int VCmpInput::confirmEnter(VCmpBase* c) {
  auto* e = dynamic_cast<VCmpInput*>(c);
  return e != nullptr ? e->dealEnter() : 0;
}

int VCmpInput::confirmEsc(VCmpBase* c) {
  if (auto* e = dynamic_cast<VCmpInput*>(c)) e->dealEsc();
  return 1;
}

int VCmpInput::confirmActive(VCmpBase* c) {
  auto* e = dynamic_cast<VCmpInput*>(c);
  return e != nullptr ? e->isTrigInputActive() : 0;
}

// ---- slots ----

int VCmpInput::dealButtonUp() {
  // If the press already made this entry current, the release must not start it a second time.
  if (!isInputNow()) dealButtonDown();
  dispState(0);
  return 1;
}

int VCmpInput::dispState(int state) {
  // paint chooses between text plane and edit image by this colour, so a change of look must not
  // alter it.
  const uint32_t keep = txtAlpha.fontColour;
  const int r = VCmpBitmode::dispState(state);
  txtAlpha.fontColour = keep;
  return r;
}

void VCmpInput::display() {
  editImage.clrMemory();
  dispState(0);
}

VOpConfirmCtrl VCmpInput::getOpCnfmInf() const {
  VOpConfirmCtrl c = VCmpBitmode::getOpCnfmInf();
  c.flags |= VOpConfirmCtrl::kEntry;
  // The base counts maxConfirmTime, which is 0 for a press: a confirmation started for the entry
  // (its Enter) counts the entry's own time, or it would never run out.
  c.remaining = entryConfirmTime() * 10;
  return c;
}

void VCmpInput::go2Init() {
  setRefreshState(kRefreshWait);
  lastValue = 0;
  editImage.clrMemory();
  // A zero colour makes paint fall back to the edit image, which was just cleared.
  txtAlpha.fontColour = 0;
}

void VCmpInput::inverseDispMemEx(VMemory& m) { m.inverseRect(editRect); }

// The edit image comes back cleared, while the text plane is handed over as doTtfAlpha left it.
VMemory* VCmpInput::getInnerMem(const VFont& font, const VRect& rect) {
  if (doTtfAlpha(font, rect)) return drawObj.curMem;
  editImage.clrMemory();
  return &editImage;
}

VRect VCmpInput::editRectInWindow() const { return moved(editRect, frame.left, frame.top); }

int VCmpInput::paint(VKvWidget* target) {
  const VRect visible = paintedPart(target);
  if (visible.isEmpty()) return 0;

  const VMemory* src = &image;
  VMemory copy;
  // The focus and forbid marks are drawn on a copy, made only when one of the two states applies.
  if (flags & (kFocused | kDisabled)) {
    copy = image;
    src = &copy;
    if (flags & kFocused) {
      // The frame inverted, the edit area shown as it is.
      copy.inverseRect(VRect(0, 0, frame.width(), frame.height()));
      // A second inversion cancels the first inside the edit area.
      copy.inverseRect(editRect);
    }
    if (flags & kDisabled) {
      // drawObj is shared, so its target is put back after the sign is drawn.
      VMemory* const keep = drawObj.curMem;
      drawObj.curMem = &copy;
      drawForbidSign(drawObj, forbidSignRect(frame.width(), frame.height()));
      drawObj.curMem = keep;
    }
  }
  const VRect edit = editRectInWindow();
  const bool caret = isInputNow() && !noCaretModel();
  for (int i = 0;; ++i) {
    const VRect* d = target->getDirtyRect(i);
    if (d == nullptr) break;
    const VRect clip = *d & visible;
    if (clip.isEmpty()) continue;
    doAlphaPaint(*src, target->image, clip, frame, 0);
    // The hidden blink phase leaves out the text only; picture and caret are still painted.
    if ((flags & kBlinkPhase) == 0) {
      const VRect e = clip & edit;
      if (txtAlpha.fontColour != 0 && txtAlpha.alpha != nullptr) {
        blendTextAlpha(target->image, clip);
      } else if (!e.isEmpty() && editImage.data != nullptr) {
        // The source point is the clip's distance from the edit area's corner: with the clip
        // starting at x 130 and the edit area at 120, copying begins at column 10 of the edit
        // image.
        bitBlt(editImage, target->image, VPoint(e.left - edit.left, e.top - edit.top), e.topLeft(), e.width(),
               e.height(), RopTransparent, nullptr);
      }
    }
    // Comes last so that the caret lies over picture and text.
    if (caret) cursor_info.copyCursorBufTo(target->image, clip);
  }
  return 1;
}

int VCmpInput::collectPrintData(VMemory& out, int mode) {
  const int r = printFace(out, mode, 0);
  if ((mode & kPrintText) == 0 || editImage.data == nullptr) return r;
  const VRect s = screenRect();
  const VRect at =
      moved(VRect(0, 0, editImage.width, editImage.height), s.left + editRect.left, s.top + editRect.top);
  VMemory face = editImage;
  if (mode & kPrintMono) face.threshold();
  bitBlt(face, out, VPoint(0, 0), at.topLeft(), at.width(), at.height(), RopTransparent, nullptr);
  return 1;
}

// ---- what the kinds share ----

void VCmpInput::quitInput() {
  ::finishInput();
  closeKeyWin();
}

void VCmpInput::startCaret(unsigned char* text, const VFont& font, int length) {
  const VSize c = font.charSize('0', CharEncWestern);
  const VRect caret(0, 0, c.width, editRect.height());
  // A negative length is raised to 0 before the conversion, which would otherwise turn -1 into a
  // huge unsigned count.
  const auto n = static_cast<unsigned>(std::max(length, 0));
  cursor_info.setCorsorInfo(ownerWin(), this, text, font, caret, editRectInWindow(), 1, n, 1, 0, 0, 0);
}

// AddWrRegItem takes the order over, so it must not be used or deleted here. For a networked
// register a result of 1 means queued, not yet written.
int VCmpInput::writeWords(const int* words, int n) const {
  const VCommParts* const w = getWriteReg();
  if (w == nullptr) return 0;
  return AddWrRegItem(getWrRegInf(w->addr, words, n, kWriteCode));
}

void VCmpInput::tellWindow(int msg) const { ModeSetCmpWinRecord::dealMsgFromWin(ownerWin(), msg); }

// ---- editing slots: the kinds override ----

int VCmpInput::inputHzk(int letter) {
  char* const l = hzkSpellInfo.letters;
  // The index stops at 30, which leaves byte 31 for the terminator. With 31 letters present, the
  // next one overwrites the letter at index 30.
  const size_t at = std::min<size_t>(std::strlen(l), kLetterMax);
  l[at] = static_cast<char>(letter);
  l[at + 1] = 0;
  // The zero fill clears the bytes behind the letters, so no remains of a longer spelling are
  // published.
  uint8_t text[32] = {};
  std::memcpy(text, l, std::strlen(l));
  VLwObj::Instance().storeSpellContent(text);
  hzkSpellInfo.updateHzkBySpell();
  return kTaken;
}

int VCmpInput::inputUnicode(int) { return kRefused; }
int VCmpInput::inputOrientChar(int) { return kRefused; }
// Reports the character as taken although nothing is stored, so a kind that does not override this
// swallows it, while the two slots above refuse.
int VCmpInput::inputASC(int) { return kTaken; }
int VCmpInput::dealEnter() { return 1; }
void VCmpInput::dealBackSpace() {}
void VCmpInput::dealClear() {}
void VCmpInput::dealEsc() {}
void VCmpInput::outPutEditor() {}
