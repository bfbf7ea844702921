/*
 * Keeps a list of block read requests and polls them from one background thread, so that callers
 * fetch the latest answer without waiting for the network. AddItem stores a request; the thread
 * registers it through login, then com sends the addresses currently enabled and stores the
 * answer, laid out again as if the whole request had been sent, for TakeAnswer. MutexComList
 * guards the list, the flags and the stored answers, while the traffic runs under the channel
 * mutex of the server's row. Lookups keep an item alive; once cancelled or idle too long, it is
 * unregistered and deleted by the thread.
 */
#include "gui/regcomm/VComBase.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VSerialObj.h"
#include "gui/regcomm/VSocketObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace {

// A union does not destroy its member by itself, and the empty destructor leaves it so: the mutex
// stays usable during static destruction.
template <class T>
union NeverDestroyed {
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  T value;
};
// The thread may still hold it while the process exits.
constinit NeverDestroyed<VMutex> g_mutexComList;

std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};

// Microseconds. Five live items cost a pass at least 5 x 10 + 20 = 70 ms besides their traffic.
constexpr useconds_t kEmptyListUs = 20000;
constexpr useconds_t kItemGapUs = 10000;
constexpr useconds_t kPassGapUs = 20000;

// Selects both the mutex and the descriptor within a server's row, so the two must be used with
// the same index.
constexpr int kChan = VComObj::kChanBlockCom;
constexpr size_t kAddrPos = 12;  // the first address of a list request
constexpr size_t kAnswerRoom = VExComObj::kPackBuf + VExComObj::kPackRoom;

uint32_t now() { return timer_info.load(std::memory_order_acquire); }

VComBase* itemOf(VListHead* node) { return static_cast<VComBase*>(node); }

// A whole list frame of len bytes: N inside it, its sum right.
bool wholeFrame(const unsigned char* f, int len) {
  // The minimum length is checked first, because the length field is read from the head next.
  if (f == nullptr || len < static_cast<int>(regpack::kHeadSize) + 3) return false;
  const int total = static_cast<int>(regpack::kHeadSize) + byteio::get_u16le(f + regpack::kLenPos);
  return total <= len && CheckPackSum(f, total) == 1;
}

// Takes the length field at its word: the frame must have passed wholeFrame or have been built
// here.
int frameLength(const unsigned char* f) {
  return static_cast<int>(regpack::kHeadSize) + byteio::get_u16le(f + regpack::kLenPos);
}

// The sum is the last of the N bytes and covers the others, so count and addresses must be in
// place before. Two addresses give N = 35, with the sum taken over 34 bytes.
void seal(unsigned char* f, int count) {
  const int n = 16 * count + 3;
  byteio::put_u16le(f + regpack::kLenPos, static_cast<uint16_t>(n));
  f[regpack::kHeadSize + n - 1] = getCheckSum(f + regpack::kHeadSize, n - 1);
}

// The address the block traffic asks a descriptor for: the server's LB, one bit.
VRegAddr linkAddr(int serverId) {
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(serverId);
  a.regType = kRegTypeLb;
  a.count = 1;
  return a;
}

}  // namespace

VListHead VComBase::ComHeads;
VMutex& VComBase::MutexComList = g_mutexComList.value;

// Finds entry i of an answer holding n sub-records; `bytes` is what the address needs. An entry
// that is missing or does not fit gives the default record, neither data nor status. The frame
// must have passed wholeFrame, and the data pointer refers into it.
BlockSubRecord blockSubRecord(const unsigned char* frame, const unsigned char* offsets, int n, int i,
                              int bytes) {
  BlockSubRecord r;
  // The sum byte is the limit: no part of the table or of a sub-record may reach it.
  const int sumPos = frameLength(frame) - 1;
  const int area = static_cast<int>(kAddrPos) + 2 * n;  // the first byte behind the offset table
  if (i < 0 || i >= n || area > sumPos) return r;
  // Offsets count from the byte behind the head. An offset of 0 therefore lands before the end of
  // the table and is refused, which is how an address without a sub-record is marked.
  const int p = static_cast<int>(regpack::kHeadSize) + byteio::get_u16le(offsets + 2 * i);
  if (p < area || p + 2 > sumPos) return r;
  if (frame[p] == 1) {
    if (p + 3 > sumPos) return r;
    const int length = byteio::get_u16le(frame + p + 1);
    // The length of a bit block from some drivers counts bits: the data must hold the address's
    // bytes, and those must lie before the sum byte.
    if (length < bytes || p + 3 + bytes > sumPos) return r;
    r.kind = BlockSubRecord::kData;
    r.data = frame + p + 3;
    // The length as sent, which may be larger than the data: an address of 2 bytes is accepted
    // with length 16. Copy `bytes`, not this.
    r.length = length;
    return r;
  }
  r.kind = BlockSubRecord::kStatus;
  r.status = frame[p + 1];
  return r;
}

