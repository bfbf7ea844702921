/*
 * Builds the panel's request frames, carries them over UDP, a serial or USB tty, or a pair of
 * FIFOs, and decodes the answers. An open function yields a Transport, which Client owns and
 * through which it sends; received bytes collect in pending_, from which takeFrame cuts whole
 * frames. Client::ask matches those frames to its request and puts strangers into dropped_, while
 * await takes whatever frame comes next. The request builders return an empty vector when encoding
 * fails, which post and ask refuse to send. download and upload run their numbered packet
 * dialogues on top of ask and stop at the first refusal or silence, leaving the later fields of
 * their result untouched.
 */
#include "tools/pclink/pclink_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/serial_line.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/fifo_msg.h"
#include "shared/pclink_frame.h"
#include "shared/pclink_word.h"

namespace pclink {
namespace {

// As large as the biggest frame a tty transport here allows, so one read can take a whole frame;
// anything beyond it waits for the next read.
constexpr size_t kReadSize = 4210;
constexpr size_t kUsbFullPacket = 64;
constexpr uint32_t kLineBaud = 115200;
constexpr int kFifoOpenTries = 2;
constexpr int kFifoRetryMs = 100;

// Reads errno, so it must run straight after the failing call and before any close(), which may
// overwrite errno. The error paths below keep that order.
void fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + std::strerror(errno);
}

// A timeout of 0 only looks and returns at once, which is how Client::ask drains old input. A
// signal does not count as a timeout: the poll is started again.
bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    // Requires POLLIN itself, so a hang-up or error without waiting data counts as nothing to
    // read.
    return r > 0 && (p.revents & POLLIN);
  }
}

// Continues after short writes until all bytes are out. On a non-blocking descriptor whose buffer
// is full it waits for room instead of failing; false can therefore mean that a part was already
// sent.
bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // The time limit applies to each wait for room, not to the whole write.
      if (::poll(&p, 1, kDefaultTimeoutMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads what a descriptor has within the time.
bool read_into(int fd, std::vector<uint8_t>& into, int timeout_ms) {
  if (!wait_readable(fd, timeout_ms)) return false;
  uint8_t buf[kReadSize];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  // End of file (0) and errors look the same to the caller as silence.
  if (n <= 0) return false;
  into.insert(into.end(), buf, buf + n);
  return true;
}

// Owns the socket, which is neither bound nor connected: the system picks the local port at the
// first send, and the panel's address goes along with each datagram.
class UdpTransport : public Transport {
 public:
  UdpTransport(int fd, sockaddr_in to) : fd_(fd), to_(to) {}
  ~UdpTransport() override { ::close(fd_); }
  bool send(std::span<const uint8_t> bytes) override {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                    sizeof to_) == ssize_t(bytes.size());
  }
  // The panel reads one datagram of at most 4,200 bytes.
  size_t maxFrame() const override { return 4200; }
  // Returns at most one datagram. One from another sender is taken off the socket and reported as
  // false, as a timeout is, so the caller has to go by its own deadline.
  bool receive(std::vector<uint8_t>& into, int timeout_ms) override {
    if (!wait_readable(fd_, timeout_ms)) return false;
    // Larger than any UDP payload over IPv4, because recvfrom would cut off and lose the rest of a
    // datagram that did not fit.
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Only the panel's datagrams count.
    if (n <= 0 || from.sin_addr.s_addr != to_.sin_addr.s_addr || from.sin_port != to_.sin_port) return false;
    into.insert(into.end(), buf, buf + n);
    return true;
  }

 private:
  int fd_;
  sockaddr_in to_;
};

// Serves both a real serial line and a USB link; usb_ changes the frame limit and the padding of
// full packets. owned_ decides whether the destructor closes the descriptor.
class TtyTransport : public Transport {
 public:
  TtyTransport(int fd, bool usb, bool owned) : fd_(fd), usb_(usb), owned_(owned) {}
  ~TtyTransport() override {
    if (owned_) ::close(fd_);
  }
  bool send(std::span<const uint8_t> bytes) override { return write_all(fd_, bytes); }
  bool receive(std::vector<uint8_t>& into, int timeout_ms) override {
    return read_into(fd_, into, timeout_ms);
  }
  bool padsFullPackets() const override { return usb_; }
  size_t maxFrame() const override { return usb_ ? 4210 : 4096; }

 private:
  int fd_;
  bool usb_;
  bool owned_;
};

// Owns both descriptors. Messages to the launcher go out through wr_ and answers come in through
// rd_.
class FifoTransport : public Transport {
 public:
  FifoTransport(int rd, int wr) : rd_(rd), wr_(wr) {}
  ~FifoTransport() override {
    ::close(rd_);
    ::close(wr_);
  }
  // One message per write, as the launcher reads it.
  bool send(std::span<const uint8_t> bytes) override {
    // A short or refused write is a failure and is not continued as in write_all, since the
    // remainder would arrive as a message of its own.
    return ::write(wr_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  bool receive(std::vector<uint8_t>& into, int timeout_ms) override {
    return read_into(rd_, into, timeout_ms);
  }

 private:
  int rd_;
  int wr_;
};

// With O_NONBLOCK, opening a FIFO for writing fails at once while nobody holds its read end, so a
// failure is tried again after a pause of 100 ms.
int open_fifo(const std::string& path, int flags) {
  for (int i = 0; i < kFifoOpenTries; ++i) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    ::usleep(kFifoRetryMs * 1000);
  }
  return -1;
}

// Appends exactly kPcLinkWordSize bytes: a shorter word is filled up with zeros and a longer one
// is cut, so the fields around it keep their places.
void put_word(std::vector<uint8_t>& data, std::string_view word) {
  for (size_t i = 0; i < kPcLinkWordSize; ++i) data.push_back(i < word.size() ? uint8_t(word[i]) : 0);
}

// The status of a standard answer, or of a longer answer's byte 5.
bool is_answer_to(const std::vector<uint8_t>& answer, uint8_t code) {
  return answer.size() > PcLinkFrame::kCommandOffset && answer[PcLinkFrame::kCommandOffset] == code;
}

}  // namespace

std::unique_ptr<Transport> openUdp(const std::string& host, uint16_t port, std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
    if (error != nullptr) *error = "not an IPv4 address: " + host;
    return nullptr;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fail(error, "socket");
    return nullptr;
  }
  return std::make_unique<UdpTransport>(fd, to);
}

