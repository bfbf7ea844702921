/*
 * Works out, for a register address, how much data it names, whether a request leaves through a
 * link or is served by this panel, and where the next block starts, and converts raw data in place
 * between BCD, bit numbers and binary. The conversions and VRegBuf take their limits from
 * getBytes(), so a count below 1 turns them into no-ops. Routing compares the server id with the
 * panel's own and then consults nativeSockAddrMax.
 */
#include "gui/registers/VRegAddr.h"

#include <bit>
#include <cstring>
#include <limits>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"

// LWB numbers single bits, 16 to a word, so its limit is the first system word times 16.
// UINT32_MAX leaves a space to the named server, but for the very last address.
const uint32_t nativeSockAddrMax[24] = {
    // 232-239
    UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
    // 240-247
    UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
    // 248, 249 (LWB: the bits of the system words), 250-253
    UINT32_MAX, sysreg::kFirstSystemReg * 16, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
    // 254 (LB), 255 (LW)
    sysreg::kFirstSystemReg, sysreg::kFirstSystemReg};

namespace {

uint8_t convKind(const VRegAddr& a) { return a.dataKind & 0x07; }

// The first min(bytes, 4) bytes of the data as a little-endian value: the part of the data that the
// bit-number conversions act on, so that they never reach past a 1- or 2-byte register.
int headBytes(const VRegAddr& a) {
  const int n = getBytes(a);
  return n < 4 ? n : 4;
}

uint32_t loadLe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void storeLe(uint8_t* p, int n, uint32_t v) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Signed step of operator++ / operator--, in addresses.
int64_t blockStep(VRegAddr& a) {
  if (a.count < 1) return 0;
  if (a.elemBytes == 0) return a.count;
  // The unit is written into the address itself, so ++ and -- leave a changed addrUnit behind for
  // these types. Three 4-byte elements then step by 3 * 4 / 2 = 6.
  if (a.regType == 251 || a.regType == 253 || a.regType == kRegTypeLw) a.addrUnit = 2;
  // A unit of 0 from a project record would divide by 0: count it as the element bytes.
  const int unit = a.addrUnit != 0 ? a.addrUnit : a.elemBytes;
  return static_cast<int64_t>(a.count) * a.elemBytes / unit;
}

VRegAddr ownAddr(uint8_t type, uint8_t elemBytes, uint32_t address, int16_t count) {
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(ownServerId());
  a.addrUnit = elemBytes;
  a.elemBytes = elemBytes;
  a.regType = type;
  a.address = address;
  a.count = count;
  return a;
}

}  // namespace

int getBytes(const VRegAddr& a) { return a.count < 1 ? 0 : elementBytes(a.elemBytes, a.count); }

int getBits(const VRegAddr& a) {
  if (a.count < 1) return 0;
  if (a.elemBytes == 0) return a.count;
  return a.count * a.elemBytes * 8;
}

int isInclude(const VRegAddr& a, uint32_t x) {
  if (a.count < 1) return 0;
  // The end is summed in 64 bits: in 32 bits a block at 0xFFFFFFFE with count 4 would end at 2 and
  // contain nothing.
  return x >= a.address && static_cast<uint64_t>(x) < static_cast<uint64_t>(a.address) + a.count ? 1 : 0;
}

int isNativeCommserver(const VRegAddr& a) { return a.serverId == ownServerId() ? 1 : 0; }

int useSocked(const VRegAddr& a) {
  if (a.regType < kRegTypeOwnFirst) return 1;
  if (isNativeCommserver(a)) return 0;
  // Another server's space is reached by link only below the limit; from there on this panel
  // answers, although the address names another id. The first test keeps the index within 0 to 23.
  return a.address < nativeSockAddrMax[a.regType - kRegTypeOwnFirst] ? 1 : 0;
}

int getCommServerIDTag(const VRegAddr& a) { return useSocked(a) ? a.serverId : 256; }

VPLCInfo getPLCInfo(const VRegAddr& a) { return VPLCInfo{a.serverId, a.devicePort, a.station, 0}; }

VPLCInfo getSimulatePLCInfo(const VRegAddr& a) {
  // Types 3 and 131 with the same port and station give the same key, and so share one simulated
  // byte space.
  return VPLCInfo{static_cast<uint8_t>(a.regType & 0x7F), a.devicePort, a.station, 0};
}

VRegAddr& operator++(VRegAddr& a) {
  a.address += static_cast<uint32_t>(blockStep(a));
  return a;
}

VRegAddr& operator--(VRegAddr& a) {
  a.address -= static_cast<uint32_t>(blockStep(a));
  return a;
}

VRegAddr regElement(const VRegAddr& a, int i) {
  VRegAddr e = a;
  e.address += static_cast<uint32_t>(i);
  e.count = 1;
  return e;
}

void chgPlcAddr(VRegAddr& a, int offset) { a.address += static_cast<uint32_t>(offset); }

int writePackMaxRegs(const VRegAddr& a, int) {
  // A port without a record allows the least: one element.
  const VComInfo* port = VComInfo::FindItem(a.devicePort);
  int n = 0;
  if (a.elemBytes == 0) {
    const int bits = port ? port->maxBits : 0;
    n = (bits + 7) / 8 * 8;
  } else {
    int budget = 0;
    // The budget is in bytes: maxWords 60 allows 120, which is 30 elements of 4 bytes.
    if (port) budget = port->driverNo > 1000 ? 32 : port->maxWords * 2;
    n = budget / a.elemBytes;
  }
  return n < 1 ? 1 : n;
}

