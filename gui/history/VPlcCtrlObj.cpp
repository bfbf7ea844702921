/*
 * Lets a PLC operate the panel through watched registers. initPlcCtrlList builds the action table
 * from the project, and refreshPlcCtrl walks it: updatePlcCtrlStatus compares each register with
 * lastValue and acts itself, or hands over to exePlcCtrlFunc or, for block commands, to
 * exePlcCtrlFuncPlcCtl. Acknowledgements are written to the watched register itself, so they come
 * back as a further change that the same code has to ignore. The table and its count are static
 * and are replaced together on a reload.
 */
#include "gui/history/VPlcCtrlObj.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpMessage.h"
#include "gui/media/VAudio.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VPrintItem.h"
#include "gui/widget/VScrIf.h"
#include "gui/widget/VWinIf.h"
#include "shared/byteio.h"

VPlcCtrlObj* VPlcCtrlObj::pPlcCtrlTab = nullptr;
uint32_t VPlcCtrlObj::plc_ctrl_amount = 0;

namespace {

constexpr int kRealTimeRead = 4;
constexpr int kRealTimeWrite = 5;
constexpr int kChannel = 0;
// Limits the count read from the file before it sizes the allocations; the offsets then take at
// most 256 KiB.
constexpr int32_t kMaxActions = 65536;
// The panel's word spaces of the block commands: odd commands copy with 253, even ones with 255.
constexpr uint8_t kBlockOddSpace = 253;
constexpr uint8_t kBlockEvenSpace = 255;

// Width 0 is a bit register. A width other than 0, 1 or 2 reads four bytes, so callers pass a
// buffer of at least four.
uint32_t elemValue(const uint8_t* p, int elemBytes) {
  switch (elemBytes) {
    case 0:
      return p[0] & 1u;
    case 1:
      return p[0];
    case 2:
      return byteio::get_u16le(p);
    default:
      return byteio::get_u32le(p);
  }
}

// Address units that n elements of the register cover.
int64_t unitsOf(const VRegAddr& a, int64_t n) {
  if (a.elemBytes == 0) return n;
  // addrUnit is the number of bytes behind one address, and 0 means one address per element. Three
  // 4-byte elements with a 2-byte unit cover 3 x 4 / 2 = 6 addresses.
  const int unit = a.addrUnit != 0 ? a.addrUnit : a.elemBytes;
  return n * a.elemBytes / unit;
}

int switchBase(int current, int target) { return VCmpFunction::exeSwBaseWin(current, target); }

// 0xFFFF stands for no screen or no base window and is what the PLC then gets as the number.
int baseWinNo() {
  VScrIf* s = VScrIf::screen();
  VWinIf* w = s != nullptr ? s->kindWin(VScrIf::Kind::kBase) : nullptr;
  return w != nullptr ? w->winNo() : 0xFFFF;
}

}  // namespace

// The old table goes first, so each early return leaves an empty table and not a stale one. The
// offsets are read in full before an action is created.
void VPlcCtrlObj::initPlcCtrlList(int offset) {
  freePlcCtrlTab();
  uint8_t b[4];
  if (offset <= 0 || readProjectAt(static_cast<uint32_t>(offset), b, 4) != 4) return;
  const int32_t n = byteio::get_i32le(b);
  if (n < 1 || n > kMaxActions) return;
  std::vector<uint8_t> offsets(static_cast<size_t>(n) * 4);
  if (readProjectAt(static_cast<uint32_t>(offset) + 4, offsets.data(),
                    static_cast<uint32_t>(offsets.size())) != offsets.size())
    return;
  pPlcCtrlTab = new VPlcCtrlObj[static_cast<size_t>(n)];
  if (pPlcCtrlTab == nullptr) return;
  plc_ctrl_amount = static_cast<uint32_t>(n);
  for (uint32_t i = 0; i < plc_ctrl_amount; ++i) {
    pPlcCtrlTab[i].init(byteio::get_i32le(offsets.data() + 4 * i));
    VBkCmpLists::add(VBkCmpLists::kPlcCtrl, &pPlcCtrlTab[i]);
  }
}

