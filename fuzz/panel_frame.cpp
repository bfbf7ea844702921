// Panel-link frames: the input is a flag byte and pieces (a 16-bit length, then the bytes). All the
// bytes together go through the frame decoder as a receiver walks them (start, check, decode, the
// inner RegPack); then the pieces are the reads of gui's serial link, whose receive assembles one
// frame into a buffer of exactly one link read.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VSerialObj.h"
#include "shared/panel_frame.h"
#include "shared/regpack.h"

namespace {

// The serial link with its device reads taken from the pieces. The descriptor it polls is a pipe
// that always holds a byte, so that no wait takes time.
class PieceLink : public VSerialObj {
 public:
  PieceLink() {
    static const int readable = [] {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0 || write(p[1], "x", 1) != 1) return -1;
      return p[0];
    }();
    devFd_.store(readable);
  }
  ~PieceLink() { devFd_.store(-1); }
  int recving(int, unsigned char* buf, int len) override {
    if (pieces.empty() || len <= 0) return 0;
    std::vector<uint8_t>& p = pieces.front();
    const size_t n = std::min(p.size(), static_cast<size_t>(len));
    std::memcpy(buf, p.data(), n);
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    if (p.empty()) pieces.pop_front();
    return static_cast<int>(n);
  }
  int sending(int, const unsigned char*, int len) override { return len; }
  std::deque<std::vector<uint8_t>> pieces;
};

void walkFrames(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    bytes = bytes.subspan(panel_frame::findStart(bytes));
    if (bytes.empty()) return;
    const regpack::FrameCheck c = panel_frame::check(bytes);
    if (c.status == regpack::FrameStatus::NeedMore) return;
    if (c.status == regpack::FrameStatus::Bad) {
      bytes = bytes.subspan(1);
      continue;
    }
    fuzz::mustHold(c.size <= bytes.size(), "a frame longer than the bytes");
    if (auto f = panel_frame::decode(bytes.first(c.size))) {
      const regpack::FrameCheck inner = regpack::checkFrame(f->pack);
      if (inner.status == regpack::FrameStatus::Complete) {
        regpack::decodeRequest(f->pack.first(inner.size));
        regpack::decodeAnswer(f->pack.first(inner.size));
      }
    }
    bytes = bytes.subspan(c.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  in.u8();
  PieceLink link;
  std::vector<uint8_t> all;
  while (!in.empty()) {
    const auto p = in.piece();
    all.insert(all.end(), p.begin(), p.end());
    if (!p.empty()) link.pieces.emplace_back(p.begin(), p.end());
  }
  walkFrames(all);
  // Each receive takes one frame; at most as many as there were pieces.
  for (size_t turns = link.pieces.size() + 1; turns > 0 && !link.pieces.empty(); --turns) {
    auto pack = std::make_unique<unsigned char[]>(VExComObj::kPackBuf);
    const int n = link.recvPack(pack.get());
    fuzz::mustHold(n <= static_cast<int>(panel_frame::kMaxFrame), "a frame longer than one link read");
  }
  return 0;
}
