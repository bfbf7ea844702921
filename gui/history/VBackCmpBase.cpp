/*
 * Gives background objects their register values through shared communication buffers, one per
 * distinct server tag. A build counts the tags of the listed objects, creates the buffers with a
 * lock for each, and points the objects' parts at their rows. Enrolling logs the buffers in,
 * communication passes sync them one at a time, and locked reads copy out under the same lock.
 * Release undoes this and also opens every build, so the lists must be filled before building and
 * still hold live objects at release.
 */
#include "gui/history/VBackCmpBase.h"

#include <cstring>
#include <new>
#include <vector>

#include "gui/base/VMutex.h"
#include "gui/base/VTempHeap.h"
#include "gui/regcomm/VComBase.h"
#include "gui/registers/VRegAddr.h"

VWinCommBuf* VBackCmpBase::pBkCmpComBuf = nullptr;
uint32_t VBackCmpBase::bkCmpDatahubs = 0;

namespace {

// One lock per buffer, beside the array: the buffers are the plain rows the windows use too.
VMutex* bkCmpComLocks = nullptr;
// Set by an enrolment that found buffers, cleared by withdrawal or release; release wipes register
// items only while it is set.
bool bkCmpEnrolled = false;

// The buffer of a part among the background buffers, or -1.
int bufferOf(const VCommParts& part) {
  // Only addresses are compared, so a part whose row belongs to another buffer array gets -1 and
  // is read without a lock.
  if (part.row == nullptr || VBackCmpBase::pBkCmpComBuf == nullptr) return -1;
  for (uint32_t i = 0; i < VBackCmpBase::bkCmpDatahubs; ++i)
    if (part.row == &VBackCmpBase::pBkCmpComBuf[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

VBackCmpBase::~VBackCmpBase() {
  delete mainReg;
  delete secondReg;
  mainReg = nullptr;
  secondReg = nullptr;
}

unsigned VBackCmpBase::markForSlot(VCommParts& reg) {
  reg.slot = VCommParts::kWantSlot;
  reg.row = nullptr;
  return static_cast<unsigned>(getCommServerIDTag(reg.addr));
}

// Not a plain query: a call takes both parts off their rows through markForSlot. Tags are packed
// from ids[0], so an object with only secondReg returns 1 and has that tag in ids[0].
int VBackCmpBase::getCommServerID(unsigned int* ids) {
  int n = 0;
  for (VCommParts* r : {mainReg, secondReg})
    if (r != nullptr) ids[n++] = markForSlot(*r);
  return n;
}

void VBackCmpBase::setWinComBufIndex(VWinCommBuf* bufs, int n) {
  for (VCommParts* r : {mainReg, secondReg})
    if (r != nullptr) r->setWinComBufIndex(bufs, n);
}

void VBackCmpBase::applyAddrUnitRule(VCommParts& reg) {
  const uint8_t t = reg.addr.regType;
  if (t == 251 || t == 253 || t == kRegTypeLw) reg.addr.addrUnit = 2;
}

void VBackCmpBase::initBackCmpBase(int offset) {
  delete mainReg;
  mainReg = new VCommParts(offset, 1);
  if (mainReg != nullptr) applyAddrUnitRule(*mainReg);
}

int VBackCmpBase::readSlot(const VCommParts& part, void* dst, size_t dstSize) {
  return part.readFromComBuf(dst, dstSize);
}

int VBackCmpBase::readAddressData(void* out, size_t outSize) const {
  if (mainReg == nullptr) return 0;
  return readSlot(*mainReg, out, outSize) == 1 ? 1 : 0;
}

void VBackCmpBase::countTags(VBackCmpBase& o, unsigned int* counters) {
  unsigned ids[kMaxTags];
  int n = o.getCommServerID(ids);
  if (n > kMaxTags) n = kMaxTags;
  for (int i = n; i-- > 0;) {
    // Tags 3, 3 and 7 leave counters[3] = 2, counters[7] = 1 and bkCmpDatahubs raised by 2, since
    // only a tag's first use asks for a buffer. A tag beyond the table is skipped before it can
    // index it.
    if (ids[i] >= static_cast<unsigned>(VWinCommBuf::kTags)) continue;
    if (counters[ids[i]] == 0) ++bkCmpDatahubs;
    ++counters[ids[i]];
  }
}

void VBackCmpBase::initBkCmpComBuf() {
  // Also zeroes bkCmpDatahubs, which countTags only increments; a rebuild would otherwise add to
  // the old count.
  releaseBkCmpComBuf();
  const int bytes = static_cast<int>(sizeof(unsigned) * VWinCommBuf::kTags);
  auto* const counters = static_cast<unsigned*>(tempHeapObj.allocate(bytes));
  if (counters == nullptr) return;  // no table, no buffers: the objects read nothing
  std::memset(counters, 0, static_cast<size_t>(bytes));
  VBkCmpLists::forEach([&](VBackCmpBase& o) { countTags(o, counters); });
  if (bkCmpDatahubs != 0) {
    pBkCmpComBuf = VWinCommBuf::CreatComBuf(counters, bkCmpDatahubs);
    bkCmpComLocks = pBkCmpComBuf != nullptr ? new (std::nothrow) VMutex[bkCmpDatahubs] : nullptr;
    if (bkCmpComLocks == nullptr) {
      // Buffers without locks are given up, and the zero count makes the enrol, sync and withdraw
      // loops do nothing.
      VWinCommBuf::ReleaseComBuf(pBkCmpComBuf, bkCmpDatahubs);
      pBkCmpComBuf = nullptr;
      bkCmpDatahubs = 0;
    } else {
      VBkCmpLists::forEach(
          [](VBackCmpBase& o) { o.setWinComBufIndex(pBkCmpComBuf, static_cast<int>(bkCmpDatahubs)); });
      VWinCommBuf::AllocData(pBkCmpComBuf, bkCmpDatahubs);
    }
  }
  tempHeapObj.freeCell(counters);
}

void VBackCmpBase::bkCmpBlockEnrol() {
  for (uint32_t i = 0; i < bkCmpDatahubs; ++i) pBkCmpComBuf[i].login();
  if (bkCmpDatahubs != 0) bkCmpEnrolled = true;
}

void VBackCmpBase::bkCmpBlockWithdraw() {
  for (uint32_t i = 0; i < bkCmpDatahubs; ++i) pBkCmpComBuf[i].logout(kBlockKey);
  bkCmpEnrolled = false;
}

void VBackCmpBase::bkCmpBlockComm() {
  for (uint32_t i = 0; i < bkCmpDatahubs; ++i) {
    // The refresh takes the block thread's newest answer and never waits for a server.
    VMutexLock hold(bkCmpComLocks[i]);
    pBkCmpComBuf[i].syncComBuf(kBlockKey);
  }
}

void VBackCmpBase::releaseBkCmpComBuf() {
  for (uint32_t i = 0; i < bkCmpDatahubs; ++i) {
    const VWinCommBuf& r = pBkCmpComBuf[i];
    if (r.serverIdTag == VWinCommBuf::kOwnSpacesTag) continue;
    if (bkCmpEnrolled) r.wipeOffPlcRegItems();
    // A new build numbers its items alike: the old ones must not answer for it.
    VComBase::CancelItem(kBlockKey, r.serverIdTag);
  }
  bkCmpEnrolled = false;
  // Every part an object batches (a subclass may have more than two) forgets its row: marked
  // again for a slot, it reads nothing until the next build places it.
  if (pBkCmpComBuf != nullptr)
    VBkCmpLists::forEach([](VBackCmpBase& o) {
      // Called for its side effect, the tags are dropped. It must run before ReleaseComBuf, or
      // parts would keep pointers to freed rows.
      unsigned ids[kMaxTags];
      o.getCommServerID(ids);
    });
  VWinCommBuf::ReleaseComBuf(pBkCmpComBuf, bkCmpDatahubs);
  delete[] bkCmpComLocks;
  bkCmpComLocks = nullptr;
  pBkCmpComBuf = nullptr;
  bkCmpDatahubs = 0;
}

int VBackCmpBase::readComBufLocked(const VCommParts* part, void* dst, size_t dstSize) {
  if (part == nullptr) return 0;
  const int i = bufferOf(*part);
  if (i < 0) return readSlot(*part, dst, dstSize);
  VMutexLock hold(bkCmpComLocks[i]);
  return readSlot(*part, dst, dstSize);
}

void VBkCmpLists::add(List list, VBackCmpBase* obj) {
  // Stores the bare pointer without looking for duplicates; a null object or a list number out of
  // range is ignored.
  if (obj != nullptr && list >= 0 && list < kLists) lists_[list].push_back(obj);
}

// Forgets the pointers without destroying the objects. Buffers have to be released first, because
// that release reaches the parts it resets through these lists.
void VBkCmpLists::clear() {
  for (std::vector<VBackCmpBase*>& l : lists_) l.clear();
}
