/*
 * Gives servo code a board folder and a state whose system operations are replaced, so no process
 * is started and no time is slept. The board is prepared once per process, while each ServoEnv
 * builds its own state, link server and recording ports. Its destructor takes these down and then
 * puts the shared files back for the next run.
 */
#include "fuzz/servo_env.h"

#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "servo/driver_info.h"
#include "shared/pclink_frame.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "tools/board/board_tool.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

struct Kept {
  KeptFile sram{"/dev/sram-mmap"};
  KeptFile eeprom{"/dev/eeprom"};
};

// The static's initializer runs once, with board() ahead of the kept files. The object is never
// deleted, so no destructor runs for it at exit.
Kept& kept() {
  static Kept* k = [] {
    board();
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

// Logs are cut to zero length rather than removed, so a handle still open on one keeps referring
// to the same file.
void truncateLogs() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(board() + "/log", ec))
    if (e.is_regular_file(ec)) fs::resize_file(e.path(), 0, ec);
}

}  // namespace

// Bytes gather until a frame is whole: 10 sent as 6 and 4 wait after the first call and are erased
// after the second. The loop handles several frames in one send.
bool RecordingPort::send(servo::ServoState&, const uint8_t* bytes, size_t n) {
  ++sent;
  if (anyBytes_) return true;
  // Long answers on USB go out in pieces: what is sent must join into whole frames.
  pending_.insert(pending_.end(), bytes, bytes + n);
  for (;;) {
    const PcLinkFrame::Scan scan = PcLinkFrame::check(pending_);
    if (scan.check == PcLinkFrame::Check::kIncomplete) return true;
    mustHold(scan.check == PcLinkFrame::Check::kComplete, "an answer that is no whole frame");
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    if (pending_.empty()) return true;
  }
}

RecordingPort::~RecordingPort() { mustHold(pending_.empty(), "an answer left incomplete"); }

ServoEnv::ServoEnv(bool anyReplies) {
  kept();
  st.ops.spawn = [](const std::vector<std::string>&) -> pid_t { return -1; };
  st.ops.signal = [](pid_t, int) { return 0; };
  st.ops.wait = [](pid_t, int*, int) -> pid_t { return -1; };
  st.ops.sleep_us = [](uint64_t) {};
  st.ops.wait_input = [](const std::vector<int>&, uint64_t) { return ~0u; };
  // Time advances by one at each reading, so waits measured on this clock can run out without
  // sleeping.
  st.ops.monotonic_seconds = [this] { return clock_++; };
  st.eeprom_shadow = board_tool::eepromImage(board_tool::BoardSpec{});
  servo::set_panel_model(st, st.eeprom_shadow[SramMap::kModelCode]);
  st.seg = ShareMemSeg::format(segment());
  link_ = std::make_unique<servo::PcLinkServer>();
  for (int code = servo::kLinkStraight; code <= servo::kLinkFifo; ++code) {
    ports_.push_back(std::make_unique<RecordingPort>(code, anyReplies));
    link_->setTransport(code, ports_.back().get());
  }
  st.pc_link = link_.get();
}

// The server goes before the ports because it holds plain pointers to them. Destroying the ports
// also runs their check for unfinished answers.
ServoEnv::~ServoEnv() {
  st.pc_link = nullptr;
  link_.reset();
  ports_.clear();
  emptyFolder(board() + "/work");
  truncateLogs();
  kept().sram.restore();
  kept().eeprom.restore();
}

}  // namespace fuzz
