#include "gui/components/VCmpNotepad.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMsg.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpTextSet.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VWinIf.h"

namespace {

bool lb(int address) { return VLwObj::Instance().readLBDat(address, 1) != 0; }

}  // namespace

VCmpNotepad::VCmpNotepad(int recordOffset) : VCmpInput(recordOffset) {
  const PrjBytes f;
  int at = kindRecordAt();
  uint8_t b[VFont::kSize];
  if (f.at(at, b, sizeof b)) font = VFont::decode(b);
  at += VFont::kSize;
  uint16_t n = 0, l = 0;
  if (f.u16(at, &n)) lineCount = n;
  if (f.u16(at + 2, &l)) lineLength = l;
  at += 4;
  readTextKindTail(at);

  // A font of no height or higher than the edit area would give no visible line: one line shows.
  const int fh = font.height;
  visible = fh > 0 ? editRect.height() / fh : 0;
  if (options.visibleLines() != 0) visible = options.visibleLines();
  if (visible <= 0) visible = 1;

  const uint64_t bytes = uint64_t{lineCount} * lineLength;
  if (bytes > 0 && bytes <= kMaxTextBytes) {
    buffer = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(bytes)));
    if (buffer != nullptr) std::memset(buffer, 0, static_cast<size_t>(bytes));
  }
}

VCmpNotepad::~VCmpNotepad() {
  // The caret points into the buffer: the input ends before it goes.
  if (isInputNow()) quitInput();
  if (buffer != nullptr) VFreeSysHeap(buffer, lineLength * lineCount);
  buffer = nullptr;
}

void VCmpNotepad::swapOrder(uint8_t* p, uint32_t n) const {
  const int k = static_cast<int>(n);
  if (isRevsBytes()) ReverseBytes(p, k);
  if (isRevsWords()) ReverseWords(p, k);
  if (isRevsWord()) ReverseWords(p, k);
}

void VCmpNotepad::closeSelection() {
  if (cursor_info.selStart == -1 || cursor_info.selEnd == -1) return;
  cursor_info.selStart = cursor_info.selEnd = -1;
  setRefreshState(kRefreshChanged);
}

uint32_t VCmpNotepad::caretAt() const {
  const uint32_t total = textBytes();
  const uint32_t i = cursor_info.caretIndex();
  return total == 0 ? 0 : std::min(i, total - 1);
}

int VCmpNotepad::typed() {
  setRefreshState(kRefreshChanged);
  return kTaken;
}

// ---- the press ----

int VCmpNotepad::dealButtonDown() {
  if (buffer == nullptr || isTrigInputActive() == 0) return kBeepRefused;
  if (tryStartInput() != 0) {
    const VRect caret(0, 0, font.charSize('0', CharEncWestern).width, bandHeight());
    cursor_info.setCorsorInfo(ownerWin(), this, buffer, font, caret, editRectInWindow(), lineCount,
                              lineLength, static_cast<unsigned>(visible), firstLine, 1, 1);
    cursor_info.setTextMode(isUnicodeTxt(), isExAsc());
    hzkSpellInfo.startSpellMode(this);
    cursor_info.movToStart();
  } else {
    // The touched character: the point made relative to the component, then to its edit area.
    const VWinIf* const w = ownerWin();
    const VPoint origin(frame.left + (w != nullptr ? w->frame.left : 0) + editRect.left,
                        frame.top + (w != nullptr ? w->frame.top : 0) + editRect.top);
    cursor_info.moveTo(tranToDestCoord(origin, curMsg.point()));
    if (cursor_info.selStart != -1 && cursor_info.selEnd != -1) setRefreshState(kRefreshChanged);
  }
  dispState(1);
  playAudio();
  exeMacro();
  return 1;
}

// ---- typing ----

int VCmpNotepad::inputASC(int ch) {
  const uint32_t total = textBytes();
  if (total == 0) return kTaken;
  cursor_info.wipeOffSelectText();
  const uint32_t i = caretAt();
  // The last byte of the buffer is lost.
  std::memmove(buffer + i + 1, buffer + i, total - i - 1);
  buffer[i] = static_cast<uint8_t>(ch);
  cursor_info.rightMovOneChar();
  return typed();
}

int VCmpNotepad::inputOrientChar(int ch) {
  const uint32_t total = textBytes();
  if (total < 2) return kTaken;
  cursor_info.wipeOffSelectText();
  uint32_t i = caretAt();
  if (i < total - 1) {
    std::memmove(buffer + i + 2, buffer + i, total - i - 2);
  } else {
    i = total - 2;  // on the last byte: the character takes the last two
  }
  buffer[i] = static_cast<uint8_t>(ch);
  buffer[i + 1] = static_cast<uint8_t>(ch >> 8);
  cursor_info.rightMovOneChar();
  return typed();
}

int VCmpNotepad::inputUnicode(int ch) {
  inputOrientChar(ch);
  return kTaken;
}

void VCmpNotepad::dealBackSpace() {
  const uint32_t total = textBytes();
  if (total == 0) return;
  cursor_info.wipeOffSelectText();
  const uint32_t i = std::min(cursor_info.caretIndex(), total);
  if (i == 0) return;
  uint32_t n = isUnicodeTxt() || (i >= 2 && buffer[i - 1] >= 0xA0 && buffer[i - 2] >= 0xA0) ? 2 : 1;
  n = std::min(n, i);
  std::memmove(buffer + i - n, buffer + i, total - i);
  std::memset(buffer + total - n, 0, n);
  // One character left: the caret steps by bytes and lands on a character's first byte.
  for (uint32_t k = 0; k <= n && cursor_info.caretIndex() > i - n; ++k) cursor_info.leftMovOneChar();
  setRefreshState(kRefreshChanged);
}

