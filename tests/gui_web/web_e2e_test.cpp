// The web view end to end: servo boots the real datahub and gui on a board of model 100 with the
// demo project's screens; LB 9910 switches the view on; the stand-in web server serves var/ and a
// headless Chromium shows the page. Its screenshot is kept beside the frame buffer's PNG.
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "shared/system_registers.h"
#include "tests/gui_web/http_get.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace web_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;

// A child program on two pipes: lines to its stdin, lines from its stdout.
class LineChild {
 public:
  bool start(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    return to_ != nullptr && from_ != nullptr;
  }
  ~LineChild() { stop(); }
  std::string line() {
    char buf[4096];
    if (from_ == nullptr || std::fgets(buf, sizeof buf, from_) == nullptr) return "";
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::string ask(const std::string& cmd) {
    if (to_ == nullptr) return "";
    std::fprintf(to_, "%s\n", cmd.c_str());
    std::fflush(to_);
    return line();
  }
  // Closes its stdin (a program that reads it ends by itself) or sends `sig` first; kills it when
  // it has not ended within 5 s.
  void stop(int sig = 0) {
    if (to_ != nullptr) std::fclose(to_);
    to_ = nullptr;
    if (pid_ > 0 && sig != 0) ::kill(pid_, sig);
    if (pid_ > 0) {
      for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(50000);
      if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
    if (from_ != nullptr) std::fclose(from_);
    from_ = nullptr;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

class WebEndToEnd : public servo_program_test::ServoRun {
 protected:
  void TearDown() override {
    browser_.stop();
    if (seg_ != nullptr) ::shmdt(seg_);
    server_.stop(SIGTERM);
    ServoRun::TearDown();
  }
  void setLb(int n, bool on) {
    uint8_t& b = seg_[ShareMemSeg::kLbOffset + n / 8];
    if (on)
      b = static_cast<uint8_t>(b | (1u << (n % 8)));
    else
      b = static_cast<uint8_t>(b & ~(1u << (n % 8)));
  }
  int lb(int n) const { return (seg_[ShareMemSeg::kLbOffset + n / 8] >> (n % 8)) & 1; }
  std::string read(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(board_.path(rel)); }
  std::vector<std::string> commands() const {
    std::ifstream in(board_.path("log/commands.log"));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  uint8_t* seg_ = nullptr;
  LineChild server_;  // the stand-in web server
  LineChild browser_;
};

TEST_F(WebEndToEnd, ThePanelsScreenOnAWebPageInHeadlessChromium) {
  makeBoard(100);
  // The demo project as the run script makes it, both ports on the simulated driver.
  const std::string demoCmd = std::string(DEMO_PROJECT) + " " + board_.workDir() +
                              "/HMI0.hmi --ports 2 --datahub-port " +
                              std::to_string(test_support::freeLoopbackPort()) + " >/dev/null";
  ASSERT_EQ(std::system(demoCmd.c_str()), 0);
  const sim_plc::SimPlc plc(board_.root());
  for (int port : {0, 1}) ASSERT_TRUE(plc.install(SIM_PLC_DRIVER, port, true));
  const auto lampBit = [&] {
    const auto b = plc.read_bits(0, demo::plcBit(0).station, demo::plcBit(0).regType, 0, 1);
    return b && (*b)[0];
  };
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
  void* at = ::shmat(shmid_, nullptr, 0);
  ASSERT_NE(at, reinterpret_cast<void*>(-1));
  seg_ = static_cast<uint8_t*>(at);

  // The view on: RAM disk, page, server and the first picture.
  setLb(sysreg::kLbWebView, true);
  const std::vector<std::string> want = {"mkdir /var/", "mount -t tmpfs -o size=256k tmpfs /var/",
                                         "cp /home/index.html /var/", "/home/boa"};
  // The web view's commands, among those of the network set-up.
  auto webCommands = [&] {
    std::vector<std::string> all = commands(), out;
    for (const std::string& c : all)
      if (c.find("/var/") != std::string::npos || c == "/home/boa") out.push_back(c);
    return out;
  };
  ASSERT_TRUE(waitFor([&] { return webCommands().size() >= 4; }, 10s)) << console();
  EXPECT_EQ(webCommands(), want);
  EXPECT_EQ(read("var/index.html"), read("home/index.html"));
  ASSERT_TRUE(waitFor([&] { return exists("var/hmi.jpg"); }, 10s)) << console();
  struct stat st {};
  ASSERT_EQ(::stat(board_.path("var/hmi.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(waitFor([&] { return lb(sysreg::kLbWebSnapshotNew) == 1; }, 5s));

  // The stand-in web server, on a free loopback port.
  const uint16_t port = test_support::freeLoopbackPort();
  ASSERT_TRUE(
      server_.start({"/usr/bin/python3", WEBVIEW_SERVER, board_.root(), "--port", std::to_string(port)}));
  ASSERT_EQ(server_.line(), "webview listening on 127.0.0.1:" + std::to_string(port));

  // The browser, with a profile of its own.
  const std::string profile = board_.path("browser-profile");
  ASSERT_TRUE(browser_.start({"/usr/bin/python3", BROWSER_DRIVER, profile}));
  const std::string hello = browser_.line();
  if (hello.rfind("skip", 0) == 0) GTEST_SKIP() << hello;
  ASSERT_EQ(hello, "ready");
  ASSERT_EQ(browser_.ask("open http://127.0.0.1:" + std::to_string(port) + "/"), "ok");
  EXPECT_TRUE(waitFor([&] { return browser_.ask("size") == "ok 800 480"; }, 5s));
  // The page took the picture: the server handed it out and removed it.
  EXPECT_TRUE(waitFor([&] { return !exists("var/hmi.jpg"); }, 5s));

  // For a person to compare: the page as the browser shows it and the frame buffer.
  std::filesystem::create_directories(WEB_ARTEFACT_DIR);
  EXPECT_EQ(browser_.ask(std::string("shot ") + WEB_ARTEFACT_DIR + "/web_page.png"), "ok");
  std::string error;
  EXPECT_TRUE(
      board_tool::dumpFrameBuffer(board_.root(), std::string(WEB_ARTEFACT_DIR) + "/web_fb0.png", &error))
      << error;
  const std::string pic = browser_.ask("pic");
  EXPECT_EQ(pic.rfind("ok 800x480:", 0), 0u) << pic;

  // The lamp's PLC bit set in the driver's memory: the page shows a new picture within 3 s.
  ASSERT_FALSE(lampBit());
  const auto setAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(plc.write_bits(0, demo::plcBit(0).station, demo::plcBit(0).regType, 0, {true}));
  const bool changed = waitFor([&] { return browser_.ask("pic") != pic; }, 3s);
  EXPECT_TRUE(changed) << "the page's picture did not change within 3 s";
  if (changed)
    std::printf("the page changed %lld ms after the bit\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - setAt)
                                           .count()));
  EXPECT_EQ(browser_.ask(std::string("shot ") + WEB_ARTEFACT_DIR + "/web_page_lamp_on.png"), "ok");

  // A click on the switch's place is a remote touch that the panel takes ({1, x, y} posted, the
  // flag cleared), and the switch inverts its PLC bit.
  const int cx = demo::kSwitchPlc0.cx(), cy = demo::kSwitchPlc0.cy();
  ASSERT_EQ(browser_.ask("click " + std::to_string(cx) + " " + std::to_string(cy)), "ok");
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string r = read("var/touchpos.dat");
        const auto* b = reinterpret_cast<const uint8_t*>(r.data());
        return r.size() == 12 && byteio::get_u32le(b) == 0 && byteio::get_u32le(b + 4) == uint32_t(cx) &&
               byteio::get_u32le(b + 8) == uint32_t(cy);
      },
      5s))
      << "the panel did not take the touch";
  EXPECT_TRUE(waitFor([&] { return !lampBit(); }, 5s)) << "the switch did not invert its PLC bit\n"
                                                       << console();

  // The view off: the pictures go.
  setLb(sysreg::kLbWebView, false);
  EXPECT_TRUE(waitFor([&] { return !exists("var/hmi.jpg") && !exists("var/hmi.gif"); }, 5s));
  EXPECT_EQ(browser_.ask("quit"), "ok");
}

// A board stopped with the view on, booted again: the page finds nothing of the last session (no
// page, no picture) until LB 9910 switches the view on once more, then the new session's picture.
TEST_F(WebEndToEnd, AfterTheNextBootThePageShowsNoPictureUntilTheViewIsOn) {
  makeBoard(100);
  const std::string demoCmd = std::string(DEMO_PROJECT) + " " + board_.workDir() +
                              "/HMI0.hmi --ports 2 --datahub-port " +
                              std::to_string(test_support::freeLoopbackPort()) + " >/dev/null";
  ASSERT_EQ(std::system(demoCmd.c_str()), 0);
  const sim_plc::SimPlc plc(board_.root());
  for (int port : {0, 1}) ASSERT_TRUE(plc.install(SIM_PLC_DRIVER, port, true));
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  // The stand-in web server runs from the first boot on, as with the run script's --web.
  const uint16_t port = test_support::freeLoopbackPort();
  ASSERT_TRUE(
      server_.start({"/usr/bin/python3", WEBVIEW_SERVER, board_.root(), "--port", std::to_string(port)}));
  ASSERT_EQ(server_.line(), "webview listening on 127.0.0.1:" + std::to_string(port));
  auto boot = [&] {
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    void* at = ::shmat(shmid_, nullptr, 0);
    ASSERT_NE(at, reinterpret_cast<void*>(-1));
    seg_ = static_cast<uint8_t*>(at);
  };
  boot();
  if (HasFatalFailure()) return;
  setLb(sysreg::kLbWebView, true);
  ASSERT_TRUE(waitFor([&] { return exists("var/index.html") && exists("var/hmi.jpg"); }, 10s)) << console();

  // Stopped with the view on and its picture not taken.
  ASSERT_EQ(::kill(servo_, SIGTERM), 0);
  ASSERT_TRUE(board_.waitProgram(servo_, 15s)) << console();
  ::shmdt(seg_);
  seg_ = nullptr;
  ASSERT_TRUE(exists("var/hmi.jpg"));

  boot();
  if (HasFatalFailure()) return;
  // The panel runs (its heartbeat ticks) and the page has nothing to show.
  auto beat = [&] { return byteio::get_u32le(seg_ + ShareMemSeg::kLwOffset + 2 * sysreg::kLwHeartbeat); };
  const uint32_t first = beat();
  ASSERT_TRUE(waitFor([&] { return beat() != first; }, 10s)) << console();
  EXPECT_EQ(lb(sysreg::kLbWebView), 0);
  EXPECT_EQ(httpStatus(httpGet(port, "/")).substr(9, 3), "404");
  EXPECT_EQ(httpStatus(httpGet(port, "/hmi.jpg")).substr(9, 3), "404");
  EXPECT_TRUE(std::filesystem::is_empty(board_.path("var")));

  // The view on again: the page and this session's picture.
  setLb(sysreg::kLbWebView, true);
  ASSERT_TRUE(waitFor([&] { return exists("var/hmi.jpg"); }, 10s)) << console();
  const std::string page = httpGet(port, "/");
  EXPECT_EQ(httpStatus(page), "HTTP/1.0 200 OK");
  EXPECT_NE(page.find("hmi.jpg"), std::string::npos);
  const std::string picture = httpGet(port, "/hmi.jpg");
  EXPECT_EQ(httpStatus(picture), "HTTP/1.0 200 OK");
  EXPECT_NE(picture.find("image/jpeg"), std::string::npos);
}

}  // namespace
}  // namespace web_test
