/*
 * Bytes from the PC enter through a port, are cut into frames and run as commands, and answers
 * leave through the port whose code came with the frame. Serial, USB and FIFO chunks pass through
 * receive_stream into an assembler each, a UDP datagram is checked whole into net_buf_, and
 * pass-through device bytes are relayed unframed. The receivers leave a status per port, which
 * analyse_package reads and clears, so a frame runs only when a dispatch follows the receive. The
 * receivers share read_buf_, so each chunk must be used up before the next read. The answer
 * functions go through pc_link and so reach whichever service the state names.
 */
#include "servo/pc_link.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "servo/pc_commands.h"
#include "servo/relay.h"
#include "shared/checksum.h"

namespace servo {
namespace {

constexpr uint8_t kPaddingValue = 0;
constexpr size_t kUsbFullPacket = 64;
// A write that the far end does not take is given up after this many waits of kWriteWaitMs.
constexpr int kWriteWaits = 50;
constexpr int kWriteWaitMs = 20;
// Line modes of the PC side of pass-through mode that name the PC's transport.
constexpr uint8_t kPcOnUsb = 14;
constexpr uint8_t kPcOnUdp = 15;

// Keeps writing until all n bytes are out, waiting with poll when the descriptor is full. False
// may mean that a part of the bytes went, so a caller that repeats the call would send that part
// twice.
bool write_all(int fd, const uint8_t* bytes, size_t n) {
  if (fd < 0) return false;
  size_t done = 0;
  int waits = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, bytes + done, n - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Progress does not reset the count, so 50 waits of 20 ms limit the waiting of the whole call
    // to about one second. The 51st attempt that writes nothing gives up.
    if (++waits > kWriteWaits) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, kWriteWaitMs);
  }
  return true;
}

// The loop's pause found nothing to read on it: a read would only say so again.
bool quiet(const ServoState& st, int fd) {
  return std::find(st.quiet_fds.begin(), st.quiet_fds.end(), fd) != st.quiet_fds.end();
}

// Makes one successful read at most, so the count may be below n. End of file, an empty
// non-blocking descriptor and an error all give 0, which the receive loops take as the end of what
// waits.
size_t read_some(int fd, uint8_t* buf, size_t n) {
  if (fd < 0 || n == 0) return 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r > 0) return size_t(r);
    if (r < 0 && errno == EINTR) continue;
    return 0;
  }
}

// A port over one of the state's descriptors.
class FdTransport : public LinkTransport {
 public:
  explicit FdTransport(int code) : code_(code) {}
  int code() const override { return code_; }
  size_t readChunk(ServoState& st, uint8_t* buf, size_t n) override {
    const int fd = in(st);
    return quiet(st, fd) ? 0 : read_some(fd, buf, n);
  }
  bool send(ServoState& st, const uint8_t* bytes, size_t n) override { return write_all(out(st), bytes, n); }

 private:
  // The descriptor is looked up in the state on every call, so a port needs no rebuilding when the
  // state opens or closes it. An unknown code gives -1, which read_some turns into 0 and write_all
  // into false.
  int in(const ServoState& st) const {
    switch (code_) {
      case kLinkSerial:
        return st.pc_com_fd;
      case kLinkUsb:
        return st.usb_fd;
      case kLinkFifo:
        return st.FifoRd;
      case kLinkStraight:
        return st.straight_fd;
      default:
        return -1;
    }
  }
  int out(const ServoState& st) const { return code_ == kLinkFifo ? st.FifoWr : in(st); }
  int code_;
};