void VCmpNotepad::dealClear() {
  if (buffer == nullptr) return;
  cursor_info.wipeOffSelectText();
  cursor_info.movToStart();
  std::memset(buffer, 0, textBytes());
  setRefreshState(kRefreshChanged);
}

void VCmpNotepad::dealEsc() {
  if (hzkSpellInfo.flags & VSpellInfo::kSwitchOn) {
    // Only pinyin mode ends; the input goes on.
    VLwObj::Instance().clrLBDat(sysreg::kLbPinyin, 1);
    return;
  }
  closeSelection();
  quitInput();
  if (buffer != nullptr) std::memset(buffer, 0, textBytes());
  setRefreshState(kRefreshChanged);
}

int VCmpNotepad::dealEnter() {
  const uint32_t total = textBytes();
  closeSelection();
  const VCommParts* const w = getWriteReg();
  int written = 0;
  if (total > 0 && w != nullptr && w->addr.elemBytes > 0) {
    // The write covers the register's bytes, at most the text.
    VRegAddr a = w->addr;
    const uint32_t bytes = std::min(static_cast<uint32_t>(std::max(getBytes(a), 0)), total);
    a.count = static_cast<int16_t>(bytes / a.elemBytes);
    swapOrder(buffer, total);
    written = a.count > 0 ? VComObj::sendDataDividePacks(a, buffer, VComObj::kChanMain) : 0;
    if (written != 1) swapOrder(buffer, total);  // back to screen order: the text stays
  }
  if (written != 1) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgTransmitFailed);
    return kRefused;
  }
  recOper();
  quitInput();
  std::memset(buffer, ' ', total);
  firstLine = 0;
  setRefreshState(kRefreshChanged);
  return kTaken;
}

void VCmpNotepad::outPutEditor() {
  uint8_t area[text_entry::kTextBytes] = {};
  if (buffer == nullptr) {
    VLwObj::Instance().storeInputContent(area);
    return;
  }
  const int n = static_cast<int>(std::min<uint32_t>(textBytes(), text_entry::kTextBytes));
  text_entry::editorText(buffer, n, true, lb(sysreg::kLbSwapTextBytes), lb(sysreg::kLbEntryLeftAlign), area);
  VLwObj::Instance().storeInputContent(area);
}

// ---- refresh and drawing ----

int VCmpNotepad::isRefreshCmp() {
  if (isInputNow()) {
    if (tryEndInput() == 0 && (cursor_info.flags & VCursorInfo::kFirstLineChanged)) {
      // A page turn, by the caret or through LW 9170.
      cursor_info.flags &= ~VCursorInfo::kFirstLineChanged;
      firstLine = cursor_info.firstLine;
      setRefreshState(kRefreshChanged);
    }
    return 1;
  }
  const uint32_t total = textBytes();
  const VCommParts* const main = theReg();
  if (total == 0 || main == nullptr) return 1;
  // The register's bytes into scratch room of their own size; the text beyond them reads 0.
  const int regBytes = std::max(getBytes(main->addr), 1);
  auto* const scratch = static_cast<uint8_t*>(tempHeapObj.allocate(regBytes));
  if (scratch == nullptr) return 1;
  std::memset(scratch, 0, static_cast<size_t>(regBytes));
  readMajorAddressData(scratch, static_cast<size_t>(regBytes));
  const uint32_t n = std::min(static_cast<uint32_t>(regBytes), total);
  swapOrder(scratch, n);
  if (lb(sysreg::kLbAsciiText)) FilterAscii(scratch, static_cast<int>(n));
  bool same = std::memcmp(scratch, buffer, n) == 0;
  for (uint32_t i = n; same && i < total; ++i) same = buffer[i] == 0;
  if (!same || refreshState() == kRefreshWait) {
    std::memcpy(buffer, scratch, n);
    std::memset(buffer + n, 0, total - n);
    setRefreshState(kRefreshChanged);
  }
  tempHeapObj.freeCell(scratch);
  return 1;
}

int VCmpNotepad::update() {
  if (editImage.data == nullptr) return 0;
  editImage.clrMemory();
  if (buffer == nullptr) return 1;
  const int h = bandHeight();
  const int w = editImage.width;
  VMemory* const keep = drawObj.curMem;
  for (int k = 0; k < visible && h > 0; ++k) {
    const uint32_t line = firstLine + static_cast<uint32_t>(k);
    if (line >= lineCount) break;  // no line past the text
    if ((k + 1) * h > editImage.height) break;
    VMemory band(w, h, editImage.getCurBufPtr(0, k * h), editImage.bitsPerPixel);
    drawObj.curMem = &band;
    const uint8_t* const text = buffer + size_t{line} * lineLength;
    const VRect r(0, 0, w, h);
    if (isUnicodeTxt()) {
      std::vector<uint16_t> units(lineLength / 2);
      for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<uint16_t>(text[2 * i] | (text[2 * i + 1] << 8));
      if (!units.empty())
        dispOneLineUnicodeStr(drawObj, units.data(), font, r, static_cast<int>(units.size()), 1);
    } else {
      dispOneLineString(drawObj, text, font, r, static_cast<int>(lineLength),
                        isExAsc() ? kTxtAddGap | kTxtWesternOnly : kTxtAddGap);
    }
  }
  drawObj.curMem = keep;
  if (isInputNow()) {
    VRect sel[3];
    const int n = cursor_info.loadSelectRect(sel);
    const VRect all(0, 0, editImage.width, editImage.height);
    for (int i = 0; i < n; ++i) {
      const VRect r = sel[i] & all;
      if (!r.isEmpty()) editImage.inverseRect(r);
    }
  }
  return 1;
}
