// Operations of the register address VRegAddr (its 16-byte record is the shared codec), the PLC key
// VPLCInfo and the element view VRegBuf. Every register that gui reads or writes is named by a
// VRegAddr; these say how large its data are, whether this panel serves it, how it moves through a
// block and how its data are converted on the way to and from a PLC.
#pragma once

#include <cstdint>

#include "shared/system_registers.h"
#include "shared/vregaddr_codec.h"

// Register types 232-255: the panel's own spaces.
inline constexpr uint8_t kRegTypeOwnFirst = 232;
inline constexpr uint8_t kRegTypeFrwiFirst = 239;         // 239-240 indexed flash recipe words
inline constexpr uint8_t kRegTypeFrwFirst = 241;          // 241-242 flash recipe words
inline constexpr uint8_t kRegTypeErwiFirst = 243;         // 243-245 indexed extended recipe words
inline constexpr uint8_t kRegTypeErwFirst = 246;          // 246-248 extended recipe words
inline constexpr uint8_t kRegTypeLwb = sysreg::kTypeLwb;  // 249
inline constexpr uint8_t kRegTypeRwiFirst = 250;          // 250-251 recipe words indexed by LW 9000
inline constexpr uint8_t kRegTypeRwFirst = 252;           // 252-253 recipe words in battery SRAM
inline constexpr uint8_t kRegTypeLb = sysreg::kTypeLb;    // 254
inline constexpr uint8_t kRegTypeLw = sysreg::kTypeLw;    // 255

// Conversion kinds (bits 0-2 of the data kind byte).
inline constexpr uint8_t kDataKindBcd = 1;
inline constexpr uint8_t kDataKindBitNo = 2;
// Flag bits (byte 15).
inline constexpr uint8_t kRegFlagPlcIdStation = 0x40;
inline constexpr uint8_t kRegFlagUnsigned = 0x80;

// Per type 232-255 (index type - 232): the first address that this panel always serves itself,
// whatever server id the address names.
extern const uint32_t nativeSockAddrMax[24];

// The key of one PLC: server id, device port, station and a zero byte.
struct VPLCInfo {
  uint8_t serverId = 0;
  uint8_t devicePort = 0;
  uint8_t station = 0;
  uint8_t zero = 0;

  // The four bytes as one little-endian 32-bit word.
  uint32_t getPLCKeyVal() const {
    return serverId | (static_cast<uint32_t>(devicePort) << 8) | (static_cast<uint32_t>(station) << 16) |
           (static_cast<uint32_t>(zero) << 24);
  }
  bool operator==(const VPLCInfo&) const = default;
};

// ---- sizes ----
// Data bytes: count x element bytes, or (count + 7) / 8 for a bit register; 0 for a count below 1.
int getBytes(const VRegAddr& a);
// count x element bytes x 8, or count for a bit register; 0 for a count below 1.
int getBits(const VRegAddr& a);
// 1 when x lies in [address, address + count).
int isInclude(const VRegAddr& a, uint32_t x);

// ---- identity and routing ----
// 1 when the server id is this panel's own id (local_ip_info).
int isNativeCommserver(const VRegAddr& a);
// 1 when the request must go through a link to a communication server.
int useSocked(const VRegAddr& a);
// The server id for addresses reached through a link, 256 for those this panel serves.
int getCommServerIDTag(const VRegAddr& a);
VPLCInfo getPLCInfo(const VRegAddr& a);
// The key of the offline simulation: type with bit 7 cleared, port, station, 0.
VPLCInfo getSimulatePLCInfo(const VRegAddr& a);

// ---- moving the address ----
// Past its own block (bits: by count; words: by count x element bytes / address unit, the unit
// made 2 first for types 251, 253 and 255; a unit of 0 counts as the element bytes).
VRegAddr& operator++(VRegAddr& a);
VRegAddr& operator--(VRegAddr& a);
// A copy with address + i and count 1 (the element view of operator[]).
VRegAddr regElement(const VRegAddr& a, int i);
void chgPlcAddr(VRegAddr& a, int offset);

// Elements that one request may carry for this address, from its port record (glob_com_info);
// never less than 1. The argument is not used.
int writePackMaxRegs(const VRegAddr& a, int unused = 0);

// ---- data conversions (in place over the getBytes() bytes of buf) ----
void setDataTypeBytes(VRegAddr& a, int n);
int getDataTypeBytes(const VRegAddr& a);
void cvtDataBcds2Bins(const VRegAddr& a, void* buf);
void cvtDataBins2Bcds(const VRegAddr& a, void* buf);
void cvtDataBins2Lsbs(const VRegAddr& a, void* buf);
void cvtDataLsbs2Bins(const VRegAddr& a, void* buf);

// The all-zero address, for components without a notify register.
const VRegAddr& VRegAddrNullObj();

// An address of this panel's own local words (type 255, unit 2, 2 bytes per element) or bits
// (type 254), data kind 0, as the accessors of the local spaces build them.
VRegAddr ownLwAddr(uint32_t address, int16_t count);
VRegAddr ownLbAddr(uint32_t address, int16_t count);

// A view of register data: element i as a signed 32-bit value.
class VRegBuf {
 public:
  // An element size of 0 becomes the address's element bytes, or 1 for a bit register. A view over
  // const data refuses set().
  VRegBuf(const VRegAddr& a, const void* data, unsigned elementBytes);
  VRegBuf(const VRegAddr& a, void* data, unsigned elementBytes);

  // Elements in the data: getBytes() / element size.
  unsigned count() const;
  unsigned elementSize() const { return elemSize_; }

  // Element i; 0 beyond the data. 2-byte elements are sign-extended unless the address is marked
  // unsigned; other sizes are read little-endian into a zeroed word (at most 4 bytes).
  int32_t operator[](int i) const;
  // Stores the low element-size bytes of v at element i and returns the previous value; beyond the
  // data (or on a const view) stores nothing and returns 0.
  int32_t set(int i, int32_t v);

 private:
  const VRegAddr* addr_;
  const uint8_t* data_;
  uint8_t* wdata_;
  uint32_t elemSize_;
};
