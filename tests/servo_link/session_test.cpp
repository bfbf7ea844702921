// What the session commands do to the launcher's state, command by command, with the answers on a
// port the test plays: handshakes by protocol and model, a wrong connection word that changes
// nothing, and the commands that end or keep a connection.
#include <gtest/gtest.h>

#include "servo/pc_commands.h"
#include "servo/pc_link.h"
#include "shared/pclink_frame.h"
#include "shared/pclink_word.h"
#include "tests/servo_link/fake_port.h"
#include "tools/pclink/pclink_client.h"

namespace servo_link_test {
namespace {

using namespace servo;
using Bytes = std::vector<uint8_t>;

// Hands finished frames straight to process_command, so the receivers and the turn loop play no
// part, then reads the effect from two places: the answers udp_ recorded and the fields of st_.
// State carries over between run() calls within a test, and several tests depend on that order.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    link_.setTransport(kLinkUdp, &udp_);
    st_.pc_link = &link_;
    // Known starting values: a command that moves servo out of MAIN_SERVE or clears HostSlaveMode,
    // as command 11 does, shows up as a difference.
    st_.main_status = MAIN_SERVE;
    st_.HostSlaveMode = 1;
  }
  // The statuses of the answers a command sent.
  std::vector<int> run(const Bytes& frame) {
    testing::internal::CaptureStdout();
    // An empty result means the command stayed silent, which differs from a refusal, {0}. An
    // answer is 5A A5, two length bytes, the command code at 4, the status at 5 and the sum, so 7
    // bytes; another size yields -1.
    process_command(st_, frame, kLinkUdp);
    testing::internal::GetCapturedStdout();
    std::vector<int> statuses;
    for (const Bytes& a : udp_.takeSent()) {
      EXPECT_EQ(a.size(), 7u);
      EXPECT_EQ(a[4], frame[4]);
      statuses.push_back(a.size() == 7 ? a[5] : -1);
    }
    return statuses;
  }

  ServoState st_;
  PcLinkServer link_;
  FakePort udp_{kLinkUdp};
};

TEST_F(Session, HandshakesByProtocol) {
  struct Case {
    uint8_t code;
    uint8_t protocol;
    int status;
    int protocol_after;
    int32_t main_status;
  } cases[] = {
      {1, 1, 1, 1, MAIN_DOWNLOAD},   {1, 2, 2, 2, MAIN_DOWNLOAD},   {1, 3, 4, 2, MAIN_DOWNLOAD},
      {2, 1, 1, 1, MAIN_SIMULATION}, {2, 2, 2, 2, MAIN_SIMULATION},
  };
  for (const Case& c : cases) {
    st_ = ServoState{};
    // The fresh state has lost its link pointer, and answers go out through it.
    st_.pc_link = &link_;
    st_.IsWriteGui = st_.IsWriteServo = 0;
    EXPECT_EQ(run(pclink::handshakeRequest(c.code, c.protocol, kDefaultPcLinkWord)), std::vector{c.status});
    EXPECT_EQ(st_.protocol_version_id, c.protocol_after);
    EXPECT_EQ(st_.main_status, c.main_status);
    EXPECT_EQ(st_.loop_usleep_time, kLoopBusyUsec);
    EXPECT_EQ(st_.IsWriteGui, c.code == 1 ? 1 : 0) << "only the download handshake allows it";
  }
}