// Puts the line into raw mode, 8 data bits, no parity, one stop bit, no hardware flow control and
// modem lines ignored. O_NOCTTY keeps the line from becoming the process's controlling terminal.
std::unique_ptr<Transport> openTty(const std::string& path, bool usb, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fail(error, path);
    return nullptr;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    fail(error, path);
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&t);
  t.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | CS8;
  // With VMIN and VTIME both 0, read() returns at once with what is there; the waiting is left to
  // poll in wait_readable.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // The speed is set last because t still holds the speed read by tcgetattr, and a later tcsetattr
  // with it would put that one back.
  if (::tcsetattr(fd, TCSANOW, &t) != 0 || board::set_speed(fd, kLineBaud) != 1) {
    fail(error, path);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TtyTransport>(fd, usb, true);
}

// Borrows the descriptor: the caller has set it up, must keep it open while the transport lives,
// and closes it afterwards. Nothing about the line is changed here.
std::unique_ptr<Transport> useTty(int fd, bool usb) { return std::make_unique<TtyTransport>(fd, usb, false); }

// Both ends must open. When the write end fails, the read end opened before it is closed again, so
// a failure leaves no descriptor behind.
std::unique_ptr<Transport> openFifos(const std::string& dir, std::string* error) {
  const int rd = open_fifo(dir + "/" + FifoMsg::kToGui, O_RDONLY);
  if (rd < 0) {
    fail(error, dir + "/" + FifoMsg::kToGui);
    return nullptr;
  }
  const int wr = open_fifo(dir + "/" + FifoMsg::kToLauncher, O_WRONLY);
  if (wr < 0) {
    fail(error, dir + "/" + FifoMsg::kToLauncher);
    ::close(rd);
    return nullptr;
  }
  return std::make_unique<FifoTransport>(rd, wr);
}

// An empty result stands for a frame that could not be encoded. No valid frame is empty, so the
// builders pass it on and post and ask turn it down.
std::vector<uint8_t> frame(uint8_t code, std::span<const uint8_t> data) {
  PcLinkFrame f;
  f.command = code;
  f.data.assign(data.begin(), data.end());
  return f.encode().value_or(std::vector<uint8_t>{});
}

