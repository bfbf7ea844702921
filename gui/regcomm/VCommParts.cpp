/*
 * Ties a register address to one record in a row buffer shared by many parts. Every constructor
 * runs setUp, which saves the configured values before the station is looked up. setWinComBufIndex
 * then reserves the record, and the read methods copy from it. Placement must come first, because
 * a part without a row reads 0.
 */
#include "gui/regcomm/VCommParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/registers/VRegAddr.h"

VCommParts::VCommParts(int offset, int f) : flag(f) {
  uint8_t raw[VRegAddr::kSize];
  if (pfile != nullptr && offset >= 0 && std::fseek(pfile, offset, SEEK_SET) == 0 &&
      std::fread(raw, 1, sizeof raw, pfile) == sizeof raw)
    addr = VRegAddr::decode(raw);
  setUp();
}

VCommParts::VCommParts(const VRegAddr& a, int f) : addr(a), flag(f) { setUp(); }

VCommParts::VCommParts() { setUp(); }

void VCommParts::setUp() {
  cfgAddress = addr.address;
  cfgStation = addr.station;
  if (addr.flags & kRegFlagPlcIdStation)
    addr.station = static_cast<uint8_t>(VExComObj::PlcMask.plcId(cfgStation));
}

void VCommParts::setWinComBufIndex(VWinCommBuf* rows, int nRows) {
  // A part that already has a slot is skipped, so a repeated call does not reserve a second
  // record.
  if (slot != kWantSlot || rows == nullptr) return;
  const int tag = getCommServerIDTag(addr);
  for (int i = 0; i < nRows; ++i) {
    VWinCommBuf& r = rows[i];
    if (r.serverIdTag != tag) continue;
    // The row's block read fills records for its placed addresses only: a slot past them would
    // never be written.
    if (r.filled >= r.addrCount || r.addrs == nullptr) {
      slot = kNoSlot;
      return;
    }
    // Taken before the row grows: in an empty row, parts of 4 and 2 bytes get slots 0 and 5, and
    // dataSize ends at 8.
    slot = static_cast<int32_t>(r.dataSize);
    row = &r;
    r.addrs[r.filled] = addr;
    ++r.filled;
    r.dataSize += static_cast<uint32_t>(getBytes(addr)) + 1;
    return;
  }
}

int VCommParts::bytes() const { return getBytes(addr); }

int VCommParts::readFromComBuf(void* dst, size_t dstSize) const {
  if (row == nullptr || row->data == nullptr || slot < 0 || dst == nullptr) return 0;
  const int n = bytes();
  // Summed in 64 bits so that a large slot cannot wrap past the bounds test.
  if (static_cast<uint64_t>(slot) + 1 + static_cast<uint64_t>(n) > row->dataSize) return 0;
  const uint8_t* rec = row->getObjBuf(slot);
  std::memcpy(dst, rec + 1, std::min(static_cast<size_t>(n), dstSize));
  // The data were copied even if this byte is 0, so callers must test the result before using dst.
  return rec[0];
}

int VCommParts::syncReadComBuf(void* dst, size_t dstSize, int key) const {
  if (row != nullptr) row->syncComBuf(key);
  return readFromComBuf(dst, dstSize);
}

int VCommParts::offsetPlcAddr(int offset) {
  // Starting from the configured address keeps offsets from adding up: with 100 configured,
  // offsets 5 and then 7 give 107, not 112.
  addr.address = cfgAddress;
  chgPlcAddr(addr, offset);
  return 1;
}

int VCommParts::checkPlcId() {
  if (!(addr.flags & kRegFlagPlcIdStation)) return 0;
  // Looked up by cfgStation, because addr.station already holds an earlier lookup's result and is
  // no longer the index.
  const uint8_t st = static_cast<uint8_t>(VExComObj::PlcMask.plcId(cfgStation));
  if (st == addr.station) return 0;
  addr.station = st;
  return 1;
}
