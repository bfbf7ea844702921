// The launcher's state for the servo targets: a board made once per process, process operations
// that start nothing and pause not at all, the board's EEPROM image and model, a shared segment of
// the target's own, no plug-in call run (the child call stands in), and after each input the
// working folder emptied and SRAM, EEPROM and the board's logs as before.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "servo/pc_link.h"
#include "servo/servo_state.h"

namespace fuzz {

// A port that takes nothing in and counts what is sent, after checking that it joins into whole
// frames (unless `anyBytes`: host replies are no PC-link frames).
class RecordingPort : public servo::LinkTransport {
 public:
  explicit RecordingPort(int code, bool anyBytes = false) : code_(code), anyBytes_(anyBytes) {}
  ~RecordingPort() override;
  int code() const override { return code_; }
  size_t readChunk(servo::ServoState&, uint8_t*, size_t) override { return 0; }
  bool send(servo::ServoState&, const uint8_t* bytes, size_t n) override;
  size_t sent = 0;

 private:
  int code_;
  bool anyBytes_;
  std::vector<uint8_t> pending_;
};

// A fresh state on the board with its own PC link over recording ports.
class ServoEnv {
 public:
  explicit ServoEnv(bool anyReplies = false);
  ~ServoEnv();
  servo::ServoState st;

 private:
  int64_t clock_ = 0;
  std::unique_ptr<servo::PcLinkServer> link_;
  std::vector<std::unique_ptr<RecordingPort>> ports_;
};

}  // namespace fuzz
