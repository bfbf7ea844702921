// The register part of a component or background object: its address, and its slot in the row of
// its window's register buffers that the window's block read fills every turn. The configured
// address and station are kept, so that a register offset and the PLC-id station are always
// applied to the values as configured.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "shared/vregaddr_codec.h"

class VCommParts : public VKvGui {
 public:
  // Slot values besides an offset into the row's data area.
  static constexpr int32_t kNoSlot = -1;
  static constexpr int32_t kWantSlot = -2;  // set by the window's gathering pass

  // The 16-byte address read from the project file at a file offset (all zero when it cannot be
  // read).
  VCommParts(int offset, int flag);
  VCommParts(const VRegAddr& addr, int flag);
  VCommParts();

  // Places a part whose slot is kWantSlot in the row of its server: its slot is the row's running
  // end, its address is appended, and the row grows by its record (result byte + getBytes()). A
  // row that already holds its capacity places nothing: the part keeps no slot and reads 0. Parts
  // not waiting for a slot, or without a row of their tag, are left as they are.
  void setWinComBufIndex(VWinCommBuf* rows, int nRows);
  // The part's data bytes from its record into dst, at most dstSize of them (the head of a longer
  // register), and the record's result byte (1 valid); 0, and dst untouched, without a row.
  int readFromComBuf(void* dst, size_t dstSize) const;
  template <class T, size_t N>
  int readFromComBuf(T (&dst)[N]) const {
    return readFromComBuf(dst, sizeof dst);
  }
  // The row refreshed from its block read under key (a window's number) first, then as
  // readFromComBuf.
  int syncReadComBuf(void* dst, size_t dstSize, int key) const;
  // The register's data bytes (getBytes of the address); what a reader needs room for to take it
  // whole.
  int bytes() const;
  // Whether the whole register fits a reader's buffer of n bytes.
  bool fits(size_t n) const { return static_cast<size_t>(bytes()) <= n; }
  // Address = configured address + offset. Returns 1.
  int offsetPlcAddr(int offset);
  // For an address whose station comes from the PLC-id table: the station of the configured index
  // now. 1 when that changed the station, else 0.
  int checkPlcId();

  VRegAddr addr;           // as used
  int32_t slot = kNoSlot;  // offset of the part's record in its row's data area
  VWinCommBuf* row = nullptr;
  uint32_t cfgAddress = 0;  // the configured address
  uint8_t cfgStation = 0;   // the configured station (an index into the PLC-id table for flag 0x40)
  int32_t flag = 0;         // given by the creator, carried for the components

 private:
  void setUp();
};
