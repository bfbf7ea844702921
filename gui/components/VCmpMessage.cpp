/*
 * Moves register values between a component and the communication layer. For reading,
 * getCommServerID lists the buffered parts and setWinComBufIndex hands them the window's rows,
 * after which isRefreshCmp compares the main value each scan. Moving addresses takes two steps:
 * checkRegOffset records new offsets and raises flags, and doOffsetReg applies the offsets and
 * clears the flags. Writes bypass the window buffer and go straight to the communication object
 * chosen by the address.
 */
#include "gui/components/VCmpMessage.h"

#include <cstring>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VFont.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"

namespace {

constexpr int kBuffered = 1;  // the part's flag bit: read through the window register buffer
// Upper limit in bytes for the position pair that calDifPos reads into a fixed buffer.
constexpr int kValueOnStack = 64;

bool buffered(const VCommParts* p) { return (p->flag & kBuffered) != 0; }

// Element 0 of what a part holds in its window buffer row; false without a valid value.
bool readElement0(const VCommParts* p, int32_t* v) {
  const int bytes = getBytes(p->addr);
  if (bytes <= 0) return false;
  VValueBuf value(bytes);
  uint8_t* const buf = value.data();
  // Only status 1 counts as a value; on any other the caller keeps the offset it had.
  if (p->readFromComBuf(buf, value.size()) != 1) return false;
  *v = VRegBuf(p->addr, static_cast<const void*>(buf), 0)[0];
  return true;
}

}  // namespace

VCmpMessage::VCmpMessage() { regs[kGroupMain].part = new VCommParts(); }

VCmpMessage::VCmpMessage(int recordOffset) : VCmpBase(recordOffset) {
  // The main address starts 8 bytes into the record, behind the rectangle.
  regs[kGroupMain].part = new VCommParts(recordOffset + 8, kBuffered);
}

VCmpMessage::~VCmpMessage() {
  // The component owns its parts and offset registers, so no two groups may share one. Empty
  // entries need no test, as deleting a null pointer does nothing.
  for (RegGroup& g : regs) {
    delete g.part;
    delete g.offsetReg;
    g = RegGroup{};
  }
  delete showCtrl;
  delete enableCtrl;
  delete exCtrl;
  showCtrl = enableCtrl = nullptr;
  exCtrl = nullptr;
}

int VCmpMessage::initAudioInf(int offset) {
  if (static_cast<int>(glob_start_area.formatVersion()) <= kAudioAboveVersion) return 0;
  uint8_t b[VAudioInf::kSize];
  // A missing offset or a short read leaves audio as it was.
  if (offset <= 0 || readProjectAt(static_cast<uint32_t>(offset), b, sizeof b) != sizeof b) return 0;
  audio = VAudioInf::decode(b);
  return 1;
}

void VCmpMessage::playAudio() const { VAudio::GotoPlay(audio); }

int VCmpMessage::readMajorAddressData(void* buf, size_t size) {
  const VCommParts* const main = theReg();
  if (main == nullptr) return 0;
  const int status = main->readFromComBuf(buf, size);
  if (status == 1) return 1;
  // A PLC that does not answer: with LB 9144 the component shows its initial look until data
  // return; without it the last value stays.
  if (VLwObj::Instance().readLBDat(sysreg::kLbNoValueRepaint, 1) != 0 && refreshState() != kRefreshWait &&
      VPLCErrInfo::CheckComNak(main->addr) != 0) {
    go2Init();
    if (ownerWin() != nullptr) ownerWin()->updateInvalidRects(this);
  }
  return status;
}

