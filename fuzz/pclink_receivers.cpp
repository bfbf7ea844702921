// The PC link's receivers and dispatcher on ports the input plays: each chunk is a port byte (UDP,
// serial, USB, FIFO or the pass-through device), a 16-bit length and the bytes, queued on that port
// (a UDP chunk is one datagram). Main-loop turns run until every port is drained; each frame the
// dispatcher hands on is recorded, and must be one whole frame of its own length.
#include <deque>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "servo/pc_link.h"
#include "servo/servo_state.h"
#include "shared/byteio.h"
#include "shared/pclink_frame.h"

namespace {

class QueuedPort : public servo::LinkTransport {
 public:
  explicit QueuedPort(int code) : code_(code) {}
  int code() const override { return code_; }
  size_t readChunk(servo::ServoState&, uint8_t* buf, size_t n) override {
    if (chunks.empty()) return 0;
    std::vector<uint8_t>& c = chunks.front();
    const size_t k = std::min(n, c.size());
    std::copy_n(c.begin(), k, buf);
    // A datagram is read whole or cut: what does not fit is gone.
    if (code_ == servo::kLinkUdp)
      c.clear();
    else
      c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(k));
    if (c.empty()) chunks.pop_front();
    return k;
  }
  bool send(servo::ServoState&, const uint8_t*, size_t) override { return true; }
  std::deque<std::vector<uint8_t>> chunks;

 private:
  int code_;
};

void recordFrame(servo::ServoState&, std::span<const uint8_t> frame, int transport) {
  fuzz::mustHold(frame.size() >= 6 && frame[0] == 0x5A && frame[1] == 0xA5, "a frame without its start");
  fuzz::mustHold(byteio::get_u16be(frame.data() + 2) == frame.size(),
                 "a frame of another length than its own");
  fuzz::mustHold(transport >= servo::kLinkUdp && transport <= servo::kLinkFifo, "a frame of no transport");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  servo::ServoState st;
  st.ops.sleep_us = [](uint64_t) {};
  st.ops.wait_input = [](const std::vector<int>&, uint64_t) { return ~0u; };
  servo::PcLinkServer link;
  link.setCommandRunner(recordFrame);
  QueuedPort ports[5] = {QueuedPort(servo::kLinkStraight), QueuedPort(servo::kLinkUdp),
                         QueuedPort(servo::kLinkSerial), QueuedPort(servo::kLinkUsb),
                         QueuedPort(servo::kLinkFifo)};
  for (QueuedPort& p : ports) link.setTransport(p.code(), &p);
  st.pc_link = &link;
  size_t chunks = 0;
  while (!in.empty()) {
    const uint8_t port = in.u8() % 5;
    const auto bytes = in.piece();
    ports[port].chunks.emplace_back(bytes.begin(), bytes.end());
    ++chunks;
  }
  link.resetReceivers(st);
  // A turn takes at least one chunk of some port while any waits; a few more turns let held bytes
  // complete their frames.
  for (size_t turn = 0; turn < chunks + 8; ++turn) {
    link.receive(st);
    link.receiveUsb(st);
    link.dispatch(st);
  }
  return 0;
}
