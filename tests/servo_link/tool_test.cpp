// The pclink tool over a terminal, with the test playing the panel on a pseudo-terminal's master:
// the line is raw both ways, answers are gathered by their length behind garbage and frames of
// other commands, a 64-byte request goes out padded on the USB link, and the word file's content
// is never shown.
#include <poll.h>
#include <stdlib.h>

#include "shared/pclink_frame.h"
#include "tests/servo_link/link_fixture.h"
#include "tests/support/board_dir.h"

namespace servo_link_test {
namespace {

// The tests act as the panel: the tool opens the pseudo-terminal's slave by name while the test
// holds the master. Where an answer is needed, start() launches the tool, request() collects what
// it sent, reply() writes the answer, and finish() yields the exit code and output. That order
// matters, because the tool waits only 3 s for its answer. Cases without an answer use
// ProgramRun::run, which returns once the tool has ended.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_CLOEXEC
    // keeps the master out of the started tool.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    char name[128];
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);
    slave_ = name;
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
  }
  void TearDown() override {
    // TearDown runs even when an assertion ended SetUp early, so the -1 of a failed open must be
    // skipped.
    if (master_ >= 0) ::close(master_);
  }
  bool start(std::vector<std::string> args, bool usb = false) {
    // With a single attempt the tool does not repeat a request while the test prepares its answer,
    // so the bytes on the line are one request.
    std::vector<std::string> argv{PCLINK_PROGRAM, "--tty", slave_, "--timeout", "3000", "--attempts", "1"};
    if (usb) argv.push_back("--usb");
    argv.insert(argv.end(), args.begin(), args.end());
    return run_.start(argv);
  }
  // What the tool wrote, once `n` bytes came (or 10 s passed).
  Bytes request(size_t n) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      // The short poll lets the loop look at its deadline again. A timeout or failed read adds
      // nothing, and the result can be shorter than n or, as a read takes up to 256 bytes, longer;
      // callers therefore check the size.
      if (::poll(&p, 1, 50) <= 0) continue;
      uint8_t buf[256];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r > 0) got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
  void reply(const Bytes& b) { ASSERT_EQ(::write(master_, b.data(), b.size()), ssize_t(b.size())); }

  int master_ = -1;
  std::string slave_;
  test_support::BoardDir folder_{"pclink-tool"};
  std::string dir_;
  ProgramRun run_;
};

TEST_F(Tool, RawLineBothWaysAndTheAnswerPickedByItsLength) {
  // Line ends and flow-control bytes in both directions must pass unchanged.
  const Bytes data{0x0A, 0x0D, 0x11, 0x13, 0x03};
  ASSERT_TRUE(start({"raw", "26", "0a0d111303"}));
  const Bytes sent = pclink::frame(26, data);
  EXPECT_EQ(request(sent.size()), sent);
  Bytes other = pclink::frame(9, Bytes{1, 0, 0, 0});  // answers another command
  // This frame carries the awaited command number, so only its changed last byte and its 17 data
  // bytes, against the answer's 16, set it apart.
  Bytes damaged = pclink::frame(26, Bytes(17, 0x0D));
  damaged.back() ^= 1;
  Bytes answer = pclink::frame(26, Bytes{0x00, 0x00, 0x0D, 0x0A, 0x11, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Bytes wire{0x00, 0x5A, 0x13};
  for (const Bytes* b : {&other, &damaged, &answer}) wire.insert(wire.end(), b->begin(), b->end());
  reply(wire);
  const auto r = run_.finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "answer " + pclink::hex(answer) + "\n");
}

TEST_F(Tool, A64ByteRequestIsPaddedOnTheUsbLinkOnly) {
  for (bool usb : {false, true}) {
    // 108 hex digits give 54 bytes of 0xAA, which the request's other fields bring to 64.
    ASSERT_TRUE(start({"write-recipe", "0", std::string(2 * 54, 'a')}, usb));
    const Bytes sent = pclink::writeRecipeRequest(0, Bytes(54, 0xAA));
    ASSERT_EQ(sent.size(), 64u);
    const Bytes got = request(usb ? 65 : 64);
    EXPECT_EQ(got.size(), usb ? 65u : 64u);
    // The size check above does not end the test, so min keeps the range inside got when fewer
    // than 64 bytes came. The 65th byte is only counted; its value is not compared.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + std::min<std::ptrdiff_t>(64, std::ptrdiff_t(got.size()))),
              sent);
    const auto a = PcLinkFrame::standardAnswer(38, 1);
    reply(Bytes(a.begin(), a.end()));
    const auto r = run_.finish();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "status 1\n");
  }
}

TEST_F(Tool, TheWordComesFromItsFileAndIsNeverShown) {
  const std::string file = dir_ + "/word";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool starts. Its line end is not part of the word, as the expected request below shows.
  std::ofstream(file) << "Hq7Zs\n";
  ASSERT_TRUE(start({"--word-file", file, "download"}));
  const Bytes sent = pclink::handshakeRequest(1, 2, "Hq7Zs");
  EXPECT_EQ(request(sent.size()), sent);
  const auto a = PcLinkFrame::standardAnswer(1, 0);
  reply(Bytes(a.begin(), a.end()));
  auto r = run_.finish();
  EXPECT_EQ(r.exit_code, 3) << "refused";
  EXPECT_EQ((r.out + r.err).find("Hq7Zs"), std::string::npos);

  std::ofstream(file) << "Sh0rtish\n";
  r = ProgramRun::run({PCLINK_PROGRAM, "--tty", slave_, "--word-file", file, "download"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("five characters"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sh0rtish"), std::string::npos);
  // Nothing was sent with a bad word file.
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  uint8_t b[16];
  // The first request was read in full above, so a byte found here could only come from the second
  // run. Non-blocking mode makes an empty line return -1 instead of waiting.
  EXPECT_LE(::read(master_, b, sizeof b), 0);
}

TEST_F(Tool, NoAnswerAfterEveryAttemptAndBadCommandLines) {
  auto r = ProgramRun::run({PCLINK_PROGRAM, "--tty", slave_, "--timeout", "200", "--attempts", "2", "info"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no answer"), std::string::npos);
  // The bytes of both attempts wait in the terminal until this read: two requests of 6 bytes make
  // 12.
  EXPECT_EQ(request(12).size(), 12u) << "the request went twice";
  // In order: no link, two links at once, a UDP address without a port, an unknown command, and a
  // recipe number that is not a number.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {PCLINK_PROGRAM, "info"},
           {PCLINK_PROGRAM, "--udp", "127.0.0.1:1", "--tty", slave_, "info"},
           {PCLINK_PROGRAM, "--udp", "127.0.0.1", "info"},
           {PCLINK_PROGRAM, "--tty", slave_, "no-such-command"},
           {PCLINK_PROGRAM, "--tty", slave_, "read-recipe", "x", "1"},
       }) {
    r = ProgramRun::run(bad);
    EXPECT_EQ(r.exit_code, 2) << bad.back();
  }
}

}  // namespace
}  // namespace servo_link_test