// Cuts the first whole frame off the front of bytes, throwing away any noise before it. When it
// returns nothing, bytes is empty or starts with a possible frame whose rest may still come, so
// the caller can append and call again.
std::optional<std::vector<uint8_t>> takeFrame(std::vector<uint8_t>& bytes) {
  for (;;) {
    size_t at = 0;
    // A first head byte at the very end is kept although the second is not there yet. Otherwise a
    // head split over two reads would be lost.
    while (at < bytes.size() && !(bytes[at] == PcLinkFrame::kHead0 &&
                                  (at + 1 == bytes.size() || bytes[at + 1] == PcLinkFrame::kHead1)))
      ++at;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
    if (bytes.empty()) return std::nullopt;
    const auto scan = PcLinkFrame::check(bytes);
    switch (scan.check) {
      case PcLinkFrame::Check::kIncomplete:
        return std::nullopt;
      case PcLinkFrame::Check::kComplete: {
        std::vector<uint8_t> f(bytes.begin(), bytes.begin() + std::ptrdiff_t(scan.length));
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(scan.length));
        return f;
      }
      default:
        // Only one byte goes, not the supposed length, because a real frame may begin inside what
        // looked like this one.
        bytes.erase(bytes.begin());  // not a frame after all: search on behind its start
        break;
    }
  }
}

// At least one attempt is made, whatever the caller asks for; with none, ask would give up without
// sending.
Client::Client(std::unique_ptr<Transport> t, int timeout_ms, int attempts)
    : t_(std::move(t)), timeout_ms_(timeout_ms), attempts_(attempts < 1 ? 1 : attempts) {}

// On USB a transfer that ends on a full 64-byte packet has no short packet to mark its end. One
// zero behind the frame makes it 65 bytes, so a one-byte packet follows the full one.
bool Client::sendFrame(const std::vector<uint8_t>& request) {
  if (t_->padsFullPackets() && request.size() == kUsbFullPacket) {
    std::vector<uint8_t> padded(request);
    padded.push_back(0);
    return t_->send(padded);
  }
  return t_->send(request);
}

bool Client::post(const std::vector<uint8_t>& request) { return !request.empty() && sendFrame(request); }

// Accepts the first frame with the request's own command code, whatever status it carries. The
// size is checked first because the code is read out of the request.
std::optional<std::vector<uint8_t>> Client::ask(const std::vector<uint8_t>& request) {
  if (request.size() < PcLinkFrame::kMinSize) return std::nullopt;
  const uint8_t code = request[PcLinkFrame::kCommandOffset];
  return ask(request, [code](const std::vector<uint8_t>& f) { return is_answer_to(f, code); });
}

// Sends the request and waits up to timeout_ms_ for a frame that belongs accepts, sending again
// after each silent period. attempts of 0 or less means the client's own number. A failed send
// ends the call at once, without another attempt.
std::optional<std::vector<uint8_t>> Client::ask(
    const std::vector<uint8_t>& request, const std::function<bool(const std::vector<uint8_t>&)>& belongs,
    int attempts, bool drain) {
  if (request.size() < PcLinkFrame::kMinSize) return std::nullopt;
  // Whatever waits from before answers no request of this one.
  if (drain) {
    while (t_->receive(pending_, 0)) {
    }
  }
  while (auto f = takeFrame(pending_)) dropped_.push_back(std::move(*f));
  // What is left is the start of an unfinished frame; kept, it would swallow the first bytes of
  // the new answer.
  pending_.clear();
  using Clock = std::chrono::steady_clock;
  // pending_ is not cleared between attempts, so an answer that arrives slowly across the deadline
  // is still completed and accepted in the next round.
  for (int attempt = 0; attempt < (attempts > 0 ? attempts : attempts_); ++attempt) {
    if (!sendFrame(request)) return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    for (;;) {
      while (auto f = takeFrame(pending_)) {
        if (belongs(*f)) return f;
        dropped_.push_back(std::move(*f));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      // The result does not matter here: the loop looks for a frame again and the deadline alone
      // ends it, so unrelated traffic cannot extend the wait.
      t_->receive(pending_, int(left));
    }
  }
  return std::nullopt;
}

// Sends nothing and, unlike ask, keeps pending_: a frame that arrived right behind the last answer
// is returned first. Any command code is accepted, so the caller must sort the frames.
std::optional<std::vector<uint8_t>> Client::await(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (auto f = takeFrame(pending_)) return f;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    t_->receive(pending_, int(left));
  }
}

