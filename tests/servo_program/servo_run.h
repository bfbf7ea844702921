// The real servo on a simulated board with the programs a test installs in its work folder: the
// board, a builder project, servo started with its console, and the check that servo leaves nothing
// behind when it is told to end.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/com_port_record.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/project_builder.h"

namespace servo_program_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Launch {
  std::string name;
  int mode;
  int shmid;
  int semid;
  pid_t pid;
};

using test_support::gone;
using test_support::waitFor;

class ServoRun : public ::testing::Test {
 protected:
  void TearDown() override {
    board_.tearDown();  // ends servo's process group, also after a failure
    if (shmid_ >= 0) ::shmctl(shmid_, IPC_RMID, nullptr);
    if (semid_ >= 0) ::semctl(semid_, 0, IPC_RMID);
  }

  void makeBoard(int model) {
    test_support::LauncherOptions o;
    o.board.model = model;
    o.board.pcLinkPort = test_support::freeLoopbackPort();
    std::string error;
    ASSERT_TRUE(board_.setUp(o, &error)) << error;
  }
  void install(const std::string& program, const std::string& as) {
    const std::string target = board_.workDir() + "/" + as;
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
  }
  // The project p (by default an empty one) whose datahub listens on a free port, with two ports
  // that have no driver.
  uint16_t writeProject(project_builder::Project p = {}) {
    p.network.datahubPort = test_support::freeLoopbackPort();
    for (uint8_t d : {0, 1}) {
      ComPortRecord r = ComPortRecord::launcherDefault(d);
      r.driverNo = ComPortRecord::kNoDriver;
      p.addPort(r);
    }
    std::string error;
    EXPECT_TRUE(p.writeFile(board_.workDir() + "/HMI0.hmi", &error)) << error;
    return p.network.datahubPort;
  }
  void patchEeprom(uint32_t at, const std::vector<uint8_t>& bytes) {
    std::fstream f(board_.path("dev/eeprom"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A boot: the board as a power-on leaves it, then servo.
  void startServo() {
    std::string error;
    ASSERT_TRUE(board_.powerOn(&error)) << error;
    servo_ = board_.startProgram(SERVO_PROGRAM, 0);
    ASSERT_GT(servo_, 0);
    ASSERT_TRUE(waitFor([&] { return console().find("semid=") != std::string::npos; }, 20s)) << console();
    const std::string c = console();
    const size_t shm = c.find("\nshmid="), sem = c.find("\nsemid=");
    ASSERT_TRUE(shm != std::string::npos && sem != std::string::npos) << c;
    shmid_ = std::atoi(c.c_str() + shm + 7);
    semid_ = std::atoi(c.c_str() + sem + 7);
  }
  std::string console() const { return board_.console(servo_); }
  bool consoleHas(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return console().find(text) != std::string::npos; }, timeout);
  }
  std::vector<Launch> launches() const {
    std::vector<Launch> out;
    std::ifstream in(board_.path("log/launch.log"));
    Launch l;
    while (in >> l.name >> l.mode >> l.shmid >> l.semid >> l.pid) out.push_back(l);
    return out;
  }
  std::vector<Launch> launchesOf(const std::string& name) const {
    std::vector<Launch> out;
    for (const Launch& l : launches())
      if (l.name == name) out.push_back(l);
    return out;
  }
  // Ends servo with SIGTERM (or `sig`) alone and checks that it took everything with it.
  void endAndCheckNothingLeft(const std::vector<pid_t>& children, int sig = SIGTERM) {
    ASSERT_EQ(::kill(servo_, sig), 0);
    auto status = board_.waitProgram(servo_, 15s);
    ASSERT_TRUE(status) << console();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << console();
    for (pid_t p : children) EXPECT_TRUE(waitFor([&] { return gone(p); }, 3s)) << "pid " << p;
    // The kernel may drop the last attachment of a killed program a moment after it was reaped.
    shmid_ds sd{};
    EXPECT_TRUE(waitFor([&] { return ::shmctl(shmid_, IPC_STAT, &sd) == -1; }, 3s)) << "segment removed";
    EXPECT_EQ(::semctl(semid_, 0, GETVAL), -1) << "semaphore removed";
    EXPECT_FALSE(fs::exists(board_.workDir() + "/fifo.1"));
    EXPECT_FALSE(fs::exists(board_.workDir() + "/fifo.2"));
    shmid_ = semid_ = -1;
  }

  test_support::LauncherBoard board_;
  pid_t servo_ = -1;
  int shmid_ = -1;
  int semid_ = -1;
};

}  // namespace servo_program_test
