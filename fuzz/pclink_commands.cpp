// The PC link's command set: each frame of the input (a transport byte, a 16-bit length, then the
// command code and its data, framed and sealed as the receivers hand frames on) goes to
// process_command in one session, on a board made once per process. Answers are recorded; no
// plug-in runs (the child call only records), board commands are recorded by the simulated board,
// the launcher's process operations start nothing and pauses take no time. After each input the
// working folder is emptied and SRAM, EEPROM and the board's logs are as before.
#include "fuzz/fuzz_support.h"
#include "fuzz/servo_env.h"
#include "servo/pc_commands.h"
#include "shared/pclink_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ServoEnv env;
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
    servo::process_command(env.st, *frame, transport);
  }
  return 0;
}
