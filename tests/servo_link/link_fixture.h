// The real servo on a simulated board with its PC-link ports: the UDP port of the board's EEPROM,
// and pseudo-terminals behind dev/ttyS0 (the PC-link serial port) and dev/ttygserial (the USB
// device link) whose masters the test holds. Clients of the project's own PC-side library talk to
// it; whatever servo started is ended when the test ends.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/board.h"
#include "platform/serial_sim.h"
#include "shared/sharemem.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/pclink/pclink_client.h"

namespace servo_link_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

using test_support::gone;
using test_support::waitFor;

// A UDP port on 127.0.0.1 that was free a moment ago.
inline uint16_t freeUdpPort() { return test_support::freeLoopbackPort(SOCK_DGRAM); }

// A program run to its end with its output gathered: start() returns at once, so that the test can
// play the program's peer meanwhile; finish() waits.
class ProgramRun {
 public:
  bool start(const std::vector<std::string>& argv) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      ::execv(a[0], a.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    return pid_ > 0;
  }
  struct Result {
    int exit_code = -1;
    std::string out;
    std::string err;
  };
  Result finish() {
    Result r;
    r.out = drain(out_);
    r.err = drain(err_);
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
      r.exit_code = WEXITSTATUS(status);
    pid_ = -1;
    return r;
  }
  static Result run(const std::vector<std::string>& argv) {
    ProgramRun p;
    if (!p.start(argv)) return {};
    return p.finish();
  }

 private:
  static std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      s.append(buf, size_t(n));
    }
    ::close(fd);
    return s;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

class ServoLink : public ::testing::Test {
 protected:
  void TearDown() override {
    seg_.reset();
    att_.reset();
    board_.tearDown();  // ends servo's process group, also after a failure
    if (shmid_ >= 0) ::shmctl(shmid_, IPC_RMID, nullptr);
    if (semid_ >= 0) ::semctl(semid_, 0, IPC_RMID);
    for (int fd : {serial_master_, usb_master_, device_master_})
      if (fd >= 0) ::close(fd);
  }