void setDataTypeBytes(VRegAddr& a, int n) {
  if (convKind(a) != kDataKindBcd || a.elemBytes == 0) return;
  if (n < 0) n = 0;
  if (n > 4) n = 4;
  // The width sits in the high four bits, so 2 turns a data kind of 0x01 into 0x21; 0 makes
  // getDataTypeBytes() fall back to the element bytes.
  a.dataKind = static_cast<uint8_t>((a.dataKind & 0x0F) | (n << 4));
}

int getDataTypeBytes(const VRegAddr& a) {
  const int n = a.dataKind >> 4;
  return n != 0 ? n : a.elemBytes;
}

void cvtDataBcds2Bins(const VRegAddr& a, void* buf) {
  if (convKind(a) != kDataKindBcd || a.elemBytes == 0 || buf == nullptr) return;
  // BCD values are 1 to 4 bytes wide; a wider data type from a record is left as it is.
  const int width = getDataTypeBytes(a);
  if (width < 1 || width > 4) return;
  // The number of values follows from the width, not the register count: two 4-byte elements of
  // width 2 hold 8 / 2 = 4 values.
  const int n = getBytes(a) / width;
  if (n > 0) CvtBcds2Bins(buf, n, width);
}

void cvtDataBins2Bcds(const VRegAddr& a, void* buf) {
  if (convKind(a) != kDataKindBcd || a.elemBytes == 0 || buf == nullptr) return;
  const int width = getDataTypeBytes(a);
  if (width < 1 || width > 4) return;
  const int n = getBytes(a) / width;
  if (n > 0) CvtBins2Bcds(buf, n, width);
}

void cvtDataBins2Lsbs(const VRegAddr& a, void* buf) {
  if (convKind(a) != kDataKindBitNo || buf == nullptr) return;
  const int n = headBytes(a);
  if (n <= 0) return;
  auto* p = static_cast<uint8_t*>(buf);
  const uint32_t v = loadLe(p, n);
  // The value becomes the number of its lowest set bit: 0x0028 gives 3. Zero has no such bit and
  // gives the bit count, 16 for one word, which cvtDataLsbs2Bins() turns back into 0.
  storeLe(p, n, v != 0 ? static_cast<uint32_t>(std::countr_zero(v)) : static_cast<uint32_t>(getBits(a)));
}

void cvtDataLsbs2Bins(const VRegAddr& a, void* buf) {
  if (convKind(a) != kDataKindBitNo || buf == nullptr) return;
  const int n = headBytes(a);
  if (n <= 0) return;
  auto* p = static_cast<uint8_t*>(buf);
  const uint32_t bit = loadLe(p, n);
  // Shifting a 32-bit value by 32 or more is undefined, hence the test. In a 2-byte register, 16
  // gives 0x10000, whose low two bytes store 0.
  storeLe(p, n, bit < 32 ? (1u << bit) : 0u);
}

const VRegAddr& VRegAddrNullObj() {
  static const VRegAddr null{};
  return null;
}

VRegAddr ownLwAddr(uint32_t address, int16_t count) { return ownAddr(kRegTypeLw, 2, address, count); }

VRegAddr ownLbAddr(uint32_t address, int16_t count) { return ownAddr(kRegTypeLb, 0, address, count); }

// ---- VRegBuf ----

namespace {
uint32_t viewElemSize(const VRegAddr& a, unsigned elementBytes) {
  if (elementBytes != 0) return elementBytes;
  return a.elemBytes != 0 ? a.elemBytes : 1;
}
}  // namespace

// The view points at the address instead of copying it, so address and data must both outlive the
// view, and a later change of the count moves its bounds.
VRegBuf::VRegBuf(const VRegAddr& a, const void* data, unsigned elementBytes)
    : addr_(&a),
      data_(static_cast<const uint8_t*>(data)),
      wdata_(nullptr),
      elemSize_(viewElemSize(a, elementBytes)) {}

VRegBuf::VRegBuf(const VRegAddr& a, void* data, unsigned elementBytes)
    : addr_(&a),
      data_(static_cast<const uint8_t*>(data)),
      wdata_(static_cast<uint8_t*>(data)),
      elemSize_(viewElemSize(a, elementBytes)) {}

unsigned VRegBuf::count() const { return static_cast<unsigned>(getBytes(*addr_)) / elemSize_; }

int32_t VRegBuf::operator[](int i) const {
  if (data_ == nullptr || i < 0 || static_cast<unsigned>(i) >= count()) return 0;
  const uint8_t* p = data_ + static_cast<size_t>(i) * elemSize_;
  if (elemSize_ == 2) {
    const uint16_t w = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return (addr_->flags & kRegFlagUnsigned) ? static_cast<int32_t>(w) : static_cast<int16_t>(w);
  }
  // No sign extension at these sizes: a byte 0xFF reads as 255, while a word 0xFFFF gives -1
  // above, or 65535 when marked unsigned.
  return static_cast<int32_t>(loadLe(p, elemSize_ < 4 ? static_cast<int>(elemSize_) : 4));
}

int32_t VRegBuf::set(int i, int32_t v) {
  if (wdata_ == nullptr || i < 0 || static_cast<unsigned>(i) >= count()) return 0;
  const int32_t old = (*this)[i];
  uint8_t* p = wdata_ + static_cast<size_t>(i) * elemSize_;
  const int n = elemSize_ < 4 ? static_cast<int>(elemSize_) : 4;
  storeLe(p, n, static_cast<uint32_t>(v));
  if (elemSize_ > 4) std::memset(p + 4, 0, elemSize_ - 4);
  return old;
}
