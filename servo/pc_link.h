// The PC link as the main loop drives it in MAIN_SERVE: the receivers of the serial port, the UDP
// socket, the FIFO from gui and pass-through mode, one read of the USB device link, the dispatcher of
// complete frames and the sender of answers.
//
// Every port sits behind one small interface, LinkTransport (read a chunk, send bytes, its transport
// code), so that tests and fuzz targets drive the receivers with their own bytes. Serial, USB and
// FIFO bytes go through one stream assembler; UDP takes one datagram as one frame, and drops every
// datagram that is none in the turn it came.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "servo/servo_state.h"
#include "shared/pclink_frame.h"

namespace servo {

// Transport codes: the receiver passes one with each frame and the answer goes back on it.
inline constexpr int kLinkUdp = PcLinkFrame::kUdp;
inline constexpr int kLinkSerial = PcLinkFrame::kSerial;
inline constexpr int kLinkUsb = PcLinkFrame::kUsb;
inline constexpr int kLinkFifo = PcLinkFrame::kFifo;
// The device port of pass-through mode (no frames, bytes relayed as they are).
inline constexpr int kLinkStraight = 0;

// Receive statuses: a complete frame with a right sum waits; a bad frame was seen; bytes of a frame
// are being collected.
inline constexpr int kFrameReady = 240;
inline constexpr int kFrameBad = 255;
inline constexpr int kFrameCollecting = 5;

class PcLinkService {
 public:
  virtual ~PcLinkService() = default;
  // Start-up: every receiver state back to the start, the download's repeat flag cleared.
  virtual void resetReceivers(ServoState&) {}
  // Pass-through, serial, UDP and FIFO receivers, in this order.
  virtual void receive(ServoState&) {}
  // One read of the open USB device link.
  virtual void receiveUsb(ServoState&) {}
  // At most one frame of UDP, serial or USB, then a FIFO frame.
  virtual void dispatch(ServoState&) {}
  // Writes the bytes as they stand on a transport: true when they all went. Nothing is sent on
  // a code without a port.
  virtual bool sending(ServoState&, const uint8_t*, size_t, int) { return false; }
  // The final answer of a download {18, packet, 1}, repeated every 50 loop turns on its transport
  // until any frame arrives; armed once a downloaded file is written.
  virtual void armFinalAnswerRepeat(int, uint16_t) {}
};

// The state's PC link: the one it names, else its own PcLinkServer (made on first use).
PcLinkService& pc_link(ServoState& st);

// Host requests on the PC-link ports (register reads and writes of a host device while gui runs):
// each chunk a serial, USB or UDP receiver reads is offered first; true when the chunk was taken
// as (part of) a host request, so that the frame parser does not see it. The built-in one is
// HostSlave (servo/relay.h).
class HostRequestDetector {
 public:
  virtual ~HostRequestDetector() = default;
  virtual bool TestHostSlave(ServoState&, std::span<const uint8_t>, int) { return false; }
};
HostRequestDetector& host_requests(ServoState& st);

// One port of the link.
class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  virtual int code() const = 0;
  // Bytes waiting now, at most n (one datagram on UDP): the count; 0 when nothing waits or the port
  // is closed.
  virtual size_t readChunk(ServoState& st, uint8_t* buf, size_t n) = 0;
  // Writes all n bytes (to the sender of the last datagram on UDP): true when they went.
  virtual bool send(ServoState& st, const uint8_t* bytes, size_t n) = 0;
};

// The ports over the state's descriptors: serial pc_com_fd, USB usb_fd, UDP sock_descriptor, FIFO
// FifoRd/FifoWr, pass-through straight_fd.
std::unique_ptr<LinkTransport> make_transport(int code);

// Gathers the frames of a byte stream: bytes before a 0x5A 0xA5 are dropped (a 0x5A followed by
// anything else too, the next byte examined again), a frame is complete when its length says so,
// and whatever follows a frame stays for the next one. A length below 6 or above the capacity
// drops the start at once and the search goes on behind it; a wrong sum drops the frame's bytes.
// While a frame waits to be dispatched no other is completed, and the bytes behind it are held (up
// to twice the capacity; room() tells how many more fit).
class StreamAssembler {
 public:
  // What the last assemble() saw, for the receiver's console lines.
  struct Seen {
    size_t dropped = 0;  // bytes dropped before a start
    bool bad_length = false;
    bool bad_sum = false;
    uint8_t sum = 0;  // the sum computed for the frame with a wrong sum
  };
  // usb: the byte after a 64-byte frame is padding (the PC writes such a frame as 65 bytes).
  StreamAssembler(size_t capacity, bool usb);

