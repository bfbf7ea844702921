// The launcher's program parts on a simulated board: a board from the board tool, a launcher state
// with its shared memory, semaphore and frame buffer, and process operations that only record what
// the launcher would start and kill (FakeOps), so that the state machine runs without programs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "servo/fb.h"
#include "servo/servo_state.h"
#include "servo/share_mem.h"
#include "tests/servo/servo_fixture.h"

namespace servo_program_test {

// Records "start <program> <mode>", "kill <program>" and the pauses; pids are made up and never
// reach the system.
class FakeOps {
 public:
  servo::ProcessOps ops() {
    servo::ProcessOps o;
    o.spawn = [this](const std::vector<std::string>& argv) -> pid_t {
      const std::string name = argv[0].substr(2);
      events.push_back("start " + name + " " + argv[1]);
      argvs.push_back(argv);
      if (missing.count(name)) {
        errno = ENOENT;
        return -1;
      }
      const pid_t pid = next_pid++;
      names[pid] = name;
      return pid;
    };
    o.signal = [this](pid_t pid, int sig) {
      events.push_back("kill " + names[pid] + (sig == SIGKILL ? "" : " sig" + std::to_string(sig)));
      ended.insert(pid);
      return 0;
    };
    o.wait = [this](pid_t pid, int*, int) -> pid_t {
      if (ended.count(pid)) return pid;
      return exited.count(pid) ? pid : 0;
    };
    o.sleep_us = [this](uint64_t us) { slept_us.push_back(us); };
    o.monotonic_seconds = [this] { return now; };
    return o;
  }
  // The pid the fake handed out last for a program, or -1.
  pid_t pidOf(const std::string& name) const {
    pid_t found = -1;
    for (const auto& [pid, n] : names)
      if (n == name) found = pid;
    return found;
  }
  std::vector<std::string> takeEvents() {
    auto e = events;
    events.clear();
    return e;
  }

  std::vector<std::string> events;
  std::vector<std::vector<std::string>> argvs;
  std::vector<uint64_t> slept_us;
  std::set<std::string> missing{"pixrelay"};
  std::set<pid_t> ended;
  std::set<pid_t> exited;  // ended by themselves
  std::map<pid_t, std::string> names;
  pid_t next_pid = 40000;
  int64_t now = 1000;
};

class ProgramBoard : public servo_test::ServoBoard {
 protected:
  void SetUp() override {
    servo_test::ServoBoard::SetUp();
    prepare();
  }
  void TearDown() override {
    for (int* fd : {&st_.FifoRd, &st_.FifoWr, &st_.straight_fd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    servo::fb_release(st_.fb);
    servo_test::ServoBoard::TearDown();
  }
  // A fresh board of `model` with the state ready for the loop.
  void remakeBoard(int model) {
    servo::fb_release(st_.fb);
    remake(model);
    prepare();
  }
  // Another frame size for the board's frame buffer (the file only grows).
  void resizeScreen(int width, int height) {
    servo::fb_release(st_.fb);
    std::string conf = text("board.conf");
    const size_t at = conf.find("fb=");
    ASSERT_NE(at, std::string::npos);
    conf.replace(at, conf.find('\n', at) - at,
                 "fb=" + std::to_string(width) + "x" + std::to_string(height) + "x16");
    write("board.conf", conf);
    board::reload_settings();
    ASSERT_EQ(servo::fb_open(st_.fb), 1);
  }
  void prepare() {
    testing::internal::CaptureStdout();
    const bool made = servo::create_shared_memory(st_) == 1 && servo::create_semaphore(st_) == 1 &&
                      servo::fb_open(st_.fb) == 1;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made);
    fake_ = FakeOps{};
    st_.ops = fake_.ops();
  }
  // Runs f with the console captured; the text printed.
  template <class F>
  std::string console(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  uint16_t pixel16(int x, int y) const {
    const uint8_t* p = st_.fb.map + st_.fb.offset + size_t(y) * st_.fb.line_length + 2 * size_t(x);
    return uint16_t(p[0] | (p[1] << 8));
  }

  FakeOps fake_;
};

}  // namespace servo_program_test