void VPlcCtrlObj::init(int offset) {
  if (offset <= 0) return;
  initBackCmpBase(offset);
  uint8_t b[8];
  if (readProjectAt(static_cast<uint32_t>(offset) + VRegAddr::kSize, b, sizeof b) != sizeof b) return;
  code = byteio::get_i32le(b);
  param = byteio::get_i32le(b + 4);
}

void VPlcCtrlObj::freePlcCtrlTab() {
  // The list is emptied first because it was given pointers into the array deleted next.
  VBkCmpLists::forget(VBkCmpLists::kPlcCtrl);
  delete[] pPlcCtrlTab;
  pPlcCtrlTab = nullptr;
  plc_ctrl_amount = 0;
}

void VPlcCtrlObj::refreshPlcCtrl() {
  for (uint32_t i = 0; i < plc_ctrl_amount; ++i) pPlcCtrlTab[i].updatePlcCtrlStatus();
  // Cleared after the loop, so that several report actions in one pass all see the bit.
  plcCtlSign &= ~1u;
}

uint32_t VPlcCtrlObj::readValue() const {
  uint8_t b[4] = {};
  if (mainReg != nullptr) readSlot(*mainReg, b, sizeof b);
  return elemValue(b, mainReg != nullptr ? mainReg->addr.elemBytes : 2);
}

// Works on a copy of the address, so the watched register stays as it is. For a 4-byte register
// with 2-byte units, i = 1 moves the address on by 2.
int VPlcCtrlObj::writeElement(int i, uint32_t v) const {
  if (mainReg == nullptr) return 0;
  VRegAddr a = mainReg->addr;
  a.address += static_cast<uint32_t>(unitsOf(a, i));
  a.count = 1;
  uint8_t b[4] = {};
  if (a.elemBytes == 0) {
    b[0] = static_cast<uint8_t>(v & 1u);
  } else {
    // The low byte comes first, so a register narrower than four bytes finds the low part of v at
    // the start of the buffer.
    byteio::put_u32le(b, v);
  }
  return VCmpMessage::sendCommDat(a, b, kRealTimeWrite, kChannel);
}

int VPlcCtrlObj::updatePlcCtrlStatus() {
  if (mainReg == nullptr) return 0;
  switch (code) {
    case kPlcSwitchBase:
    case kPlcSwitchBaseNonZero: {
      const uint32_t v = readValue();
      if (v == lastValue) return 0;
      // The 0 is remembered without a switch, so the PLC can write 5, 0 and 5 again and have
      // screen 5 requested twice.
      if (v == 0 && code == kPlcSwitchBaseNonZero) {
        lastValue = v;
        return 0;
      }
      // The remembered value serves as the current base window, so lastValue may only be updated
      // after this call.
      const int switched = switchBase(static_cast<int>(lastValue), static_cast<int>(v));
      if (switched == 1 && VLwObj::Instance().readLBDat(sysreg::kLbNoWinReport, 1) == 0) writeElement(1, v);
      lastValue = v;
      return 1;
    }
    case kPlcReportBase:
      // Driven by the flag alone; the register's own value is not looked at.
      if ((plcCtlSign & 1u) != 0) writeElement(0, static_cast<uint32_t>(baseWinNo()));
      return 0;
    case kPlcBlock4:
    case kPlcBlock6: {
      const int bytes = mainReg->bytes();
      if (bytes < 1) return 0;
      // At least four bytes, since elemValue may read that many even from a smaller block.
      std::vector<uint8_t> block(static_cast<size_t>(std::max(bytes, 4)), 0);
      readSlot(*mainReg, block.data(), block.size());
      const uint32_t v = elemValue(block.data(), mainReg->addr.elemBytes);
      if (v == lastValue) return 0;
      // Remembered before the range test. The 0 written as acknowledgement is thus taken in by a
      // later pass without running anything, after which the same command number counts as a
      // change again.
      lastValue = v;
      if (v < 1 || v > 4) return 0;
      exePlcCtrlFuncPlcCtl(block.data(), block.size());
      return 1;
    }
    case kPlcMacroWhileSet:
      // Depends on the level and not on a change: the macro is requested in every pass while bit 0
      // is set.
      if ((readValue() & 1u) != 0) runMacro();
      return 0;
    default: {
      const uint32_t v = readValue();
      if (v == lastValue) return 0;
      // Stored before the call, because exePlcCtrlFunc works from lastValue and does not read the
      // register again.
      lastValue = v;
      exePlcCtrlFunc();
      return 1;
    }
  }
}