// Byte 5 is the first data byte. No value means there was no usable answer, which callers must
// tell apart from a status of 0.
std::optional<uint8_t> Client::askStatus(const std::vector<uint8_t>& request) {
  auto a = ask(request);
  if (!a || a->size() < 7) return std::nullopt;
  return (*a)[5];
}

std::vector<uint8_t> handshakeRequest(uint8_t code, uint8_t protocol, std::string_view word) {
  std::vector<uint8_t> d{protocol};
  put_word(d, word);
  return frame(code, d);
}

std::vector<uint8_t> deleteAllRequest(uint8_t code, std::string_view word) {
  std::vector<uint8_t> d{0};
  put_word(d, word);
  return frame(code, d);
}

std::vector<uint8_t> deleteDriversRequest(uint16_t lowest, std::string_view word) {
  std::vector<uint8_t> d{uint8_t(lowest >> 8), uint8_t(lowest), 0};
  put_word(d, word);
  return frame(43, d);
}

// The number of records travels in one byte, so a call can announce at most 255 of them.
std::vector<uint8_t> setPortsRequest(uint16_t datahub_port, std::span<const ComPortRecord> records) {
  std::vector<uint8_t> d{uint8_t(datahub_port >> 8), uint8_t(datahub_port), uint8_t(records.size())};
  for (const ComPortRecord& r : records) {
    const auto b = r.encode();
    d.insert(d.end(), b.begin(), b.end());
  }
  return frame(4, d);
}

// Without bounds the frame carries no data at all. With them it carries two big-endian words in
// the order given, and that order is not checked.
std::vector<uint8_t> listRequest(uint8_t code, std::optional<std::pair<uint16_t, uint16_t>> bounds) {
  if (!bounds) return frame(code);
  std::vector<uint8_t> d(4);
  byteio::put_u16be(d.data(), bounds->first);
  byteio::put_u16be(d.data() + 2, bounds->second);
  return frame(code, d);
}

std::vector<uint8_t> fileSizeRequest(std::string_view name) {
  return frame(26, std::vector<uint8_t>(name.begin(), name.end()));
}

// Shares command 32 with setMacRequest and setMaskRequest. The first data byte tells them apart: 1
// for address and port, 2 for the MAC, 3 for the mask.
std::vector<uint8_t> setIpRequest(const std::array<uint8_t, 4>& ip, uint16_t port) {
  std::vector<uint8_t> d{1, ip[0], ip[1], ip[2], ip[3], uint8_t(port >> 8), uint8_t(port)};
  return frame(32, d);
}

std::vector<uint8_t> setMacRequest(const std::array<uint8_t, 6>& mac) {
  std::vector<uint8_t> d{2};
  d.insert(d.end(), mac.begin(), mac.end());
  return frame(32, d);
}

std::vector<uint8_t> setMaskRequest(const std::array<uint8_t, 4>& mask) {
  std::vector<uint8_t> d{3, mask[0], mask[1], mask[2], mask[3]};
  return frame(32, d);
}

std::vector<uint8_t> readRecipeRequest(uint32_t address, uint16_t length) {
  std::vector<uint8_t> d(6);
  byteio::put_u32be(d.data(), address);
  byteio::put_u16be(d.data() + 4, length);
  return frame(37, d);
}

// Carries no length field, unlike readRecipeRequest: the number of data bytes follows from the
// length of the frame.
std::vector<uint8_t> writeRecipeRequest(uint32_t address, std::span<const uint8_t> data) {
  std::vector<uint8_t> d(4);
  byteio::put_u32be(d.data(), address);
  d.insert(d.end(), data.begin(), data.end());
  return frame(38, d);
}

std::vector<uint8_t> setVersionRequest(uint8_t kind, uint32_t value) {
  std::vector<uint8_t> d(5);
  d[0] = kind;
  // The data is five bytes for every kind. Kinds 0 to 2 fill the last four with a 32-bit value;
  // the others use only the last two, leaving bytes 1 and 2 zero and dropping the value's upper
  // half.
  if (kind <= 2)
    byteio::put_u32be(d.data() + 1, value);
  else
    byteio::put_u16be(d.data() + 3, uint16_t(value));
  return frame(39, d);
}

std::vector<uint8_t> setClockRequest(int year, int month, int day, int hour, int minute, int second) {
  std::vector<uint8_t> d{uint8_t(year >> 8), uint8_t(year),   uint8_t(month), uint8_t(day),
                         uint8_t(hour),      uint8_t(minute), uint8_t(second)};
  return frame(48, d);
}