  void reset();
  size_t room() const { return 2 * capacity_ - held_.size(); }
  // Takes at most room() bytes; the count taken.
  size_t push(std::span<const uint8_t> bytes);
  // Completes the next frame unless one waits: kFrameReady, kFrameCollecting (part of a frame
  // held), kFrameBad (a bad frame was dropped and nothing else is complete) or 0.
  int assemble(Seen* seen = nullptr);
  bool ready() const { return ready_; }
  // The waiting frame (empty when none).
  std::span<const uint8_t> frame() const {
    return ready_ ? std::span<const uint8_t>(frame_.data(), frame_length_) : std::span<const uint8_t>{};
  }
  // The frame was dispatched: its buffer is filled with 0xCD.
  void take();
  size_t held() const { return held_.size(); }

 private:
  size_t capacity_;
  bool usb_;
  std::vector<uint8_t> held_;
  std::vector<uint8_t> frame_;
  size_t frame_length_ = 0;
  bool ready_ = false;
};

// The built-in PC link.
class PcLinkServer : public PcLinkService {
 public:
  // Read sizes per call.
  static constexpr size_t kSerialReadSize = 1044;
  static constexpr size_t kUsbReadSize = 4116;
  static constexpr size_t kUdpReadSize = 4200;
  static constexpr size_t kFifoReadSize = 4096;
  static constexpr size_t kStraightReadSize = 1044;
  static constexpr uint64_t kSerialReadPauseUs = 1000;
  // Datagrams read in one turn at most while none of them is a frame (far more than a socket's
  // receive buffer holds).
  static constexpr size_t kUdpReadsPerTurn = 4096;
  // Long answers on USB with protocol 2 go out in pieces of this size.
  static constexpr size_t kUsbPiece = 128;
  // The final answer of a download is sent again on turns whose count modulo 50 is 49.
  static constexpr uint32_t kRepeatEvery = 50;

  PcLinkServer();
  ~PcLinkServer() override;

  // Replaces the port of a code (kLinkStraight to kLinkFifo); null leaves the code without one.
  // The server does not own it.
  void setTransport(int code, LinkTransport* t);
  // What runs a complete frame: process_command, unless a fuzz target or test records frames
  // instead.
  using CommandRunner = void (*)(ServoState& st, std::span<const uint8_t> frame, int transport);
  void setCommandRunner(CommandRunner run) { run_command_ = run; }

  void resetReceivers(ServoState& st) override;
  void receive(ServoState& st) override;
  void receiveUsb(ServoState& st) override { receive_from_usb(st); }
  void dispatch(ServoState& st) override { analyse_package(st); }
  bool sending(ServoState& st, const uint8_t* frame, size_t length, int transport) override;
  void armFinalAnswerRepeat(int transport, uint16_t packet) override;

  void receive_from_serial(ServoState& st);
  void receive_from_usb(ServoState& st);
  void receive_from_udp(ServoState& st);
  void receive_from_fifo(ServoState& st);
  void receive_from_straight(ServoState& st);
  void analyse_package(ServoState& st);

  int serial_status() const { return serial_status_; }
  int usb_status() const { return usb_status_; }
  int udp_status() const { return udp_status_; }
  int FifoStatus() const { return fifo_status_; }
  bool repeatArmed() const { return repeat_armed_; }

 private:
  LinkTransport* transport(int code) const;
  // Reads of a stream port into its assembler; `until_empty` repeats until nothing waits.
  void receive_stream(ServoState& st, int code, StreamAssembler& a, int* status, size_t read_size,
                      bool until_empty);
  // The chunk to the device port when pass-through has the PC on this transport.
  void relay_to_device(ServoState& st, int code, std::span<const uint8_t> chunk);
  void run_frame(ServoState& st, std::span<const uint8_t> frame, int transport);

  std::array<std::unique_ptr<LinkTransport>, 5> own_;
  std::array<LinkTransport*, 5> ports_{};

  StreamAssembler serial_;
  StreamAssembler usb_;
  StreamAssembler fifo_;
  std::vector<uint8_t> net_buf_;
  size_t net_length_ = 0;
  // What a read takes in, kept from turn to turn (a transfer reads every turn).
  std::vector<uint8_t> read_buf_;
  int serial_status_ = 0;
  int usb_status_ = 0;
  int udp_status_ = 0;
  int fifo_status_ = 0;

  CommandRunner run_command_;
  bool repeat_armed_ = false;
  int repeat_transport_ = 0;
  uint16_t repeat_packet_ = 0;
  uint32_t repeat_turns_ = 0;
};

// The answers, sent on the transport (the sum set here).
bool send_package(ServoState& st, uint8_t* frame, size_t length, int transport);
bool cmd_standard_answer(ServoState& st, uint8_t command, uint8_t status, int transport);
bool cmd_file_up_download_answer(ServoState& st, uint8_t command, uint8_t status, uint16_t packet,
                                 int transport);
bool cmd_write_flash_answer(ServoState& st, uint8_t command, uint16_t total, uint16_t current, int transport);
// A long answer (upload packets, recipe reads, relayed register answers): with protocol 2 on the
// USB link in pieces of 128 bytes, pause_us apart; otherwise one write. The sum is set here.
bool send_long_answer(ServoState& st, uint8_t* frame, size_t length, int transport, uint64_t pause_us);

}  // namespace servo