  // A board of `model` whose PC-link UDP port is free, with the serial and USB pseudo-terminals.
  void makeBoard(int model = 100) {
    udp_port_ = freeUdpPort();
    ASSERT_NE(udp_port_, 0);
    test_support::LauncherOptions o;
    o.board.model = model;
    o.board.pcLinkPort = udp_port_;
    std::string error;
    ASSERT_TRUE(board_.setUp(o, &error)) << error;
    serial_master_ = board::sim::open_serial_pty("/dev/ttyS0");
    usb_master_ = board::sim::open_serial_pty("/dev/ttygserial");
    ASSERT_GE(serial_master_, 0);
    ASSERT_GE(usb_master_, 0);
  }
  void install(const std::string& program, const std::string& as) {
    const std::string target = board_.workDir() + "/" + as;
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
  }
  void writeFile(const std::string& rel, const std::string& content) const {
    fs::create_directories(fs::path(board_.path(rel)).parent_path());
    std::ofstream(board_.path(rel), std::ios::binary | std::ios::trunc) << content;
  }
  Bytes readFile(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
  }
  std::string text(const std::string& rel) const {
    const Bytes b = readFile(rel);
    return std::string(b.begin(), b.end());
  }
  pid_t guiPid() const { return pid_t(seg_->guiPid()); }
  pid_t datahubPid() const { return pid_t(seg_->datahubPid()); }
  // Both programs run and have recorded pids other than `old_gui` and `old_datahub`.
  bool runningAnew(pid_t old_gui, pid_t old_datahub) const {
    const pid_t g = guiPid(), d = datahubPid();
    return g > 0 && d > 0 && g != old_gui && d != old_datahub && !gone(g) && !gone(d);
  }
  // The first width x height pixels (RGB565) of the frame buffer, from where board.conf's fb_start
  // puts the visible screen.
  std::vector<uint16_t> screenPixels(int width, int height) const {
    return test_support::boardScreen(board_.root(), width, height);
  }
  // The frame buffer as the PNG file `name` in `dir`, for a person to look at.
  void dumpScreen(const std::string& dir, const std::string& name) const {
    fs::create_directories(dir);
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(board_.root(), dir + "/" + name, &error)) << error;
  }
  Bytes fileBytes(const std::string& rel, size_t at, size_t n) const {
    const Bytes b = readFile(rel);
    return at + n <= b.size() ? Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n))
                              : Bytes{};
  }

  // Boots: the board as a power-on leaves it, then servo, waiting for its shared memory; `serving`
  // also waits for its first MAIN_SERVE.
  void startServo(const char* serving = "launch gui") {
    std::string error;
    ASSERT_TRUE(board_.powerOn(&error)) << error;
    servo_ = board_.startProgram(SERVO_PROGRAM, 0);
    ASSERT_GT(servo_, 0);
    ASSERT_TRUE(consoleHas("semid=", 20s)) << console();
    const std::string c = console();
    const size_t shm = c.find("\nshmid="), sem = c.find("\nsemid=");
    ASSERT_TRUE(shm != std::string::npos && sem != std::string::npos) << c;
    shmid_ = std::atoi(c.c_str() + shm + 7);
    semid_ = std::atoi(c.c_str() + sem + 7);
    att_ = ShareMemAttach::attach(shmid_);
    ASSERT_TRUE(att_);
    seg_ = ShareMemSeg::open(att_->bytes());
    ASSERT_TRUE(seg_);
    if (serving != nullptr) {
      ASSERT_TRUE(consoleHas(serving, 20s)) << console();
    }
  }
  std::string console() const { return board_.console(servo_); }
  bool consoleHas(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return console().find(text) != std::string::npos; }, timeout);
  }
  // How often a text stands in the console so far.
  size_t consoleCount(const std::string& text) const {
    const std::string c = console();
    size_t n = 0;
    for (size_t at = c.find(text); at != std::string::npos; at = c.find(text, at + 1)) ++n;
    return n;
  }
  // The processes whose parent is servo.
  std::vector<pid_t> servoChildren() const {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "stat");
      std::string line;
      std::getline(in, line);
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == servo_ && state != 'Z') out.push_back(pid_t(std::stol(name)));
    }
    return out;
  }

  std::unique_ptr<pclink::Client> udp(int timeout_ms = pclink::kDefaultTimeoutMs,
                                      int attempts = pclink::kDefaultAttempts) {
    std::string error;
    auto t = pclink::openUdp("127.0.0.1", udp_port_, &error);
    EXPECT_TRUE(t) << error;
    return t ? std::make_unique<pclink::Client>(std::move(t), timeout_ms, attempts) : nullptr;
  }
  std::unique_ptr<pclink::Client> serial(int timeout_ms = pclink::kDefaultTimeoutMs) {
    return std::make_unique<pclink::Client>(pclink::useTty(serial_master_, false), timeout_ms);
  }
  std::unique_ptr<pclink::Client> usb(int timeout_ms = pclink::kDefaultTimeoutMs) {
    return std::make_unique<pclink::Client>(pclink::useTty(usb_master_, true), timeout_ms);
  }
  std::unique_ptr<pclink::Client> fifo(int timeout_ms = pclink::kDefaultTimeoutMs) {
    std::string error;
    auto t = pclink::openFifos(board_.workDir(), &error);
    EXPECT_TRUE(t) << error;
    return t ? std::make_unique<pclink::Client>(std::move(t), timeout_ms) : nullptr;
  }

  test_support::LauncherBoard board_;
  pid_t servo_ = -1;
  int shmid_ = -1;
  int semid_ = -1;
  std::optional<ShareMemAttach> att_;
  std::optional<ShareMemSeg> seg_;
  uint16_t udp_port_ = 0;
  int serial_master_ = -1;
  int usb_master_ = -1;
  int device_master_ = -1;
};

}  // namespace servo_link_test
