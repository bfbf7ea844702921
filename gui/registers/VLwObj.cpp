#include "gui/registers/VLwObj.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "platform/board.h"
#include "platform/sysclock.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"

namespace {

constexpr int kMsgSystemError = 0;

// The system words that the floors below publish (memory figures, the heartbeat, the clock copy)
// reach this space.
const bool publishesSysWords = [] {
  // The hooks look the object up only when they are called, so installing them during static
  // initialisation does not need it to exist yet.
  VSysWord::Writers w;
  // Little-endian order puts the low half at lwAddr and the high half at lwAddr + 1: 0x00012345
  // gives 0x2345 and 1.
  w.write2 = [](int lwAddr, uint32_t value) {
    uint8_t b[4];
    byteio::put_u32le(b, value);
    return VLwObj::Instance().write2LwDat(lwAddr, b);
  };
  w.semHeldByThisThread = [] {
    const VSignal* s = VLwObj::Instance().signal();
    return s != nullptr && s->heldByThisThread();
  };
  w.setClockCopy = [] { return VLwObj::setLWRtcTime(); };
  VSysWord::install(w);
  return true;
}();

// The area a block lands in; None when it does not lie wholly inside it.
enum class Area { None, LbBits, LwBits, SegmentWords, SramWords };

Area areaOf(const VRegAddr& a) {
  if (a.count < 1) return Area::None;
  // Summed in 64 bits, so an address near the top of the 32-bit range cannot wrap round and pass
  // the limit checks. LW 9999 with count 2 ends at 10001 and is refused.
  const uint64_t end = static_cast<uint64_t>(a.address) + static_cast<uint64_t>(a.count);
  if (a.elemBytes == 0) {
    if (a.regType == kRegTypeLwb) return end <= sysreg::kLwbBits ? Area::LwBits : Area::None;
    return end <= sysreg::kLbBits ? Area::LbBits : Area::None;
  }
  if (a.elemBytes == 2) {
    // LW 10000-10255 are this panel's own whatever server id the address names. A block that
    // starts in the segment never reaches into SRAM.
    if (a.regType == kRegTypeLw && a.address >= sysreg::kFirstSramLw)
      return end <= sysreg::kLwWords ? Area::SramWords : Area::None;
    return end <= sysreg::kLwSegmentWords ? Area::SegmentWords : Area::None;
  }
  return Area::None;
}

// The lookup result is dereferenced unchecked, so call this only for a word that areaOf has placed
// in SramWords.
int sramOffsetOf(uint32_t lw) { return static_cast<int>(*SramMap::lwOffset(static_cast<int>(lw))); }

// Packs area bits from first onward into dst from bit 0: with first 10 and count 3, bits 2-4 of
// area byte 1 become bits 0-2 of dst byte 0. Bits of dst beyond count keep their value.
void copyBitsOut(const uint8_t* area, uint32_t first, int count, uint8_t* dst) {
  for (int i = 0; i < count; ++i) {
    const uint32_t b = first + static_cast<uint32_t>(i);
    const uint8_t mask = static_cast<uint8_t>(1u << (i & 7));
    if ((area[b >> 3] >> (b & 7)) & 1u)
      dst[i >> 3] |= mask;
    else
      dst[i >> 3] &= static_cast<uint8_t>(~mask);
  }
}

// Byte updates are atomic, as in the other programs, so that a neighbour's bit is never lost.
void copyBitsIn(uint8_t* area, uint32_t first, int count, const uint8_t* src) {
  for (int i = 0; i < count; ++i) {
    const uint32_t b = first + static_cast<uint32_t>(i);
    const uint8_t mask = static_cast<uint8_t>(1u << (b & 7));
    std::atomic_ref<uint8_t> cell(area[b >> 3]);
    if ((src[i >> 3] >> (i & 7)) & 1u)
      cell.fetch_or(mask, std::memory_order_relaxed);
    else
      cell.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
  }
}

// The writes of this process's threads to the segment, counted under the semaphore: a copy taken
// at another count is older than a write that one of them made.
std::atomic<uint32_t> g_segmentWrites{0};

// Segments mapped so far: a copy of one that was let go is never taken for another one.
std::atomic<uint64_t> g_mappings{0};

// The calling thread's copy of the segment during a run of reads (VLwObj::ReadTurn); null outside one.
// Between runs it is kept: a run that finds nobody has written since takes it up again.
struct TurnCopy {
  const VLwObj* owner = nullptr;
  uint32_t writes = 0;                    // g_segmentWrites as the copy stands
  uint64_t mapping = 0;                   // the segment's VLwObj::mapping_, 0 for no copy yet
  std::optional<uint32_t> programWrites;  // the segment's count of other programs' writes
  std::chrono::steady_clock::time_point taken{};
  // Two bytes for each segment word; the bit area below is rounded up to whole bytes.
  std::vector<uint8_t> lw = std::vector<uint8_t>(2 * static_cast<size_t>(sysreg::kLwSegmentWords));
  std::vector<uint8_t> lb = std::vector<uint8_t>(static_cast<size_t>(sysreg::kLbBits + 7) / 8);
};
thread_local TurnCopy* t_turn = nullptr;
thread_local uint64_t t_lockedReads = 0;

// The owner is compared so that a copy taken from one object never answers reads of another.
TurnCopy* turnOf(const VLwObj* lw) { return t_turn != nullptr && t_turn->owner == lw ? t_turn : nullptr; }

// The caller holds the semaphore. The count is read before the bytes: a write that it does not
// hold yet moves it afterwards.
void takeCopy(TurnCopy& t, const uint8_t* segment, uint64_t mapping, const uint8_t* lwArea,
              const uint8_t* lbArea) {
  t.programWrites = ShareMemSeg::writesOf(segment);
  std::memcpy(t.lw.data(), lwArea, t.lw.size());
  std::memcpy(t.lb.data(), lbArea, t.lb.size());
  t.writes = g_segmentWrites.load(std::memory_order_relaxed);
  t.mapping = mapping;
  t.taken = std::chrono::steady_clock::now();
}

// A kept copy is taken again after this long even when no count moved: a slave-mode PLC driver in
// datahub writes the areas through plain pointers, which count nothing.
constexpr std::chrono::milliseconds kCopyKeptAtMost{100};

// Whether a kept copy still holds what the segment holds: nobody has written since it was taken.
bool stillCurrent(const TurnCopy& t, const uint8_t* segment, uint64_t mapping) {
  return t.mapping == mapping && t.programWrites.has_value() &&
         g_segmentWrites.load(std::memory_order_acquire) == t.writes &&
         ShareMemSeg::writesOf(segment) == t.programWrites &&
         std::chrono::steady_clock::now() - t.taken < kCopyKeptAtMost;
}

// Counts a write made under the semaphore; the writer's own copy stays current unless another
// thread wrote since it was taken.
void countWrite(TurnCopy* own) {
  const uint32_t before = g_segmentWrites.fetch_add(1, std::memory_order_release);
  if (own != nullptr && own->writes == before) own->writes = before + 1;
}

// Exchanges the two 16-bit words and keeps the byte order inside each: 0x12345678 becomes
// 0x56781234.
void swapHalves(uint8_t* p) {
  uint8_t t[2] = {p[0], p[1]};
  p[0] = p[2];
  p[1] = p[3];
  p[2] = t[0];
  p[3] = t[1];
}

}  // namespace