// The UDP socket; answers go to the sender of the datagram read last.
class UdpTransport : public LinkTransport {
 public:
  int code() const override { return kLinkUdp; }
  size_t readChunk(ServoState& st, uint8_t* buf, size_t n) override {
    if (st.sock_descriptor < 0 || quiet(st, st.sock_descriptor)) return 0;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r =
        ::recvfrom(st.sock_descriptor, buf, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    // The peer changes only with a datagram that carried bytes; after an error or an empty
    // datagram, answers still go to the sender before it.
    if (r <= 0) return 0;
    peer_ = from;
    has_peer_ = true;
    return size_t(r);
  }
  bool send(ServoState& st, const uint8_t* bytes, size_t n) override {
    // Until a first datagram has been read there is no address to answer to.
    if (st.sock_descriptor < 0 || !has_peer_) return false;
    const ssize_t w = ::sendto(st.sock_descriptor, bytes, n, MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
    return w == ssize_t(n);
  }

 private:
  sockaddr_in peer_{};
  bool has_peer_ = false;
};

// The transport of the PC in pass-through mode, by the line mode of the PC-side record.
int pc_transport_of_straight(const ServoState& st) {
  // Line mode 15 means UDP and 14 means USB; every other value, 0 included, falls back to the
  // serial port.
  const uint8_t mode = st.DirectComInfs[0].workingMode;
  if (mode == kPcOnUdp) return kLinkUdp;
  if (mode == kPcOnUsb) return kLinkUsb;
  return kLinkSerial;
}

}  // namespace

std::unique_ptr<LinkTransport> make_transport(int code) {
  if (code == kLinkUdp) return std::make_unique<UdpTransport>();
  if (code == kLinkSerial || code == kLinkUsb || code == kLinkFifo || code == kLinkStraight)
    return std::make_unique<FdTransport>(code);
  return nullptr;
}

PcLinkService& pc_link(ServoState& st) {
  if (st.pc_link != nullptr) return *st.pc_link;
  // Made once and kept in the state, because the server carries half-received frames, the UDP peer
  // and the repeat counter from turn to turn.
  if (!st.own_pc_link) st.own_pc_link = std::make_shared<PcLinkServer>();
  return *st.own_pc_link;
}

HostRequestDetector& host_requests(ServoState& st) {
  if (st.host_requests != nullptr) return *st.host_requests;
  if (!st.own_host_requests) st.own_host_requests = std::make_shared<HostSlave>();
  return *st.own_host_requests;
}

// ---- stream assembler ----

StreamAssembler::StreamAssembler(size_t capacity, bool usb)
    : capacity_(capacity), usb_(usb), frame_(capacity, 0xCD) {
  // push never lets the held bytes exceed twice the capacity, so this one reservation is enough
  // for the assembler's life.
  held_.reserve(2 * capacity);
}

void StreamAssembler::reset() {
  held_.clear();
  ready_ = false;
  frame_length_ = 0;
  std::fill(frame_.begin(), frame_.end(), 0xCD);
}

// Bytes beyond room() are not taken, and the caller has to look at the count to notice.
// receive_stream avoids this by never reading more than room().
size_t StreamAssembler::push(std::span<const uint8_t> bytes) {
  const size_t n = std::min(bytes.size(), room());
  held_.insert(held_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
  return n;
}

int StreamAssembler::assemble(Seen* seen) {
  Seen local;
  Seen& s = seen != nullptr ? *seen : local;
  s = Seen{};
  // A waiting frame blocks the search: the held bytes stay untouched until take() is called, and a
  // second call simply reports the same frame again.
  if (ready_) return kFrameReady;
  bool bad = false;
  size_t at = 0;  // start of what is still held
  int result = 0;
  for (;;) {
    // The start: 0x5A 0xA5; a 0x5A before anything else is dropped and the next byte looked at.
    while (at < held_.size() && !(held_[at] == PcLinkFrame::kHead0 &&
                                  (at + 1 == held_.size() || held_[at + 1] == PcLinkFrame::kHead1))) {
      // A 0x5A that is the last held byte is not dropped, since its 0xA5 may come with the next
      // chunk. With 5A 5A A5 held, the first byte goes and the frame starts at the second.
      ++at;
      ++s.dropped;
    }
    const std::span<const uint8_t> rest(held_.data() + at, held_.size() - at);
    if (rest.empty()) {
      result = bad ? kFrameBad : 0;
      break;
    }
    const PcLinkFrame::Scan scan = PcLinkFrame::check(rest, capacity_);
    if (scan.check == PcLinkFrame::Check::kIncomplete) {
      // Collecting wins over a bad frame met earlier in the same call; that one then shows only in
      // the flags of Seen.
      result = kFrameCollecting;
      break;
    }
    if (scan.check == PcLinkFrame::Check::kBadLength) {
      s.bad_length = true;
      bad = true;
      // Only one byte is skipped, because a wrong length says nothing about where the next frame
      // begins; a real start may lie inside the bytes it claims.
      ++at;  // drop the start, search on behind it
      continue;
    }
    if (scan.check == PcLinkFrame::Check::kBadSum) {
      s.bad_sum = true;
      s.sum = getCheckSum(rest.data(), int(scan.length - 1));
      bad = true;
      // Here the length was plausible, so the whole frame is skipped and its contents are not
      // searched for a start.
      at += scan.length;
      continue;
    }
    // kComplete (kBadHead cannot come after the search).
    std::copy_n(rest.begin(), scan.length, frame_.begin());
    frame_length_ = scan.length;
    ready_ = true;
    at += scan.length;
    // With 65 bytes held and a 64-byte frame, `at` moves from 64 to 65 and nothing stays behind.
    // If the padding byte has not arrived yet, the start search of a later call drops it.
    if (usb_ && scan.length == kUsbFullPacket && at < held_.size()) ++at;
    result = kFrameReady;
    break;
  }
  // Erased in one go after the loop, because `rest` points into held_ and must stay valid until
  // the frame is copied out.
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(at));
  return result;
}

// Frees the assembler for the next frame but leaves the held bytes alone. A span got from frame()
// earlier then reads 0xCD, so the contents must be copied before this call.
void StreamAssembler::take() {
  ready_ = false;
  frame_length_ = 0;
  std::fill(frame_.begin(), frame_.end(), 0xCD);
}

// ---- server ----

PcLinkServer::PcLinkServer()
    : serial_(PcLinkFrame::kSerialBufSize, false),
      usb_(PcLinkFrame::kBufSize, true),
      fifo_(PcLinkFrame::kBufSize, false),
      net_buf_(PcLinkFrame::kBufSize, 0),
      read_buf_(std::max({kSerialReadSize, kUsbReadSize, kUdpReadSize, kFifoReadSize, kStraightReadSize})),
      run_command_(process_command) {
  // own_ keeps the built-in ports alive while ports_ names the ones in use, both indexed by the
  // code. setTransport changes ports_ alone.
  for (int code = kLinkStraight; code <= kLinkFifo; ++code) {
    own_[size_t(code)] = make_transport(code);
    ports_[size_t(code)] = own_[size_t(code)].get();
  }
}

PcLinkServer::~PcLinkServer() = default;

void PcLinkServer::setTransport(int code, LinkTransport* t) {
  if (code >= kLinkStraight && code <= kLinkFifo) ports_[size_t(code)] = t;
}

LinkTransport* PcLinkServer::transport(int code) const {
  if (code < kLinkStraight || code > kLinkFifo) return nullptr;
  return ports_[size_t(code)];
}

void PcLinkServer::resetReceivers(ServoState&) {
  serial_.reset();
  usb_.reset();
  fifo_.reset();
  net_length_ = 0;
  serial_status_ = usb_status_ = udp_status_ = fifo_status_ = 0;
  repeat_armed_ = false;
  repeat_turns_ = 0;
}

// USB is not read here but through receiveUsb. When that runs after this method, quiet_fds is
// already empty and the descriptor is really read.
void PcLinkServer::receive(ServoState& st) {
  receive_from_straight(st);
  receive_from_serial(st);
  receive_from_udp(st);
  receive_from_fifo(st);
  // What the pause saw holds for these reads only: later reads of the turn look for themselves.
  st.quiet_fds.clear();
}

void PcLinkServer::relay_to_device(ServoState& st, int code, std::span<const uint8_t> chunk) {
  // Relaying needs an open device port and a PC on just this transport. It does not consume the
  // chunk: the caller still offers it to the host-request detector and the frame parser.
  if (st.straight_fd < 0 || pc_transport_of_straight(st) != code) return;
  LinkTransport* device = transport(kLinkStraight);
  if (device == nullptr) return;
  device->send(st, chunk.data(), chunk.size());
  if (code == kLinkSerial) console("straight: %zu bytes to the device port\n", chunk.size());
}

void PcLinkServer::receive_stream(ServoState& st, int code, StreamAssembler& a, int* status, size_t read_size,
                                  bool until_empty) {
  LinkTransport* t = transport(code);
  uint8_t* const chunk = read_buf_.data();
  read_size = std::min(read_size, read_buf_.size());
  // The assembler is asked before any read, since a second frame may already be held behind the
  // one dispatched last. Otherwise it would wait until the PC sent more bytes.
  StreamAssembler::Seen seen;
  *status = a.assemble(&seen);
  bool collecting_seen = false;
  for (;;) {
    // Reading no more than fits means push takes the whole chunk. With a full assembler the loop
    // stops and further bytes wait in the port instead of being lost.
    const size_t want = std::min(read_size, a.room());
    if (t == nullptr || want == 0) break;
    const size_t n = t->readChunk(st, chunk, want);
    if (n == 0) break;
    // The pause lets more bytes arrive on the slow line before the loop looks again, so that one
    // turn can gather more of a frame.
    if (code == kLinkSerial) st.ops.sleep_us(kSerialReadPauseUs);
    const std::span<const uint8_t> got(chunk, n);
    if (code != kLinkFifo) relay_to_device(st, code, got);
    // A chunk taken as a host request never reaches the assembler and leaves the status as it was.
    // It has already been relayed to the device at this point.
    if (code != kLinkFifo && host_requests(st).TestHostSlave(st, got, code)) {
      if (!until_empty) break;
      continue;
    }
    a.push(got);
    const int s = a.assemble(&seen);
    // A bad frame stays noted until the dispatcher clears it, unless a good one follows.
    if (s != 0 || *status != kFrameBad) *status = s;
    if (code == kLinkUsb) {
      if (seen.dropped > 0 || seen.bad_length) console("Usb PACKAGE ERROR\n");
      if (seen.bad_sum) console("Usb CHECKSUM ERROR=%X\n", unsigned(seen.sum));
      collecting_seen = s == kFrameCollecting;
    }
    if (!until_empty) break;
  }
  if (collecting_seen) console("continue...\n");
}

void PcLinkServer::receive_from_serial(ServoState& st) {
  receive_stream(st, kLinkSerial, serial_, &serial_status_, kSerialReadSize, true);
}

void PcLinkServer::receive_from_usb(ServoState& st) {
  receive_stream(st, kLinkUsb, usb_, &usb_status_, kUsbReadSize, false);
}

void PcLinkServer::receive_from_fifo(ServoState& st) {
  receive_stream(st, kLinkFifo, fifo_, &fifo_status_, kFifoReadSize, false);
}

void PcLinkServer::receive_from_udp(ServoState& st) {
  LinkTransport* t = transport(kLinkUdp);
  // A frame that still waits in net_buf_ must not be overwritten, so further datagrams stay in the
  // socket until it has been dispatched.
  if (t == nullptr || udp_status_ == kFrameReady) return;
  // Every datagram waiting is read: what is no frame is dropped at once, so that junk never queues
  // ahead of a request for turns on end. The first frame ends the reads, and the next waits for the
  // next turn as before; a flood that never stops still lets the loop turn.
  for (size_t i = 0; i < kUdpReadsPerTurn; ++i) {
    const size_t n = t->readChunk(st, read_buf_.data(), kUdpReadSize);
    if (n == 0) return;
    const std::span<const uint8_t> got(read_buf_.data(), n);
    relay_to_device(st, kLinkUdp, got);
    if (host_requests(st).TestHostSlave(st, got, kLinkUdp)) continue;
    // One datagram carries one frame; its length must lie inside the datagram.
    const PcLinkFrame::Scan scan = PcLinkFrame::check(got, std::min(n, net_buf_.size()));
    if (scan.check == PcLinkFrame::Check::kComplete) {
      std::copy_n(got.begin(), scan.length, net_buf_.begin());
      net_length_ = scan.length;
      udp_status_ = kFrameReady;
      return;
    }
    if (scan.check == PcLinkFrame::Check::kBadSum) {
      console("UDP CHECKSUM ERROR=%X\n", unsigned(getCheckSum(got.data(), int(scan.length - 1))));
    } else {
      console("UDP PACKAGE ERROR\n");
      // This status takes the turn's UDP, serial or USB slot in analyse_package just to be
      // cleared. A wrong sum leaves the status alone and costs no slot.
      udp_status_ = kFrameBad;
    }
  }
}

void PcLinkServer::receive_from_straight(ServoState& st) {
  if (st.straight_fd < 0) return;
  LinkTransport* device = transport(kLinkStraight);
  LinkTransport* pc = transport(pc_transport_of_straight(st));
  if (device == nullptr) return;
  uint8_t* const chunk = read_buf_.data();
  for (;;) {
    const size_t n = device->readChunk(st, chunk, kStraightReadSize);
    if (n == 0) break;
    // The device is read until empty even when the PC has no port or a send fails; a chunk that
    // does not go out is not kept.
    if (pc != nullptr) pc->send(st, chunk, n);
    for (size_t i = 0; i < n; ++i) console("%02X ", unsigned(chunk[i]));
    console("\n");
    st.ops.sleep_us(kSerialReadPauseUs);
  }
}

void PcLinkServer::run_frame(ServoState& st, std::span<const uint8_t> frame, int transport_code) {
  // Cleared before the command runs, because the command may arm the repeat itself and that must
  // survive.
  repeat_armed_ = false;
  // A copy: the command may reset the receivers whose buffer holds the frame.
  const std::vector<uint8_t> copy(frame.begin(), frame.end());
  run_command_(st, copy, transport_code);
}

// UDP goes before serial and serial before USB, one of them per call; FIFO has its own slot and is
// served in the same call. A port that loses out keeps its status and its frame for a later turn.
void PcLinkServer::analyse_package(ServoState& st) {
  if (udp_status_ == kFrameReady || udp_status_ == kFrameBad) {
    const bool ready = udp_status_ == kFrameReady;
    udp_status_ = 0;
    if (ready) run_frame(st, std::span<const uint8_t>(net_buf_.data(), net_length_), kLinkUdp);
  } else if (serial_status_ == kFrameReady || serial_status_ == kFrameBad) {
    serial_status_ = 0;
    if (serial_.ready()) {
      // Copied and taken before the run, so that the command meets an assembler that is already
      // free. A bad status without a waiting frame is only cleared.
      const std::vector<uint8_t> f(serial_.frame().begin(), serial_.frame().end());
      serial_.take();
      run_frame(st, f, kLinkSerial);
    }
  } else if (usb_status_ == kFrameReady || usb_status_ == kFrameBad) {
    usb_status_ = 0;
    if (usb_.ready()) {
      const std::vector<uint8_t> f(usb_.frame().begin(), usb_.frame().end());
      usb_.take();
      run_frame(st, f, kLinkUsb);
    }
  }
  if (fifo_status_ == kFrameReady || fifo_status_ == kFrameBad) {
    fifo_status_ = 0;
    if (fifo_.ready()) {
      const std::vector<uint8_t> f(fifo_.frame().begin(), fifo_.frame().end());
      fifo_.take();
      run_frame(st, f, kLinkFifo);
    }
  }
  if (repeat_armed_) {
    // Counting starts at 0 in the very call whose command armed the repeat, so the answer is sent
    // again when the count reads 49, 99, 149 and so on.
    if (repeat_turns_ % kRepeatEvery == kRepeatEvery - 1) {
      cmd_file_up_download_answer(st, PcLinkFrame::kCmdDownloadEnd, PcLinkFrame::kStatusOk, repeat_packet_,
                                  repeat_transport_);
      console("SERVO: file write ok, send again\n");
    }
    ++repeat_turns_;
  }
}

void PcLinkServer::armFinalAnswerRepeat(int transport_code, uint16_t packet) {
  repeat_armed_ = true;
  repeat_transport_ = transport_code;
  repeat_packet_ = packet;
  repeat_turns_ = 0;
}

bool PcLinkServer::sending(ServoState& st, const uint8_t* frame, size_t length, int transport_code) {
  if (transport_code < kLinkUdp || transport_code > kLinkFifo) return false;
  LinkTransport* t = transport(transport_code);
  if (t == nullptr || frame == nullptr) return false;
  if (transport_code == kLinkUsb && length == kUsbFullPacket) {
    // A transfer must not end on a full 64-byte packet: one byte more, whose value does not matter.
    uint8_t padded[kUsbFullPacket + 1];
    std::memcpy(padded, frame, kUsbFullPacket);
    padded[kUsbFullPacket] = kPaddingValue;
    return t->send(st, padded, sizeof padded);
  }
  return t->send(st, frame, length);
}

// ---- answers ----

bool send_package(ServoState& st, uint8_t* frame, size_t length, int transport_code) {
  if (frame == nullptr || length == 0) return false;
  // The sum is written into the caller's own buffer, so the frame must be writable and complete
  // apart from it.
  PcLinkFrame::seal(std::span<uint8_t>(frame, length));
  return pc_link(st).sending(st, frame, length, transport_code);
}

bool cmd_standard_answer(ServoState& st, uint8_t command, uint8_t status, int transport_code) {
  auto a = PcLinkFrame::standardAnswer(command, status);
  // The bytes go out just as the builder returned them, with no seal call here; the two answers
  // below work the same way.
  return pc_link(st).sending(st, a.data(), a.size(), transport_code);
}

bool cmd_file_up_download_answer(ServoState& st, uint8_t command, uint8_t status, uint16_t packet,
                                 int transport_code) {
  auto a = PcLinkFrame::transferAnswer(command, packet, status);
  return pc_link(st).sending(st, a.data(), a.size(), transport_code);
}

bool cmd_write_flash_answer(ServoState& st, uint8_t command, uint16_t total, uint16_t current,
                            int transport_code) {
  auto a = PcLinkFrame::writeProgressAnswer(command, total, current);
  return pc_link(st).sending(st, a.data(), a.size(), transport_code);
}

bool send_long_answer(ServoState& st, uint8_t* frame, size_t length, int transport_code, uint64_t pause_us) {
  if (frame == nullptr || length == 0) return false;
  if (!(transport_code == kLinkUsb && st.protocol_version_id == 2)) {
    return send_package(st, frame, length, transport_code);
  }
  // Sealed once over the full length before cutting, since the pieces are parts of one frame and
  // carry no sum of their own.
  PcLinkFrame::seal(std::span<uint8_t>(frame, length));
  PcLinkService& link = pc_link(st);
  for (size_t at = 0; at < length; at += PcLinkServer::kUsbPiece) {
    if (at > 0) st.ops.sleep_us(pause_us);
    // A 300-byte answer goes as 128, 128 and 44 bytes with two pauses between them. With 192 bytes
    // the last piece is 64 long, and sending() adds its padding byte.
    const size_t n = std::min(PcLinkServer::kUsbPiece, length - at);
    // A failed piece ends the answer, and the pieces before it have already gone to the PC.
    if (!link.sending(st, frame + at, n, transport_code)) return false;
  }
  return true;
}

}  // namespace servo
