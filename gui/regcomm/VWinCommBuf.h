// One row of a window's register buffers: the addresses of one communication server (or of this
// panel's own spaces, tag 256) and the data area that their block read fills. A window makes its
// rows as one array, sized for all its register parts before the parts take their slots.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

struct VWinCommBuf {
  static constexpr int32_t kFreshTag = -1;
  static constexpr int32_t kOwnSpacesTag = 256;

  int32_t serverIdTag = kFreshTag;  // getCommServerIDTag of every address of the row
  uint32_t addrCount = 0;           // capacity of addrs
  uint32_t dataSize = 0;            // bytes of the data area; the running end while parts are placed
  uint32_t filled = 0;              // addresses placed so far
  VRegAddr* addrs = nullptr;        // addrCount entries
  uint8_t* data = nullptr;          // dataSize bytes: per address a result byte and its data bytes

  static constexpr int kTags = 257;              // server ids 0-255 and tag 256
  static constexpr uint8_t kOwnTypesFrom = 232;  // register types of the panel's own spaces

  // n fresh rows as one array, then the tags with a non-zero count (tag 0 upwards) take the next
  // row each: their tag, their count and an address array of that size. Null when the array
  // cannot be had; a row whose address array is refused keeps no addresses. Data areas are not
  // made here.
  static VWinCommBuf* CreatComBuf(const unsigned* counts, unsigned n);
  // The data area of every row that has a size, zero-filled; a refused one leaves its row without
  // data (its parts read status 0 and the row is not synchronised).
  static void AllocData(VWinCommBuf* rows, unsigned n);
  // Every row's address array and data area, last row first, then the array.
  static void ReleaseComBuf(VWinCommBuf* rows, unsigned n);

  // The PLC addresses of a server row (not tag 256) announced to / withdrawn from the PLC error
  // watch; logout also cancels the row's block item of key when its first address belongs to this
  // panel's communication server.
  void login() const;
  void logout(int key) const;
  // The announce and withdraw loops alone: every address of a type below 232.
  void addOnPlcRegItems() const;
  void wipeOffPlcRegItems() const;

  // The data area at a byte offset.
  uint8_t* getObjBuf(int offset) const { return data + offset; }
  // The block read of the placed addresses into the data area through the serving object of the
  // first address, with key (a window's number, -1 for the background objects). Its result; 0 for
  // a row without placed addresses.
  int syncComBuf(int key) const;
};