int VCmpMessage::isRefreshCmp() {
  const VCommParts* const main = theReg();
  if (main == nullptr) return 1;
  // The buffer is sized for the whole register, but only element 0 is compared below, so a change
  // in a later element alone causes no redraw here.
  VValueBuf value(getBytes(main->addr));
  uint8_t* const buf = value.data();
  if (readMajorAddressData(buf, value.size()) != 1) return 1;
  const int32_t v = VRegBuf(main->addr, static_cast<const void*>(buf), 0)[0];
  // A waiting component redraws on its first valid value even if that equals lastValue, as a 0
  // does after go2Init.
  if (refreshState() == kRefreshWait || v != lastValue) {
    lastValue = v;
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpMessage::offsetPlcAddr(int offset) {
  // Only the parts move; the offset registers keep their own addresses.
  for (RegGroup& g : regs)
    if (g.part != nullptr) g.part->offsetPlcAddr(offset);
  writeResult = 1;
  return 1;
}

// The qualified call is needed: an unqualified one would call this method again without end.
int VCmpMessage::canOffsetReg() const { return VKvWidget::canOffsetReg(); }

// The whole offset is passed, not the difference from the last one: when an offset register goes
// from 5 to 7, the part receives 7, counted from its configured address.
int VCmpMessage::doOffsetReg() {
  for (int i = 0; i < kGroups; ++i)
    if (regs[i].part != nullptr) regs[i].part->offsetPlcAddr(offsetValues[i]);
  flags &= ~(kRegChanged | kRegBuffered);
  return 1;
}

int VCmpMessage::checkRegOffset() {
  for (int i = 0; i < kGroups; ++i) {
    const RegGroup& g = regs[i];
    int32_t v = 0;
    // A failed read is skipped like an unchanged value, so the last good offset stays in force. A
    // return to 0 counts as a change.
    if (g.offsetReg == nullptr || !readElement0(g.offsetReg, &v) || v == offsetValues[i]) continue;
    offsetValues[i] = v;
    flags |= kRegChanged;
    if (g.part != nullptr && buffered(g.part)) flags |= kRegBuffered;
  }
  // The station check also covers the offset registers, and it runs for parts whose offset did not
  // change.
  eachPart([this](VCommParts* p) {
    if (p->checkPlcId() == 0) return;
    flags |= kRegChanged;
    if (buffered(p)) flags |= kRegBuffered;
  });
  return 1;
}

int VCmpMessage::getCommServerID(unsigned int* ids) {
  int n = 0;
  eachPart([&](VCommParts* p) {
    // ids must have room for kMaxParts entries, as every group can contribute a part and an offset
    // register. Unbuffered parts are left out and keep their slot and row.
    if (!buffered(p) || n >= kMaxParts) return;
    p->slot = VCommParts::kWantSlot;
    // The old row is dropped along with the slot; setWinComBufIndex supplies the new one.
    p->row = nullptr;
    ids[n++] = static_cast<unsigned>(getCommServerIDTag(p->addr));
  });
  return n;
}

void VCmpMessage::setWinComBufIndex(VWinCommBuf* rows, int n) {
  eachPart([&](VCommParts* p) { p->setWinComBufIndex(rows, n); });
}

unsigned int VCmpMessage::tuneIdxRegMask(unsigned int mask) { return mask; }

void VCmpMessage::readsAtMost(int group, int bytes) {
  // A group out of range is ignored, and a size of 0 or less removes the bound.
  if (group >= 0 && group < kGroups) readBound_[group] = bytes > 0 ? bytes : 0;
}

bool VCmpMessage::recordFits(std::string* why) const {
  for (int g = 0; g < kGroups; ++g) {
    const VCommParts* const p = regs[g].part;
    // The check stops at the first group that does not fit, so *why names only that one.
    if (p == nullptr || readBound_[g] == 0 || p->fits(static_cast<size_t>(readBound_[g]))) continue;
    if (why != nullptr)
      *why = "the register of group " + std::to_string(g) + " holds " + std::to_string(p->bytes()) +
             " bytes, the component reads at most " + std::to_string(readBound_[g]);
    return false;
  }
  return true;
}

void VCmpMessage::go2Init() {
  setRefreshState(kRefreshWait);
  lastValue = 0;
  readyToRedraw();
  txtAlpha.fontColour = 0;
}

int VCmpMessage::loadHotRects(VRect* rects) const {
  // rects is left untouched when the result is 0.
  if (!isVisible() || isEnable() == 0) return 0;
  rects[0] = frame;
  return 1;
}

void VCmpMessage::writePosReg(const VPoint& p) const {
  const VCommParts* const pos = regs[kGroupPosition].part;
  if (pos == nullptr) return;
  VRegAddr a = pos->addr;
  // The record's address may span both coordinates; a count of 1 limits each write to one element,
  // and the increment after the x write leads to y.
  a.count = 1;
  const int32_t values[2] = {p.x, p.y};
  for (int32_t v : values) {
    // One element, as wide as the record makes it.
    VValueBuf data(getBytes(a));
    VRegBuf(a, static_cast<void*>(data.data()), 0).set(0, v);
    sendCommDat(a, data.data(), kWriteCode, VComObj::kChanMain);
    ++a;
  }
}

VPoint VCmpMessage::calDifPos(const VPoint& p) const {
  const VCommParts* const pos = regs[kGroupPosition].part;
  if (pos == nullptr) return VPoint(0, 0);
  const int bytes = getBytes(pos->addr);
  // This must come before the read, which is given no size: fewer than 2 bytes cannot hold a pair,
  // and more than 64 would overrun buf.
  if (bytes < 2 || bytes > kValueOnStack) return VPoint(0, 0);
  uint8_t buf[kValueOnStack];
  if (pos->readFromComBuf(buf) != 1) return VPoint(0, 0);
  const VRegBuf v(pos->addr, static_cast<const void*>(buf), static_cast<unsigned>(bytes / 2));
  return VPoint(v[0] - p.x, v[1] - p.y);
}

int VCmpMessage::sendCommDat(const VRegAddr& a, const void* data, int code, int channel) {
  return VComObj::TheComObj(a)->sendCommDat(a, data, code, channel);
}

int VCmpMessage::recvCommDat(const VRegAddr& a, void* buf, int code, int channel) {
  return VComObj::TheComObj(a)->recvCommDat(a, buf, code, channel);
}

int VCmpMessage::recvBlockCommDat(const VRegAddr* addrs, unsigned int n, unsigned char* buf, int key) {
  if (addrs == nullptr || n == 0) return 0;
  // The first address alone picks the object for the whole block, so all n addresses must belong
  // to the same one.
  return VComObj::TheComObj(addrs[0])->recvBlockCommDat(addrs, n, buf, key);
}

int VCmpMessage::readChangeWriteCommDat(VModeSetReg* request, int code, int channel) {
  if (request == nullptr) return 0;
  return VComObj::TheComObj(request->addr)->readChangeWriteCommDat(request, code, channel);
}
