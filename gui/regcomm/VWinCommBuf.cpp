/*
 * Makes, fills and frees the rows behind a window's block reads. CreatComBuf gives rows and
 * address arrays to the tags in use; once addresses and sizes are placed, AllocData adds the data
 * areas and syncComBuf can read. login and logout walk the same placed addresses, so filled must
 * not change between the two.
 */
#include "gui/regcomm/VWinCommBuf.h"

#include <cstring>
#include <new>

#include "gui/base/VMemCtrl.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"

VWinCommBuf* VWinCommBuf::CreatComBuf(const unsigned* counts, unsigned n) {
  if (counts == nullptr || n == 0) return nullptr;
  VWinCommBuf* const rows = new (std::nothrow) VWinCommBuf[n];
  if (rows == nullptr) return nullptr;
  unsigned next = 0;
  // counts needs kTags entries. With 3 at tag 0, 2 at tag 256 and n = 3, rows 0 and 1 take those
  // tags and row 2 stays fresh.
  for (int tag = 0; tag < kTags && next < n; ++tag) {
    if (counts[tag] == 0) continue;
    VWinCommBuf& r = rows[next++];
    r.serverIdTag = tag;
    r.addrs = new (std::nothrow) VRegAddr[counts[tag]];
    r.addrCount = r.addrs != nullptr ? counts[tag] : 0;
  }
  return rows;
}

void VWinCommBuf::AllocData(VWinCommBuf* rows, unsigned n) {
  for (unsigned i = 0; rows != nullptr && i < n; ++i) {
    VWinCommBuf& r = rows[i];
    if (r.dataSize == 0 || r.data != nullptr) continue;
    r.data = static_cast<uint8_t*>(VMallocSysHeap(r.dataSize));
    if (r.data != nullptr) std::memset(r.data, 0, r.dataSize);
  }
}

void VWinCommBuf::ReleaseComBuf(VWinCommBuf* rows, unsigned n) {
  if (rows == nullptr) return;
  for (unsigned i = n; i-- > 0;) {
    VWinCommBuf& r = rows[i];
    delete[] r.addrs;
    // The size goes back with the pointer, so dataSize must still be what AllocData saw.
    if (r.data != nullptr) VFreeSysHeap(r.data, r.dataSize);
    r = VWinCommBuf{};
  }
  delete[] rows;
}

void VWinCommBuf::addOnPlcRegItems() const {
  for (uint32_t i = 0; i < filled && addrs != nullptr; ++i)
    if (addrs[i].regType < kOwnTypesFrom) VPLCErrInfo::appendAddrItems(addrs[i], 1);
}

void VWinCommBuf::wipeOffPlcRegItems() const {
  for (uint32_t i = 0; i < filled && addrs != nullptr; ++i)
    if (addrs[i].regType < kOwnTypesFrom) VPLCErrInfo::reduceAddrItems(addrs[i], 1);
}

void VWinCommBuf::login() const {
  if (serverIdTag == kOwnSpacesTag) return;
  addOnPlcRegItems();
}

void VWinCommBuf::logout(int key) const {
  if (serverIdTag == kOwnSpacesTag) return;
  wipeOffPlcRegItems();
  // The first address speaks for the row, because its addresses share one server tag.
  if (filled > 0 && addrs != nullptr && isNativeCommserver(addrs[0])) VComBase::CancelItem(key, serverIdTag);
}

int VWinCommBuf::syncComBuf(int key) const {
  if (filled == 0 || addrs == nullptr || data == nullptr) return 0;
  return VComObj::TheComObj(addrs[0])->recvBlockCommDat(addrs, filled, data, key);
}
