// File transfers on the launcher's state in this process: a board from the board tool, the state's
// EEPROM image and local registers attached, and the PC link's ports played by the test (UDP, the
// serial port and the USB link). Frames go through process_command as the dispatcher gives them,
// and every answer sent is decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servo/file_transfer.h"
#include "servo/pc_commands.h"
#include "servo/pc_link.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/pclink_frame.h"
#include "shared/sharemem.h"
#include "tests/servo/servo_fixture.h"
#include "tests/servo_link/fake_port.h"
#include "tools/pclink/pclink_client.h"

namespace servo_transfer_test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// One answer as the PC reads it.
struct Answer {
  // The fields at -1 are absent from the answer. Values decoded from a frame are unsigned, so none
  // can be mistaken for it.
  uint8_t code = 0;
  int packet = -1;  // transfer answers
  int status = -1;  // standard and transfer answers
  int total = -1;   // write progress
  int index = -1;
  Bytes bytes;
  // The raw bytes are left out, so an expected answer can be written without them. A test that
  // cares about the payload looks at `bytes` itself.
  bool operator==(const Answer& o) const {
    return code == o.code && packet == o.packet && status == o.status && total == o.total && index == o.index;
  }
};
// The length alone chooses the layout: 7 bytes carry a status, 9 a packet number and status, 10 a
// total and index. Other lengths, such as the 14 bytes that answer 20, give only the code and the
// raw bytes; below 6 even the code stays 0. An upload packet with two data bytes is also 10 long
// and would fill total and index, so packets are better read raw.
inline Answer decode(const Bytes& a) {
  Answer r;
  r.bytes = a;
  if (a.size() < 6) return r;
  r.code = a[4];
  if (a.size() == 7) r.status = a[5];
  if (a.size() == 9) {
    r.packet = byteio::get_u16be(a.data() + 5);
    r.status = a[7];
  }
  if (a.size() == 10) {
    r.total = byteio::get_u16be(a.data() + 5);
    r.index = byteio::get_u16be(a.data() + 7);
  }
  return r;
}
inline Answer standard(uint8_t code, int status) { return Answer{code, -1, status, -1, -1, {}}; }
inline Answer transfer(uint8_t code, int packet, int status) {
  return Answer{code, packet, status, -1, -1, {}};
}
inline Answer progress(int total, int index) { return Answer{31, -1, -1, total, index, {}}; }
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Answer. The code
// is cast because a uint8_t would print as a character.
inline void PrintTo(const Answer& a, std::ostream* os) {
  *os << "{" << int(a.code);
  if (a.packet >= 0) *os << ", p" << a.packet;
  if (a.status >= 0) *os << ", s" << a.status;
  if (a.total >= 0) *os << ", " << a.total << "/" << a.index;
  *os << "}";
}

// The packet number goes first, high byte first, then the data.
inline Bytes numbered(uint8_t code, uint16_t packet, const Bytes& data = {}) {
  Bytes d(2);
  byteio::put_u16be(d.data(), packet);
  d.insert(d.end(), data.begin(), data.end());
  return pclink::frame(code, d);
}
// Size in four bytes, packet count in two, both high byte first, then the name without a
// terminator. The count includes the start and end frames.
inline Bytes startFrame(const std::string& name, uint32_t size, uint16_t count) {
  Bytes d(6);
  byteio::put_u32be(d.data(), size);
  byteio::put_u16be(d.data() + 4, count);
  d.insert(d.end(), name.begin(), name.end());
  return numbered(16, 0, d);
}
inline Bytes endFrame(uint16_t packet, uint32_t sum) {
  Bytes d(4);
  byteio::put_u32be(d.data(), sum);
  return numbered(18, packet, d);
}
inline Bytes nameFrame(const std::string& name) { return pclink::frame(23, Bytes(name.begin(), name.end())); }
// The field is always ten bytes: shorter passwords are filled with zeros, longer ones cut. The 7
// is the packet number that the tests expect back in the answer to 19.
inline Bytes passwordFrame(const std::string& password) {
  Bytes pw(10, 0);
  std::copy_n(password.begin(), std::min<size_t>(password.size(), 10), pw.begin());
  return numbered(19, 7, pw);
}
inline Bytes pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  // The i >> 8 term keeps the pattern from repeating every 256 bytes, so data shifted by a page
  // does not compare equal. With seed 1, offset 0 holds 7 and offset 256 holds 8.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return b;
}

