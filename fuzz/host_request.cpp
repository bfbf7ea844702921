// Host register requests on the PC-link ports while a project runs: the input first gives the
// answers this panel's datahub relays back (a count byte, then each a 16-bit length and its bytes;
// when they are used up the server does not answer), then the chunks the serial, USB and UDP
// receivers offer the host detector (a transport byte, a 16-bit length and the bytes). Complete
// requests are read or written through the scripted relay and replied to on their port.
#include <deque>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/servo_env.h"
#include "servo/relay.h"

namespace {

class ScriptedRelay : public servo::RegisterRelay {
 public:
  std::deque<std::vector<uint8_t>> answers;
  std::optional<std::vector<uint8_t>> exchange(uint32_t, uint16_t, std::span<const uint8_t>,
                                               uint8_t* status) override {
    if (answers.empty()) {
      if (status != nullptr) *status = servo::kRelayNoAnswer;
      return std::nullopt;
    }
    std::vector<uint8_t> a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ServoEnv env(true);
  env.st.HostSlaveMode = 1;
  auto relay = std::make_shared<ScriptedRelay>();
  fuzz::Input in(data, size);
  for (int n = in.u8(); n > 0 && !in.empty(); --n) {
    const auto a = in.piece();
    relay->answers.emplace_back(a.begin(), a.end());
  }
  env.st.relay = relay;
  servo::HostSlave detector;
  static constexpr int kPorts[3] = {servo::kLinkSerial, servo::kLinkUsb, servo::kLinkUdp};
  while (!in.empty()) {
    const int transport = kPorts[in.u8() % 3];
    const auto chunk = in.piece();
    detector.TestHostSlave(env.st, chunk, transport);
  }
  return 0;
}