// Writes nine bytes for each side, the PC first and the device second. The baud rate is
// big-endian: 115200 goes out as 00 01 C2 00.
std::vector<uint8_t> directRequest(const ComPortRecord& pc, const ComPortRecord& device) {
  std::vector<uint8_t> d;
  for (const ComPortRecord* r : {&pc, &device}) {
    d.push_back(r->deviceNo);
    d.push_back(r->workingMode);
    const size_t at = d.size();
    d.resize(at + 4);
    byteio::put_u32be(d.data() + at, r->baud);
    d.push_back(r->dataBits);
    d.push_back(r->stopBits);
    d.push_back(r->parity);
  }
  return frame(66, d);
}

// Encoded by LoadPkgRequest itself rather than by frame(), but with the same convention of an
// empty result on failure.
std::vector<uint8_t> loadPackageRequest(int16_t project, const std::string& device, const std::string& tail,
                                        const std::string& root) {
  LoadPkgRequest r;
  r.project = project;
  r.device = device;
  r.tail = tail;
  r.root = root;
  return r.encode().value_or(std::vector<uint8_t>{});
}

// Puts the target's address and port ahead of regpack, which is carried unchanged, so regpack
// starts at byte 11 of the frame. decodeRelay looks for the payload at the same place.
std::vector<uint8_t> relayRequest(const std::array<uint8_t, 4>& ip, uint16_t port,
                                  std::span<const uint8_t> regpack) {
  std::vector<uint8_t> d(ip.begin(), ip.end());
  d.push_back(uint8_t(port >> 8));
  d.push_back(uint8_t(port));
  d.insert(d.end(), regpack.begin(), regpack.end());
  return frame(85, d);
}

namespace {

uint8_t sum8(std::span<const uint8_t> b) {
  uint8_t s = 0;
  for (uint8_t x : b) s = uint8_t(s + x);
  return s;
}

// Builds the inner request of the host protocol, which has its own sum and no PcLinkFrame around
// it. Only the low 16 bits of the address are sent, low byte first: 0x1234 becomes 34 12, the
// reverse of the outer frames' order.
std::vector<uint8_t> host_request(const HostRegister& r, uint8_t kind, std::span<const uint8_t> data) {
  std::vector<uint8_t> q{0x60,
                         0x71,
                         0x17,
                         0x06,
                         0x14,
                         r.devicePort,
                         r.station,
                         r.addrStep,
                         kind,
                         r.elemBytes,
                         r.regType,
                         r.count,
                         uint8_t(uint16_t(r.address)),
                         uint8_t(uint16_t(r.address) >> 8)};
  q.insert(q.end(), data.begin(), data.end());
  q.push_back(0);  // the spare byte
  // The sum starts at byte 8, the kind, and includes the data and the spare byte; the first eight
  // bytes stay outside it.
  q.push_back(sum8(std::span<const uint8_t>(q).subspan(8)));
  q.push_back(0x33);
  return q;
}

}  // namespace

std::vector<uint8_t> hostReadRequest(const HostRegister& r) { return host_request(r, 2, {}); }

std::vector<uint8_t> hostWriteRequest(const HostRegister& r, std::span<const uint8_t> data) {
  return host_request(r, 3, data);
}

// The length decides the meaning: 13 bytes hold a single status byte at 11, more hold an answer
// between byte 11 and the closing sum, and 12 hold neither, leaving both fields as they were.
std::optional<RelayAnswer> decodeRelay(const std::vector<uint8_t>& a) {
  if (a.size() < 12 || !is_answer_to(a, 85)) return std::nullopt;
  RelayAnswer r;
  if (a.size() == 13) r.status = a[11];
  if (a.size() > 13) r.answer.assign(a.begin() + 11, a.end() - 1);
  return r;
}