TEST_F(Session, AWrongWordGetsOneRefusalAndChangesNothing) {
  st_.protocol_version_id = 1;
  st_.IsWriteGui = 0;
  // Commands 7 and 10 must come after the protocol is set to 1, since their storing of 2 is what
  // the check behind the loop sees.
  for (uint8_t code : {1, 2, 7, 10}) {
    EXPECT_EQ(run(pclink::handshakeRequest(code, 2, "nope!")), std::vector{0}) << int(code);
    EXPECT_EQ(st_.main_status, MAIN_SERVE);
    EXPECT_EQ(st_.loop_usleep_time, kLoopIdleUsec);
    EXPECT_EQ(st_.IsWriteGui, 0);
    EXPECT_EQ(st_.HostSlaveMode, 1);
  }
  // 7 and 10 take the protocol before they compare the word.
  EXPECT_EQ(st_.protocol_version_id, 2);
  EXPECT_EQ(run(pclink::handshakeRequest(1, 2, "nope!")), std::vector{0});
  // Back to 1, because a stored 2 would not show while the value is already 2.
  st_.protocol_version_id = 1;
  EXPECT_EQ(run(pclink::handshakeRequest(1, 2, "nope!")), std::vector{0});
  EXPECT_EQ(st_.protocol_version_id, 1) << "the handshakes compare first";
}

TEST_F(Session, SomeModelsKeepTheirProgramsUntilCommand65) {
  for (int model : {27, 30, 47, 50, 67, 87, 100}) {
    set_panel_model(st_, model);
    run(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord));
    // From the second model on, both flags enter the handshake as 1, left by the previous round's
    // command 65, so a 0 here proves that the handshake clears them.
    const int kept = model == 100 ? 1 : 0;
    EXPECT_EQ(st_.IsWriteGui, kept) << model;
    EXPECT_EQ(st_.IsWriteServo, kept) << model;
    EXPECT_EQ(run(pclink::frame(65)), std::vector{1});
    EXPECT_EQ(st_.IsWriteGui, 1);
    EXPECT_EQ(st_.IsWriteServo, 1);
  }
}

TEST_F(Session, EndRelaunchesEndSessionStaysAndTheSerialLinkKeepsTheLoopFast) {
  st_.main_status = MAIN_SERVE;
  st_.loop_usleep_time = kLoopBusyUsec;
  EXPECT_EQ(run(pclink::frame(69)), std::vector{1});
  EXPECT_EQ(st_.main_status, MAIN_SERVE);
  EXPECT_EQ(st_.loop_usleep_time, kLoopIdleUsec);
  // Command 11 sets IsSerialCom even though it arrives over UDP here. It has to precede command
  // 15, whose short pause depends on that flag.
  EXPECT_EQ(run(pclink::frame(11)), std::vector{1});
  EXPECT_EQ(st_.IsSerialCom, 1);
  EXPECT_EQ(st_.HostSlaveMode, 0);
  EXPECT_EQ(st_.loop_usleep_time, kLoopBusyUsec);
  EXPECT_EQ(run(pclink::frame(15)), std::vector{1});
  EXPECT_EQ(st_.main_status, MAIN_LAUNCH);
  EXPECT_EQ(st_.loop_usleep_time, kLoopBusyUsec) << "a serial PC keeps the short pause";
  st_.protocol_version_id = 2;
  EXPECT_EQ(run(pclink::frame(68)), std::vector{1});
  EXPECT_EQ(st_.protocol_version_id, 1);
  // Unknown codes and frames too short for their fields get nothing.
  EXPECT_TRUE(run(pclink::frame(0x70)).empty());
  // Three data bytes are too few for a handshake; had it been accepted, main_status would now be
  // MAIN_DOWNLOAD.
  EXPECT_TRUE(run(pclink::frame(1, Bytes{2, 1, 2})).empty());
  EXPECT_EQ(st_.main_status, MAIN_LAUNCH);
}

TEST_F(Session, ALoadRequestFromAnotherPortThanTheFifoIsRefused) {
  const Bytes request = pclink::loadPackageRequest(1, "sda1", "/a.pkg", "/disk/usb1");
  // run() names kLinkUdp as the source, which alone decides the refusal: one answer with status 0,
  // and no package is opened.
  EXPECT_EQ(run(request), std::vector{0});
  EXPECT_FALSE(st_.package.open());
  EXPECT_EQ(st_.main_status, MAIN_SERVE);
}

}  // namespace
}  // namespace servo_link_test
