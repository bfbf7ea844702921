/*
 * Carries a request and its answer over one shared terminal device, each wrapped in a panel frame.
 * dataCom() holds mutex_serial while it drains old input, writes the frame and collects the
 * answer, so exchanges of different channels cannot mix. The descriptors that channels hold are
 * only numbers; the traffic goes through devFd_. handleDev() has to open the device before the
 * first exchange; on the USB link getDescriptor() can do it too. The USB class reuses the exchange
 * and adds two flags that tell whether the device counts as up.
 */
#include "gui/regcomm/VSerialObj.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "gui/base/VComInfoSRAM.h"
#include "gui/base/VMutex.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VSerialLine.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/panel_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads of the drain before a request; a line that never falls silent must not hold it for ever.
constexpr int kMaxDrainReads = 256;
// Time a frame may take to leave on a non-blocking line.
constexpr int kWriteMs = 1000;

// The port set-up serves the serial link between panels through this.
void handleSerialLink(const VComInfo&) { VSerialObj::Instance().handleDev(); }
// Evaluated during static initialization: the comma expression stores the hook and then yields
// true.
const bool g_hookInstalled = (serialLinkHandleDev = &handleSerialLink, true);

int readDev(int fd, unsigned char* buf, int len) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, static_cast<size_t>(len));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // A non-blocking line without input reads as empty.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

// Returns the bytes that went out, fewer than len after an error or at the deadline. The 1000 ms
// cover the whole buffer, not each write; at 115200 baud and 10 bits a byte that is time for about
// 11520 bytes.
int writeDev(int fd, const unsigned char* buf, int len) {
  const auto end = Clock::now() + std::chrono::milliseconds(kWriteMs);
  int done = 0;
  while (done < len) {
    const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(len - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0) continue;
    }
    break;
  }
  return done;
}

}  // namespace

VSerialObj& VSerialObj::Instance() {
  (void)g_hookInstalled;
  static VSerialObj obj;
  return obj;
}

int VSerialObj::storePseudo(const VRegAddr& addr, int channel, int base) {
  VIpMapTable* row = VIpMapTable::FindObj(addr.serverId);
  if (row == nullptr || !VIpMapTable::validChannel(channel)) return -1;
  // Channel 3 gives -131072 + 3 = -131069 on the serial link and -262141 on USB. Both are below
  // -1, which is how the socket link tells them from a missing descriptor and drops them.
  const int fd = base + channel;
  row->descriptor[channel].store(fd, std::memory_order_release);
  return fd;
}

int VSerialObj::getDescriptor(const VRegAddr& addr, int channel) {
  return storePseudo(addr, channel, kPseudoBase);
}

int VSerialObj::restartDescriptor(int fd) { return VIpMapTable::dropDescriptor(fd); }

int VSerialObj::recving(int fd, unsigned char* buf, int len) { return readDev(fd, buf, len); }
int VSerialObj::sending(int fd, const unsigned char* buf, int len) { return writeDev(fd, buf, len); }

int VSerialObj::openDev() {
  if (isOpen()) return 1;
  const int fd = board::open_device(deviceName(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  devFd_.store(fd, std::memory_order_release);
  return 1;
}

int VSerialObj::setSpeed() {
  if (!isOpen()) return 0;
  set_speed(deviceFd(), kLineBaud);
  return 1;
}

int VSerialObj::setParity(int dataBits, int stopBits, int parity) {
  if (!isOpen()) return 0;
  return set_Parity(deviceFd(), dataBits, stopBits, parity);
}

int VSerialObj::handleDev() {
  if (!openDev()) {
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgDeviceError);
    return 0;
  }
  const int fd = deviceFd();
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
  setSpeed();
  return setParity(8, 1, 'N');
}

void VSerialObj::closeDev() {
  // The descriptor is taken out in one step, so two callers cannot close the same one twice.
  const int fd = devFd_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) ::close(fd);
}

// A late answer left in the device would otherwise be read as the answer to the next request.
void VSerialObj::clrInputBuf() {
  const int fd = deviceFd();
  if (fd < 0) return;
  unsigned char buf[panel_frame::kMaxFrame];
  for (int i = 0; i < kMaxDrainReads; ++i)
    if (recving(fd, buf, static_cast<int>(sizeof buf)) <= 0) break;
}

int VSerialObj::sendPack(const unsigned char* request, int len, int serverId) {
  const int fd = deviceFd();
  if (fd < 0 || len <= 0) return 0;
  // A server without a row is still sent to, with address 0 and port 0 in the frame.
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  if (const VIpMapTable* row = VIpMapTable::FindObj(serverId)) {
    ipv4 = row->ipv4;
    port = row->port;
  }
  unsigned char frame[panel_frame::kMaxFrame];
  const size_t size = panel_frame::encode(std::span<const uint8_t>(request, static_cast<size_t>(len)), ipv4,
                                          port, std::span<uint8_t>(frame, sizeof frame));
  if (size == 0) return 0;
  return sending(fd, frame, static_cast<int>(size)) == static_cast<int>(size) ? 1 : 0;
}