// Takes a reply from the start of b and also reports how many bytes it used. No value covers both
// a malformed reply and one still incomplete. An error reply, 87 05 8C, is recognised for reads
// and writes alike.
std::optional<HostReply> decodeHostReply(std::span<const uint8_t> b, bool write) {
  if (b.size() >= 3 && b[0] == 0x87 && b[1] == 0x05) {
    if (b[2] != uint8_t(0x87 + 0x05)) return std::nullopt;
    return HostReply{HostReply::Kind::kError, {}, 3};
  }
  if (b.size() < 2 || b[0] != 0x87 || b[1] != 0x50) return std::nullopt;
  if (write) {
    // Checks the fixed bytes and the sum of the first seven before byte 3 is believed; 07 then
    // means written and 70 means failed.
    if (b.size() < 8 || b[2] != 0xB3 || b[6] != 0x33 || b[7] != sum8(b.first(7))) return std::nullopt;
    if (b[3] != 0x07 && b[3] != 0x70) return std::nullopt;
    return HostReply{b[3] == 0x07 ? HostReply::Kind::kWriteDone : HostReply::Kind::kWriteFailed, {}, 8};
  }
  // 0x87 0x50, data, 0x00, sum, 0x33, sum: the end is where both sums hold.
  for (size_t n = 0; n + 6 <= b.size(); ++n) {
    // The reply states no length, so each n is tried from 0 up. For 87 50 05 00 05 33 14, n = 0
    // fails because byte 2 is not 00; n = 1 fits, with 05 + 00 = 05 and the first six bytes adding
    // up to 14 (hex).
    const size_t end = n + 6;
    if (b[2 + n] != 0x00 || b[4 + n] != 0x33) continue;
    if (b[3 + n] != sum8(b.subspan(2, n + 1)) || b[5 + n] != sum8(b.first(5 + n))) continue;
    return HostReply{HostReply::Kind::kRead,
                     std::vector<uint8_t>(b.begin() + 2, b.begin() + 2 + std::ptrdiff_t(n)), end};
  }
  return std::nullopt;
}

std::optional<Identity> decodeInfo(const std::vector<uint8_t>& a) {
  if (a.size() != 30 || !is_answer_to(a, 3)) return std::nullopt;
  Identity id;
  std::copy_n(a.begin() + 7, id.version.size(), id.version.begin());
  std::copy_n(a.begin() + 19, id.display.size(), id.display.begin());
  return id;
}

std::optional<Ports> decodePorts(const std::vector<uint8_t>& a) {
  if (a.size() < 10 || !is_answer_to(a, 9)) return std::nullopt;
  const size_t n = a[8];
  // The size must agree exactly with the count in byte 8, which keeps each record taken below
  // inside the answer.
  if (a.size() != 10 + ComPortRecord::kSize * n) return std::nullopt;
  Ports p;
  p.datahub_port = byteio::get_u16be(a.data() + 6);
  for (size_t i = 0; i < n; ++i)
    p.records.push_back(
        *ComPortRecord::decode(std::span(a).subspan(9 + ComPortRecord::kSize * i, ComPortRecord::kSize)));
  return p;
}

// Checks only the length against the count, not the command code, so one decoder serves any list.
// Three entries need 2 * 3 + 8 = 14 bytes.
std::optional<std::vector<uint16_t>> decodeList(const std::vector<uint8_t>& a) {
  if (a.size() < 8) return std::nullopt;
  const size_t n = byteio::get_u16be(a.data() + 5);
  if (a.size() != 2 * n + 8) return std::nullopt;
  std::vector<uint16_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(byteio::get_u16be(a.data() + 7 + 2 * i));
  return out;
}

std::optional<std::array<uint32_t, 2>> decodeDrivers(const std::vector<uint8_t>& a) {
  if (a.size() != 23) return std::nullopt;
  std::array<uint32_t, 2> v{};
  // Each value comes as two big-endian words with the low word first: 12 34 56 78 gives
  // 0x56781234.
  for (size_t d = 0; d < 2; ++d)
    v[d] = uint32_t(byteio::get_u16be(a.data() + 6 + 4 * d)) |
           uint32_t(byteio::get_u16be(a.data() + 8 + 4 * d)) << 16;
  return v;
}

namespace {

constexpr uint8_t kCmdOldProtocol = 68;
constexpr uint8_t kWriting = 2;
constexpr size_t kTransferAnswer = 9;
constexpr size_t kProgressAnswer = 10;
// Head (2), length (2), code, one status byte and sum. A transfer answer is two bytes longer
// because the packet number stands before its status, which moves the status from byte 5 to byte
// 7.
constexpr size_t kStandardAnswer = 7;
constexpr size_t kSizeAnswer = 14;
constexpr size_t kUploadEndFrame = 12;
constexpr size_t kFrameOverhead = 8;  // head, length, code, packet number, sum

std::vector<uint8_t> numbered(uint8_t code, uint16_t packet, std::span<const uint8_t> data = {}) {
  std::vector<uint8_t> d(2);
  byteio::put_u16be(d.data(), packet);
  d.insert(d.end(), data.begin(), data.end());
  return frame(code, d);
}

// A transfer answer {code, packet, status} to one of the packets given.
bool transfer_answer(const std::vector<uint8_t>& f, uint8_t code, std::initializer_list<uint16_t> packets) {
  if (f.size() != kTransferAnswer || !is_answer_to(f, code)) return false;
  const uint16_t p = byteio::get_u16be(f.data() + 5);
  return std::find(packets.begin(), packets.end(), p) != packets.end();
}

}  // namespace