VComBase::VComBase(int k, int b, int id) : key(k), block(b), serverId(id) {}

// selBuf was allocated with the full request's length, however short the selection in it is, so
// reqLen fits both.
VComBase::~VComBase() {
  VFreeSysHeap(request, static_cast<unsigned>(reqLen));
  VFreeSysHeap(selBuf, static_cast<unsigned>(reqLen));
}

VExComObj* VSocketCom::comObj() { return &VSocketObj::Instance(); }
VExComObj* VSerialCom::comObj() { return &VSerialObj::Instance(); }
VExComObj* VUsbCom::comObj() { return &VUsbObj::Instance(); }

// ---------------------------------------------------------------- the list

namespace {
// Ticks since an item's last use; a use stamped after the tick was read counts as now.
int32_t idleTicks(const VComBase& it) {
  // The signed difference survives the wrap of the counter: a use at 0xFFFFFFF0 seen at 0x10 gives
  // 32 ticks.
  return static_cast<int32_t>(now() - it.lastUse.load(std::memory_order_acquire));
}
}  // namespace

// The caller holds MutexComList, which guards flags. A cancelled item is dead at once; an idle one
// only after more than kLiveTicks.
bool VComBase::isDeadLocked() const {
  return (flags & kCancelled) != 0 || idleTicks(*this) > static_cast<int32_t>(kLiveTicks);
}

int VComBase::isDead() {
  VMutexLock l(MutexComList);
  return isDeadLocked() ? 1 : 0;
}

namespace {
// The live item; the caller holds MutexComList.
VComBase* findLocked(int key, int block, int serverId) {
  for (VListHead* n = VComBase::ComHeads.next; n != &VComBase::ComHeads; n = n->next) {
    VComBase* it = itemOf(n);
    if (it->key != key || it->block != block || it->serverId != serverId) continue;
    // A dead item stays listed until the thread removes it. The search goes on past it, so that a
    // new item with the same identity is found.
    if ((it->flags & VComBase::kCancelled) != 0 ||
        idleTicks(*it) > static_cast<int32_t>(VComBase::kLiveTicks))
      continue;
    // The lookup itself counts as a use: an item lives only as long as someone asks for it at
    // least once in kLiveTicks.
    it->lastUse.store(now(), std::memory_order_release);
    return it;
  }
  return nullptr;
}
}  // namespace

VComBase* VComBase::FindItem(int key, int block, int serverId) {
  VMutexLock l(MutexComList);
  return findLocked(key, block, serverId);
}

// Copies the request into a new item, or returns null when the frame is not acceptable or memory
// runs out. No existing item is looked for: a second one with the same identity goes in front and
// is found first.
VComBase* VComBase::AddItem(const unsigned char* req, int len, int key, int block, int serverId,
                            ComMethod kind) {
  // A BLOCK_READ list request whose frame is exactly len bytes.
  if (!wholeFrame(req, len) || frameLength(req) != len || req[regpack::kCodePos] != regpack::BLOCK_READ ||
      len != static_cast<int>(regpack::listRequestSize(req[11])))
    return nullptr;
  VComBase* it = nullptr;
  switch (kind) {
    case kComMethodSerial:
      it = new VSerialCom(key, block, serverId);
      break;
    case kComMethodUsb:
      it = new VUsbCom(key, block, serverId);
      break;
    default:
      it = new VSocketCom(key, block, serverId);
      break;
  }
  if (it == nullptr) return nullptr;
  it->request = static_cast<unsigned char*>(VMallocSysHeap(static_cast<unsigned>(len)));
  it->selBuf = static_cast<unsigned char*>(VMallocSysHeap(static_cast<unsigned>(len)));
  it->reqLen = len;
  if (it->request == nullptr || it->selBuf == nullptr) {
    delete it;
    return nullptr;
  }
  std::memcpy(it->request, req, static_cast<size_t>(len));
  // The selection starts as the whole request, so that storeLocked has a valid count to compare
  // with before calSelBuf has run.
  std::memcpy(it->selBuf, req, static_cast<size_t>(len));
  // Stamped before the item is listed; otherwise the thread could take it for idle and delete it
  // at once.
  it->lastUse.store(now(), std::memory_order_release);
  VMutexLock l(MutexComList);
  ComHeads.addFront(it);
  return it;
}

