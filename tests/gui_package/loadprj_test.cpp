// The load request against a fake launcher on the real FIFOs of the working directory, scripted
// answer by answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "shared/checksum.h"
#include "shared/fifo_msg.h"
#include "tests/gui_package/package_board.h"

namespace package_test {
namespace {

using namespace std::chrono_literals;

// Plays the launcher's side: holds both FIFOs open, takes one request and answers by script.
class FakeLauncher {
 public:
  // kStaleThenSilence queues a valid answer before any request and then says nothing. kLonger
  // sends a correct sum over 8 bytes instead of 7, so only the length can be the reason for
  // refusing it.
  enum class Script { kGood, kBadSum, kStatus0, kSilence, kSplit, kStaleThenSilence, kLengthBeyond, kLonger };

  // The mkfifo results are ignored because a FIFO left by an earlier launcher on the same board is
  // simply reused; ok() tells whether both could be opened. The stale answer is sent before the
  // thread starts, so it is in the FIFO ahead of any request.
  FakeLauncher(const std::string& work, Script script) : script_(script) {
    for (const char* f : {FifoMsg::kToGui, FifoMsg::kToLauncher}) ::mkfifo((work + "/" + f).c_str(), 0600);
    // Opening for both reading and writing lets the launcher come up without a peer. O_NONBLOCK
    // keeps serve() from hanging in read, so it can look at stop_.
    rd_ = ::open((work + "/" + FifoMsg::kToLauncher).c_str(), O_RDWR | O_NONBLOCK);
    wr_ = ::open((work + "/" + FifoMsg::kToGui).c_str(), O_RDWR | O_NONBLOCK);
    if (script_ == Script::kStaleThenSilence) send(answer(1));
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeLauncher() {
    // The thread uses both descriptors until it ends, so they may be closed only after the join.
    stop_ = true;
    thread_.join();
    ::close(rd_);
    ::close(wr_);
  }
  bool ok() const { return rd_ >= 0 && wr_ >= 0; }
  // The bytes the request came in.
  Bytes received() {
    std::lock_guard<std::mutex> l(m_);
    return got_;
  }

  // The length field is high byte first and counts the whole frame with its sum. For 7 the six
  // bytes listed are followed by the sum; for 8 one zero is put in before it.
  static Bytes answer(uint8_t status, size_t length = 7) {
    Bytes b{PcLinkFrame::kHead0, PcLinkFrame::kHead1,  uint8_t(length >> 8),
            uint8_t(length),     FifoMsg::kCmdLoadPkg, status};
    b.resize(length - 1, 0);
    b.push_back(getCheckSum(b.data(), int(b.size())));
    return b;
  }

 private:
  void send(const Bytes& b) const { (void)!::write(wr_, b.data(), b.size()); }
  void serve() {
    while (!stop_) {
      uint8_t buf[4096];
      const ssize_t n = ::read(rd_, buf, sizeof buf);
      if (n <= 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      {
        // The request is recorded before the answer goes out, so a test that has got its answer
        // finds the bytes in received().
        std::lock_guard<std::mutex> l(m_);
        got_.insert(got_.end(), buf, buf + n);
      }
      Bytes a = answer(1);
      switch (script_) {
        case Script::kGood:
          send(a);
          break;
        case Script::kBadSum:
          a.back() ^= 1;
          send(a);
          break;
        case Script::kStatus0:
          send(answer(0));
          break;
        case Script::kSilence:
        case Script::kStaleThenSilence:
          break;
        case Script::kSplit:
          // The cut after three bytes falls between the two length bytes, so the reader has to
          // keep the part it has across a pause of 250 ms.
          send(slice(a, 0, 3));
          std::this_thread::sleep_for(250ms);
          send(slice(a, 3, 4));
          break;
        case Script::kLengthBeyond: {
          // With the low byte still 7 the field reads 0x0F07, which is 3,847.
          a[2] = 0x0F;  // 4,000 bytes claimed, 7 sent
          send(a);
          break;
        }
        case Script::kLonger:
          send(answer(1, 8));
          break;
      }
    }
  }

  Script script_;
  int rd_ = -1, wr_ = -1;
  std::atomic<bool> stop_{false};
  // Guards got_, which serve() fills while the test reads it.
  std::mutex m_;
  Bytes got_;
  std::thread thread_;
};

using LoadRequest = PackageBoard;

TEST_F(LoadRequest, AnswersByScript) {
  using S = FakeLauncher::Script;
  struct Case {
    const char* what;
    S script;
    int result;
  };
  const Case cases[] = {
      {"good", S::kGood, 0},
      {"bad sum", S::kBadSum, -1},
      {"status 0", S::kStatus0, -1},
      {"silence", S::kSilence, -1},
      {"split over two reads", S::kSplit, 0},
      {"a stale answer is dropped", S::kStaleThenSilence, -1},
      {"a length beyond the bytes", S::kLengthBeyond, -1},
      {"a longer frame", S::kLonger, -1},
  };
  putBytes("media/sda1/line3.pkg", Bytes(8, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLauncher launcher(board_.workDir(), c.script);
    ASSERT_TRUE(launcher.ok());
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadPrj("/disk/usb1/line3.pkg", 2), c.result);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The success text must appear exactly when the result is 0.
    EXPECT_EQ(out.find("check sum success") != std::string::npos, c.result == 0) << out;
    EXPECT_LT(took, 2s) << "about 0.7 s at most, with room for a loaded machine";
    // With no answer the whole waiting time has to pass; giving up early would fail a slow
    // launcher.
    if (c.script == S::kSilence) {
      EXPECT_GE(took, 650ms);
    }
    // The request as the launcher decodes it.
    const Bytes got = launcher.received();
    const auto frame = PcLinkFrame::decode(got);
    ASSERT_TRUE(frame);
    const auto req = LoadPkgRequest::decode(*frame);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->project, 2);
    // The path is split for the launcher: the mount point /disk/usb1 becomes the root, its medium
    // the device, and the rest the tail.
    EXPECT_EQ(req->device, "/dev/sda1");
    EXPECT_EQ(req->root, "/disk/usb1");
    EXPECT_EQ(req->tail, "/line3.pkg");
  }
}

TEST_F(LoadRequest, RefusedRequestsSendNothing) {
  // This launcher would answer well, so a request that slipped through would both succeed and show
  // in received().
  FakeLauncher launcher(board_.workDir(), FakeLauncher::Script::kGood);
  ASSERT_TRUE(launcher.ok());
  putBytes("media/sda1/line3.rcp", Bytes(8, 0));
  EXPECT_EQ(LoadPrj("/disk/usb1/line3.rcp", 0), -3);
  EXPECT_EQ(LoadPrj("/disk/usb1/../../x.pkg", 0), -3);
  EXPECT_EQ(LoadPrj("/disk/usb1/line3.pkg", 40000), -3) << "no signed 16-bit index";
  // Gives the launcher, which polls every 5 ms, time to pick up anything that was sent.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(launcher.received().empty());
}

TEST_F(LoadRequest, WithoutALauncherItFails) {
  const auto start = std::chrono::steady_clock::now();
  // An absent launcher gives -1 like a bad answer, not the -3 of a refused request, and must not
  // block the caller.
  EXPECT_EQ(LoadPrj("/disk/usb1/line3.pkg", 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace package_test
