/*
 * Runs a trend chart that collects its own samples. The constructor builds a private sampler from
 * the component record and hands it to the diagram base, which then draws and browses it like a
 * shared one. isRefreshCmp drives the cycle: control bits and a clear come first, then browsing,
 * then, at a new timer value, the request for the next sample.
 */
#include "gui/history/VCmpOscillograph.h"

#include <cstdint>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VTimer.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"

namespace {

constexpr int kBuffered = 1;

// The top byte is widened before its shift, as 0x80 shifted by 24 would not fit an int; bytes 01
// 02 00 80 give 0x80000201.
uint32_t wordOf(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

VCmpOscillograph::VCmpOscillograph(int recordOffset) : VCmpDiagram(recordOffset) {
  const PrjBytes f;
  // The head's address at 8 is the channel block; the main register is the one at 52.
  delete regs[kGroupMain].part;
  regs[kGroupMain].part = new VCommParts(recordOffset + kMainAt, kBuffered);
  uint8_t b[VRegAddr::kSize];
  if (f.at(int64_t{recordOffset} + kTimeAt, b, sizeof b)) timeReg = VRegAddr::decode(b);
  own_ = new VDiagramObj();
  own_->init(recordOffset + kSamplerAt, 0, 1);
  sampler = own_;
  privateSampler_ = true;
  const int behind = init(recordOffset + kChartAt, 1);
  initEx(behind);
  // Each element of the block is one channel: the chart reads the values as the sampler stores them.
  const int elem = own_->block.elemBytes;
  for (int i = 0; i < channelCount; ++i) {
    VGraphChannel& c = channels[i];
    c.dataType = elem == 2 ? kSampInt16 : kSampInt32;
    // An element of 8 bytes is read as a 32-bit value with 4 extra bytes to step over before the
    // next channel.
    c.extraBytes = static_cast<uint8_t>(elem > c.valueBytes() ? elem - c.valueBytes() : 0);
  }
}

VCmpOscillograph::~VCmpOscillograph() {
  // The base destructor runs after this one and must not find a pointer to the sampler deleted
  // here.
  sampler = nullptr;
  delete own_;
  own_ = nullptr;
}

int VCmpOscillograph::update() {
  readyToRedraw();
  redraw();
  return 1;
}

int VCmpOscillograph::getCommServerID(unsigned int* ids) {
  int n = VCmpDiagram::getCommServerID(ids);
  // The sampler's control, trigger and cycle registers: at most three more tags.
  if (n + 3 <= kMaxParts) n += own_->getCommServerID(ids + n);
  return n;
}

void VCmpOscillograph::setWinComBufIndex(VWinCommBuf* rows, int n) {
  VCmpDiagram::setWinComBufIndex(rows, n);
  own_->setWinComBufIndex(rows, n);
}

int VCmpOscillograph::isRefreshCmp() {
  VDiagramObj& s = *own_;
  if ((s.flags & DiagramObjRecord::kControlReg) != 0) {
    uint8_t b[4] = {};
    if (s.readAddressData(b, sizeof b) == 1) s.setControlBits(wordOf(b));
  }
  if (s.checkClear() != 0) {
    browsePos = 0;
    setRefreshState(kRefreshChanged);
    return 1;
  }
  scanRegisters();
  int changed = operBrowse(browse);
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  if (stamp != now) {
    if (sampCountdown > 0) --sampCountdown;
    if (s.isComNAK() != 0) {
      s.updateDatBuf(0, VComObj::kChanMain, 1);
    } else if (sampCountdown == 0 && (s.status() & VDiagramObj::kHold) == 0) {
      s.updateDatBuf(1, VComObj::kChanMain, 1);
      sampCountdown = 1;
    }
    // While a NAK stands the stamp stays old, so the next pass tries again without waiting for a
    // new timer value.
    if (s.isComNAK() == 0) {
      stamp = now;
      if (changed == 0) changed = checkUpdate(browse);
    }
  }
  if (changed != 0) writeTimeSpan();
  if (refreshState() == kRefreshWait) setRefreshState(kRefreshChanged);
  return 1;
}
