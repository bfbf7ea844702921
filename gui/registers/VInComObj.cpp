#include "gui/registers/VInComObj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VNoCancel.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VModeSetReg.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "platform/board.h"
#include "platform/path_check.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/panel_models.h"

namespace {

constexpr int kMsgSramOverflow = 14;
constexpr int kMsgDeviceError = 20;
constexpr int kOpenTries = 5;
constexpr useconds_t kOpenRetryUs = 10000;

// The read-compute-write of the check word races between gui threads (the event store writes
// LW 10018 while the poll writes LW 10017); one lock over each upkeep and over checkSram keeps the
// word true to the bytes.
VMutex checkWordMutex;

// Moves the whole range or what is left of it from offset on; the count moved.
int64_t moveAll(int fd, uint8_t* rd, const uint8_t* wr, int64_t offset, int64_t len) {
  int64_t done = 0;
  while (done < len) {
    const auto at = static_cast<off_t>(offset + done);
    const ssize_t n = rd ? ::pread(fd, rd + done, static_cast<size_t>(len - done), at)
                         : ::pwrite(fd, wr + done, static_cast<size_t>(len - done), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// The SRAM device stays open, for the settings update reads it every turn; the reads and writes
// name their offset. A look at the path (as often as platform/path_check.h says) tells whether the
// device there is still the one kept open: one that was removed, moved away or replaced is let go
// and the one at the path opened, as every access did before. Never closed at exit: a thread may
// still use it.
class SramDevice {
 public:
  // Runs access(fd) on the device with the lock held (no other thread may drop the descriptor
  // under it); -1 without calling it when the device does not open.
  template <class Access>
  int64_t use(Access access) {
    std::lock_guard<std::mutex> lock(m_);
    if (fd_ >= 0 && check_.due() && !stillThere()) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) {
      fd_ = VInComObj::openSramFile();
      if (fd_ < 0) return -1;
      if (::fstat(fd_, &kept_) != 0) kept_ = {};
    }
    return access(fd_);
  }

  uint64_t looks() {
    std::lock_guard<std::mutex> lock(m_);
    return looks_;
  }

 private:
  static const std::string& path() {
    static const std::string& p = *new std::string(board::path("/dev/sram-mmap"));
    return p;
  }

  // The same file at the path: its identity, and, when its change time moved, a kept file that
  // still has a name (the number of a removed file may come back for the next one made).
  bool stillThere() {
    ++looks_;
    struct stat now {};
    if (::stat(path().c_str(), &now) != 0 || now.st_dev != kept_.st_dev || now.st_ino != kept_.st_ino)
      return false;
    if (now.st_ctim.tv_sec == kept_.st_ctim.tv_sec && now.st_ctim.tv_nsec == kept_.st_ctim.tv_nsec)
      return true;
    struct stat open {};
    if (::fstat(fd_, &open) != 0 || open.st_nlink == 0) return false;
    kept_ = open;
    return true;
  }

  std::mutex m_;
  int fd_ = -1;
  struct stat kept_ {};
  board::PathCheck check_;
  uint64_t looks_ = 0;
};

SramDevice& sramDevice() {
  static SramDevice& d = *new SramDevice;
  return d;
}

int sramAccess(uint8_t* rd, const uint8_t* wr, int offset, int length) {
  // A negative offset or length would pass the size test below and seek before the device.
  if (offset < 0 || length < 0) {
    VSysMsg::trigErrorInfo(kMsgSramOverflow);
    return 0;
  }
  const int64_t size = VInComObj::sramSize();
  int64_t len = length;
  bool nothingLeft = false;
  if (!(offset < size && len < size && offset + len <= size)) {
    len = size - offset;
    if (len < 0) len = 0;
    nothingLeft = len == 0;
  }
  return static_cast<int>(sramDevice().use([&](int fd) -> int64_t {
    if (nothingLeft) {
      VSysMsg::trigErrorInfo(kMsgSramOverflow);
      return 0;
    }
    return moveAll(fd, rd, wr, offset, len);
  }));
}

bool guardedRange(int offset, int length) {
  return offset >= static_cast<int>(SramMap::kCheckedFirst) && length > 0 &&
         static_cast<int64_t>(offset) + length <= static_cast<int64_t>(SramMap::kCheckedEnd);
}

constexpr int kGuardedBytes = SramMap::kCheckedEnd - SramMap::kCheckedFirst;
static_assert(kGuardedBytes == 20);

// Compares the check word with the guarded bytes and repairs it. 1 equal, 0 repaired or unreadable.
// The caller holds checkWordMutex.
int renewCheckWord() {
  uint8_t guarded[kGuardedBytes];
  if (VInComObj::readingSRamData(guarded, SramMap::kCheckedFirst, kGuardedBytes) != kGuardedBytes) return 0;
  const uint16_t want = VInComObj::settingsCheckWord(guarded);
  VLwObj& lw = VLwObj::Instance();
  const VRegAddr word = ownLwAddr(sysreg::kLwCheckWord, 1);
  uint8_t stored[2] = {0, 0};
  if (lw.readShareMem(word, stored) == 1 && byteio::get_u16le(stored) == want) return 1;
  uint8_t put[2];
  byteio::put_u16le(put, want);
  lw.writeShareMem(word, put);
  return 0;
}

int readU16(int offset, bool* ok = nullptr) {
  uint8_t b[2] = {0, 0};
  const bool good = VInComObj::readingSRamData(b, offset, 2) == 2;
  if (ok) *ok = good;
  return byteio::get_u16le(b);
}

}  // namespace

// ---- register block read and read-change-write ----

namespace {

// The serving object of an address: a space of this panel, else the link the router picks (null
// without a router).
VComObj* serverOf(const VRegAddr& a) {
  VComObj::Server s;
  if (VComObj::ownRouteOf(a, &s)) return VComObj::ownServer(s);
  VComObj* (*const route)(const VRegAddr&) = VComObj::linkRouter.load(std::memory_order_acquire);
  return route != nullptr ? route(a) : nullptr;
}

}  // namespace

int VInComObj::recvBlockCommDat(const VRegAddr* addrs, unsigned n, unsigned char* out, int) {
  if (addrs == nullptr || out == nullptr) return 1;
  const VLwObj::ReadTurn turn(VLwObj::Instance());
  for (unsigned i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    const int bytes = getBytes(a);
    // The record starts zeroed: a bit read leaves the bits past its count alone, and a failed read
    // leaves nothing of an earlier answer behind.
    if (bytes > 0) std::memset(out + 1, 0, static_cast<size_t>(bytes));
    VComObj* const server = serverOf(a);
    out[0] = static_cast<unsigned char>(
        server != nullptr ? server->recvCommDat(a, out + 1, regpack::BLOCK_READ, VComObj::kChanMain)
                          : kFailed);
    out += 1 + bytes;
  }
  return 1;
}

namespace {

// The address of a macro's local access, or false when an argument does not fit its field.
bool localAddr(int type, int elementBytes, int address, int count, int flags, VRegAddr* out) {
  if (type < 0 || type > 255 || elementBytes < 0 || elementBytes > 255 || count < INT16_MIN ||
      count > INT16_MAX)
    return false;
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(ownServerId());
  a.addrUnit = static_cast<uint8_t>(elementBytes);
  a.elemBytes = static_cast<uint8_t>(elementBytes);
  a.regType = static_cast<uint8_t>(type);
  a.address = static_cast<uint32_t>(address);
  a.count = static_cast<int16_t>(count);
  a.dataKind = (flags & 1) ? kDataKindBcd : 0;
  *out = a;
  // Channel 8 is no connection of the IP map: what would go to a server is refused here.
  VComObj::Server s;
  return VComObj::ownRouteOf(a, &s);
}

// The macro's own buffer is touched only outside the serving object, which may hold the semaphore
// or the SRAM and file locks: a bad pointer from a macro then crashes the macro alone (its jump
// buffer) and leaves no lock held. Small blocks stay on the stack.
class MacroLocalBuf {
 public:
  explicit MacroLocalBuf(size_t bytes) {
    if (bytes > sizeof small_) {
      heap_.reset(new (std::nothrow) uint8_t[bytes]);
      data_ = heap_.get();
    }
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t small_[256];
  uint8_t* data_ = small_;
  std::unique_ptr<uint8_t[]> heap_;
};

}  // namespace

namespace {

// A macro's access to a register of this panel, with cancellation disabled: the macro's data are
// copied into a buffer of the register's bytes, serve(address, buffer) runs, and after a read
// that succeeded the buffer goes back to the macro.
template <class Serve>
int macroLocalAccess(int type, int elementBytes, int address, int count, const void* in, void* out, int flags,
                     Serve serve) {
  return callWithoutCancel([&] {
    VRegAddr a;
    if (in == nullptr || !localAddr(type, elementBytes, address, count, flags, &a)) return 0;
    const size_t bytes = static_cast<size_t>(getBytes(a));
    MacroLocalBuf local(bytes);
    if (local.data() == nullptr) return 0;
    // Bit reads keep the bits of a last partial byte beyond the count: start from the macro's bytes.
    std::memcpy(local.data(), in, bytes);
    const int r = serve(a, local.data());
    if (out != nullptr && r == 1) std::memcpy(out, local.data(), bytes);
    return r;
  });
}

}  // namespace

int VInComObj::LocalRead(int type, int elementBytes, int address, int count, void* buf, int flags) {
  return macroLocalAccess(type, elementBytes, address, count, buf, buf, flags,
                          [](const VRegAddr& a, uint8_t* data) {
                            return serverOf(a)->recvCommDat(a, data, 0, VComObj::kChanMacroLocal);
                          });
}

int VInComObj::LocalWrite(int type, int elementBytes, int address, int count, const void* buf, int flags) {
  return macroLocalAccess(type, elementBytes, address, count, buf, nullptr, flags,
                          [](const VRegAddr& a, const uint8_t* data) {
                            return serverOf(a)->sendCommDat(a, data, 0, VComObj::kChanMacroLocal);
                          });
}

int VInComObj::readChangeWriteCommDat(VModeSetReg* request, int, int channel) {
  if (request == nullptr) return 0;
  // Element 0 only; the value is held in 4 bytes, so a wider element is refused.
  VRegAddr one = request->addr;
  one.count = 1;
  if (getBytes(one) > 4) return 0;
  uint8_t value[4] = {0, 0, 0, 0};
  if (recvCommDat(one, value, regpack::REALTIME_READ, channel) != 1) return 0;
  VRegBuf view(one, value, one.elemBytes);
  const int v = view[0];
  view.set(0, request->modifyModeSetData(v));
  return sendCommDat(one, value, regpack::REALTIME_WRITE, channel);
}

// ---- SRAM ----

int OpenSRam() { return board::open_device("/dev/sram-mmap", O_RDWR); }

int VInComObj::openSramFile() {
  for (int i = 0; i < kOpenTries; ++i) {
    if (i > 0) ::usleep(kOpenRetryUs);
    const int fd = OpenSRam();
    if (fd >= 0) return fd;
  }
  VSysMsg::trigErrorInfo(kMsgDeviceError);
  return -1;
}

uint64_t VInComObj::sramPathLooks() { return sramDevice().looks(); }

int VInComObj::sramSize() { return static_cast<int>(panel::sramSize(panelModel())); }

int VInComObj::readSRAM(void* buf, int offset, int length) { return readingSRamData(buf, offset, length); }

int VInComObj::readingSRamData(void* buf, int offset, int length) {
  if (buf == nullptr) return 0;
  return sramAccess(static_cast<uint8_t*>(buf), nullptr, offset, length);
}

int VInComObj::writingSRamData(const void* buf, int offset, int length) {
  if (buf == nullptr) return 0;
  return sramAccess(nullptr, static_cast<const uint8_t*>(buf), offset, length);
}

int VInComObj::writeSRAM(const void* buf, int offset, int length) {
  if (!guardedRange(offset, length)) return writingSRamData(buf, offset, length);
  VMutexLock lock(checkWordMutex);
  const int n = writingSRamData(buf, offset, length);
  renewCheckWord();
  return n;
}

int VInComObj::checkSram() {
  VMutexLock lock(checkWordMutex);
  return renewCheckWord();
}

uint16_t VInComObj::settingsCheckWord(const uint8_t* guarded) {
  return crc16_ccitt_words(std::span<const uint8_t>(guarded, kGuardedBytes));
}

int VInComObj::getCurBrightness() { return readU16(SramMap::kBacklightCur); }

int VInComObj::getCurContrast() { return readU16(SramMap::kContrastCur); }

int VInComObj::getCurAudVol() { return static_cast<int16_t>(readU16(SramMap::kAudioVolume)) + 50; }

int VInComObj::getSramAppendInf(uint8_t* out) {
  return readingSRamData(out, SramMap::kAppendInfo, kAppendInfSize) == static_cast<int>(kAppendInfSize) ? 1
                                                                                                        : 0;
}

int VInComObj::setSramAppendInf(const uint8_t* in) {
  return writeSRAM(in, SramMap::kAppendInfo, kAppendInfSize) == static_cast<int>(kAppendInfSize) ? 1 : 0;
}

int VInComObj::getEeComInf(uint8_t* out) {
  return readingSRamData(out, SramMap::kNetBlock, kEeComInfSize) == static_cast<int>(kEeComInfSize) ? 1 : 0;
}

int VInComObj::setEeComInf(const uint8_t* in) {
  return writeSRAM(in, SramMap::kNetBlock, kEeComInfSize) == static_cast<int>(kEeComInfSize) ? 1 : 0;
}

int VInComObj::loadEeHwInfo() {
  uint8_t b[HwInfoBlock::kSize];
  if (readingSRamData(b, SramMap::kHwInfo, HwInfoBlock::kSize) != static_cast<int>(HwInfoBlock::kSize))
    return 0;
  std::memcpy(eeHwInfo.bytes.data(), b, HwInfoBlock::kSize);
  return 1;
}

// ---- PWM registers ----

namespace {
struct ModelRange {
  uint8_t first;
  uint8_t last;
  uint8_t index;
};

constexpr ModelRange kContrastRanges[] = {{16, 31, 2}, {36, 51, 2}, {56, 71, 2}, {76, 89, 2}};
constexpr ModelRange kBkLightRanges[] = {
    {16, 31, 1},   {36, 51, 1}, {56, 71, 1},  {76, 89, 1},   {110, 111, 1},
    {230, 231, 1}, {7, 10, 2},  {90, 109, 2}, {233, 234, 2}, {112, 129, 3},
};

template <size_t N>
constexpr std::array<uint8_t, 256> modelTable(const ModelRange (&ranges)[N]) {
  std::array<uint8_t, 256> t{};
  for (const ModelRange& r : ranges) {
    for (int m = r.first; m <= r.last; ++m) t[m] = r.index;
  }
  return t;
}

}  // namespace

const std::array<uint8_t, 256> contrastAddrIdx = modelTable(kContrastRanges);
const std::array<uint8_t, 256> bkLightAddrIdx = modelTable(kBkLightRanges);
const std::array<uint32_t, 4> GpioAddrs = {0, 0x40C00004u, 0x40B00004u, 0xD401A004u};

uint32_t contrastPwmAddr(int model) {
  if (model < 0 || model > 255) return 0;
  return GpioAddrs[contrastAddrIdx[static_cast<size_t>(model)] & 3];
}

uint32_t bkLightPwmAddr(int model) {
  if (model < 0 || model > 255) return 0;
  return GpioAddrs[bkLightAddrIdx[static_cast<size_t>(model)] & 3];
}

int pwmDegreeValue(int minimum, int maximum, int degree) {
  if (degree < 0) degree = 0;
  if (degree > 32) degree = 32;
  return static_cast<int>(minimum + (static_cast<int64_t>(maximum) - minimum) * degree / 32);
}
