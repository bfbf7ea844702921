// A test fixture that plays the launcher: it makes a simulated board in a temporary folder, points
// PANEL_ROOT at it, creates ShareMemSeg with its header and port records and ShareMemSem at 1, and
// can start the programs the way the launcher does ("M shmid semid" in $PANEL_ROOT/work). Everything
// it made is removed when the test ends, also when the test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugins/sim_plc/sim_plc_common.h"
#include "shared/com_port_record.h"
#include "shared/sharemem.h"
#include "tools/board/board_tool.h"

namespace test_support {

struct LauncherOptions {
  board_tool::BoardSpec board;
  // Published in the process information block (cut at seven like the launcher does).
  std::vector<ComPortRecord> ports{ComPortRecord::launcherDefault(0), ComPortRecord::launcherDefault(1)};
  // TCP port written for datahub; 0 picks a free loopback port, so that tests can run in parallel.
  uint16_t datahubPort = 0;
  // Make $PANEL_ROOT/work the working directory during the test (relative names of the programs).
  bool enterWorkDir = true;
  // The simulated PLC's settings for every port (plc/all.ctl): by default it answers at once and
  // logs every call, as the tests read it; sim_plc::line_control() paces it like a serial line.
  sim_plc::Control plc;
};

// The board and the launcher's shared objects for one test. PANEL_ROOT is read once per process by
// the platform layer, so every board of a process lives at the same path: one temporary folder per
// process, holding "board", which is made afresh for each test and removed after it.
class LauncherBoard {
 public:
  LauncherBoard() = default;
  LauncherBoard(const LauncherBoard&) = delete;
  LauncherBoard& operator=(const LauncherBoard&) = delete;
  ~LauncherBoard() { tearDown(); }

  // false with a reason in *error when something could not be made; what was made is undone by
  // tearDown (or the destructor).
  bool setUp(const LauncherOptions& options, std::string* error);
  void tearDown();

  // What a power-on leaves of the board (board_tool::powerOn: var/ empty), before servo starts on
  // it again; setUp's fresh board is in that state already.
  bool powerOn(std::string* error = nullptr) const;

  const std::string& root() const { return root_; }  // == PANEL_ROOT
  std::string workDir() const { return root_ + "/work"; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  int shmid() const { return shmid_; }
  int semid() const { return semid_; }
  ShareMemSeg& seg() { return *seg_; }
  const ShareMemSem& sem() const { return sem_; }
  uint16_t datahubPort() const { return datahub_port_; }

  // Starts `program` (absolute, or relative to the work folder) with the launcher's arguments
  // "mode shmid semid" and any extra ones, in the work folder, with stdout and stderr going to a
  // console file. Returns the pid, or -1.
  pid_t startProgram(const std::string& program, int mode, const std::vector<std::string>& extra = {});
  // Sends `sig` and waits up to `grace` for the program to end, then kills it. Returns the wait
  // status, or -1 for a pid this board did not start or has already reaped.
  int stopProgram(pid_t pid, int sig = SIGTERM, std::chrono::milliseconds grace = std::chrono::seconds(3));
  // Waits up to `timeout` for the program to end by itself; the wait status, or nullopt when it
  // still runs.
  std::optional<int> waitProgram(pid_t pid, std::chrono::milliseconds timeout);
  // What the program wrote to its console so far (also after it ended, until tearDown).
  std::string console(pid_t pid) const;
  std::string consolePath(pid_t pid) const;

 private:
  std::string root_;
  std::string old_cwd_;
  int shmid_ = -1;
  int semid_ = -1;
  std::optional<ShareMemAttach> attach_;
  std::optional<ShareMemSeg> seg_;
  ShareMemSem sem_;
  uint16_t datahub_port_ = 0;
  std::map<pid_t, std::string> consoles_;  // every program started, kept after it ended
  std::set<pid_t> running_;                // started and not reaped yet
  int started_ = 0;
};

// gtest fixture around LauncherBoard. Derived fixtures change the options by overriding options().
class LauncherFixture : public ::testing::Test {
 protected:
  virtual LauncherOptions options() const { return {}; }
  void SetUp() override;
  void TearDown() override;

  LauncherBoard board_;
};

// A TCP (or with SOCK_DGRAM a UDP) port on 127.0.0.1 that was free a moment ago; 0 when none could
// be found.
uint16_t freeLoopbackPort(int type = SOCK_STREAM);

}  // namespace test_support