VLwObj& VLwObj::Instance() {
  // Never destroyed: objects of static lifetime (the screen's memory) still account their heap
  // through it while the process exits.
  static VLwObj& obj = *new VLwObj;
  return obj;
}

int VLwObj::mapShareMem(void* base) {
  lbArea_ = nullptr;
  lwArea_ = nullptr;
  if (base == nullptr) {
    VSysMsg::trigErrorInfo(kMsgSystemError);
    return 0;
  }
  const std::span<uint8_t> bytes(static_cast<uint8_t*>(base), ShareMemSeg::kSize);
  auto seg = ShareMemSeg::open(bytes);
  if (!seg) {
    VSysMsg::trigErrorInfo(kMsgSystemError);
    return 0;
  }
  const ShareMemHeader h = seg->header();
  segment_ = bytes.data();
  mapping_ = g_mappings.fetch_add(1, std::memory_order_relaxed) + 1;
  lwArea_ = bytes.data() + h.words[ShareMemHeader::kLwOffset];
  lbArea_ = bytes.data() + h.words[ShareMemHeader::kLbOffset];
  seg->setGuiPid(static_cast<uint32_t>(::getpid()));
  return 1;
}

// Takes ownership and destroys the semaphore held before, so no thread may still be using that
// one.
void VLwObj::setSignal(VSignal* semaphore) { semaphore_.reset(semaphore); }

VLwObj::ReadTurn::ReadTurn(VLwObj& lw) {
  if (!lw.mapped() || t_turn != nullptr) return;
  thread_local TurnCopy copy;
  // An idle turn finds the copy of the last one current and takes no semaphore.
  if (!stillCurrent(copy, lw.segment_, lw.mapping_)) {
    VSignalLock lock(*lw.semaphore_);
    if (!lock.held()) return;
    takeCopy(copy, lw.segment_, lw.mapping_, lw.lwArea_, lw.lbArea_);
  }
  copy.owner = &lw;
  t_turn = &copy;
  began_ = true;
}

