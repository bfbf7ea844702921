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

  // The data area at a byte offset.
  uint8_t* getObjBuf(int offset) const { return data + offset; }
  // The block read of the placed addresses into the data area through the serving object of the
  // first address, with key (a window's number, -1 for the background objects). Its result; 0 for
  // a row without placed addresses.
  int syncComBuf(int key) const;
};
