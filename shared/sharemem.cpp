#include "shared/sharemem.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "shared/byteio.h"

using namespace byteio;

// ---- ShareMemHeader ----

ShareMemHeader ShareMemHeader::standard() {
  ShareMemHeader h;
  h.words = {ShareMemSeg::kSize,     ShareMemSeg::kProcInfoOffset, ProcInfoBlock::kSize,
             ShareMemSeg::kLwOffset, ShareMemSeg::kLwSize,         ShareMemSeg::kLbOffset,
             ShareMemSeg::kLbSize,   ShareMemSeg::kSize,           0};
  return h;
}

void ShareMemHeader::encode(std::span<uint8_t, kSize> out) const {
  for (size_t i = 0; i < kWords; ++i) put_u32le(out.data() + 4 * i, words[i]);
}

std::optional<ShareMemHeader> ShareMemHeader::decode(std::span<const uint8_t> in) {
  if (in.size() < kSize) return std::nullopt;
  ShareMemHeader h;
  for (size_t i = 0; i < kWords; ++i) h.words[i] = get_u32le(in.data() + 4 * i);
  return h;
}

// ---- ProcInfoBlock ----

void ProcInfoBlock::encode(std::span<uint8_t, kSize> out) const {
  uint8_t* p = out.data();
  // Clearing first gives the bytes no field covers, and the record slots past n, a defined value
  // of zero.
  std::memset(p, 0, kSize);
  const size_t n = std::min(ports.size(), kMaxPorts);
  put_u16le(p + kDatahubPort, datahubPort);
  put_u16le(p + kPortCount, static_cast<uint16_t>(n));
  put_u32le(p + kGuiPid, guiPid);
  put_u32le(p + kDatahubPid, datahubPid);
  for (size_t i = 0; i < n; ++i) {
    ports[i].encode(std::span<uint8_t, ComPortRecord::kSize>(p + kPortRecords + i * ComPortRecord::kSize,
                                                             ComPortRecord::kSize));
  }
}

std::optional<ProcInfoBlock> ProcInfoBlock::decode(std::span<const uint8_t> in) {
  if (in.size() < kSize) return std::nullopt;
  const uint8_t* p = in.data();
  ProcInfoBlock b;
  b.datahubPort = get_u16le(p + kDatahubPort);
  b.guiPid = get_u32le(p + kGuiPid);
  b.datahubPid = get_u32le(p + kDatahubPid);
  // The stored count is untrusted input to the loop: a count of 9 is cut to 7, whose last record
  // starts at 12 + 6 * 32 = 204 and ends at 236, inside the 264 bytes.
  const size_t n = std::min<size_t>(get_u16le(p + kPortCount), kMaxPorts);
  for (size_t i = 0; i < n; ++i) {
    b.ports.push_back(*ComPortRecord::decode(in.subspan(kPortRecords + i * ComPortRecord::kSize)));
  }
  return b;
}

// ---- ShareMemSeg ----

namespace {

// Subtracts only after off <= total is known, so neither side can wrap as off + len could. For the
// local words, 300 <= 21550 and 20000 <= 21250, so the area fits.
bool areaFits(size_t off, size_t len, size_t total) { return off <= total && len <= total - off; }

}  // namespace

std::optional<ShareMemSeg> ShareMemSeg::format(std::span<uint8_t> seg) {
  if (seg.size() < kSize) return std::nullopt;
  std::memset(seg.data(), 0, kSize);
  ShareMemHeader::standard().encode(seg.first<ShareMemHeader::kSize>());
  return ShareMemSeg(seg, kProcInfoOffset, kLwOffset, kLbOffset);
}

std::optional<ShareMemSeg> ShareMemSeg::open(std::span<uint8_t> seg) {
  if (seg.size() < kSize) return std::nullopt;
  // The size check above guarantees the header's 36 bytes, so the optional is never empty here.
  const ShareMemHeader h = *ShareMemHeader::decode(seg);
  const size_t proc = h.words[ShareMemHeader::kProcInfoOffset];
  const size_t lw = h.words[ShareMemHeader::kLwOffset];
  const size_t lb = h.words[ShareMemHeader::kLbOffset];
  // Only the offsets come from the header; the lengths checked are this program's own constants,
  // which are also the bounds the accessors rely on.
  if (!areaFits(proc, ProcInfoBlock::kSize, seg.size()) || !areaFits(lw, kLwSize, seg.size()) ||
      !areaFits(lb, kLbSize, seg.size())) {
    return std::nullopt;
  }
  return ShareMemSeg(seg, proc, lw, lb);
}

ShareMemHeader ShareMemSeg::header() const { return *ShareMemHeader::decode(seg_); }

uint16_t ShareMemSeg::datahubPort() const { return get_u16le(procAt(ProcInfoBlock::kDatahubPort)); }
void ShareMemSeg::setDatahubPort(uint16_t port) { put_u16le(procAt(ProcInfoBlock::kDatahubPort), port); }

