// datahub's request path without a socket: the first byte picks a local or remote peer, then each
// piece (a 16-bit length, then its bytes) is one receive into the gatherer, after which every
// complete request is dispatched to its handler. The tables, the real-time queue and the panel's own
// words start empty for each input and must be empty again after it; every answer must be one whole
// frame of its own length and sum.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "datahub/budget.h"
#include "datahub/connection.h"
#include "datahub/handlers.h"
#include "datahub/state.h"
#include "datahub/tables.h"
#include "fuzz/fuzz_support.h"
#include "shared/regpack.h"

namespace {

// Recipe words lie in the board's SRAM file, which each input may write.
const fuzz::KeptFile& sram() {
  static const fuzz::KeptFile f("/dev/sram-mmap");
  return f;
}

void setUpOnce() {
  static const bool done = [] {
    fuzz::board();
    sram();
    using datahub::com_info;
    // Port 0 without a special driver, 1 of the exchange set, 2 of the offset set, 3 Modbus.
    com_info.assign(4, ComPortRecord{});
    com_info[0].driverNo = 7;
    com_info[1].driverNo = 1;
    com_info[2].driverNo = 38;
    com_info[3].driverNo = 50;
    datahub::links_init();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  datahub::share_mem = ShareMemSeg::format(fuzz::segment());
  fuzz::Input in(data, size);
  datahub::RequestContext ctx;
  ctx.remote = (in.u8() & 1) != 0;
  auto gatherer = std::make_unique<datahub::RequestGatherer>();
  auto answer = std::make_unique<uint8_t[]>(datahub::kAnswerBuf);
  while (!in.empty()) {
    std::span<const uint8_t> piece = in.piece();
    while (!piece.empty()) {
      std::span<uint8_t> room = gatherer->space();
      const size_t n = std::min(room.size(), piece.size());
      std::memcpy(room.data(), piece.data(), n);
      gatherer->received(n);
      piece = piece.subspan(n);
      datahub::answer_gathered(*gatherer, answer.get(), ctx, [](const uint8_t* p, size_t len) {
        const regpack::FrameCheck c = regpack::checkFrame({p, len});
        fuzz::mustHold(c.status == regpack::FrameStatus::Complete && c.size == len,
                       "an answer is no whole frame");
      });
    }
  }
  datahub::links_clear();
  fuzz::mustHold(datahub::memory_budget.used() == 0, "the tables kept memory after the input");
  datahub::share_mem.reset();
  sram().restore();
  return 0;
}