// Cancels all blocks of the key on that server. Items are only marked, because the thread may be
// using them outside the mutex. The result is 1 also when they were cancelled before.
int VComBase::CancelItem(int key, int serverId) {
  VMutexLock l(MutexComList);
  int found = 0;
  for (VListHead* n = ComHeads.next; n != &ComHeads; n = n->next) {
    VComBase* it = itemOf(n);
    if (it->key == key && it->serverId == serverId) {
      it->flags |= kCancelled;
      found = 1;
    }
  }
  return found;
}

// Returns -1 without a live item, 0 without a new valid answer, and 1 with the answer copied. len
// is set only with 1, and buf needs room for kAnswerBuf bytes.
int VComBase::TakeAnswer(int key, int block, int serverId, unsigned char* buf, int* len) {
  VMutexLock l(MutexComList);
  VComBase* it = findLocked(key, block, serverId);
  if (it == nullptr) return -1;
  if ((it->flags & kNewAnswer) == 0 || (it->flags & kPollValid) == 0) return 0;
  it->flags &= ~kNewAnswer;
  std::memcpy(buf, it->answer, static_cast<size_t>(it->ansLen));
  *len = it->ansLen;
  return 1;
}

// Only leaves a mark: the link is restarted by the thread before its next exchange for this item,
// under the channel mutex.
int VComBase::MarkDropLink(int key, int block, int serverId) {
  VMutexLock l(MutexComList);
  VComBase* it = findLocked(key, block, serverId);
  if (it == nullptr) return 0;
  it->flags |= kDropLink;
  return 1;
}

int VComBase::ItemCount() {
  VMutexLock l(MutexComList);
  int n = 0;
  for (VListHead* p = ComHeads.next; p != &ComHeads; p = p->next) ++n;
  return n;
}

// Deletes without unregistering at the server. The block thread must have ended, since it uses
// items outside the mutex.
void VComBase::FreeAllItems() {
  for (;;) {
    VComBase* it = nullptr;
    {
      VMutexLock l(MutexComList);
      if (ComHeads.empty()) return;
      it = itemOf(ComHeads.next);
      it->unlink();
    }
    delete it;
  }
}

// ---------------------------------------------------------------- the thread

int VComBase::LogOutSocketPacks() {
  // Only this thread deletes items, so an item stays valid after the mutex is given back; the
  // traffic runs outside it, so that the caller never waits for the network.
  for (;;) {
    VComBase* due = nullptr;
    {
      VMutexLock l(MutexComList);
      for (VListHead* n = ComHeads.next; n != &ComHeads; n = n->next) {
        VComBase* it = itemOf(n);
        if (it->isDeadLocked() && (it->flags & kLoggedIn) && !(it->flags & kLoggedOut)) {
          // Marked before the traffic and whatever its result, so each item is tried once and the
          // loop ends even when a server does not answer.
          it->flags |= kLoggedOut;
          due = it;
          break;
        }
      }
    }
    if (due == nullptr) return 1;
    due->log(regpack::REG_UNREGISTER);
  }
}