VLwObj::ReadTurn::~ReadTurn() {
  if (!began_) return;
  t_turn->owner = nullptr;
  t_turn = nullptr;
}

uint64_t VLwObj::lockedReadsOfThisThread() { return t_lockedReads; }

const uint8_t* VLwObj::turnArea(bool bits) const {
  TurnCopy* t = turnOf(this);
  if (t == nullptr) return nullptr;
  // A write by another thread of this process may be what the caller was told of (a message, a
  // join): the copy is taken again before it is read. Other programs' writes wait for the next run.
  if (g_segmentWrites.load(std::memory_order_acquire) != t->writes) {
    VSignalLock lock(*semaphore_);
    if (!lock.held()) return nullptr;
    takeCopy(*t, segment_, mapping_, lwArea_, lbArea_);
  }
  return bits ? t->lb.data() : t->lw.data();
}

int VLwObj::readShareMem(const VRegAddr& a, void* buf) const {
  if (buf == nullptr || !mapped()) return 0;
  auto* out = static_cast<uint8_t*>(buf);
  switch (areaOf(a)) {
    case Area::None:
      return 0;
    case Area::SramWords: {
      // Never under the semaphore: the device is shared without it.
      const int bytes = a.count * 2;
      return readingSRamData(out, sramOffsetOf(a.address), bytes) == bytes ? 1 : 0;
    }
    case Area::LbBits:
    case Area::LwBits: {
      if (const uint8_t* copy = turnArea(a.regType != kRegTypeLwb)) {
        copyBitsOut(copy, a.address, a.count, out);
        return 1;
      }
      const uint8_t* area = a.regType == kRegTypeLwb ? lwArea_ : lbArea_;
      VSignalLock lock(*semaphore_);
      if (!lock.held()) return 0;
      ++t_lockedReads;
      copyBitsOut(area, a.address, a.count, out);
      return 1;
    }
    case Area::SegmentWords: {
      if (const uint8_t* copy = turnArea(false)) {
        std::memcpy(out, copy + 2 * static_cast<size_t>(a.address), static_cast<size_t>(a.count) * 2);
      } else {
        VSignalLock lock(*semaphore_);
        if (!lock.held()) return 0;
        ++t_lockedReads;
        std::memcpy(out, lwArea_ + 2 * static_cast<size_t>(a.address), static_cast<size_t>(a.count) * 2);
      }
      cvtDataBcds2Bins(a, out);
      cvtDataBins2Lsbs(a, out);
      return 1;
    }
  }
  return 0;
}

int VLwObj::writeShareMem(const VRegAddr& a, const void* data) {
  if (data == nullptr || !mapped()) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  const Area area = areaOf(a);
  switch (area) {
    case Area::None:
      return 0;
    case Area::SramWords: {
      const int bytes = a.count * 2;
      if (writeSRAM(in, sramOffsetOf(a.address), bytes) != bytes) return 0;
      if (a.address <= static_cast<uint32_t>(sysreg::kLwClockCopyLast)) applyClockCopy();
      return 1;
    }
    case Area::LbBits:
    case Area::LwBits: {
      uint8_t* target = a.regType == kRegTypeLwb ? lwArea_ : lbArea_;
      VSignalLock lock(*semaphore_);
      if (!lock.held()) return 0;
      copyBitsIn(target, a.address, a.count, in);
      TurnCopy* t = turnOf(this);
      if (t != nullptr)
        copyBitsIn(a.regType == kRegTypeLwb ? t->lw.data() : t->lb.data(), a.address, a.count, in);
      countWrite(t);
      break;
    }
    case Area::SegmentWords: {
      VSignalLock lock(*semaphore_);
      if (!lock.held()) return 0;
      uint8_t* dst = lwArea_ + 2 * static_cast<size_t>(a.address);
      std::memcpy(dst, in, static_cast<size_t>(a.count) * 2);
      cvtDataLsbs2Bins(a, dst);
      cvtDataBins2Bcds(a, dst);
      TurnCopy* t = turnOf(this);
      if (t != nullptr)
        std::memcpy(t->lw.data() + 2 * static_cast<size_t>(a.address), dst, static_cast<size_t>(a.count) * 2);
      countWrite(t);
      break;
    }
  }
  if (area == Area::SegmentWords) {
    // The semaphore is released before the nested bit write, so it is never taken twice.
    if (isInclude(a, sysreg::kLwRaiseLb9122)) {
      const uint8_t one = 1;
      writeShareMem(ownLbAddr(sysreg::kLbLw9020Written, 1), &one);
    }
    if (isInclude(a, sysreg::kLwPassword) || isInclude(a, sysreg::kLwPassword + 1))
      GlobLwStatus.fetch_or(kPasswordWritten, std::memory_order_acq_rel);
  }
  postWatchedWrite(a);
  return 1;
}