uint16_t ShareMemSeg::storedPortCount() const { return get_u16le(procAt(ProcInfoBlock::kPortCount)); }
size_t ShareMemSeg::portCount() const { return std::min<size_t>(storedPortCount(), kMaxPorts); }

std::optional<ComPortRecord> ShareMemSeg::portRecord(size_t i) const {
  // The limit is the number of slots, not the stored count, so a slot beyond portCount() can be
  // read as well.
  if (i >= kMaxPorts) return std::nullopt;
  return ComPortRecord::decode(std::span<const uint8_t>(
      procAt(ProcInfoBlock::kPortRecords + i * ComPortRecord::kSize), ComPortRecord::kSize));
}

bool ShareMemSeg::setPortRecord(size_t i, const ComPortRecord& rec) {
  if (i >= kMaxPorts) return false;
  rec.encode(std::span<uint8_t, ComPortRecord::kSize>(
      procAt(ProcInfoBlock::kPortRecords + i * ComPortRecord::kSize), ComPortRecord::kSize));
  return true;
}

std::vector<ComPortRecord> ShareMemSeg::ports() const {
  std::vector<ComPortRecord> out;
  const size_t n = portCount();
  for (size_t i = 0; i < n; ++i) out.push_back(*portRecord(i));
  return out;
}

// Slots past the new count keep their old bytes, whereas setProcInfo zeroes them.
size_t ShareMemSeg::setPorts(std::span<const ComPortRecord> recs) {
  const size_t n = std::min(recs.size(), kMaxPorts);
  for (size_t i = 0; i < n; ++i) setPortRecord(i, recs[i]);
  put_u16le(procAt(ProcInfoBlock::kPortCount), static_cast<uint16_t>(n));
  return n;
}

uint32_t ShareMemSeg::guiPid() const { return get_u32le(procAt(ProcInfoBlock::kGuiPid)); }
void ShareMemSeg::setGuiPid(uint32_t pid) { put_u32le(procAt(ProcInfoBlock::kGuiPid), pid); }
uint32_t ShareMemSeg::datahubPid() const { return get_u32le(procAt(ProcInfoBlock::kDatahubPid)); }
void ShareMemSeg::setDatahubPid(uint32_t pid) { put_u32le(procAt(ProcInfoBlock::kDatahubPid), pid); }

ProcInfoBlock ShareMemSeg::procInfo() const {
  return *ProcInfoBlock::decode(std::span<const uint8_t>(procAt(0), ProcInfoBlock::kSize));
}

// Replaces the whole block, process ids included: an info whose ids were left at 0 erases those
// already recorded.
void ShareMemSeg::setProcInfo(const ProcInfoBlock& info) {
  info.encode(std::span<uint8_t, ProcInfoBlock::kSize>(procAt(0), ProcInfoBlock::kSize));
}

uint16_t ShareMemSeg::lw(int n) const {
  if (n < 0 || n >= kLwCount) return 0;
  return get_u16le(seg_.data() + lw_ + 2 * static_cast<size_t>(n));
}

namespace {

uint32_t* writesWord(const uint8_t* seg) {
  auto* at = const_cast<uint8_t*>(seg) + 4 * ShareMemHeader::kWrites;
  if (reinterpret_cast<uintptr_t>(at) % std::atomic_ref<uint32_t>::required_alignment != 0) return nullptr;
  return reinterpret_cast<uint32_t*>(at);
}

}  // namespace

std::optional<uint32_t> ShareMemSeg::writesOf(const uint8_t* seg) {
  uint32_t* word = writesWord(seg);
  if (word == nullptr) return std::nullopt;
  return std::atomic_ref<uint32_t>(*word).load(std::memory_order_acquire);
}

void ShareMemSeg::countWrite() const {
  // After the write: a reader that still sees the old count may keep a copy without it, and reads
  // the write with the count that follows it.
  if (uint32_t* word = writesWord(seg_.data()))
    std::atomic_ref<uint32_t>(*word).fetch_add(1, std::memory_order_release);
}

bool ShareMemSeg::setLw(int n, uint16_t value) {
  if (n < 0 || n >= kLwCount) return false;
  put_u16le(seg_.data() + lw_ + 2 * static_cast<size_t>(n), value);
  countWrite();
  return true;
}

uint32_t ShareMemSeg::read2Lw(int n) const {
  // The pair needs both words, so the last valid n is 9998.
  if (n < 0 || n + 1 >= kLwCount) return 0;
  return static_cast<uint32_t>(lw(n)) | (static_cast<uint32_t>(lw(n + 1)) << 16);
}

// Two separate stores: 0x00012345 puts 0x2345 in LW n and then 1 in LW n+1. A reader without the
// semaphore can see one new half beside one old half.
bool ShareMemSeg::set2Lw(int n, uint32_t value) {
  if (n < 0 || n + 1 >= kLwCount) return false;
  setLw(n, static_cast<uint16_t>(value));
  setLw(n + 1, static_cast<uint16_t>(value >> 16));
  return true;
}

