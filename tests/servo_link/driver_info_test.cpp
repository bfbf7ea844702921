// Driver information of the PLC driver plug-ins: from the simulated driver, and 0 with a console
// line for a missing file, a plug-in without the entry, one that crashes and one that never returns,
// each in a child that is gone afterwards; through servo, which goes on answering.
#include <sys/wait.h>

#include "servo/driver_info.h"
#include "shared/plc_driver.h"
#include "tests/servo_link/link_fixture.h"

namespace servo_link_test {
namespace {

constexpr uint32_t kSimDriverInfo = 0x00025301;

// waitpid gives 0 while a child still runs and a pid for one that ended without being collected.
// Only -1 with ECHILD means that the process has no child at all, so the test itself must not have
// started any other.
bool noChildLeft() {
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class DriverInfo : public test_support::LauncherFixture {
 protected:
  void install(const char* program, const std::string& as) {
    fs::copy_file(program, board_.workDir() + "/" + as, fs::copy_options::overwrite_existing);
  }
};

TEST_F(DriverInfo, EachCallRunsInAChildThatIsGoneAfterwards) {
  install(SIM_DRIVER, "drv_p0.so");
  install(NO_ENTRY_DRIVER, "drv_p1.so");
  install(CRASHING_DRIVER, "drv_p2.so");
  install(SLEEPING_DRIVER, "drv_p3.so");
  struct Case {
    const char* path;
    // The plug-in that never returns gets 500 ms to keep the test short; the other rows use the
    // normal limit.
    int timeout_ms;
    int result;
    uint32_t info;
    const char* console;
  } cases[] = {
      {"./drv_p0.so", servo::kDriverInfoTimeoutMs, 1, kSimDriverInfo, ""},
      {"./drv_p9.so", servo::kDriverInfoTimeoutMs, 0, 0, "so not find\n"},
      {"./drv_p1.so", servo::kDriverInfoTimeoutMs, 0, 0, "didn't find zq_plc_driver_info\n"},
      {"./drv_p2.so", servo::kDriverInfoTimeoutMs, 0, 0, "./drv_p2.so: driver information call failed ("},
      {"./drv_p3.so", 500, 0, 0, "./drv_p3.so: driver information call failed (no answer within 500 ms)"},
  };
  for (const Case& c : cases) {
    // Starts with all bits set, so a failed call passes only if it really writes 0.
    uint32_t info = 0xFFFFFFFF;
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const int r = servo::GetPlcDrvInf(&info, c.path, c.timeout_ms);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.result) << c.path;
    EXPECT_EQ(info, c.info) << c.path;
    // An empty expected text is found in any output, so the first row makes no demand on the
    // console.
    EXPECT_NE(out.find(c.console), std::string::npos) << c.path << ": " << out;
    EXPECT_TRUE(noChildLeft()) << c.path;
    // Eight seconds is below the normal limit of ten. A crash or a missing entry that was noticed
    // only by the timeout would fail here.
    EXPECT_LT(took, 8s) << c.path;
  }
  EXPECT_EQ(servo::kDriverInfoTimeoutMs, 10000);
}

class ServoDrivers : public ServoLink {};

TEST_F(ServoDrivers, AnswersCarryTheInformationAndABadPluginLeavesServoRunning) {
  makeBoard();
  install(SIM_DRIVER, "drv_p0.so");
  install(SIM_DRIVER, "drv_p1.so");
  install(NO_ENTRY_DRIVER, "sim_drv_p0.so");
  install(CRASHING_DRIVER, "sim_drv_p2.so");
  startServo();
  auto c = udp(3000);
  ASSERT_TRUE(c);
  // The 23 bytes are the head of five, the status, two values of four bytes, eight zeros and the
  // sum. The fallback 0xDEAD keeps a missing answer from passing where 0 is expected.
  auto drivers = [&](const Bytes& request) {
    const auto a = c->ask(request);
    EXPECT_TRUE(a);
    EXPECT_EQ(a ? a->size() : 0u, 23u);
    EXPECT_EQ(a ? (*a)[5] : 0, 1);
    EXPECT_EQ(a ? Bytes(a->begin() + 14, a->begin() + 22) : Bytes{}, Bytes(8, 0));
    return pclink::decodeDrivers(a.value_or(Bytes{})).value_or(std::array<uint32_t, 2>{0xDEAD, 0xDEAD});
  };
  EXPECT_EQ(drivers(pclink::frame(5)), (std::array<uint32_t, 2>{kSimDriverInfo, kSimDriverInfo}));
  // The information 0x00025301 travels as two 16-bit halves, 0x5301 and then 0x0002, each high
  // byte first.
  const auto raw = c->ask(pclink::frame(5));
  ASSERT_TRUE(raw);
  EXPECT_EQ(Bytes(raw->begin() + 6, raw->begin() + 10), (Bytes{0x53, 0x01, 0x00, 0x02})) << "low half first";
  // Command 6 asks for the simulation drivers 0 and 1. The first lacks the entry and the second
  // was not installed, which gives the two console lines below.
  EXPECT_EQ(drivers(pclink::frame(6)), (std::array<uint32_t, 2>{0, 0}));
  EXPECT_TRUE(consoleHas("didn't find zq_plc_driver_info", 5s)) << console();
  EXPECT_TRUE(consoleHas("so not find", 5s)) << console();
  // The two data bytes are the driver number, high byte first: 1 reads drv_p1.so, and 2 in the
  // next request the crashing sim_drv_p2.so.
  EXPECT_EQ(drivers(pclink::frame(12, Bytes{0, 1}))[0], kSimDriverInfo);
  EXPECT_EQ(drivers(pclink::frame(13, Bytes{0, 2}))[0], 0u);
  EXPECT_TRUE(consoleHas("./sim_drv_p2.so: driver information call failed (", 5s)) << console();
  // servo goes on, and no child of the calls is left.
  EXPECT_TRUE(pclink::decodeInfo(c->ask(pclink::frame(3)).value_or(Bytes{})));
  EXPECT_TRUE(servoChildren().empty());
}

}  // namespace
}  // namespace servo_link_test
