// The recipe words kept in files: ERW in the files under "/exmem/" of a disk, FRW in "frw0.frp" of
// the working folder, and the indexed view of each. A file holds its first mapDirectSize logical
// bytes in place; the rest lies behind a page map (a top directory at mapDirectSize, then appended
// zeroed 4096-byte tables and pages).
#pragma once

#include <cstdint>

#include "gui/base/VEmiMap.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VInComObj.h"

// The project's EMI map: entry n names the medium of ERW file n and holds its lock. Filled at
// project load.
extern VEmiMapExd* pEmiMap;
extern int EmiMapLen;

class VErwObj : public VInComObj {
 public:
  static VErwObj& Instance();

  static constexpr uint32_t kErwDirectSize = 1048576;
  static constexpr uint32_t kFrwDirectSize = 65536;
  static constexpr int64_t kBlock = 4096;

  // Reads: zeros with 1 when the medium or file is missing. Writes: 1 done, 0 when the medium is
  // absent, the file can be neither opened nor created or a write falls short. Both 0 for a file
  // number beyond the EMI map and for byte offsets that do not fit 32 bits.
  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

  // Bytes of the directly mapped part of this space's files.
  uint32_t directSize() const { return mapDirectSize; }

  // The name of ERW file n on its medium ("%s%sERW%d.erp"), mapped to the board and checked to
  // stay on that disk; false for a missing medium or a refused folder.
  static bool erwFileName(int n, char* out, size_t size);

  // 1 done; 0 when the file cannot be opened (or, writing, created) or the span leaves 32 bits.
  // getBytes() bytes of buf are filled or taken; reads leave unread bytes as they were.
  int readMapFile(const char* path, const VRegAddr& addr, void* buf) const;
  int writeMapFile(const char* path, const VRegAddr& addr, const void* data, int sync) const;
  // File offset of logical byte L at or above the direct part, creating what is missing; -1 when
  // the file cannot be grown.
  int64_t findMapOffset(int fd, int64_t L) const;
  // Bytes through the page map only, in pieces ending at 4096-byte boundaries; 1 done, 0 failed.
  int readMapDat(int fd, void* buf, int64_t L, int64_t length) const;
  int writeMapDat(int fd, const void* data, int64_t L, int64_t length) const;
  // Appends zeros until the file holds size bytes (at most 8 passes, 10 ms apart); 1 when it does.
  static int fillDefDat(int fd, int64_t size);
  // Appends n zero bytes in writes of at most 16,384 bytes; 1 done, 0 on a short write.
  static int padZeros(int fd, int64_t n);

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

  // Address + index (words and bits alike), type + 3.
  static VRegAddr calRealAddr(const VRegAddr& addr);

 protected:
  VErwiObj() = default;
  ~VErwiObj() = default;
};

class VFrwObj : public VErwObj {
 public:
  static VFrwObj& Instance();

  static constexpr const char* kFileName = "frw0.frp";
  static VMutex FMutex;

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

  // Word: address + index; bit: address + index x 16; type + 2.
  static VRegAddr calRealAddr(const VRegAddr& addr);

 protected:
  VFrwiObj() = default;
  ~VFrwiObj() = default;
};
