/*
 * Stores register spaces in files: ERW in one file per map entry on a removable medium, FRW in a
 * single fixed file. An access becomes a byte span; bytes below mapDirectSize lie at their own
 * offset in the file, and later ones are found through a directory and tables that grow on demand.
 * ERWI and FRWI shift the address by the recipe index and then use the same code. Servers hold a
 * lock around each file access, because even a read may append blocks.
 */
#include "gui/registers/VErwObj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VHmiFile.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRecipeBits.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VRwObj.h"
#include "gui/registers/VSysRegs.h"
#include "platform/board.h"

VEmiMapExd* pEmiMap = nullptr;
int EmiMapLen = 0;
VMutex VFrwObj::FMutex;

namespace {

constexpr int64_t kBlock = VErwObj::kBlock;
// Directory and table entries hold 32-bit file offsets, so neither a logical address nor the file
// may pass 4 GiB.
constexpr int64_t kOffsetLimit = int64_t{1} << 32;
constexpr int64_t kPadPiece = 16384;
constexpr int kFillPasses = 8;

// The logical byte span of an address: first byte, bytes, first bit (bits only). False when the
// count is not positive or the span leaves 32-bit offsets.
struct Span {
  int64_t first = 0;
  int64_t bytes = 0;
  int bit = 0;
};

bool spanOf(const VRegAddr& a, Span* s) {
  if (a.count < 1) return false;
  if (a.elemBytes == 0) {
    const int64_t B = a.address;
    // Bits 13 to 16 (address 13, count 4) give first 1, bit 5 and 2 bytes, although four bits
    // would fit in one.
    s->first = B / 8;
    s->bit = static_cast<int>(B % 8);
    s->bytes = (B + a.count - 1) / 8 - s->first + 1;
  } else {
    // Registers are two bytes apart, so address 10 starts at byte 20. The cast comes first so that
    // doubling a large address cannot wrap.
    s->first = 2 * static_cast<int64_t>(a.address);
    s->bytes = getBytes(a);
  }
  return s->first + s->bytes <= kOffsetLimit;
}

int64_t fileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool preadAll(int fd, uint8_t* p, int64_t n, int64_t at) {
  if (n <= 0) return true;
  // A short read counts as a failure here; callers that accept a short file use pread directly.
  return ReadUpToAt(fd, p, static_cast<size_t>(n), static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

bool pwriteAll(int fd, const uint8_t* p, int64_t n, int64_t at) {
  if (n <= 0) return true;
  return WriteAllAt(fd, p, static_cast<size_t>(n), static_cast<off_t>(at));
}

uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a zeroed block at the end; its file offset, or -1 (also when it would leave 32 bits).
int64_t appendBlock(int fd) {
  // The block goes where the file ends now, so two appends at once could claim the same place. The
  // caller's lock prevents that between threads.
  const int64_t at = fileSize(fd);
  if (at < 0 || at + kBlock > kOffsetLimit) return -1;
  static const std::vector<uint8_t> zeros(kBlock, 0);
  return pwriteAll(fd, zeros.data(), kBlock, at) ? at : -1;
}

// 1 when the medium's presence bit (LB 9153 SD, 9154 USB 1, 9155 USB 2) is set.
bool mediumPresent(uint32_t medium) {
  if (medium < 1 || medium > 3) return false;
  uint8_t bits = 0;
  if (VLwObj::Instance().readShareMem(ownLbAddr(sysreg::kLbSdPresent, 3), &bits) != 1) return false;
  return ((bits >> (medium - 1)) & 1) != 0;
}

}  // namespace

// ---- the map file ----

int VErwObj::padZeros(int fd, int64_t n) {
  static const std::vector<uint8_t> zeros(kPadPiece, 0);
  while (n > 0) {
    // The end is measured again for each piece, so padding continues from what really reached the
    // file.
    const int64_t at = fileSize(fd);
    if (at < 0) return 0;
    const int64_t piece = n > kPadPiece ? kPadPiece : n;
    if (!pwriteAll(fd, zeros.data(), piece, at)) return 0;
    n -= piece;
  }
  return 1;
}

int VErwObj::fillDefDat(int fd, int64_t size) {
  for (int pass = 0; pass < kFillPasses; ++pass) {
    const int64_t have = fileSize(fd);
    if (have < 0) return 0;
    if (have >= size) return 1;
    // The result is not needed: the size measured on the next pass, 10 ms later, decides whether
    // the fill is complete.
    padZeros(fd, size - have);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fileSize(fd) >= size ? 1 : 0;
}

// Turns logical offset L into a file offset, creating the directory, table or page that is
// missing, also during a read. With 4096-byte blocks, L = 0xC05123 uses directory entry 3 (at D +
// 12), table entry 5 (at table + 20) and byte 0x123 of the page. The directory's place follows
// from mapDirectSize, so a file can only be read with the value it was written with.
int64_t VErwObj::findMapOffset(int fd, int64_t L) const {
  const int64_t D = mapDirectSize;
  if (L < D || L >= kOffsetLimit) return -1;
  int64_t size = fileSize(fd);
  if (size < 0) return -1;
  if (size < D) {
    if (fillDefDat(fd, D) != 1) return -1;
    size = fileSize(fd);
  }
  // A file of exactly D bytes has no directory yet. It must land at D itself, since no entry
  // records where it is.
  if (size == D && appendBlock(fd) != D) return -1;
  uint8_t e[4];
  const int64_t dirEntry = D + 4 * (L >> 22);
  if (!preadAll(fd, e, 4, dirEntry)) return -1;
  int64_t table = getLe32(e);
  // Zero can mean "not there yet" because blocks are appended behind the direct area and the
  // directory, never at offset 0. The zeroed block is written before the entry that names it, so a
  // failure in between leaves an unused block and not an entry pointing at nothing.
  if (table == 0) {
    table = appendBlock(fd);
    if (table < 0) return -1;
    putLe32(e, static_cast<uint32_t>(table));
    if (!pwriteAll(fd, e, 4, dirEntry)) return -1;
  }
  const int64_t tabEntry = table + 4 * ((L >> 12) & 1023);
  if (!preadAll(fd, e, 4, tabEntry)) return -1;
  int64_t page = getLe32(e);
  if (page == 0) {
    page = appendBlock(fd);
    if (page < 0) return -1;
    putLe32(e, static_cast<uint32_t>(page));
    if (!pwriteAll(fd, e, 4, tabEntry)) return -1;
  }
  return page + (L & (kBlock - 1));
}

int VErwObj::readMapDat(int fd, void* buf, int64_t L, int64_t length) const {
  auto* p = static_cast<uint8_t*>(buf);
  while (length > 0) {
    // Each piece ends at a block boundary, as neighbouring logical pages may lie far apart in the
    // file. L = 4090 with 10 bytes is split into 6 and 4.
    const int64_t piece = std::min(length, kBlock - (L & (kBlock - 1)));
    const int64_t at = findMapOffset(fd, L);
    if (at < 0 || !preadAll(fd, p, piece, at)) return 0;
    p += piece;
    L += piece;
    length -= piece;
  }
  return 1;
}

int VErwObj::writeMapDat(int fd, const void* data, int64_t L, int64_t length) const {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const int64_t piece = std::min(length, kBlock - (L & (kBlock - 1)));
    const int64_t at = findMapOffset(fd, L);
    if (at < 0 || !pwriteAll(fd, p, piece, at)) return 0;
    p += piece;
    L += piece;
    length -= piece;
  }
  return 1;
}

namespace {

// The direct bytes of a span: those below D.
int64_t directPart(int64_t first, int64_t bytes, int64_t D) {
  // A span of 10 bytes starting at D - 4 has 4 direct bytes and 6 mapped ones; one starting at or
  // after D gives a negative difference and so 0.
  const int64_t n = std::min(first + bytes, D) - first;
  return n > 0 ? n : 0;
}

int openMap(const char* path, bool create) {
  // Opened for writing even by readers, because findMapOffset may add blocks. O_NOFOLLOW refuses a
  // link only as the last part of the path; erwFileName checks the folder before it.
  int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path, flags);
  if (fd < 0 && create) fd = ::open(path, flags | O_CREAT, 0600);
  return fd;
}

}  // namespace

int VErwObj::readMapFile(const char* path, const VRegAddr& addr, void* buf) const {
  Span s;
  if (path == nullptr || buf == nullptr || !spanOf(addr, &s)) return 0;
  const int fd = openMap(path, false);
  if (fd < 0) return 0;
  // The span of its own: for bits it can be one byte longer than the caller's getBytes().
  std::vector<uint8_t> span(static_cast<size_t>(s.bytes), 0);
  const int64_t D = mapDirectSize;
  const int64_t N = directPart(s.first, s.bytes, D);
  if (N > 0) {
    const ssize_t r = ::pread(fd, span.data(), static_cast<size_t>(N), static_cast<off_t>(s.first));
    (void)r;  // a short file reads as zeros
  }
  const int64_t R = s.bytes - N;
  // Up to D bytes there is no directory, so the mapped part stays zero and the read does not grow
  // the file.
  if (R > 0 && fileSize(fd) > D) readMapDat(fd, span.data() + N, s.first + N, R);
  ::close(fd);
  auto* out = static_cast<uint8_t*>(buf);
  if (addr.elemBytes == 0) {
    std::memset(out, 0, static_cast<size_t>(getBytes(addr)));
    copyRegBits(out, 0, span.data(), s.bit, addr.count);
  } else {
    std::memcpy(out, span.data(), static_cast<size_t>(s.bytes));
  }
  return 1;
}

int VErwObj::writeMapFile(const char* path, const VRegAddr& addr, const void* data, int sync) const {
  Span s;
  if (path == nullptr || data == nullptr || !spanOf(addr, &s)) return 0;
  const int fd = openMap(path, true);
  if (fd < 0) return 0;
  const int64_t D = mapDirectSize;
  const int64_t N = directPart(s.first, s.bytes, D);
  const int64_t R = s.bytes - N;
  std::vector<uint8_t> span(static_cast<size_t>(s.bytes), 0);
  bool ok = true;
  if (addr.elemBytes == 0) {
    // The bits around the written ones keep their stored values.
    if (N > 0) {
      const ssize_t r = ::pread(fd, span.data(), static_cast<size_t>(N), static_cast<off_t>(s.first));
      (void)r;
    }
    // If the stored bytes cannot be read, the write stops here; going on would replace the
    // neighbouring bits with zeros.
    if (R > 0 && fileSize(fd) > D) ok = readMapDat(fd, span.data() + N, s.first + N, R) == 1;
    copyRegBits(span.data(), s.bit, static_cast<const uint8_t*>(data), 0, addr.count);
  } else {
    std::memcpy(span.data(), data, span.size());
    // The conversions work on the copy, as data belongs to the caller. Reads undo them in reverse
    // order.
    cvtDataLsbs2Bins(addr, span.data());
    cvtDataBins2Bcds(addr, span.data());
  }
  if (ok && N > 0) {
    // A file that ends before the span is first padded up to it. The direct part goes before the
    // mapped one, so a span crossing D has already brought the file to D when the directory is
    // added.
    if (fileSize(fd) < s.first) ok = fillDefDat(fd, s.first) == 1;
    ok = ok && pwriteAll(fd, span.data(), N, s.first);
  }
  if (ok && R > 0) ok = writeMapDat(fd, span.data() + N, s.first + N, R) == 1;
  if (sync != 0) {
    if (SyncClose(fd) != 0) ok = false;
  } else {
    ::close(fd);
  }
  return ok ? 1 : 0;
}

// ---- ERW ----

bool VErwObj::erwFileName(int n, char* out, size_t size) {
  if (pEmiMap == nullptr || n < 0 || n >= EmiMapLen) return false;
  const uint32_t medium = pEmiMap[n].medium;
  if (medium < 1 || medium > DirName_UsbLocals.size()) return false;
  char name[128];
  std::snprintf(name, sizeof name, "%s%sERW%d.erp", DirName_UsbLocals[medium - 1], "/exmem/", n);
  const std::string disk = board::path(DirName_UsbLocals[medium - 1]);
  const std::string file = board::path(name);
  if (disk.empty() || file.empty()) return false;
  // The folder must really lie on its disk: a link out of it would let a write land anywhere.
  char realDisk[PATH_MAX];
  char realDir[PATH_MAX];
  if (::realpath(disk.c_str(), realDisk) == nullptr) return false;
  // realpath fails for a missing folder, so exmem must already exist on the disk.
  if (::realpath((disk + "/exmem").c_str(), realDir) == nullptr) return false;
  const size_t k = std::strlen(realDisk);
  // The slash test keeps a longer name from passing as the disk: with /mnt/usb1 as the disk,
  // /mnt/usb10/exmem matches all 9 characters but has a 0 where the slash belongs.
  if (std::strncmp(realDir, realDisk, k) != 0 || realDir[k] != '/') return false;
  if (file.size() + 1 > size) return false;
  std::memcpy(out, file.c_str(), file.size() + 1);
  return true;
}

VErwObj& VErwObj::Instance() {
  static VErwObj obj;
  return obj;
}

int VErwObj::recvCommDat(const VRegAddr& addr, void* buf, int, int) {
  // File numbers run against the types: the first ERW type is file 2, the third is file 0.
  const int n = kRegTypeErwFirst + 2 - addr.regType;
  Span s;
  if (buf == nullptr || n < 0 || n >= EmiMapLen || pEmiMap == nullptr || !spanOf(addr, &s)) return 0;
  std::memset(buf, 0, static_cast<size_t>(getBytes(addr)));
  char path[PATH_MAX];
  // Without the medium or a usable path the buffer stays zero and the read still reports 1;
  // sendCommDat returns 0 in the same case.
  if (mediumPresent(pEmiMap[n].medium) && erwFileName(n, path, sizeof path)) {
    pEmiMap[n].lock();
    readMapFile(path, addr, buf);
    pEmiMap[n].unlock();
  }
  if (addr.elemBytes != 0) {
    cvtDataBcds2Bins(addr, buf);
    cvtDataBins2Lsbs(addr, buf);
  }
  return 1;
}

int VErwObj::sendCommDat(const VRegAddr& addr, const void* data, int, int) {
  const int n = kRegTypeErwFirst + 2 - addr.regType;
  if (data == nullptr || n < 0 || n >= EmiMapLen || pEmiMap == nullptr) return 0;
  char path[PATH_MAX];
  if (!mediumPresent(pEmiMap[n].medium) || !erwFileName(n, path, sizeof path)) return 0;
  pEmiMap[n].lock();
  const int r = writeMapFile(path, addr, data, 1);
  pEmiMap[n].unlock();
  return r;
}

VErwiObj& VErwiObj::Instance() {
  static VErwiObj obj;
  return obj;
}

VRegAddr VErwiObj::calRealAddr(const VRegAddr& addr) {
  VRegAddr a = addr;
  a.address = addr.address + recipeIndexValue();
  // The base class takes the file number from the type, so the shift by 3 must lead to the
  // matching ERW type.
  a.regType = static_cast<uint8_t>(addr.regType + 3);
  return a;
}

int VErwiObj::recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) {
  // The qualified call matters: an unqualified one would come back to this override and shift the
  // address again without end.
  return VErwObj::recvCommDat(calRealAddr(addr), buf, code, channel);
}
int VErwiObj::sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) {
  return VErwObj::sendCommDat(calRealAddr(addr), data, code, channel);
}