// Sends the start as packet 0, the file as packets 1 to packets - 2, and the byte sum as the last
// packet. Each must be acknowledged before the next goes out. The caller reads from the result how
// far it came: start, refused_packet and end are set only when that point was reached.
DownloadResult download(Client& c, std::span<const uint8_t> file, std::string_view name,
                        int write_timeout_ms) {
  DownloadResult r;
  // The transport's limit sets the piece size. Over UDP it is 4200 - 8 = 4192, so a file of 10000
  // bytes takes 3 pieces plus start and end, 5 packets in all; an empty file takes just 2.
  const size_t chunk = c.transport().maxFrame() - kFrameOverhead;
  const uint64_t n = (uint64_t(file.size()) + chunk - 1) / chunk + 2;
  // The packet count has 16 bits in the protocol and the file size 32, so a file beyond either is
  // given up before anything is sent, with packets left at its initial value.
  if (n > 0xFFFF || file.size() > 0xFFFFFFFFu) return r;
  r.packets = uint16_t(n);
  std::vector<uint8_t> head(6);
  byteio::put_u32be(head.data(), uint32_t(file.size()));
  byteio::put_u16be(head.data() + 4, r.packets);
  head.insert(head.end(), name.begin(), name.end());
  auto a = c.ask(numbered(PcLinkFrame::kCmdDownloadStart, 0, head));
  if (!a || a->size() != kStandardAnswer) return r;
  r.start = (*a)[5];
  if (*r.start != 1) return r;
  for (uint16_t p = 1; p + 1 < r.packets; ++p) {
    const size_t at = size_t(p - 1) * chunk;
    const auto piece = file.subspan(at, std::min(chunk, file.size() - at));
    // Each answer names its packet: a late one of an earlier packet is told apart without a drain.
    a = c.ask(
        numbered(PcLinkFrame::kCmdDownloadData, p, piece),
        [p](const std::vector<uint8_t>& f) { return transfer_answer(f, PcLinkFrame::kCmdDownloadData, {p}); },
        0, false);
    if (!a) return r;
    if ((*a)[7] != 1) {
      r.refused_packet = p;
      r.refused_packet_status = (*a)[7];
      return r;
    }
  }
  const uint16_t last = uint16_t(r.packets - 1);
  std::vector<uint8_t> sum(4);
  byteio::put_u32be(sum.data(), byteSum32(file));
  // The panel answers once the kernel or logo is in flash, so the end is sent again (which the
  // panel ignores) until an answer comes or the write time is over.
  a = c.ask(
      numbered(PcLinkFrame::kCmdDownloadEnd, last, sum),
      [last](const std::vector<uint8_t>& f) {
        // The answer to the end may name either the last packet or packet 0.
        return transfer_answer(f, PcLinkFrame::kCmdDownloadEnd, {last, 0});
      },
      std::max(1, write_timeout_ms / std::max(1, c.timeoutMs())));
  if (!a) return r;
  // Any status but "writing" is already the final result.
  if ((*a)[7] != kWriting) {
    r.end = (*a)[7];
    return r;
  }
  r.writing = true;
  // The write goes on: progress until the final answer (repeats of it come later and are dropped).
  while (auto f = c.await(write_timeout_ms)) {
    // Each frame received starts await's time anew, so write_timeout_ms limits the silence between
    // two frames, not the whole write. If it runs out, end stays unset while writing is true.
    if (f->size() == kProgressAnswer && is_answer_to(*f, PcLinkFrame::kCmdWriteProgress)) {
      r.progress.emplace_back(byteio::get_u16be(f->data() + 5), byteio::get_u16be(f->data() + 7));
    } else if (transfer_answer(*f, PcLinkFrame::kCmdDownloadEnd, {last}) && (*f)[7] != kWriting) {
      r.end = (*f)[7];
      break;
    }
  }
  return r;
}

