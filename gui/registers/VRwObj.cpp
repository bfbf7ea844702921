/*
 * Reads and writes recipe words and bits in battery SRAM from byte 1024 on. Reads and writes go
 * through rwSpan(), which turns the register address into a byte span or refuses it before the
 * SRAM is touched. The data then pass through a local buffer, where bits are shifted into place or
 * words are converted. The indexed view first adds the index from LW 9000-9001 and then takes the
 * same path, so the range check sees the final address.
 */
#include "gui/registers/VRwObj.h"

#include <cstring>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRecipeBits.h"
#include "gui/registers/VRegAddr.h"
#include "shared/system_registers.h"

namespace {

// Bit writes read and rewrite whole bytes; without this two gui threads writing bits of one byte
// could lose one of the writes.
VMutex rwBitMutex;

constexpr int kClrPieceWords = 2048;

// The SRAM span of an RW access, checked against the SRAM size S; false (message 14 when the range
// is outside) when the access is refused.
struct RwSpan {
  int64_t first = 0;  // SRAM byte
  int64_t bytes = 0;  // bytes touched
  int bit = 0;        // first bit within the first byte (bits only)
};

// Works in 64 bits, so neither the doubled 32-bit address nor its sum with the length can overflow
// before the comparison with S. Callers may use span only after true: a refused bit access has
// already filled it in.
bool rwSpan(const VRegAddr& a, RwSpan* span) {
  if (a.count < 1) return false;
  const int64_t S = VInComObj::sramSize();
  const int64_t count = a.count;
  if (a.elemBytes == 0) {
    // Bit address 13 with count 6 gives byte 1024 + 1 = 1025, bit 5 and (5 + 6 + 7) / 8 = 2 bytes:
    // three bits in each.
    const int64_t F = VRwObj::kRwFirstByte + static_cast<int64_t>(a.address / 8);
    span->first = F;
    span->bit = static_cast<int>(a.address % 8);
    span->bytes = (span->bit + count + 7) / 8;
    // The span's last byte must lie inside the SRAM too, or the far bits would be dropped silently.
    if (F >= S || count / 8 + 1 >= S || F + count / 8 + 1 > S || F + span->bytes > S) {
      VSysMsg::trigErrorInfo(VSysMsg::kMsgSramOverflow);
      return false;
    }
    return true;
  }
  if (a.elemBytes != 2) return false;
  // Word address 100 with count 3 starts at 1024 + 200 = 1224 and takes 6 bytes, so S must be at
  // least 1230.
  const int64_t F = VRwObj::kRwFirstByte + 2 * static_cast<int64_t>(a.address);
  const int64_t L = 2 * count;
  if (S <= F || L >= S || F + L > S) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgSramOverflow);
    return false;
  }
  span->first = F;
  span->bytes = L;
  return true;
}

}  // namespace