void VPlcCtrlObj::runMacro() const {
  VMacroCodeNum m;
  m.code = VMacroCodeNum::request(param);
  m.sendMacroRequest();
}

void VPlcCtrlObj::playSound() const {
  VAudioInf inf;
  byteio::put_i32le(inf.raw, param);
  VAudio::GotoPlay(inf);
}

void VPlcCtrlObj::switchLightOn() const {
  if (backLight(1) == 1) glob_append_info.initCurScrSaveTime();
}

void VPlcCtrlObj::exePlcCtrlFunc() const {
  const uint32_t v = lastValue;
  const bool bit = (v & 1u) != 0;
  VScrIf* const screen = VScrIf::screen();
  switch (code) {
    case kPlcPrintWin:
      // The value is the window number. The 0 written below as acknowledgement returns as a change
      // and ends here.
      if (v == 0) return;
      if (screen != nullptr) screen->print(static_cast<int>(GetFormPrtParam()), static_cast<int>(v));
      writeElement(0, 0);
      return;
    case kPlcLightOff:
    case kPlcLightOffAck:
      if (!bit) return;
      backLight(0);
      if (code == kPlcLightOffAck) writeElement(0, 0);
      return;
    case kPlcPrintScreen:
      // A request that arrives while the main queue holds a job is dropped, not postponed:
      // lastValue already has the new value, so the bit must change again.
      if (bit && printList[VPrintItem::kMainQueue].empty() && screen != nullptr)
        screen->print(static_cast<int>(GetFormPrtParam()), -1);
      return;
    case kPlcMacroOnChange:
      runMacro();
      return;
    case kPlcLightOn:
    case kPlcLightOnAck:
      if (!bit) return;
      switchLightOn();
      if (code == kPlcLightOnAck) writeElement(0, 0);
      return;
    case kPlcMacroOnSet:
    case kPlcMacroOnClear:
    case kPlcMacroOnSetAck:
    case kPlcMacroOnClearAck: {
      // The acknowledging codes flip only bit 0, so 5 is answered with 4. That write comes back as
      // a change, but its bit no longer matches onSet and the macro does not run a second time.
      const bool onSet = code == kPlcMacroOnSet || code == kPlcMacroOnSetAck;
      if (bit != onSet) return;
      runMacro();
      if (code == kPlcMacroOnSetAck || code == kPlcMacroOnClearAck) writeElement(0, v ^ 1u);
      return;
    }
    case kPlcSoundOnChange:
      playSound();
      return;
    case kPlcSoundOnSet:
    case kPlcSoundOnClear:
    case kPlcSoundOnSetAck:
    case kPlcSoundOnClearAck: {
      // Same scheme as the macro codes above: the flipped bit ends the exchange.
      const bool onSet = code == kPlcSoundOnSet || code == kPlcSoundOnSetAck;
      if (bit != onSet) return;
      playSound();
      if (code == kPlcSoundOnSetAck || code == kPlcSoundOnClearAck) writeElement(0, v ^ 1u);
      return;
    }
    case kPlcCapture:
      if (bit && screen != nullptr) screen->captureScreen();
      return;
    default:
      return;
  }
}

uint32_t VPlcCtrlObj::GetFormPrtParam() const {
  uint32_t w = 0;
  // Bit 15 marks a parameter that carries the settings itself. -1 has that bit set too, so it is
  // excluded by name and uses the two LW words, low half first.
  if (param != -1 && (param & 0x8000) != 0) {
    w = static_cast<uint32_t>(param);
  } else {
    const VLwObj& lw = VLwObj::Instance();
    w = (static_cast<uint32_t>(lw.readLwDat(sysreg::kLwPrintParam)) & 0xFFFFu) |
        static_cast<uint32_t>(lw.readLwDat(sysreg::kLwPrintParam + 1)) << 16;
  }
  // Example: w = 0x06640005 has bits 25 and 26 set, giving feed 3; its scale of 100 is cut to 50;
  // bit 24 is clear, giving kind 1. The result is 0x01320305.
  const uint32_t feed = ((w >> 25) & 1u) | ((w >> 26) & 1u) << 1 | ((w >> 27) & 1u) << 2;
  const uint32_t scale = std::clamp<uint32_t>((w >> 16) & 0xFFu, 1, 50);
  const uint32_t kind = (w & (1u << 24)) != 0 ? 0u : 1u;
  return (w & 0xFFu) | feed << 8 | scale << 16 | kind << 24;
}