void VLwObj::postWatchedWrite(const VRegAddr& a) {
  MemWordInf rec;
  if (a.regType == kRegTypeLw && a.elemBytes == 2) {
    rec.address = static_cast<uint16_t>(a.address);
    // Bit numbers 0-15 name a single bit, so 16 marks a write of whole words.
    rec.bit = 16;
  } else if (a.regType == kRegTypeLwb && a.elemBytes == 0) {
    // Sixteen LWB bits make one word: LWB 128005 is bit 5 of LW 8000.
    rec.address = static_cast<uint16_t>(a.address / 16);
    rec.bit = static_cast<uint16_t>(a.address % 16);
  } else {
    return;
  }
  if (rec.address < sysreg::kLwWatchedFirst || rec.address > sysreg::kLwWatchedLast) return;
  // Counted in the unit of the write, words for LW and bits for LWB.
  rec.count = a.count;
  VMutexLock lock(memWdMutex_);
  memWdInfList.post(rec);  // a full ring drops the record
}

void VLwObj::applyClockCopy() {
  // All seven words are read back from SRAM, because the write that led here may have changed only
  // some of them.
  uint8_t b[SramMap::kClockCopyWords * 2];
  if (readingSRamData(b, SramMap::kClockCopy, sizeof b) != static_cast<int>(sizeof b)) return;
  int16_t w[SramMap::kClockCopyWords];
  for (size_t i = 0; i < SramMap::kClockCopyWords; ++i) w[i] = byteio::get_i16le(b + 2 * i);
  const int sec = w[0], min = w[1], hour = w[2], day = w[3], month = w[4], year = w[5], wday = w[6];
  // An implausible field leaves both clocks as they are.
  if (sec < 0 || sec > 59 || min < 0 || min > 59 || hour < 0 || hour > 23 || day < 1 || day > 31 ||
      month < 1 || month > 12 || year <= 1970)
    return;
  std::tm t{};
  t.tm_sec = sec;
  t.tm_min = min;
  t.tm_hour = hour;
  t.tm_mday = day;
  // std::tm counts months from 0 and years from 1900: May 2024 becomes 4 and 124.
  t.tm_mon = month - 1;
  t.tm_year = year - 1900;
  t.tm_wday = wday;
  t.tm_yday = 0;
  t.tm_isdst = 0;
  // The hardware clock is set from the system clock, so it is written only once the system time
  // has been accepted.
  if (board::set_system_time(t) != 0) return;
  board::run({"hwclock", "-w"});
}

// The word order register is read last, and only for four-byte blocks in the watched range. That
// read may take the semaphore, so do not call this while holding it.
bool VLwObj::wordSwapApplies(const VRegAddr& a) const {
  return a.address >= static_cast<uint32_t>(sysreg::kLwWatchedFirst) &&
         a.address <= static_cast<uint32_t>(sysreg::kLwWatchedLast) && getBytes(a) == 4 &&
         readLwDat(sysreg::kLwWordOrder) == 1;
}

int VLwObj::doExCvt(const VRegAddr& a, void* data) const {
  if (data == nullptr || !wordSwapApplies(a)) return 0;
  swapHalves(static_cast<uint8_t*>(data));
  return 1;
}

int VLwObj::recvCommDat(const VRegAddr& a, void* buf, int, int) {
  const int r = readShareMem(a, buf);
  // Only a block that was really read is swapped; after a refusal the buffer stays untouched here.
  if (r == 1) doExCvt(a, buf);
  return r;
}

int VLwObj::sendCommDat(const VRegAddr& a, const void* data, int, int) {
  if (data != nullptr && wordSwapApplies(a)) {
    // The halves are exchanged in a local copy because the caller's data is const. Four bytes
    // suffice, as wordSwapApplies accepts no other size.
    uint8_t copy[4];
    std::memcpy(copy, data, sizeof copy);
    swapHalves(copy);
    return writeShareMem(a, copy);
  }
  return writeShareMem(a, data);
}

