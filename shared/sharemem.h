// The memory the three programs share: the System V segment ShareMemSeg (header, process
// information block with the device ports, local words LW 0-9999 and local bits LB 0-9999) and the
// one semaphore ShareMemSem that guards updates of it. The launcher creates both; gui, datahub and
// pixrelay attach them through the ids on their command lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/com_port_record.h"

// Nine unsigned 32-bit words at segment byte 0 that tell readers where the areas lie.
struct ShareMemHeader {
  static constexpr size_t kWords = 9;
  static constexpr size_t kSize = kWords * 4;
  // Word indexes.
  static constexpr size_t kSegSize = 0;
  static constexpr size_t kProcInfoOffset = 1;
  static constexpr size_t kProcInfoSize = 2;
  static constexpr size_t kLwOffset = 3;
  static constexpr size_t kLwSize = 4;
  static constexpr size_t kLbOffset = 5;
  static constexpr size_t kLbSize = 6;
  static constexpr size_t kEnd = 7;
  // 0 at creation, then raised by one after every register write through ShareMemSeg's setters (a
  // live word, counted atomically in this machine's order): a reader that keeps a copy of the
  // registers takes it again only once the count has moved.
  static constexpr size_t kWrites = 8;

  std::array<uint32_t, kWords> words{};

  // {21550, 36, 264, 300, 20000, 20300, 1250, 21550, 0}: what the launcher writes at creation.
  static ShareMemHeader standard();

  void encode(std::span<uint8_t, kSize> out) const;
  static std::optional<ShareMemHeader> decode(std::span<const uint8_t> in);

  bool operator==(const ShareMemHeader&) const = default;
};

// The block at header word 1 (byte 36) that the launcher fills before every launch and the
// programs record their process ids in.
struct ProcInfoBlock {
  static constexpr size_t kSize = 264;
  // Byte offsets inside the block.
  static constexpr size_t kDatahubPort = 0;
  static constexpr size_t kPortCount = 2;
  static constexpr size_t kGuiPid = 4;
  static constexpr size_t kDatahubPid = 8;
  static constexpr size_t kPortRecords = 12;
  // Records at kPortRecords + 32 * i; seven fit before the block ends (the last 28 bytes are spare).
  static constexpr size_t kMaxPorts = (kSize - kPortRecords) / ComPortRecord::kSize;
  static_assert(kMaxPorts == 7);

  uint16_t datahubPort = 0;
  uint32_t guiPid = 0;
  uint32_t datahubPid = 0;
  std::vector<ComPortRecord> ports;  // encode writes at most kMaxPorts of them

  // Writes the whole block; the count is cut to kMaxPorts and unused record slots are zeroed.
  void encode(std::span<uint8_t, kSize> out) const;
  // Reads the block; a stored count above kMaxPorts yields kMaxPorts records.
  static std::optional<ProcInfoBlock> decode(std::span<const uint8_t> in);

  bool operator==(const ProcInfoBlock&) const = default;
};

// A view over the bytes of the segment (attached, or any buffer for tests). Accessors take no
// semaphore: they are single-word accesses, and callers bracket multi-word updates with
// ShareMemSem themselves.
class ShareMemSeg {
 public:
  static constexpr size_t kSize = 21550;
  // Standard layout, as written in the header.
  static constexpr size_t kProcInfoOffset = 36;
  static constexpr size_t kDatahubPortOffset = kProcInfoOffset + ProcInfoBlock::kDatahubPort;  // 36
  static constexpr size_t kPortCountOffset = kProcInfoOffset + ProcInfoBlock::kPortCount;      // 38
  static constexpr size_t kGuiPidOffset = kProcInfoOffset + ProcInfoBlock::kGuiPid;            // 40
  static constexpr size_t kDatahubPidOffset = kProcInfoOffset + ProcInfoBlock::kDatahubPid;    // 44
  static constexpr size_t kPortRecordsOffset = kProcInfoOffset + ProcInfoBlock::kPortRecords;  // 48
  static constexpr size_t kMaxPorts = ProcInfoBlock::kMaxPorts;
  static constexpr size_t kLwOffset = 300;
  static constexpr size_t kLwSize = 20000;
  static constexpr size_t kLbOffset = 20300;
  static constexpr size_t kLbSize = 1250;
  static constexpr int kLwCount = 10000;
  static constexpr int kLbCount = 10000;
  // pixrelay records its process id in the 32-bit value of LW 9900-9901.
  static constexpr int kPixrelayPidLw = 9900;
  static_assert(kProcInfoOffset == ShareMemHeader::kSize);
  static_assert(kProcInfoOffset + ProcInfoBlock::kSize == kLwOffset);
  static_assert(kLwOffset + kLwSize == kLbOffset);
  static_assert(kLbOffset + kLbSize == kSize);
  static_assert(kLwSize == 2 * kLwCount && kLbSize * 8 == kLbCount);

