// The PC link's receivers, dispatcher and sender on ports the test plays. A frame counts as
// dispatched when its command's answer goes out on the port it came from: command 65 answers
// {65, 1} and command 68 {68, 1}, whatever data the frame carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "servo/pc_link.h"
#include "servo/servo_state.h"
#include "shared/pclink_frame.h"
#include "tests/servo_link/fake_port.h"
#include "tools/pclink/pclink_client.h"

namespace servo_link_test {
namespace {

using namespace servo;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kProbe = 65;
constexpr uint8_t kProbe2 = 68;

Bytes probe(size_t data_size = 0, uint8_t code = kProbe) {
  return pclink::frame(code, Bytes(data_size, 0x11));
}
Bytes answerOf(uint8_t code) {
  const auto a = PcLinkFrame::standardAnswer(code, 1);
  return Bytes(a.begin(), a.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A frame head announcing `length`, with a few bytes behind it.
Bytes head(size_t length) { return {0x5A, 0xA5, uint8_t(length >> 8), uint8_t(length), kProbe, 0, 0}; }

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    for (FakePort* p : ports()) link_.setTransport(p->code(), p);
    st_.pc_link = &link_;
    st_.ops.sleep_us = [this](uint64_t us) { slept_.push_back(us); };
  }
  std::vector<FakePort*> ports() { return {&straight_, &udp_, &serial_, &usb_, &fifo_}; }
  FakePort& port(int code) {
    for (FakePort* p : ports())
      if (p->code() == code) return *p;
    return serial_;
  }
  // One MAIN_SERVE turn as the loop runs it; the console it printed.
  std::string turn() {
    testing::internal::CaptureStdout();
    link_.receive(st_);
    link_.receiveUsb(st_);
    link_.dispatch(st_);
    return testing::internal::GetCapturedStdout();
  }
  std::string turns(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += turn();
    return out;
  }

  ServoState st_;
  PcLinkServer link_;
  FakePort straight_{kLinkStraight}, udp_{kLinkUdp}, serial_{kLinkSerial}, usb_{kLinkUsb}, fifo_{kLinkFifo};
  std::vector<uint64_t> slept_;
};

TEST_F(Link, AFrameOverManyReadsIsAssembledOnEachStreamPort) {
  for (int code : {kLinkSerial, kLinkUsb, kLinkFifo}) {
    FakePort& p = port(code);
    const Bytes f = probe(40);
    // Five reads: three single bytes, then two pieces.
    for (size_t i = 0; i < 3; ++i) p.queue({f[i]});
    p.queue(Bytes(f.begin() + 3, f.begin() + 20));
    p.queue(Bytes(f.begin() + 20, f.end()));
    // The serial port reads until nothing waits; USB and the FIFO read once per turn.
    const int last_turn = code == kLinkSerial ? 1 : 5;
    for (int t = 1; t <= last_turn; ++t) {
      turn();
      EXPECT_EQ(p.takeSent().size(), t == last_turn ? 1u : 0u) << code << " turn " << t;
    }
    EXPECT_TRUE(p.chunks.empty());
    if (code == kLinkSerial) {
      EXPECT_EQ(p.reads, 6) << "five pieces, then a read that found nothing";
      EXPECT_EQ(std::count(slept_.begin(), slept_.end(), 1000u), 5) << "1 ms after each serial read";
    }
  }
}

TEST_F(Link, GarbageAndALoneSyncByteBeforeTheStartAreDropped) {
  const Bytes noise[] = {
      {0x00, 0xA5, 0x13},        // no start at all
      {0x5A, 0x00},              // a start byte followed by something else
      {0x5A, 0x5A},              // a start byte followed by the real start
      {0xA5, 0x5A, 0x01, 0x5A},  // both
  };
  for (int code : {kLinkSerial, kLinkUsb, kLinkFifo}) {
    for (const Bytes& n : noise) {
      port(code).queue(cat({n, probe(3)}));
      turn();
      EXPECT_EQ(port(code).takeSent(), std::vector<Bytes>{answerOf(kProbe)}) << code;
    }
  }
}

TEST_F(Link, AWrongSumIsDroppedWithoutAnswerAndTheNextFrameStands) {
  for (int code : {kLinkSerial, kLinkUsb, kLinkFifo}) {
    Bytes bad = probe(5);
    ++bad.back();
    port(code).queue(bad);
    testing::internal::CaptureStdout();
    link_.receive(st_);
    link_.receiveUsb(st_);
    const std::string out = testing::internal::GetCapturedStdout();
    if (code == kLinkSerial) {
      EXPECT_EQ(link_.serial_status(), kFrameBad);
    }
    if (code == kLinkUsb) {
      EXPECT_NE(out.find("Usb CHECKSUM ERROR="), std::string::npos) << out;
    }
    turn();
    EXPECT_EQ(link_.serial_status(), 0);
    EXPECT_TRUE(port(code).takeSent().empty()) << code;
    port(code).queue(probe(5));
    turn();
    EXPECT_EQ(port(code).takeSent(), std::vector<Bytes>{answerOf(kProbe)}) << code;
  }
}

// Lengths below 6 or beyond the port's buffer never fill a buffer; the search goes on behind the
// start and finds the good frame that follows (under ASan nothing is written past a buffer).
TEST_F(Link, LengthsOutsideTheBufferAreDroppedAndTheSearchGoesOn) {
  struct Case {
    int code;
    size_t length;
  } cases[] = {
      {kLinkSerial, 0}, {kLinkSerial, 5},  {kLinkSerial, 4097}, {kLinkSerial, 65535}, {kLinkUsb, 5},
      {kLinkUsb, 4211}, {kLinkUsb, 65535}, {kLinkFifo, 4},      {kLinkFifo, 4211},    {kLinkFifo, 65535},
  };
  for (const Case& c : cases) {
    port(c.code).queue(cat({head(c.length), Bytes(5000, 0x22), probe(2)}));
    turns(3);
    EXPECT_EQ(port(c.code).takeSent(), std::vector<Bytes>{answerOf(kProbe)})
        << c.code << " length " << c.length;
  }
  // The largest frames that fit are taken: 4096 bytes on serial, 4210 on the others.
  for (int code : {kLinkSerial, kLinkUsb, kLinkFifo}) {
    const size_t largest = code == kLinkSerial ? 4096 : 4210;
    port(code).queue(probe(largest - 6));
    turns(2);
    EXPECT_EQ(port(code).takeSent(), std::vector<Bytes>{answerOf(kProbe)}) << code;
  }
}

TEST_F(Link, TwoFramesInOneChunkAreDispatchedInTwoTurns) {
  for (int code : {kLinkSerial, kLinkUsb, kLinkFifo}) {
    port(code).queue(cat({probe(1), probe(9, kProbe2)}));
    turn();
    EXPECT_EQ(port(code).takeSent(), std::vector<Bytes>{answerOf(kProbe)}) << code;
    turn();
    EXPECT_EQ(port(code).takeSent(), std::vector<Bytes>{answerOf(kProbe2)}) << code;
  }
}

TEST_F(Link, TheByteAfterA64ByteUsbFrameIsPadding) {
  const Bytes f64 = probe(58);
  ASSERT_EQ(f64.size(), 64u);
  // A padding byte that looks like a start: taken for padding, not for garbage.
  usb_.queue(cat({f64, {0x5A}, probe(0, kProbe2)}));
  const std::string out = turns(2);
  EXPECT_EQ(usb_.takeSent(), (std::vector<Bytes>{answerOf(kProbe), answerOf(kProbe2)}));
  EXPECT_EQ(out.find("Usb PACKAGE ERROR"), std::string::npos) << out;
  // Elsewhere the byte after a 64-byte frame belongs to the next frame.
  serial_.queue(cat({f64, probe(0, kProbe2)}));
  turns(2);
  EXPECT_EQ(serial_.takeSent(), (std::vector<Bytes>{answerOf(kProbe), answerOf(kProbe2)}));
}

TEST_F(Link, AUsbChunkThatDoesNotStartAFrameIsReported) {
  usb_.queue({0x01, 0x02});
  const Bytes part = probe(30);
  usb_.queue(Bytes(part.begin(), part.begin() + 10));
  std::string out = turn();
  EXPECT_NE(out.find("Usb PACKAGE ERROR"), std::string::npos) << out;
  out = turn();
  EXPECT_NE(out.find("continue..."), std::string::npos) << out;
}

TEST_F(Link, UdpTakesOneFrameFromTheStartOfADatagram) {
  Bytes bad_sum = probe(4);
  bad_sum.back() ^= 0xFF;
  Bytes short_of_length = probe(20);
  short_of_length.resize(12);
  struct Case {
    Bytes datagram;
    bool answered;
    const char* console;
  } cases[] = {
      {probe(4), true, ""},
      {cat({probe(4), Bytes(30, 0x5A)}), true, ""},  // longer than its length: the rest is no frame
      {short_of_length, false, "UDP PACKAGE ERROR"},
      {bad_sum, false, "UDP CHECKSUM ERROR="},
      {cat({{0x00}, probe(4)}), false, "UDP PACKAGE ERROR"},
      {head(5), false, "UDP PACKAGE ERROR"},
      {head(65535), false, "UDP PACKAGE ERROR"},
  };
  for (const Case& c : cases) {
    udp_.queue(c.datagram);
    const std::string out = turn();
    EXPECT_EQ(udp_.takeSent().size(), c.answered ? 1u : 0u) << out;
    EXPECT_NE(out.find(c.console), std::string::npos) << out;
  }
}

// A burst of junk datagrams is dropped in the turn it came, so the request behind it is answered in
// that turn; frames keep their pace, one a turn in their order.
TEST_F(Link, UdpDropsEveryJunkDatagramAtOnceAndTakesOneFrameATurn) {
  Bytes bad_sum = probe(4);
  bad_sum.back() ^= 0xFF;
  for (int i = 0; i < 2000; ++i) udp_.queue(i % 2 ? Bytes{0x00, 0x01, 0x02} : bad_sum);
  udp_.queue(probe(1));
  udp_.queue(probe(2, kProbe2));
  udp_.queue(Bytes(7, 0xEE));
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::string out = turn();
  EXPECT_EQ(udp_.takeSent(), std::vector<Bytes>{answerOf(kProbe)});
  EXPECT_EQ(count(out, "UDP PACKAGE ERROR"), 1000u);
  EXPECT_EQ(count(out, "UDP CHECKSUM ERROR="), 1000u);
  EXPECT_EQ(udp_.chunks.size(), 2u) << "the next frame waits for the next turn";
  out = turn();
  EXPECT_EQ(udp_.takeSent(), std::vector<Bytes>{answerOf(kProbe2)});
  out = turn();
  EXPECT_TRUE(udp_.takeSent().empty());
  EXPECT_TRUE(udp_.chunks.empty());
  EXPECT_EQ(count(out, "UDP PACKAGE ERROR"), 1u);
}

TEST_F(Link, UdpGoesBeforeSerialAndSerialBeforeUsbWhileTheFifoIsServedAlongside) {
  serial_.queue(probe());
  udp_.queue(probe());
  usb_.queue(probe());
  fifo_.queue(probe());
  turn();
  EXPECT_EQ(udp_.takeSent().size(), 1u);
  EXPECT_TRUE(serial_.takeSent().empty());
  EXPECT_EQ(fifo_.takeSent().size(), 1u) << "the FIFO frame is dispatched in the same turn";
  turn();
  EXPECT_EQ(serial_.takeSent().size(), 1u);
  EXPECT_TRUE(usb_.takeSent().empty());
  turn();
  EXPECT_EQ(usb_.takeSent().size(), 1u);
}

TEST_F(Link, TheFinalAnswerIsRepeatedOnTurn49UntilAFrameArrives) {
  link_.armFinalAnswerRepeat(kLinkUsb, 0x1234);
  const auto again = PcLinkFrame::transferAnswer(18, 0x1234, 1);
  std::string out = turns(49);
  EXPECT_TRUE(usb_.takeSent().empty());
  out = turn();  // turn 49, counted from 0
  EXPECT_EQ(usb_.takeSent(), std::vector<Bytes>{Bytes(again.begin(), again.end())});
  EXPECT_NE(out.find("SERVO: file write ok, send again"), std::string::npos);
  turns(49);
  EXPECT_TRUE(usb_.takeSent().empty());
  turn();
  EXPECT_EQ(usb_.takeSent().size(), 1u) << "every 50 turns";
  // Any frame on any port ends it.
  fifo_.queue(probe());
  turn();
  EXPECT_FALSE(link_.repeatArmed());
  turns(120);
  EXPECT_TRUE(usb_.takeSent().empty());
  // Start-up clears it as well.
  link_.armFinalAnswerRepeat(kLinkUdp, 1);
  link_.resetReceivers(st_);
  turns(60);
  EXPECT_TRUE(udp_.takeSent().empty());
}

TEST_F(Link, ChunksTakenAsHostRequestsNeverReachTheFrameParser) {
  struct TakeAll : HostRequestDetector {
    bool TestHostSlave(ServoState&, std::span<const uint8_t> chunk, int transport) override {
      seen.push_back({transport, chunk.size()});
      return true;
    }
    std::vector<std::pair<int, size_t>> seen;
  } detector;
  st_.host_requests = &detector;
  serial_.queue(probe());
  udp_.queue(probe(1));
  usb_.queue(probe(2));
  fifo_.queue(probe(3));
  turns(3);
  EXPECT_EQ(detector.seen,
            (std::vector<std::pair<int, size_t>>{{kLinkSerial, 6}, {kLinkUdp, 7}, {kLinkUsb, 8}}));
  EXPECT_TRUE(serial_.takeSent().empty());
  EXPECT_TRUE(udp_.takeSent().empty());
  EXPECT_TRUE(usb_.takeSent().empty());
  EXPECT_EQ(fifo_.takeSent().size(), 1u) << "gui's FIFO carries no host requests";
  st_.host_requests = nullptr;
}

TEST_F(Link, PassThroughRelaysBothWaysOnThePcsTransport) {
  st_.straight_fd = 99;  // pass-through mode is on; the fake device port stands for the descriptor
  struct Case {
    uint8_t pc_mode;
    int pc;
  } cases[] = {{2, kLinkSerial}, {14, kLinkUsb}, {15, kLinkUdp}};
  for (const Case& c : cases) {
    st_.DirectComInfs[0].workingMode = c.pc_mode;
    straight_.queue({0x10, 0x20});
    const Bytes from_pc{0x31, 0x32, 0x33};
    port(c.pc).queue(from_pc);
    const std::string out = turn();
    EXPECT_EQ(port(c.pc).takeSent(), (std::vector<Bytes>{Bytes{0x10, 0x20}})) << int(c.pc_mode);
    EXPECT_EQ(straight_.takeSent(), std::vector<Bytes>{from_pc}) << int(c.pc_mode);
    EXPECT_NE(out.find("10 20 "), std::string::npos) << out;
    for (FakePort* p : ports()) p->takeSent();
  }
  st_.straight_fd = -1;
}

TEST_F(Link, TheThreeAnswerKindsByteForByte) {
  cmd_standard_answer(st_, 3, 1, kLinkSerial);
  cmd_file_up_download_answer(st_, 18, 1, 0x0102, kLinkSerial);
  cmd_write_flash_answer(st_, 31, 0x0010, 0x0008, kLinkSerial);
  EXPECT_EQ(serial_.takeSent(),
            (std::vector<Bytes>{{0x5A, 0xA5, 0x00, 0x07, 0x03, 0x01, 0x0A},
                                {0x5A, 0xA5, 0x00, 0x09, 0x12, 0x01, 0x02, 0x01, 0x1E},
                                {0x5A, 0xA5, 0x00, 0x0A, 0x1F, 0x00, 0x10, 0x00, 0x08, 0x40}}));
  // Each goes back on the transport named; a code without a port sends nothing.
  for (int code : {kLinkUdp, kLinkUsb, kLinkFifo}) {
    cmd_standard_answer(st_, 3, 1, code);
    EXPECT_EQ(port(code).takeSent().size(), 1u) << code;
  }
  EXPECT_FALSE(cmd_standard_answer(st_, 3, 1, 0));
  EXPECT_FALSE(cmd_standard_answer(st_, 3, 1, 5));
  EXPECT_TRUE(straight_.takeSent().empty());
}

TEST_F(Link, A64ByteFrameGoesOutAs65BytesOnUsbOnly) {
  for (size_t n : {63u, 64u, 65u}) {
    Bytes f = probe(n - 6);
    ASSERT_TRUE(send_package(st_, f.data(), f.size(), kLinkUsb));
    ASSERT_TRUE(send_package(st_, f.data(), f.size(), kLinkSerial));
    const auto usb = usb_.takeSent();
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0].size(), n == 64 ? 65u : n);
    EXPECT_EQ(Bytes(usb[0].begin(), usb[0].begin() + std::ptrdiff_t(n)), f);
    EXPECT_EQ(serial_.takeSent(), std::vector<Bytes>{f});
  }
}

TEST_F(Link, LongAnswersGoOutIn128BytePiecesWithProtocol2OnUsb) {
  Bytes f = probe(300 - 6);
  struct Case {
    int protocol;
    int code;
    std::vector<size_t> pieces;
  } cases[] = {
      {2, kLinkUsb, {128, 128, 44}},
      {1, kLinkUsb, {300}},
      {2, kLinkUdp, {300}},
      {2, kLinkSerial, {300}},
  };
  for (const Case& c : cases) {
    st_.protocol_version_id = c.protocol;
    slept_.clear();
    ASSERT_TRUE(send_long_answer(st_, f.data(), f.size(), c.code, 20));
    Bytes joined;
    std::vector<size_t> sizes;
    for (const Bytes& p : port(c.code).takeSent()) {
      sizes.push_back(p.size());
      joined.insert(joined.end(), p.begin(), p.end());
    }
    EXPECT_EQ(sizes, c.pieces);
    EXPECT_EQ(joined, f) << "the sum set, the bytes unchanged";
    EXPECT_EQ(slept_.size(), c.pieces.size() - 1);
    for (uint64_t us : slept_) EXPECT_EQ(us, 20u);
  }
}

}  // namespace
}  // namespace servo_link_test