int VLwObj::peekSegmentWord(int addr) const {
  if (!mapped() || addr < 0 || addr >= sysreg::kLwSegmentWords) return -1;
  if (const uint8_t* copy = turnArea(false)) return byteio::get_u16le(copy + 2 * static_cast<size_t>(addr));
  uint8_t* const at = lwArea_ + 2 * static_cast<size_t>(addr);
  if (reinterpret_cast<uintptr_t>(at) % alignof(uint16_t) != 0) return readLwDat(addr) & 0xFFFF;
  // The segment's words are little-endian, as the panel's CPU.
  auto* cell = reinterpret_cast<uint16_t*>(at);
  uint16_t v = std::atomic_ref<uint16_t>(*cell).load(std::memory_order_relaxed);
  uint8_t b[2];
  std::memcpy(b, &v, 2);
  return byteio::get_u16le(b);
}

int VLwObj::readLwDat(int addr) const {
  if (addr < 0) return 0;
  uint8_t b[2] = {0, 0};
  // A refused read looks like a stored 0, so callers cannot tell the two apart.
  if (readShareMem(ownLwAddr(static_cast<uint32_t>(addr), 1), b) != 1) return 0;
  return byteio::get_i16le(b);
}

int VLwObj::writeLwDat(int addr, const void* value) {
  if (addr < 0) return 0;
  return writeShareMem(ownLwAddr(static_cast<uint32_t>(addr), 1), value);
}

int VLwObj::read2LwDat(int addr) const {
  if (addr < 0) return 0;
  uint8_t b[4] = {0, 0, 0, 0};
  // Both words must lie in the same area: addr 9999 is refused, since its high half would fall
  // into SRAM.
  if (readShareMem(ownLwAddr(static_cast<uint32_t>(addr), 2), b) != 1) return 0;
  return byteio::get_i32le(b);
}

int VLwObj::write2LwDat(int addr, const void* value) {
  if (addr < 0) return 0;
  return writeShareMem(ownLwAddr(static_cast<uint32_t>(addr), 2), value);
}

int VLwObj::readLBDat(int addr, int n) const {
  if (addr < 0 || n < 1) return 0;
  if (n > 32) n = 32;
  // Zeroed because copyBitsOut sets only n bits; the rest would otherwise be undefined. With n at
  // 32, a set top bit makes the result negative.
  uint8_t b[4] = {0, 0, 0, 0};
  if (readShareMem(ownLbAddr(static_cast<uint32_t>(addr), static_cast<int16_t>(n)), b) != 1) return 0;
  return byteio::get_i32le(b);
}

int VLwObj::writeLBDat(int addr, const void* data, int n) {
  // The count is narrowed to int16_t below, where 32768 would turn negative.
  if (addr < 0 || n < 1 || n > INT16_MAX) return 0;
  return writeShareMem(ownLbAddr(static_cast<uint32_t>(addr), static_cast<int16_t>(n)), data);
}

int VLwObj::setOrClearLb(int addr, int n, bool on) {
  if (addr < 0 || n < 1) return 0;
  // 128 bits fill the 16-byte pattern exactly; a larger n is cut, not refused.
  if (n > 128) n = 128;
  uint8_t bits[16];
  std::memset(bits, on ? 0xFF : 0x00, sizeof bits);
  return writeShareMem(ownLbAddr(static_cast<uint32_t>(addr), static_cast<int16_t>(n)), bits);
}

int VLwObj::setLBDat(int addr, int n) { return setOrClearLb(addr, n, true); }

int VLwObj::clrLBDat(int addr, int n) { return setOrClearLb(addr, n, false); }

// Undoes the offsets of std::tm, so month 4 and year 124 are stored as 5 and 2024, in the field
// order applyClockCopy reads.
int VLwObj::setLWRtcTime(const std::tm& t) {
  const int16_t w[SramMap::kClockCopyWords] = {
      static_cast<int16_t>(t.tm_sec),     static_cast<int16_t>(t.tm_min),
      static_cast<int16_t>(t.tm_hour),    static_cast<int16_t>(t.tm_mday),
      static_cast<int16_t>(t.tm_mon + 1), static_cast<int16_t>(t.tm_year + 1900),
      static_cast<int16_t>(t.tm_wday),
  };
  uint8_t b[sizeof w];
  for (size_t i = 0; i < SramMap::kClockCopyWords; ++i) byteio::put_i16le(b + 2 * i, w[i]);
  // Written straight to SRAM, not through writeShareMem, which would call applyClockCopy and set
  // the clocks from their own copy.
  return writeSRAM(b, SramMap::kClockCopy, sizeof b) == static_cast<int>(sizeof b) ? 1 : 0;
}

int VLwObj::setLWRtcTime() {
  const std::time_t now = board::wall_seconds();
  std::tm t{};
  if (localtime_r(&now, &t) == nullptr) return 0;
  return setLWRtcTime(t);
}