  // Zeroes the bytes and writes the standard header, as the launcher does at creation. nullopt
  // when the buffer is smaller than the segment.
  static std::optional<ShareMemSeg> format(std::span<uint8_t> seg);
  // Finds the areas through the header words. nullopt when the buffer is smaller than the
  // segment or an area named by the header would not lie wholly inside it.
  static std::optional<ShareMemSeg> open(std::span<uint8_t> seg);

  std::span<uint8_t> bytes() const { return seg_; }
  ShareMemHeader header() const;

  uint16_t datahubPort() const;
  void setDatahubPort(uint16_t port);
  // The count as stored, and the number of records a reader may take (never above kMaxPorts).
  uint16_t storedPortCount() const;
  size_t portCount() const;
  std::optional<ComPortRecord> portRecord(size_t i) const;  // nullopt for i >= kMaxPorts
  bool setPortRecord(size_t i, const ComPortRecord& rec);   // false for i >= kMaxPorts
  std::vector<ComPortRecord> ports() const;
  // Writes the records and the count, cut to kMaxPorts; returns the count written.
  size_t setPorts(std::span<const ComPortRecord> recs);

  uint32_t guiPid() const;
  void setGuiPid(uint32_t pid);
  uint32_t datahubPid() const;
  void setDatahubPid(uint32_t pid);
  uint32_t pixrelayPid() const { return read2Lw(kPixrelayPidLw); }
  void setPixrelayPid(uint32_t pid) { set2Lw(kPixrelayPidLw, pid); }

  ProcInfoBlock procInfo() const;
  void setProcInfo(const ProcInfoBlock& info);

  // Local words and bits. Numbers outside 0-9999 (for the 32-bit pair, n + 1 as well) read as 0
  // and are not written (the setters return false).
  uint16_t lw(int n) const;
  bool setLw(int n, uint16_t value);
  // LW n the low half, LW n+1 the high half.
  uint32_t read2Lw(int n) const;
  bool set2Lw(int n, uint32_t value);
  bool lb(int n) const;
  // One atomic byte update, so that programs setting neighbouring bits without the semaphore
  // do not lose each other's bits.
  bool setLb(int n, bool on);

  // The header's count of register writes (ShareMemHeader::kWrites) of a segment at seg; nullopt
  // when the word is not aligned for an atomic access (a test's buffer), which no copy may trust.
  static std::optional<uint32_t> writesOf(const uint8_t* seg);

  // System V side. The segment and the semaphore are private to their creator and passed on by
  // id; mode 0600 suffices because all programs of the panel run as one user.
  // Returns the id, or -1 with errno set.
  static int createSegment(int mode = 0600);
  static int removeSegment(int shmid);

 private:
  ShareMemSeg(std::span<uint8_t> seg, size_t proc, size_t lw, size_t lb)
      : seg_(seg), proc_(proc), lw_(lw), lb_(lb) {}
  uint8_t* procAt(size_t off) const { return seg_.data() + proc_ + off; }
  void countWrite() const;

  std::span<uint8_t> seg_;
  size_t proc_;
  size_t lw_;
  size_t lb_;
};

// An attachment of a ShareMemSeg segment by id; detached when destroyed.
class ShareMemAttach {
 public:
  // nullopt when the id names no segment this process may attach, or one smaller than
  // ShareMemSeg::kSize.
  static std::optional<ShareMemAttach> attach(int shmid);

  ShareMemAttach(ShareMemAttach&& other) noexcept;
  ShareMemAttach& operator=(ShareMemAttach&& other) noexcept;
  ShareMemAttach(const ShareMemAttach&) = delete;
  ShareMemAttach& operator=(const ShareMemAttach&) = delete;
  ~ShareMemAttach();

  std::span<uint8_t> bytes() const { return {addr_, size_}; }
  void detach();

 private:
  ShareMemAttach(uint8_t* addr, size_t size) : addr_(addr), size_(size) {}
  uint8_t* addr_ = nullptr;
  size_t size_ = 0;
};

// The semaphore set of one semaphore that guards ShareMemSeg. P and V carry SEM_UNDO, so a program
// killed while it holds the semaphore (the watchdog kills gui) gives it back.
class ShareMemSem {
 public:
  // Creates the set and raises it to 1 (free). Returns the id, or -1 with errno set.
  static int create(int mode = 0600);
  static int remove(int semid);

  explicit ShareMemSem(int semid = -1) : id_(semid) {}
  int id() const { return id_; }

  // 0 on success, -1 with errno set. P waits, and goes on waiting when a signal interrupts it.
  int P() const;
  int V() const;
  // The current value (1 free, 0 held), or -1.
  int value() const;

 private:
  int id_;
};

// Holds ShareMemSem for one scope.
class ShareMemLock {
 public:
  explicit ShareMemLock(ShareMemSem sem) : sem_(sem), held_(sem_.P() == 0) {}
  ~ShareMemLock() {
    if (held_) sem_.V();
  }
  ShareMemLock(const ShareMemLock&) = delete;
  ShareMemLock& operator=(const ShareMemLock&) = delete;
  bool held() const { return held_; }

 private:
  ShareMemSem sem_;  // only an id: copied, so a temporary semaphore object is fine
  bool held_;
};