uint32_t recipeIndexValue() {
  uint8_t b[4] = {0, 0, 0, 0};
  // LW 9000 is the low half: 2 there and 1 in LW 9001 give 65538. A failed read makes indexed
  // accesses use the plain address.
  if (VLwObj::Instance().readShareMem(ownLwAddr(sysreg::kLwRecipeIndex, 2), b) != 1) return 0;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

VRwObj& VRwObj::Instance() {
  static VRwObj obj;
  return obj;
}

int VRwObj::readRecipeMem(const VRegAddr& addr, void* buf) {
  if (buf == nullptr) return 0;
  RwSpan s;
  if (!rwSpan(addr, &s)) return 0;
  // The SRAM is read into raw first, so a failed read leaves buf untouched.
  std::vector<uint8_t> raw(static_cast<size_t>(s.bytes), 0);
  if (readingSRamData(raw.data(), static_cast<int>(s.first), static_cast<int>(s.bytes)) !=
      static_cast<int>(s.bytes))
    return 0;
  if (addr.elemBytes == 0) {
    auto* out = static_cast<uint8_t*>(buf);
    // Bits past count in the last byte must read as 0; the copy below fills in count bits only.
    std::memset(out, 0, static_cast<size_t>(getBytes(addr)));
    copyRegBits(out, 0, raw.data(), s.bit, addr.count);
    return 1;
  }
  std::memcpy(buf, raw.data(), raw.size());
  // The write path undoes these two conversions in the opposite order; change both together.
  cvtDataBcds2Bins(addr, buf);
  cvtDataBins2Lsbs(addr, buf);
  return 1;
}

int VRwObj::writeRecipeMem(const VRegAddr& addr, const void* data) {
  if (data == nullptr) return 0;
  RwSpan s;
  if (!rwSpan(addr, &s)) return 0;
  std::vector<uint8_t> raw(static_cast<size_t>(s.bytes), 0);
  if (addr.elemBytes == 0) {
    // Held from the read to the end of the write, since the span's outer bytes may carry
    // neighbouring bits that must be kept.
    VMutexLock lock(rwBitMutex);
    if (readingSRamData(raw.data(), static_cast<int>(s.first), static_cast<int>(s.bytes)) !=
        static_cast<int>(s.bytes))
      return 0;
    copyRegBits(raw.data(), s.bit, static_cast<const uint8_t*>(data), 0, addr.count);
    return writingSRamData(raw.data(), static_cast<int>(s.first), static_cast<int>(s.bytes)) ==
                   static_cast<int>(s.bytes)
               ? 1
               : 0;
  }
  // The conversions work in place, so they run on a copy and the caller's data stay as they are.
  std::memcpy(raw.data(), data, raw.size());
  cvtDataLsbs2Bins(addr, raw.data());
  cvtDataBins2Bcds(addr, raw.data());
  return writingSRamData(raw.data(), static_cast<int>(s.first), static_cast<int>(s.bytes)) ==
                 static_cast<int>(s.bytes)
             ? 1
             : 0;
}

int VRwObj::recvCommDat(const VRegAddr& addr, void* buf, int, int) { return readRecipeMem(addr, buf); }
int VRwObj::sendCommDat(const VRegAddr& addr, const void* data, int, int) {
  return writeRecipeMem(addr, data);
}

void VRwObj::clrRw(int startWord, int count) {
  const int64_t S = sramSize();
  if (count < 1 || startWord < 0 || 2 * static_cast<int64_t>(startWord) + 1025 > S) return;
  // Words left up to the end of the SRAM. With S = 9024 there are 4000 in all; from word 3000 on a
  // count of 5000 is cut to 1000.
  int64_t n = (S - kRwFirstByte) / 2 - startWord;
  if (count < n) n = count;
  static const std::vector<uint8_t> zeros(2 * kClrPieceWords, 0);
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(ownServerId());
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kRegTypeRwFirst + 1;
  int64_t at = startWord;
  while (n > 0) {
    const int64_t piece = n > kClrPieceWords ? kClrPieceWords : n;
    a.address = static_cast<uint32_t>(at);
    a.count = static_cast<int16_t>(piece);
    Instance().sendCommDat(a, zeros.data(), 0, 0);
    at += piece;
    n -= piece;
  }
}

VRwiObj& VRwiObj::Instance() {
  static VRwiObj obj;
  return obj;
}

VRegAddr VRwiObj::calRealAddr(const VRegAddr& addr) {
  VRegAddr a = addr;
  const uint32_t index = recipeIndexValue();
  // A word holds 16 bits, so both kinds move equally far: index 10 turns word 5 into 15 and bit 3
  // into 163.
  a.address = addr.address + (addr.elemBytes == 0 ? index * 16u : index);
  return a;
}

int VRwiObj::recvCommDat(const VRegAddr& addr, void* buf, int, int) {
  return readRecipeMem(calRealAddr(addr), buf);
}
int VRwiObj::sendCommDat(const VRegAddr& addr, const void* data, int, int) {
  return writeRecipeMem(calRealAddr(addr), data);
}