void* VComBase::LoopBlockCom(void*) {
  g_running.store(true, std::memory_order_release);
  while (!g_stop.load(std::memory_order_acquire)) {
    VComBase* cur = nullptr;
    {
      VMutexLock l(MutexComList);
      if (!ComHeads.empty()) cur = itemOf(ComHeads.next);
    }
    if (cur == nullptr) {
      ::usleep(kEmptyListUs);
      continue;
    }
    while (cur != nullptr && !g_stop.load(std::memory_order_acquire)) {
      // Repeated before each item, so that a dead block further down the list is unregistered
      // without waiting for its turn.
      LogOutSocketPacks();
      VComBase* next = nullptr;
      bool dead = false;
      bool loggedIn = false;
      bool logOut = false;
      {
        VMutexLock l(MutexComList);
        // Fetched before cur can be deleted. New items go in at the front, so they are reached in
        // the next pass.
        next = cur->next != &ComHeads ? itemOf(cur->next) : nullptr;
        dead = cur->isDeadLocked();
        loggedIn = (cur->flags & kLoggedIn) != 0;
        // The item may have been cancelled after LogOutSocketPacks looked, so the same test is
        // made again here.
        if (dead && loggedIn && !(cur->flags & kLoggedOut)) {
          cur->flags |= kLoggedOut;
          logOut = true;
        }
      }
      if (dead) {
        if (logOut) cur->log(regpack::REG_UNREGISTER);
        {
          VMutexLock l(MutexComList);
          cur->unlink();
        }
        delete cur;
      } else {
        // An item is not polled before a login has succeeded; a failed one is repeated in the next
        // pass.
        if (!loggedIn)
          cur->login();
        else
          cur->com();
        ::usleep(kItemGapUs);
      }
      cur = next;
    }
    ::usleep(kPassGapUs);
  }
  g_running.store(false, std::memory_order_release);
  return nullptr;
}

// A stop flag left from an earlier run would end the new loop immediately, so it is cleared first.
int VComBase::StartBlockCom() {
  g_stop.store(false, std::memory_order_release);
  return createSlotThreadOnce(kSlotBlockCom, LoopBlockCom, nullptr, 0);
}

int VComBase::StopBlockCom(int timeoutMs) { return stopSlotThread(kSlotBlockCom, g_stop, timeoutMs); }

// ---------------------------------------------------------------- one item

VIpMapTable* VComBase::row() const { return VIpMapTable::FindObj(serverId); }

// The caller holds the row's channel mutex. Mark and reset share one lock, so a mark set
// afterwards is kept for the next exchange.
void VComBase::dropLinkIfMarked(VIpMapTable& r) {
  bool drop = false;
  {
    VMutexLock l(MutexComList);
    drop = (flags & kDropLink) != 0;
    flags &= ~kDropLink;
  }
  if (!drop) return;
  const int fd = r.descriptor[kChan].load(std::memory_order_acquire);
  if (fd != -1) comObj()->restartDescriptor(fd);
}

int VComBase::descriptor() { return comObj()->getDescriptor(linkAddr(serverId), kChan); }

int VComBase::login() {
  const int r = log(regpack::REG_REGISTER);
  if (r == 1) {
    VMutexLock l(MutexComList);
    flags |= kLoggedIn;
  }
  return r;
}

int VComBase::logout() {
  {
    VMutexLock l(MutexComList);
    flags |= kLoggedOut;
  }
  return log(regpack::REG_UNREGISTER);
}

// Registering names the current selection, unregistering the whole request, which covers whatever
// an earlier selection had registered. Only the code byte differs from the source frame, so the
// length stays and just the sum is renewed.
int VComBase::buildLogPack(unsigned char* buf, int code) {
  const unsigned char* src = code == regpack::REG_REGISTER ? calSelBuf() : request;
  const int len = frameLength(src);
  std::memcpy(buf, src, static_cast<size_t>(len));
  buf[regpack::kCodePos] = static_cast<unsigned char>(code);
  buf[len - 1] = getCheckSum(buf + regpack::kHeadSize, len - static_cast<int>(regpack::kHeadSize) - 1);
  return len;
}

int VComBase::parseAnsLogPack(const unsigned char* a, int len, int code) {
  if (!wholeFrame(a, len)) return 0;
  return a[regpack::kCodePos] == code && a[11] == 1 ? 1 : 0;
}