// Runs handshake, name, password, size and packets in that order, each step only after the
// previous one was accepted. Pass handshaken when the old-protocol handshake has already been done
// on this connection. Check sum_matches before using the data, since an early return can leave
// part of it in the result.
UploadResult upload(Client& c, std::string_view name, std::string_view password, bool handshaken) {
  UploadResult r;
  if (!handshaken && c.askStatus(frame(kCmdOldProtocol)) != 1) return r;
  r.name_status =
      c.askStatus(frame(PcLinkFrame::kCmdUploadName, std::vector<uint8_t>(name.begin(), name.end())));
  if (!r.name_status || (*r.name_status != 1 && *r.name_status != 2)) return r;
  // The field has a fixed width: a shorter password is filled up with zeros and a longer one cut.
  std::vector<uint8_t> pw(kUploadPasswordBytes, 0);
  std::copy_n(password.begin(), std::min(password.size(), pw.size()), pw.begin());
  auto a = c.ask(numbered(PcLinkFrame::kCmdUploadPassword, 0, pw), [](const std::vector<uint8_t>& f) {
    return transfer_answer(f, PcLinkFrame::kCmdUploadPassword, {0});
  });
  if (!a) return r;
  r.password_status = (*a)[7];
  if (*r.password_status != 1) return r;
  a = c.ask(numbered(PcLinkFrame::kCmdUploadSize, 0));
  if (!a) return r;
  // The size comes in a 14-byte answer; a refusal is a standard 7-byte answer, whose status is
  // kept.
  if (a->size() != kSizeAnswer) {
    if (a->size() == kStandardAnswer) r.size_status = (*a)[5];
    return r;
  }
  r.size = byteio::get_u32be(a->data() + 7);
  r.count = byteio::get_u16be(a->data() + 11);
  // Data packets are numbered from 2. With a count of 5, packets 2, 3 and 4 are asked for, and the
  // loop ends early when the end frame comes.
  for (uint16_t p = 2; p < r.count; ++p) {
    a = c.ask(numbered(PcLinkFrame::kCmdUploadPacket, p), [p](const std::vector<uint8_t>& f) {
      // A refusal carries no packet number, so it can be matched by its code alone. The longer
      // frames must name packet p, which keeps a late repeat of an earlier packet out of the data.
      if (f.size() == kStandardAnswer) return is_answer_to(f, PcLinkFrame::kCmdUploadPacket);
      if (f.size() < kFrameOverhead || byteio::get_u16be(f.data() + 5) != p) return false;
      return is_answer_to(f, PcLinkFrame::kCmdUploadPacket) ||
             (is_answer_to(f, PcLinkFrame::kCmdUploadEnd) && f.size() == kUploadEndFrame);
    });
    if (!a) return r;
    if (a->size() == kStandardAnswer) {
      r.packet_status = (*a)[5];
      return r;
    }
    if (is_answer_to(*a, PcLinkFrame::kCmdUploadEnd)) {
      r.sum = byteio::get_u32be(a->data() + 7);
      r.sum_matches = *r.sum == byteSum32(r.data);
      break;
    }
    // The contents lie between the packet number and the frame's sum byte. They are appended in
    // the order asked for, which the byte sum at the end relies on being complete.
    r.data.insert(r.data.end(), a->begin() + 7, a->end() - 1);
  }
  return r;
}

// Takes the first line only and removes a carriage return, so files with CRLF endings work. An
// empty file or line gives an empty password, not an error.
std::optional<std::string> readPasswordFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read the password file " + path;
    return std::nullopt;
  }
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kUploadPasswordBytes) {
    // The password itself is never shown.
    if (error != nullptr)
      *error = "the password file " + path + " must hold at most ten characters on its first line";
    return std::nullopt;
  }
  return line;
}

// Two lower-case digits a byte without separators: 0A FF gives "0aff".
std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : bytes) {
    s += kDigits[v >> 4];
    s += kDigits[v & 0xF];
  }
  return s;
}

std::optional<std::string> readWordFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read the word file " + path;
    return std::nullopt;
  }
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The length must match exactly, since put_word would silently pad or cut any other; an empty
  // file is therefore an error here, unlike in readPasswordFile.
  if (line.size() != kPcLinkWordSize) {
    // The word itself is never shown.
    if (error != nullptr) *error = "the word file " + path + " must hold five characters on its first line";
    return std::nullopt;
  }
  return line;
}

}  // namespace pclink