// Works in three stages told apart by have and frameLen: hunting for the sync pair (have 0),
// waiting for the length (have 2 or 3, frameLen 0), then filling up to frameLen. The input may be
// split anywhere, since this state outlives each read.
int VSerialObj::recvPack(unsigned char* in) {
  const int fd = deviceFd();
  if (fd < 0) return -1;
  unsigned char frame[panel_frame::kMaxFrame];
  unsigned char chunk[panel_frame::kMaxFrame];
  size_t have = 0;      // bytes of the frame collected
  size_t frameLen = 0;  // L, once the first four bytes are there
  bool sync0 = false;   // the last byte scanned was 0x5A
  int empty = 0;
  for (;;) {
    // Wait for input, at most one gap; a read that brings nothing counts.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, kReadGapMs);
    // Never more than the frame still needs: bytes behind it are not ours.
    size_t room = have == 0 ? sizeof chunk : (frameLen != 0 ? frameLen : sizeof frame) - have;
    if (room == 0) room = 1;
    const int n = recving(fd, chunk, static_cast<int>(room));
    if (n < 0) return n;
    if (n == 0) {
      // The count is not reset by arriving data: 40 empty reads over the whole frame end it, about
      // 400 ms of silence in sum.
      if (++empty >= kEmptyReads) return 0;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const unsigned char b = chunk[i];
      if (have == 0) {
        // Noise before the frame: look for 0x5A followed by 0xA5.
        if (sync0 && b == panel_frame::kSync1) {
          frame[0] = panel_frame::kSync0;
          frame[1] = panel_frame::kSync1;
          have = 2;
        } else {
          // Set afresh from each byte, so 5A 5A A5 still syncs on the second 5A.
          sync0 = b == panel_frame::kSync0;
        }
        continue;
      }
      // The first read can bring more than one frame; what lies behind the frame is dropped with
      // the chunk.
      if (have >= sizeof frame || (frameLen != 0 && have >= frameLen)) break;
      frame[have++] = b;
      if (have == 4) {
        frameLen = byteio::get_u16be(frame + 2);
        // A frame longer than one link read, or too short to hold a RegPack, is bad.
        if (frameLen > sizeof frame || frameLen < panel_frame::kOverhead + panel_frame::kMinPack) return 0;
      }
    }
    if (frameLen == 0 || have < frameLen) continue;
    const regpack::FrameCheck fc = panel_frame::check(std::span<const uint8_t>(frame, frameLen));
    if (fc.status != regpack::FrameStatus::Complete) return 0;
    const size_t packLen = frameLen - panel_frame::kOverhead;
    for (size_t i = 0; i < packLen; ++i) in[i] = frame[panel_frame::kPackPos + i];
    return static_cast<int>(frameLen);
  }
}

int VSerialObj::dataCom(int, const unsigned char* out, int len, unsigned char* in, int serverId) {
  if (len <= 0 || len > static_cast<int>(kMaxRequest)) return -1;
  VMutexLock hold(mutex_serial);
  // Tested under the lock, because the USB link's getDescriptor() closes and reopens the device
  // while holding it.
  if (!isOpen()) return -1;
  clrInputBuf();
  if (!sendPack(out, len, serverId)) return -1;
  return recvPack(in);
}

// ---------------------------------------------------------------- USB device link

VUsbObj& VUsbObj::Instance() {
  static VUsbObj obj;
  return obj;
}

void VUsbObj::closeDev() {
  // The flags fall before the descriptor goes, so devReady() is already false when the device is
  // closed.
  hostReady_.store(false, std::memory_order_release);
  linkReady_.store(false, std::memory_order_release);
  VSerialObj::closeDev();
}

int VUsbObj::openDev() {
  closeDev();
  const int fd = board::open_device(deviceName(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || set_Parity(fd, 8, 1, 'N') != 1) {
    if (fd >= 0) ::close(fd);
    hostReady_.store(false, std::memory_order_release);
    linkReady_.store(false, std::memory_order_release);
    return 0;
  }
  set_speed(fd, kLineBaud);
  // Published only after the line set-up succeeded, and ahead of the flags, so a thread that sees
  // devReady() also finds the descriptor.
  devFd_.store(fd, std::memory_order_release);
  hostReady_.store(true, std::memory_order_release);
  linkReady_.store(true, std::memory_order_release);
  return 1;
}

int VUsbObj::handleDev() { return devReady() ? 1 : openDev(); }

int VUsbObj::getDescriptor(const VRegAddr& addr, int channel) {
  VIpMapTable* row = VIpMapTable::FindObj(addr.serverId);
  if (row == nullptr || !VIpMapTable::validChannel(channel)) return -1;
  const int held = row->descriptor[channel].load(std::memory_order_acquire);
  if (held != -1) return held;
  if (devReady()) {
    row->failedConnects.store(0, std::memory_order_release);
    // kPseudoBase is this class's own value here; storePseudo() takes the base as an argument
    // because a static constant is hidden, not overridden, by a subclass.
    return storePseudo(addr, channel, kPseudoBase);
  }
  VMutexLock hold(mutex_serial);  // the device is not opened under a running exchange
  if (!openDev()) {
    row->failedConnects.fetch_add(1, std::memory_order_acq_rel);
    return -1;
  }
  return storePseudo(addr, channel, kPseudoBase);
}

int VUsbObj::restartDescriptor(int fd) {
  // The device itself stays open here. With the row's descriptor forgotten and the flags down, the
  // next getDescriptor() reaches openDev(), which closes the old device descriptor first.
  const int found = VSerialObj::restartDescriptor(fd);
  hostReady_.store(false, std::memory_order_release);
  linkReady_.store(false, std::memory_order_release);
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgSocketCommError);
  return found;
}

// The gadget serial device reads and writes as a terminal line.
int VUsbObj::recving(int fd, unsigned char* buf, int len) { return VSerialObj::recving(fd, buf, len); }
int VUsbObj::sending(int fd, const unsigned char* buf, int len) { return VSerialObj::sending(fd, buf, len); }
