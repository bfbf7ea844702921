#include "gui/components/VCmpRP.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"

int32_t VCmpRP::curRpSign = 0;
int32_t VCmpRP::copiesIntoPlc = 0;
int32_t VCmpRP::copiesFromPlc = 0;

namespace {

constexpr int kBuffered = 1;
// The codes of the routing: real-time read and write, the block read, their polls.
constexpr int kCodeBlockRead = 0, kCodeRead = 4, kCodeWrite = 5, kCodePollRead = 6, kCodePollWrite = 7;

bool unitTwoType(uint8_t t) { return t == 251 || t == 253 || t == kRegTypeLw; }

bool settled(int r) { return r != VComObj::kReadPending && r != VComObj::kWritePending; }

// A block's elements at most: what one request carries, what the buffer holds and what the 16-bit
// count can name.
int blockLimit(const VRegAddr& a, int perRequest) {
  const int buffered = a.elemBytes == 0 ? VCmpRP::kBufferBytes * 8 : VCmpRP::kBufferBytes / a.elemBytes;
  return std::min({perRequest, buffered, int{INT16_MAX}});
}

// The copy's buffer from the temporary heap, cleared; given back when it goes.
class BlockBuf {
 public:
  BlockBuf() : p_(static_cast<uint8_t*>(tempHeapObj.allocate(VCmpRP::kBufferBytes))) {
    if (p_ != nullptr) std::memset(p_, 0, VCmpRP::kBufferBytes);
  }
  ~BlockBuf() {
    if (p_ != nullptr) tempHeapObj.freeCell(p_);
  }
  BlockBuf(const BlockBuf&) = delete;
  BlockBuf& operator=(const BlockBuf&) = delete;
  uint8_t* get() const { return p_; }

 private:
  uint8_t* p_;
};

}  // namespace

VCmpRP::VCmpRP(int recordOffset) : VCmpBitmode(recordOffset) {
  if (VCommParts* const p = theReg(); p != nullptr) {
    // The block is read when a copy asks for it, never through the window buffer.
    p->flag &= ~kBuffered;
    if (unitTwoType(p->addr.regType)) p->addr.addrUnit = 2;
    working = p->addr;
  }
  const int at = kindFieldsAt();
  const PrjBytes f;
  if (!f.u8(at, &direction)) direction = 0;
  if (!f.u8(int64_t{at} + 1, &space)) space = 0;
  initSoundAndControl(at + 2);
  markRedraw();
  takeKeyFocusOnModel();
}

VCmpRP::~VCmpRP() {
  if (!copying()) return;
  failed_ = true;
  finish();
}

uint8_t VCmpRP::spaceType(int s) {
  static constexpr uint8_t kTypes[kSpaces] = {251, 245, 244, 243, 240};
  return s >= 0 && s < kSpaces ? kTypes[s] : 0;
}

VRegAddr VCmpRP::getRcpReg() const {
  VRegAddr r;
  r.serverId = static_cast<uint8_t>(ownServerId());
  r.addrUnit = 2;
  r.elemBytes = 2;
  r.regType = spaceType(space);
  const VCommParts* const p = theReg();
  const uint32_t first = p != nullptr ? p->addr.address : working.address;
  r.address = static_cast<uint32_t>(working.addrUnit) * (working.address - first) / 2;
  r.count = static_cast<int16_t>(getBytes(working) / 2);
  return r;
}

int VCmpRP::dealButtonDown() {
  int result = kRefused;
  const VCommParts* const p = theReg();
  // A signal of this turn not yet taken over, or this button's own copy still running, refuses.
  if (curRpSign == 0 && !copying() && p != nullptr && settled(writeResult) && spaceType(space) != 0 &&
      p->addr.count >= 0 && (direction == kFromPlc || direction == kIntoPlc)) {
    remaining = p->addr.count;
    working = p->addr;
    --working;  // the first block's advance lands on the first register
    failed_ = false;
    if (direction == kFromPlc) {
      curRpSign = kSignFromPlcStarted;
      ++copiesFromPlc;
      uploadFromPlc();
    } else {
      curRpSign = kSignIntoPlcStarted;
      ++copiesIntoPlc;
      downloadToPlc();
    }
    result = kDone;
  }
  dispState(1);
  playAudio();
  exeMacro();
  recOper();
  return result;
}

void VCmpRP::noteResult() {
  if (writeResult != VComObj::kDone && settled(writeResult)) failed_ = true;
}

void VCmpRP::storeRecipeBlock(const uint8_t* data) {
  const VRegAddr r = getRcpReg();
  if (VComObj::TheComObj(r)->sendCommDat(r, data, kCodeWrite, VComObj::kChanMain) != VComObj::kDone)
    failed_ = true;
}

// Moves the working address past the previous block and sizes the new one from what one request
// carries: the block's elements.
int VCmpRP::nextBlock(int towardsPlc) {
  const int max = blockLimit(working, writePackMaxRegs(working, towardsPlc));
  remaining -= max;
  int block = max;
  if (remaining < 0) {
    block = max + remaining;
    remaining = 0;
  }
  ++working;
  working.count = static_cast<int16_t>(block);
  return block;
}

void VCmpRP::uploadFromPlc() {
  // An empty block (a count of 0) asks nothing; the copy ends on the next scan.
  if (nextBlock(0) == 0) {
    writeResult = VComObj::kDone;
    return;
  }
  const BlockBuf buf;
  if (buf.get() == nullptr) {
    writeResult = VComObj::kFailed;
  } else {
    writeResult = recvCommDat(working, buf.get(), kCodeRead, VComObj::kChanMain);
    if (writeResult == VComObj::kDone) storeRecipeBlock(buf.get());
  }
  noteResult();
}

void VCmpRP::downloadToPlc() {
  if (nextBlock(1) == 0) {
    writeResult = VComObj::kDone;
    return;
  }
  const BlockBuf buf;
  const VRegAddr r = getRcpReg();
  // A recipe block that cannot be read sends nothing: the PLC keeps its values.
  if (buf.get() == nullptr ||
      VComObj::TheComObj(r)->recvCommDat(r, buf.get(), kCodeBlockRead, VComObj::kChanMain) != VComObj::kDone)
    writeResult = VComObj::kFailed;
  else
    writeResult = sendCommDat(working, buf.get(), kCodeWrite, VComObj::kChanMain);
  noteResult();
}

void VCmpRP::finish() {
  if (direction == kFromPlc) {
    curRpSign = kSignFromPlcFinished;
    --copiesFromPlc;
  } else {
    curRpSign = kSignIntoPlcFinished;
    --copiesIntoPlc;
  }
  remaining = -1;
  // The copy went on past a failed block, so the recipe or the PLC holds a mixed set: said once.
  if (failed_) VSysMsg::trigErrorInfo(VSysMsg::kMsgTransmitFailed);
  failed_ = false;
}

int VCmpRP::isRefreshCmp() {
  if (writeResult == VComObj::kReadPending) {
    const BlockBuf buf;
    if (buf.get() == nullptr) {
      writeResult = VComObj::kFailed;
    } else {
      writeResult = recvCommDat(working, buf.get(), kCodePollRead, VComObj::kChanMain);
      if (writeResult == VComObj::kDone) storeRecipeBlock(buf.get());
    }
    noteResult();
  } else if (writeResult == VComObj::kWritePending) {
    writeResult = sendCommDat(working, nullptr, kCodePollWrite, VComObj::kChanMain);
    noteResult();
  } else if (remaining > 0) {
    if (direction == kFromPlc)
      uploadFromPlc();
    else
      downloadToPlc();
  } else if (remaining == 0) {
    finish();
  }
  return 1;
}