// ---- FRW ----

VFrwObj& VFrwObj::Instance() {
  static VFrwObj obj;
  return obj;
}

int VFrwObj::recvCommDat(const VRegAddr& addr, void* buf, int, int) {
  Span s;
  if (buf == nullptr || !spanOf(addr, &s)) return 0;
  std::memset(buf, 0, static_cast<size_t>(getBytes(addr)));
  {
    // The lock covers the file access only; the conversions below work on the caller's buffer.
    VMutexLock lock(FMutex);
    readMapFile(kFileName, addr, buf);
  }
  if (addr.elemBytes != 0) {
    cvtDataBcds2Bins(addr, buf);
    cvtDataBins2Lsbs(addr, buf);
  }
  return 1;
}

int VFrwObj::sendCommDat(const VRegAddr& addr, const void* data, int, int) {
  VMutexLock lock(FMutex);
  // With sync 0 the file is closed plainly, whereas an ERW write goes through SyncClose and fails
  // if that does.
  return writeMapFile(kFileName, addr, data, 0);
}

VFrwiObj& VFrwiObj::Instance() {
  static VFrwiObj obj;
  return obj;
}

VRegAddr VFrwiObj::calRealAddr(const VRegAddr& addr) {
  VRegAddr a = addr;
  const uint32_t index = recipeIndexValue();
  // Bit addresses count single bits, 16 to a register, so the index is scaled for them. Index 5
  // with bit 3 gives 83, which is bit 3 of register 5.
  a.address = addr.address + (addr.elemBytes == 0 ? index * 16u : index);
  a.regType = static_cast<uint8_t>(addr.regType + 2);
  return a;
}

int VFrwiObj::recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) {
  return VFrwObj::recvCommDat(calRealAddr(addr), buf, code, channel);
}
int VFrwiObj::sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) {
  return VFrwObj::sendCommDat(calRealAddr(addr), data, code, channel);
}
