/*
 * Keeps PLC registers in heap memory and serves reads and writes from it. An address becomes a key
 * and a byte span, moveSpace() walks the span page by page, and findPlcMemPtr() goes from the key
 * to node, table and page, making what is missing even on a read. Word data is converted after
 * reading and before storing, outside the space itself. One mutex covers lookup and copying, so it
 * must be held before moveSpace() is called.
 */
#include "gui/registers/VOffLineObj.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/registers/VRecipeBits.h"

VPlcMemTabNode* VPlcMemTabNode::plcTabHashs[VPlcMemTabNode::kBuckets] = {};

namespace {

// The main loop and the register workers reach the memory at once in offline work: one lock over
// the buckets, the tables and every copy.
std::mutex offLineMutex;

constexpr uint64_t kPage = 4096;
constexpr uint64_t kSpaceLimit = uint64_t{1} << 32;
constexpr uint32_t kKeyMask = 0x00FFFFFF;

// Moves n bytes between a key's space at offset and p, in pieces that end at page boundaries.
bool moveSpace(const VPLCInfo& key, uint64_t offset, uint8_t* rd, const uint8_t* wr, uint64_t n) {
  while (n > 0) {
    // Neighbouring pages are separate heap blocks, so no copy may cross a page end: 10 bytes at
    // offset 4090 move as 6 and then 4. If a page is refused, the pieces before it have already
    // been moved.
    const uint64_t piece = std::min(n, kPage - (offset & (kPage - 1)));
    uint8_t* at = VOffLineObj::findPlcMemPtr(key, static_cast<uint32_t>(offset));
    if (at == nullptr) return false;
    if (rd != nullptr) {
      std::memcpy(rd, at, piece);
      rd += piece;
    } else {
      std::memcpy(at, wr, piece);
      wr += piece;
    }
    offset += piece;
    n -= piece;
  }
  return true;
}

// First byte and byte count of a word access, false when the span leaves the 32-bit space.
bool byteSpan(const VRegAddr& a, uint64_t* first, uint64_t* bytes) {
  const int n = getBytes(a);
  if (n < 1) return false;
  // The unit turns a register address into a byte offset: address 100 with unit 2 starts at byte
  // 200. A unit of 0 counts as the element size, and the 64-bit type keeps the product from
  // wrapping before the limit check.
  const uint64_t unit = a.addrUnit != 0 ? a.addrUnit : a.elemBytes;
  *first = unit * a.address;
  *bytes = static_cast<uint64_t>(n);
  return *first + *bytes <= kSpaceLimit;
}

}  // namespace

void* allocTable() {
  // 1024 native pointers or one data page: 4096 bytes on the panel, twice that for the pointers of
  // a 64-bit host.
  constexpr unsigned kBytes =
      std::max<unsigned>(VPlcMemTabNode::kTableBytes, VPlcMemTabNode::kTableEntries * sizeof(void*));
  void* p = VMallocSysHeap2(kBytes);
  if (p != nullptr) std::memset(p, 0, kBytes);
  return p;
}

VPlcMemTabNode::VPlcMemTabNode(const VPLCInfo& k) : key(k.getPLCKeyVal()) {
  // A null entry means that the table has not been made yet, so every entry must be null before
  // the first lookup.
  for (void*& e : table) e = nullptr;
}

// Because it is noexcept, a null from the heap makes the new expression give null and skip the
// constructor; findPlcTab1Ptr() relies on that.
void* VPlcMemTabNode::operator new(size_t size) noexcept {
  return VMallocSysHeap2(static_cast<unsigned>(size));
}
void VPlcMemTabNode::operator delete(void* p) noexcept { VFreeSysHeap2(p); }

void** VPlcMemTabNode::findPlcTab1Ptr(const VPLCInfo& k) {
  const uint32_t want = k.getPLCKeyVal();
  VPlcMemTabNode*& head = plcTabHashs[want % kBuckets];
  for (VPlcMemTabNode* n = head; n != nullptr; n = n->next)
    if ((n->key & kKeyMask) == (want & kKeyMask)) return n->table;
  auto* node = new VPlcMemTabNode(k);
  if (node == nullptr) return nullptr;
  node->next = head;
  head = node;
  return node->table;
}

uint8_t* VOffLineObj::findPlcMemPtr(const VPLCInfo& key, uint32_t offset) {
  void** top = VPlcMemTabNode::findPlcTab1Ptr(key);
  if (top == nullptr) return nullptr;
  // The offset splits into 10, 10 and 12 bits: 0x00403005 is top entry 1, page entry 3, byte 5.
  // The entries are taken by reference, so a new table or page is linked in as it is assigned.
  void*& tab = top[offset >> 22];
  if (tab == nullptr) tab = allocTable();
  if (tab == nullptr) return nullptr;
  void*& page = static_cast<void**>(tab)[(offset >> 12) & 1023];
  if (page == nullptr) page = allocTable();
  if (page == nullptr) return nullptr;
  return static_cast<uint8_t*>(page) + (offset & 4095);
}