bool ShareMemSeg::lb(int n) const {
  if (n < 0 || n >= kLbCount) return false;
  // Bits are numbered from the low end of each byte: LB 13 is bit 5 of byte 1, mask 0x20.
  std::atomic_ref<uint8_t> byte(seg_[lb_ + static_cast<size_t>(n) / 8]);
  return (byte.load(std::memory_order_relaxed) >> (n % 8)) & 1u;
}

bool ShareMemSeg::setLb(int n, bool on) {
  if (n < 0 || n >= kLbCount) return false;
  std::atomic_ref<uint8_t> byte(seg_[lb_ + static_cast<size_t>(n) / 8]);
  const auto mask = static_cast<uint8_t>(1u << (n % 8));
  if (on) {
    byte.fetch_or(mask, std::memory_order_relaxed);
  } else {
    byte.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
  }
  countWrite();
  return true;
}

int ShareMemSeg::createSegment(int mode) {
  // IPC_PRIVATE yields a new segment on each call, and the mask keeps mode from adding flags
  // beyond the permission bits.
  return shmget(IPC_PRIVATE, kSize, IPC_CREAT | IPC_EXCL | (mode & 0777));
}

// Removal marks the segment; programs still attached keep using it until the last one detaches.
int ShareMemSeg::removeSegment(int shmid) { return shmctl(shmid, IPC_RMID, nullptr); }

// ---- ShareMemAttach ----

std::optional<ShareMemAttach> ShareMemAttach::attach(int shmid) {
  if (shmid < 0) return std::nullopt;
  shmid_ds ds{};
  // The id comes from a command line: refuse a segment too small to hold the layout.
  if (shmctl(shmid, IPC_STAT, &ds) != 0) return std::nullopt;
  if (ds.shm_segsz < ShareMemSeg::kSize) {
    // shmctl succeeded, so errno is set by hand to give the caller a reason for this refusal too.
    errno = EINVAL;
    return std::nullopt;
  }
  void* addr = shmat(shmid, nullptr, 0);
  // shmat reports failure as -1, not as a null pointer.
  if (addr == reinterpret_cast<void*>(-1)) return std::nullopt;
  return ShareMemAttach(static_cast<uint8_t*>(addr), ds.shm_segsz);
}

ShareMemAttach::ShareMemAttach(ShareMemAttach&& other) noexcept : addr_(other.addr_), size_(other.size_) {
  // Emptying the source leaves one owner, so the mapping is detached once.
  other.addr_ = nullptr;
  other.size_ = 0;
}

ShareMemAttach& ShareMemAttach::operator=(ShareMemAttach&& other) noexcept {
  // Without this test, self-assignment would detach the very mapping it is meant to keep.
  // Otherwise the old mapping is released before the new one is taken over.
  if (this != &other) {
    detach();
    addr_ = other.addr_;
    size_ = other.size_;
    other.addr_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

ShareMemAttach::~ShareMemAttach() { detach(); }

void ShareMemAttach::detach() {
  // The null test makes repeated calls harmless, so the destructor may follow an explicit detach.
  // Spans obtained from bytes() are invalid afterwards.
  if (addr_ != nullptr) shmdt(addr_);
  addr_ = nullptr;
  size_ = 0;
}

// ---- ShareMemSem ----

int ShareMemSem::create(int mode) {
  const int id = semget(IPC_PRIVATE, 1, IPC_CREAT | IPC_EXCL | (mode & 0777));
  if (id < 0) return -1;
  // The first raise carries no SEM_UNDO: the semaphore must stay free after its creator exits.
  sembuf up{0, 1, 0};
  if (semop(id, &up, 1) != 0) {
    // Saved because the cleanup call may overwrite the errno that explains the failed semop.
    const int err = errno;
    semctl(id, 0, IPC_RMID);
    errno = err;
    return -1;
  }
  return id;
}

int ShareMemSem::remove(int semid) { return semctl(semid, 0, IPC_RMID); }

int ShareMemSem::P() const {
  sembuf down{0, -1, SEM_UNDO};
  while (semop(id_, &down, 1) != 0) {
    // Only an interrupting signal restarts the wait; other errors, such as a removed semaphore
    // set, end it.
    if (errno != EINTR) return -1;
  }
  return 0;
}

int ShareMemSem::V() const {
  // The undo entry here cancels the one left by P, so a completed P and V pair leaves nothing to
  // be adjusted when the process exits.
  sembuf up{0, 1, SEM_UNDO};
  return semop(id_, &up, 1) == 0 ? 0 : -1;
}

// A snapshot only: another process may change the value before the caller acts on it, so it cannot
// replace P.
int ShareMemSem::value() const { return semctl(id_, 0, GETVAL); }