int VComBase::log(int code) {
  // Only this panel's own server keeps registered blocks; another panel's is polled only.
  if (serverId != ownServerId()) return 1;
  VIpMapTable* r = row();
  if (r == nullptr) return 0;
  VIpMapTable::CurrentRow current(r);
  // Lock order: the channel mutex first, MutexComList inside it, as dropLinkIfMarked does. Taking
  // them the other way round could deadlock.
  VMutexLock ch(r->mutex[kChan]);
  dropLinkIfMarked(*r);
  VExComObj* link = comObj();
  const int fd = descriptor();
  if (fd == -1) return 0;
  unsigned char out[regpack::kServerBuf];
  // The frame goes out with its own length: a selection may be shorter than the stored request.
  const int len = buildLogPack(out, code);
  unsigned char in[kAnswerRoom];
  const int n = link->dataCom(fd, out, len, in, serverId);
  // Only a failed exchange restarts the connection; a reply that parseAnsLogPack refuses leaves it
  // open.
  if (n <= 0) {
    link->restartDescriptor(fd);
    return 0;
  }
  return parseAnsLogPack(in, n, code);
}

int VComBase::com() {
  VIpMapTable* r = row();
  if (r == nullptr) return 0;
  VIpMapTable::CurrentRow current(r);
  VMutexLock ch(r->mutex[kChan]);
  dropLinkIfMarked(*r);
  VExComObj* link = comObj();
  const int fd = descriptor();
  if (fd == -1) return 0;
  // Computed anew for each poll, so a changed mask or disabled PLC takes effect at once. With
  // every address left out, a request with count 0 is still sent.
  const unsigned char* sel = calSelBuf();
  unsigned char in[kAnswerRoom];
  const int n = link->dataCom(fd, sel, frameLength(sel), in, serverId);
  if (n <= 0) {
    std::printf("com error:%d,%d\n", fd, n);
    link->restartDescriptor(fd);
    // The old answer's bytes remain, but without kPollValid neither TakeAnswer nor storeRecvBuf
    // hands them out until a poll succeeds.
    VMutexLock l(MutexComList);
    flags &= ~kPollValid;
    return 0;
  }
  VMutexLock l(MutexComList);
  storeLocked(in, n);
  return 1;
}

// The caller holds MutexComList. Only a valid answer to a shortened selection is rebuilt: with 5
// addresses requested and 3 selected, an answer of 3 is expanded to 5, while one of 5 is copied. A
// frame cut at kAnswerBuf fails wholeFrame and is copied too.
void VComBase::storeLocked(const unsigned char* in, int n) {
  if (n > kAnswerBuf) n = kAnswerBuf;
  if (wholeFrame(in, n) && in[11] < request[11] && in[11] == selBuf[11]) {
    ansLen = rebuildRecvBuf(in, n);
  } else {
    // As it came: the caller judges it (and has the connection dropped when it is invalid).
    std::memcpy(answer, in, static_cast<size_t>(n));
    ansLen = n;
  }
  flags |= kNewAnswer | kPollValid;
}

int VComBase::loadRecvBuf(const unsigned char* in, int len) {
  if (in == nullptr || len <= 0) return 0;
  VMutexLock l(MutexComList);
  storeLocked(in, len);
  return 1;
}

// Unlike TakeAnswer, this gives the last valid answer again even if it was already taken, and does
// not renew the item's use.
int VComBase::storeRecvBuf(unsigned char* buf, int* len) {
  VMutexLock l(MutexComList);
  if ((flags & kPollValid) == 0) return 0;
  flags &= ~kNewAnswer;
  std::memcpy(buf, answer, static_cast<size_t>(ansLen));
  if (len != nullptr) *len = ansLen;
  return 1;
}

int VComBase::getComFd() {
  VIpMapTable* r = row();
  if (r == nullptr) return -1;
  VIpMapTable::CurrentRow current(r);
  VMutexLock ch(r->mutex[kChan]);
  return descriptor();
}

// Writes the request without its masked and disabled addresses into selBuf, keeping their order,
// which rebuildRecvBuf relies on. Of four addresses with the second disabled, three are kept: the
// third moves to byte 28 and N becomes 51.
unsigned char* VComBase::calSelBuf() {
  const int n = request[11];
  VPLCInfo disabled[VPLCErrInfo::kMaxDisabled];
  const int nDisabled = VPLCErrInfo::checkDisableItems(disabled);
  std::memcpy(selBuf, request, kAddrPos);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char* raw = request + kAddrPos + 16 * i;
    const VRegAddr a = VRegAddr::decode(raw);
    if (VExComObj::PlcMask.isMasked(a)) continue;
    bool off = false;
    const VPLCInfo key = getPLCInfo(a);
    for (int d = 0; d < nDisabled && d < VPLCErrInfo::kMaxDisabled && !off; ++d) off = disabled[d] == key;
    if (off) continue;
    // Copied byte for byte, because rebuildRecvBuf recognises a kept address by comparing these 16
    // bytes.
    std::memcpy(selBuf + kAddrPos + 16 * kept, raw, 16);
    ++kept;
  }
  selBuf[11] = static_cast<unsigned char>(kept);
  seal(selBuf, kept);
  return selBuf;
}

