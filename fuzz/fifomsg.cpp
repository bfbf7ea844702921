// The FIFOs between gui and the launcher. Each chunk is a 16-bit length and its bytes: the launcher's
// FIFO receiver reads them as gui's writes, and every frame it hands on is decoded as a message of
// gui, the load request (command 102) through LoadPkgRequest::decode and then through the command
// set on the board. The same chunks are also the launcher's answers as gui's LoadPrj gathers and
// judges them, one read after another.
#include <deque>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/servo_env.h"
#include "gui/services/VPrjCpy.h"
#include "servo/pc_commands.h"
#include "servo/pc_link.h"
#include "servo/servo_state.h"
#include "shared/fifo_msg.h"
#include "shared/pclink_frame.h"

namespace {

class FifoPort : public servo::LinkTransport {
 public:
  int code() const override { return servo::kLinkFifo; }
  size_t readChunk(servo::ServoState&, uint8_t* buf, size_t n) override {
    if (chunks.empty()) return 0;
    std::vector<uint8_t>& c = chunks.front();
    const size_t k = std::min(n, c.size());
    std::copy_n(c.begin(), k, buf);
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(k));
    if (c.empty()) chunks.pop_front();
    return k;
  }
  bool send(servo::ServoState&, const uint8_t*, size_t) override { return true; }
  std::deque<std::vector<uint8_t>> chunks;
};

void takeMessage(servo::ServoState& st, std::span<const uint8_t> frame, int transport) {
  const auto f = PcLinkFrame::decode(frame, FifoMsg::kBufSize);
  fuzz::mustHold(f.has_value(), "the receiver handed on a frame that does not decode");
  if (f->command == FifoMsg::kCmdLoadPkg) {
    if (const auto r = LoadPkgRequest::decode(*f)) {
      // What decodes encodes again to the same frame.
      const auto again = r->encode();
      fuzz::mustHold(again.has_value() && PcLinkFrame::decode(*again) == f,
                     "a load request that does not re-encode");
    }
    servo::process_command(st, frame, transport);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  std::vector<std::vector<uint8_t>> chunks;
  while (!in.empty()) {
    const auto c = in.piece();
    chunks.emplace_back(c.begin(), c.end());
  }
  fuzz::ServoEnv env;
  servo::ServoState& st = env.st;
  servo::PcLinkServer link;
  link.setCommandRunner(takeMessage);
  FifoPort fifo;
  for (int code = servo::kLinkStraight; code < servo::kLinkFifo; ++code) link.setTransport(code, nullptr);
  link.setTransport(servo::kLinkFifo, &fifo);
  st.pc_link = &link;
  fifo.chunks.assign(chunks.begin(), chunks.end());
  for (size_t turn = 0; turn < chunks.size() + 4; ++turn) {
    link.receive(st);
    link.dispatch(st);
  }
  // gui's side: each read adds to what it holds until the answer is judged.
  std::vector<uint8_t> got;
  for (size_t i = 0; i < chunks.size() && i < static_cast<size_t>(kLoadPrjTries); ++i) {
    got.insert(got.end(), chunks[i].begin(),
               chunks[i].begin() + std::min(chunks[i].size(), kLoadPrjReadSize));
    if (JudgeLoadPrjAnswer(got) != 1) break;
  }
  return 0;
}