class Transfer : public servo_test::ServoBoard {
 protected:
  void SetUp() override {
    ServoBoard::SetUp();
    // A failed ASSERT in the base returns only from the base's own function, so without this check
    // the ports would be wired to a half-made board.
    if (HasFatalFailure()) return;
    wire();
  }
  void TearDown() override {
    // The segment lies over the attached bytes, so it goes before the attachment, and both go
    // before the base takes the board down. remakeFor keeps the same order.
    st_.seg.reset();
    st_.shm_attach.reset();
    ServoBoard::TearDown();
  }
  // A fresh board and state of `model` with the ports wired again.
  void remakeFor(int model) {
    st_.seg.reset();
    st_.shm_attach.reset();
    remake(model);
    wire();
  }
  // Must run after the board exists, since it attaches by the board's shared memory id. The state
  // gets pointers to the fixture's own link and ports, which outlive a change of board.
  void wire() {
    for (int code : {servo::kLinkUdp, servo::kLinkSerial, servo::kLinkUsb})
      link_.setTransport(code, port(code));
    st_.pc_link = &link_;
    st_.main_status = servo::MAIN_SERVE;
    // Without a protocol number no upload data packet is sent over USB.
    st_.protocol_version_id = 2;
    st_.shm_attach = ShareMemAttach::attach(board_.shmid());
    ASSERT_TRUE(st_.shm_attach);
    st_.seg = ShareMemSeg::open(st_.shm_attach->bytes());
    ASSERT_TRUE(st_.seg);
  }
  servo_link_test::FakePort* port(int code) {
    // Any code other than UDP and serial gives the USB port.
    return code == servo::kLinkUdp ? &udp_ : code == servo::kLinkSerial ? &serial_ : &usb_;
  }

  // Runs one frame and gives the answers it sent on its transport.
  std::vector<Answer> run(const Bytes& frame, int transport = servo::kLinkUdp) {
    // GoogleTest allows one capture of stdout at a time, so a test must not call this inside a
    // capture of its own.
    testing::internal::CaptureStdout();
    servo::process_command(st_, frame, transport);
    console_ += testing::internal::GetCapturedStdout();
    std::vector<Answer> out;
    // Only the port of the frame's own transport is read; an answer sent on another one would not
    // show up here.
    for (const Bytes& a : port(transport)->takeSent()) out.push_back(decode(a));
    return out;
  }
  // The raw bytes a frame sent (all writes joined).
  Bytes runRaw(const Bytes& frame, int transport, size_t* writes = nullptr) {
    testing::internal::CaptureStdout();
    servo::process_command(st_, frame, transport);
    console_ += testing::internal::GetCapturedStdout();
    Bytes out;
    const auto sent = port(transport)->takeSent();
    for (const Bytes& a : sent) out.insert(out.end(), a.begin(), a.end());
    if (writes != nullptr) *writes = sent.size();
    return out;
  }

  // A whole download with packets of `chunk` data bytes: the answers of 16, of the data packets
  // (all of them, in order) and of 18.
  struct Run {
    std::vector<Answer> start, data, end;
  };
  Run download(const std::string& name, const Bytes& file, size_t chunk = 4000,
               int transport = servo::kLinkUdp, std::optional<uint32_t> sum = std::nullopt) {
    // Data packets rounded up, plus the start and end frames: 10,000 bytes in chunks of 4000 give
    // 5, with data in 1 to 3 and the end at 4. An empty file gives 2 and sends no data. `chunk`
    // must not be zero.
    const uint16_t n = uint16_t((file.size() + chunk - 1) / chunk + 2);
    Run r;
    r.start = run(startFrame(name, uint32_t(file.size()), n), transport);
    // The loop goes on whatever the start frame was answered, so a test can also see how packets
    // of a refused download are treated.
    for (uint16_t p = 1; p + 1 < n; ++p) {
      const size_t at = size_t(p - 1) * chunk;
      const Bytes piece(file.begin() + std::ptrdiff_t(at),
                        file.begin() + std::ptrdiff_t(std::min(file.size(), at + chunk)));
      for (const Answer& a : run(numbered(17, p, piece), transport)) r.data.push_back(a);
    }
    // The sum is that of the file's bytes unless the caller gives one, which lets a test send a
    // sum that does not match.
    r.end = run(endFrame(uint16_t(n - 1), sum.value_or(byteSum32(file))), transport);
    return r;
  }
  bool downloaded(const std::string& name, const Bytes& file, int transport = servo::kLinkUdp) {
    const Run r = download(name, file, 4000, transport);
    // Judged by the last answer, so others sent before it, such as write progress, do not matter.
    return !r.end.empty() && r.end.back().code == 18 && r.end.back().status == 1;
  }
  std::string workFile(const std::string& name) const { return text("work/" + name); }
  Bytes workBytes(const std::string& name) const { return file("work/" + name); }
  // Full paths of the entries in the working directory whose names start with ".download".
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path("work")))
      if (e.path().filename().string().starts_with(".download")) out.push_back(e.path().string());
    return out;
  }
  // Only makes the directory and the partition table; mounting is left to the test. The table is
  // the heading and this one row, and the row brings its own line end.
  void insertMedium(const std::string& device, const std::string& row) {
    fs::create_directories(path("media/" + device));
    write("proc/partitions", "major minor  #blocks  name\n\n" + row);
  }

  servo::PcLinkServer link_;
  servo_link_test::FakePort udp_{servo::kLinkUdp};
  servo_link_test::FakePort serial_{servo::kLinkSerial};
  servo_link_test::FakePort usb_{servo::kLinkUsb};
  // Everything printed while frames ran, across all calls. The fixture never empties it, so a test
  // that looks for a line from one step clears it first.
  std::string console_;
};

}  // namespace servo_transfer_test