VOffLineObj& VOffLineObj::Instance() {
  static VOffLineObj obj;
  return obj;
}

int VOffLineObj::readPlcByteBuf(void* buffer, const VRegAddr& addr) {
  uint64_t first = 0;
  uint64_t bytes = 0;
  if (buffer == nullptr || !byteSpan(addr, &first, &bytes)) return 0;
  {
    // The lock ends with the copy, as the conversions below touch only the caller's buffer.
    std::lock_guard<std::mutex> lock(offLineMutex);
    if (!moveSpace(getSimulatePLCInfo(addr), first, static_cast<uint8_t*>(buffer), nullptr, bytes)) return 0;
  }
  cvtDataBcds2Bins(addr, buffer);
  cvtDataBins2Lsbs(addr, buffer);
  return 1;
}

int VOffLineObj::writePlcByteBuf(const void* buffer, const VRegAddr& addr) {
  uint64_t first = 0;
  uint64_t bytes = 0;
  if (buffer == nullptr || !byteSpan(addr, &first, &bytes)) return 0;
  // The conversions work in place and the caller's data is const, so they run on a copy.
  std::vector<uint8_t> tmp(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + bytes);
  cvtDataLsbs2Bins(addr, tmp.data());
  cvtDataBins2Bcds(addr, tmp.data());
  std::lock_guard<std::mutex> lock(offLineMutex);
  return moveSpace(getSimulatePLCInfo(addr), first, nullptr, tmp.data(), bytes) ? 1 : 0;
}

int VOffLineObj::readPlcBitBuf(void* buffer, const VRegAddr& addr) {
  if (buffer == nullptr || addr.count < 1) return 0;
  const uint64_t first = addr.address / 8;
  const int b = static_cast<int>(addr.address % 8);
  // The span counts from the start of the first byte: 6 bits at address 13 begin at bit 5 of byte
  // 1 and need (6 + 5 + 7) / 8 = 2 bytes.
  const uint64_t n = (static_cast<uint64_t>(addr.count) + b + 7) / 8;
  if (first + n > kSpaceLimit) return 0;
  std::vector<uint8_t> span(n, 0);
  {
    std::lock_guard<std::mutex> lock(offLineMutex);
    if (!moveSpace(getSimulatePLCInfo(addr), first, span.data(), nullptr, n)) return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  // copyRegBits() keeps the bits it does not copy, so the unused high bits of the last byte are
  // cleared here first.
  std::memset(out, 0, static_cast<size_t>(getBytes(addr)));
  copyRegBits(out, 0, span.data(), b, addr.count);
  return 1;
}

int VOffLineObj::writePlcBitBuf(const void* buffer, const VRegAddr& addr) {
  if (buffer == nullptr || addr.count < 1) return 0;
  const uint64_t first = addr.address / 8;
  const int b = static_cast<int>(addr.address % 8);
  const uint64_t n = (static_cast<uint64_t>(addr.count) + b + 7) / 8;
  if (first + n > kSpaceLimit) return 0;
  std::vector<uint8_t> span(n, 0);
  const VPLCInfo key = getSimulatePLCInfo(addr);
  // Held over both moves: otherwise another thread's write to a neighbouring bit between them
  // would be undone by the second.
  std::lock_guard<std::mutex> lock(offLineMutex);
  // The stored neighbours of the written bits are kept: the span is read, changed and put back.
  if (!moveSpace(key, first, span.data(), nullptr, n)) return 0;
  copyRegBits(span.data(), b, static_cast<const uint8_t*>(buffer), 0, addr.count);
  return moveSpace(key, first, nullptr, span.data(), n) ? 1 : 0;
}

int VOffLineObj::readPlcBuf(const VRegAddr& addr, void* buffer) {
  // An element size of 0 marks a bit register, whose address counts bits and not units of bytes.
  return addr.elemBytes == 0 ? readPlcBitBuf(buffer, addr) : readPlcByteBuf(buffer, addr);
}

int VOffLineObj::writePlcBuf(const VRegAddr& addr, const void* buffer) {
  return addr.elemBytes == 0 ? writePlcBitBuf(buffer, addr) : writePlcByteBuf(buffer, addr);
}

int VOffLineObj::recvCommDat(const VRegAddr& addr, void* buf, int, int) { return readPlcBuf(addr, buf); }
int VOffLineObj::sendCommDat(const VRegAddr& addr, const void* data, int, int) {
  return writePlcBuf(addr, data);
}
