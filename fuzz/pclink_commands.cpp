// The PC link's command set: each frame of the input (a transport byte, a 16-bit length, then the
// command code and its data, framed and sealed as the receivers hand frames on) goes to
// process_command in one session, on a board made once per process. Answers are recorded; no
// plug-in runs (the child call only records), board commands are recorded by the simulated board,
// the launcher's process operations start nothing and pauses take no time. After each input the
// working folder is emptied and SRAM, EEPROM and the board's logs are as before.
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "servo/driver_info.h"
#include "servo/pc_commands.h"
#include "servo/pc_link.h"
#include "servo/servo_state.h"
#include "shared/pclink_frame.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "tools/board/board_tool.h"

namespace {

namespace fs = std::filesystem;

class RecordingPort : public servo::LinkTransport {
 public:
  explicit RecordingPort(int code) : code_(code) {}
  int code() const override { return code_; }
  size_t readChunk(servo::ServoState&, uint8_t*, size_t) override { return 0; }
  bool send(servo::ServoState&, const uint8_t* bytes, size_t n) override {
    fuzz::mustHold(
        n >= PcLinkFrame::kMinSize && PcLinkFrame::check({bytes, n}).check == PcLinkFrame::Check::kComplete,
        "an answer that is no whole frame");
    ++sent;
    return true;
  }
  size_t sent = 0;

 private:
  int code_;
};

struct Kept {
  fuzz::KeptFile sram{"/dev/sram-mmap"};
  fuzz::KeptFile eeprom{"/dev/eeprom"};
};

Kept& kept() {
  static Kept* k = [] {
    fuzz::board();
    servo::child_call_stand_in = [](int, std::string* why) -> std::optional<std::vector<uint8_t>> {
      if (why != nullptr) *why = "not run";
      return std::nullopt;
    };
    return new Kept;
  }();
  return *k;
}

void emptyFolder(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

void truncateLogs() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fuzz::board() + "/log", ec))
    if (e.is_regular_file(ec)) fs::resize_file(e.path(), 0, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kept& k = kept();
  {
    servo::ServoState st;
    int64_t clock = 0;
    st.ops.spawn = [](const std::vector<std::string>&) -> pid_t { return -1; };
    st.ops.signal = [](pid_t, int) { return 0; };
    st.ops.wait = [](pid_t, int*, int) -> pid_t { return -1; };
    st.ops.sleep_us = [](uint64_t) {};
    st.ops.wait_input = [](const std::vector<int>&, uint64_t) {};
    st.ops.monotonic_seconds = [&clock] { return clock++; };
    st.eeprom_shadow = board_tool::eepromImage(board_tool::BoardSpec{});
    servo::set_panel_model(st, st.eeprom_shadow[SramMap::kModelCode]);
    static std::vector<uint8_t> seg(ShareMemSeg::kSize);
    st.seg = ShareMemSeg::format(seg);
    servo::PcLinkServer link;
    RecordingPort ports[5] = {RecordingPort(servo::kLinkStraight), RecordingPort(servo::kLinkUdp),
                              RecordingPort(servo::kLinkSerial), RecordingPort(servo::kLinkUsb),
                              RecordingPort(servo::kLinkFifo)};
    for (RecordingPort& p : ports) link.setTransport(p.code(), &p);
    st.pc_link = &link;
    fuzz::Input in(data, size);
    while (!in.empty()) {
      const int transport = servo::kLinkUdp + in.u8() % 4;
      const auto body = in.piece();
      if (body.empty()) continue;
      PcLinkFrame f;
      f.command = body[0];
      f.data.assign(body.begin() + 1, body.end());
      const auto frame = f.encode();
      if (!frame) continue;
      servo::process_command(st, *frame, transport);
    }
  }
  emptyFolder(fuzz::board() + "/work");
  truncateLogs();
  k.sram.restore();
  k.eeprom.restore();
  return 0;
}