void VPlcCtrlObj::exePlcCtrlFuncPlcCtl(const void* blockData, size_t bytes) const {
  if (mainReg == nullptr) return;
  const auto* block = static_cast<const uint8_t*>(blockData);
  const VRegAddr& reg = mainReg->addr;
  const int elem = reg.elemBytes;
  // The header as the register block holds it; missing elements read as 0.
  auto i16At = [&](size_t i) -> int32_t {
    return 2 * i + 2 <= bytes ? static_cast<int16_t>(byteio::get_u16le(block + 2 * i)) : 0;
  };
  auto i32At = [&](size_t byteOff) -> int32_t {
    return byteOff + 4 <= bytes ? byteio::get_i32le(block + byteOff) : 0;
  };
  const uint32_t command = elemValue(block, elem);
  // n is the word count, o the distance in elements from the end of the header to the PLC data,
  // and a the panel address. With 2-byte elements code 3 has a header of four elements, while code
  // 13 has six because o and a take two each. A bit register leaves n at 0, so nothing is copied.
  int64_t n = 0, o = 0, a = 0, header = 4;
  if (elem == 2 && code == kPlcBlock4) {
    n = i16At(1);
    o = i16At(2);
    a = i16At(3);
  } else if (elem == 2) {
    n = i16At(1);
    o = i32At(4);
    a = i32At(8);
    header = 6;
  } else if (elem != 0) {
    n = i32At(4 * 1);
    o = i32At(4 * 2);
    a = i32At(4 * 3);
  }

  // n words; a count beyond what one address names, or a buffer the temporary heap refuses, fails
  // the command, which is acknowledged all the same.
  const int64_t bufBytes = n * 2;
  // The PLC side counts in its own elements: 10 words are 20 bytes, or 5 elements of a 4-byte
  // register.
  const int64_t plcCount = elem == 2 ? n : (elem != 0 ? bufBytes / elem : 0);
  if (n >= 1) {
    bool done = false;
    void* buf = nullptr;
    if (n <= INT16_MAX && plcCount >= 1 && bufBytes <= INT32_MAX)
      buf = tempHeapObj.allocate(static_cast<int>(bufBytes));
    if (buf != nullptr) {
      VRegAddr plc = reg;
      // With one address per element, a register at 100, a header of 4 and o = 2, the data starts
      // at 106.
      plc.address = static_cast<uint32_t>(static_cast<int64_t>(reg.address) + unitsOf(reg, header + o));
      plc.count = static_cast<int16_t>(plcCount);
      VRegAddr panel = ownLwAddr(static_cast<uint32_t>(a), static_cast<int16_t>(n));
      panel.regType = (command & 1u) != 0 ? kBlockOddSpace : kBlockEvenSpace;
      // Commands 1 and 2 copy from the PLC to the panel, 3 and 4 from the panel to the PLC.
      if (command <= 2) {
        done = VComObj::finishRecvPackData(plc, buf, kChannel) == 1;
        if (done) VCmpMessage::sendCommDat(panel, buf, kRealTimeWrite, kChannel);
      } else if (VCmpMessage::recvCommDat(panel, buf, kRealTimeRead, kChannel) == 1) {
        VComObj::finishSendPackData(plc, buf, kChannel);
      }
      tempHeapObj.freeCell(buf);
    }
    // Commands 3 and 4 never set done, so without the test on command they would raise the message
    // even after a good transfer.
    if (!done && command <= 2) VSysMsg::trigErrorInfo(VSysMsg::kMsgTransmitFailed);
  }
  writeElement(0, 0);
}