// Expands an answer for the selection into one for the whole request, so that callers find address
// i at entry i. The caller holds MutexComList, and selBuf must still be the selection that was
// sent.
int VComBase::rebuildRecvBuf(const unsigned char* in, int len) {
  const int n = request[11];
  const int kept = selBuf[11];
  const int m = in[11];
  // The answer's offset table must lie before its sum byte (blockSubRecord checks each entry).
  const bool tableOk = wholeFrame(in, len) && static_cast<int>(kAddrPos) + 2 * m < frameLength(in);
  std::memcpy(answer, in, regpack::kHeadSize);
  answer[regpack::kCodePos] = in[regpack::kCodePos];
  answer[11] = static_cast<unsigned char>(n);
  // With three addresses the table ends at 12 + 6 = 18, where the first sub-record goes.
  int pos = static_cast<int>(kAddrPos) + 2 * n;  // running end, counted from byte 0
  const int cap = kAnswerBuf - 1;                // room for the sum byte
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char* raw = request + kAddrPos + 16 * i;
    const VRegAddr a = VRegAddr::decode(raw);
    unsigned char* off = answer + kAddrPos + 2 * i;
    byteio::put_u16le(off, 0);
    // k walks the selection and the answer while i walks the request. With the middle one of three
    // left out, i = 0 takes k = 0, i = 1 matches nothing and gets a status, and i = 2 takes k = 1.
    if (k < kept && k < m && std::memcmp(raw, selBuf + kAddrPos + 16 * k, 16) == 0) {
      const int bytes = getBytes(a);
      const BlockSubRecord s = tableOk ? blockSubRecord(in, in + kAddrPos, m, k, bytes) : BlockSubRecord{};
      // Advances even when the sub-record is unusable; otherwise the following addresses would be
      // matched with the wrong entries.
      ++k;
      if (s.kind == BlockSubRecord::kData && pos + 3 + bytes <= cap) {
        byteio::put_u16le(off, static_cast<uint16_t>(pos - static_cast<int>(regpack::kHeadSize)));
        answer[pos] = 1;
        // The address's own byte count replaces the length received, so a bit count of 16 for 2
        // bytes is stored as 2.
        byteio::put_u16le(answer + pos + 1, static_cast<uint16_t>(bytes));
        std::memcpy(answer + pos + 3, s.data, static_cast<size_t>(bytes));
        pos += 3 + bytes;
      } else if (s.kind == BlockSubRecord::kStatus && pos + 2 <= cap) {
        byteio::put_u16le(off, static_cast<uint16_t>(pos - static_cast<int>(regpack::kHeadSize)));
        answer[pos] = 0;
        answer[pos + 1] = s.status;
        pos += 2;
      }
      // Anything else keeps offset 0: the address got no sub-record.
      continue;
    }
    // Without room the offset stays 0. The loop continues, since the remaining table entries must
    // still be written.
    if (pos + 2 > cap) continue;
    byteio::put_u16le(off, static_cast<uint16_t>(pos - static_cast<int>(regpack::kHeadSize)));
    answer[pos] = 0;
    // Left out for its port or station mask, else for its disabled PLC.
    answer[pos + 1] = VExComObj::PlcMask.isMasked(a) ? 6 : 2;
    pos += 2;
  }
  // pos is where the sum byte goes. N counts from behind the head up to and including it, and the
  // whole frame is pos + 1 bytes.
  const int nBytes = pos + 1 - static_cast<int>(regpack::kHeadSize);
  byteio::put_u16le(answer + regpack::kLenPos, static_cast<uint16_t>(nBytes));
  answer[pos] = getCheckSum(answer + regpack::kHeadSize, nBytes - 1);
  return pos + 1;
}
