// A peer on the panel that holds datahub's connections open and idle and takes back every one it
// loses, end to end: servo boots the real datahub and gui with the demo project; gui killed and
// started again by the watchdog still gets its connections, reads the PLC and writes a tap to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::waitFor;

// Keeps `want` connections to 127.0.0.1:port open, sending nothing; every 10 ms the ones the server
// closed are opened again.
class GreedyPeer {
 public:
  GreedyPeer(uint16_t port, int want) : port_(port), fds_(size_t(want), -1), thread_([this] { run(); }) {}
  ~GreedyPeer() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // Connections the server ended so far.
  int lost() const { return lost_.load(); }

 private:
  int open_one() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void run() {
    while (!stop_) {
      for (int& fd : fds_)
        if (fd < 0) fd = open_one();
      std::vector<pollfd> p;
      for (int fd : fds_)
        if (fd >= 0) p.push_back({fd, POLLIN, 0});
      if (::poll(p.data(), p.size(), 10) <= 0) continue;
      for (const pollfd& q : p) {
        if (q.revents == 0) continue;
        uint8_t b[64];
        if (::recv(q.fd, b, sizeof b, MSG_DONTWAIT) > 0) continue;
        for (int& fd : fds_)
          if (fd == q.fd) {
            ::close(fd);
            fd = -1;
          }
        ++lost_;
      }
    }
  }

  const uint16_t port_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<int> lost_{0};
  std::thread thread_;
};

TEST(GreedyPeerEndToEnd, ARestartedGuiGetsItsConnectionsFromAPeerThatHoldsThemAll) {
  DemoRun demo;
  std::string error;
  ASSERT_TRUE(
      demo.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
      << error;
  ASSERT_TRUE(demo.showsState(demo::kLampPlc0, 0, 20s)) << demo.console();
  demo.panel->watchGui();

  // 64 connections, as many as datahub takes; the ones it closes are taken again.
  GreedyPeer peer(demo.datahubPort, 64);
  // datahub's listen queue is short: on a loaded machine the peer's connects past it wait for the
  // kernel's resent handshakes (1 s, 3 s, 7 s, ...) until the accept loop has taken the earlier ones.
  ASSERT_TRUE(waitFor([&] { return peer.lost() > 0; }, 60s)) << "the peer never reached the cap";
  // The gui that works keeps its connections meanwhile.
  ASSERT_TRUE(demo.setPlcBit(0, true));
  EXPECT_TRUE(demo.showsState(demo::kLampPlc0, 1, 10s)) << demo.console();
  ASSERT_TRUE(demo.setPlcBit(0, false));
  EXPECT_TRUE(demo.showsState(demo::kLampPlc0, 0, 10s)) << demo.console();

  const pid_t first = static_cast<pid_t>(demo.panel->guiPid());
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // Only a gui that reads the PLC through datahub shows the bit the old one never showed last.
  ASSERT_TRUE(demo.setPlcBit(0, true));
  ASSERT_TRUE(
      waitFor([&] { return demo.panel->guiPid() != 0 && demo.panel->guiPid() != uint32_t(first); }, 30s))
      << demo.console();
  const Clock::time_point restarted = Clock::now();
  // Loose enough for a machine ten times slower than one whose gui starts and connects in 2 s.
  ASSERT_TRUE(demo.showsState(demo::kLampPlc0, 1, 30s)) << demo.console();
  const double seconds = std::chrono::duration<double>(Clock::now() - restarted).count();
  RecordProperty("restarted_gui_reads_plc_ms", std::to_string(int(seconds * 1000)));
  std::printf("the restarted gui showed the PLC's bit %.2f s after it was started\n", seconds);

  // A tap on the inverting switch reaches the PLC: one logged driver write of the bit.
  ASSERT_TRUE(demo.plc->clear_log(DemoRun::kPort));
  ASSERT_TRUE(demo.tap(demo::kSwitchPlc0, &error)) << error;
  EXPECT_TRUE(waitFor([&] { return !demo.plcBit(0); }, 10s)) << demo.console();
  EXPECT_EQ(demo.bitWrites(0), std::vector<std::string>{"00"});
  EXPECT_GT(peer.lost(), 64) << "the peer took its connections back all along";
}

}  // namespace
}  // namespace gui_program_test
