// The recipe words kept in files: ERW in the files under "/exmem/" of a disk, FRW in "frw0.frp" of
// the working folder, and the indexed view of each. A file holds its first mapDirectSize logical
// bytes in place; the rest lies behind a page map.
#pragma once

#include <cstdint>

#include "gui/regcomm/VInComObj.h"

class VErwObj : public VInComObj {
 public:
  static VErwObj& Instance();

  static constexpr uint32_t kErwDirectSize = 1048576;
  static constexpr uint32_t kFrwDirectSize = 65536;

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

  // Bytes of the directly mapped part of this space's files.
  uint32_t directSize() const { return mapDirectSize; }

 protected:
  explicit VErwObj(uint32_t direct = kErwDirectSize) : mapDirectSize(direct) {}
  ~VErwObj() = default;

  uint32_t mapDirectSize;
};

class VErwiObj : public VErwObj {
 public:
  static VErwiObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 protected:
  VErwiObj() = default;
  ~VErwiObj() = default;
};

class VFrwObj : public VErwObj {
 public:
  static VFrwObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 protected:
  VFrwObj() : VErwObj(kFrwDirectSize) {}
  ~VFrwObj() = default;
};

class VFrwiObj : public VFrwObj {
 public:
  static VFrwiObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

 protected:
  VFrwiObj() = default;
  ~VFrwiObj() = default;
};
