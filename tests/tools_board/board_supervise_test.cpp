// The run script's supervision through the board tool: the ports a run claims and the clean-up
// after servo ended.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/tools_board/test_dir.h"
#include "tools/board/board_tool.h"

namespace {

// A socket of this machine on a port the system chose: TCP listening, or UDP bound.
struct Socket {
  int fd = -1;
  uint16_t port = 0;
  explicit Socket(bool tcp) {
    fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (tcp && ::listen(fd, 1) != 0) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

int claimOwner(const std::string& claims, const char* proto, unsigned port) {
  std::ifstream in(claims + "/" + proto + "-" + std::to_string(port));
  int pid = 0;
  return in >> pid ? pid : 0;
}

// A process that has ended and been reaped: its pid names nobody.
int deadPid() {
  const pid_t p = ::fork();
  if (p == 0) ::_exit(0);
  ::waitpid(p, nullptr, 0);
  return p;
}

TEST(BoardSupervise, PortClaimsChooseApartAndSkipWhatIsTaken) {
  TestDir dir;
  const std::string claims = dir.path() + "/claims";  // made by the first claim
  const int me = ::getpid();
  Socket listening(true), bound(false);
  ASSERT_NE(listening.port, 0);
  ASSERT_NE(bound.port, 0);

  board_tool::PortClaim first;
  std::string error;
  ASSERT_TRUE(board_tool::claimPorts(claims, me, listening.port, bound.port, &first, &error)) << error;
  EXPECT_GT(first.datahub, listening.port) << "a listening TCP port is taken";
  EXPECT_GT(first.pclink, bound.port) << "a bound UDP port is taken";
  EXPECT_NE(first.pclink, first.datahub);
  EXPECT_EQ(claimOwner(claims, "tcp", first.datahub), me);
  EXPECT_EQ(claimOwner(claims, "udp", first.pclink), me);

  // Its own claims do not stand in the way of the same run.
  board_tool::PortClaim again;
  ASSERT_TRUE(board_tool::claimPorts(claims, me, first.datahub, first.pclink, &again, &error)) << error;
  EXPECT_EQ(again.datahub, first.datahub);
  EXPECT_EQ(again.pclink, first.pclink);

  // Another live run (pid 1 is always alive) chooses apart.
  board_tool::PortClaim other;
  ASSERT_TRUE(board_tool::claimPorts(claims, 1, first.datahub, first.pclink, &other, &error)) << error;
  EXPECT_GT(other.datahub, first.datahub);
  EXPECT_GT(other.pclink, first.pclink);
  EXPECT_NE(other.pclink, other.datahub);
  EXPECT_EQ(claimOwner(claims, "tcp", other.datahub), 1);

  // The claims of a run that has ended are taken over.
  const int dead = deadPid();
  board_tool::releasePorts(claims, other);
  EXPECT_EQ(claimOwner(claims, "tcp", other.datahub), 0) << "released";
  { std::ofstream(claims + "/tcp-" + std::to_string(first.datahub)) << dead << "\n"; }
  board_tool::PortClaim after;
  ASSERT_TRUE(board_tool::claimPorts(claims, 1, first.datahub, first.pclink + 1, &after, &error)) << error;
  EXPECT_EQ(after.datahub, first.datahub);
  EXPECT_EQ(claimOwner(claims, "tcp", after.datahub), 1);
  board_tool::releasePorts(claims, after);
  board_tool::releasePorts(claims, first);
}

// What a servo that ended leaves on a board: a process of the board (PANEL_ROOT in its environment)
// that created a shared memory segment and a semaphore, its pid and the semaphore on servo's console.
struct LeftOver {
  pid_t pid = -1;
  int shmid = -1;
  int semid = -1;
};

LeftOver startOnBoard(const std::string& root, bool withIpc) {
  // The pipe closes at the exec: once it reads empty, the process runs with its board's environment.
  int ids[2];
  LeftOver l;
  if (::pipe2(ids, O_CLOEXEC) != 0) return l;
  const pid_t p = ::fork();
  if (p == 0) {
    ::close(ids[0]);
    int made[2] = {-1, -1};
    if (withIpc) {
      made[0] = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
      made[1] = ::semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    }
    if (::write(ids[1], made, sizeof made) != ssize_t(sizeof made)) ::_exit(1);
    const std::string env = "PANEL_ROOT=" + root;
    char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("300"), nullptr};
    char* const envp[] = {const_cast<char*>(env.c_str()), nullptr};
    ::execve("/bin/sleep", argv, envp);
    ::_exit(127);
  }
  ::close(ids[1]);
  int made[2] = {-1, -1};
  if (::read(ids[0], made, sizeof made) == ssize_t(sizeof made)) {
    l.shmid = made[0];
    l.semid = made[1];
  }
  char more;
  while (::read(ids[0], &more, 1) > 0) {
  }
  ::close(ids[0]);
  l.pid = p;
  return l;
}

// Waits for the process to have ended by a signal; that signal, or -1 when it ended otherwise.
int endSignal(pid_t p) {
  int status = 0;
  if (::waitpid(p, &status, 0) != p) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

bool segmentThere(int id) {
  shmid_ds ds{};
  return ::shmctl(id, IPC_STAT, &ds) == 0;
}
bool semaphoreThere(int id) { return ::semctl(id, 0, GETVAL) >= 0; }

TEST(BoardSupervise, CleanUpEndsTheBoardsProcessesAndRemovesWhatServoLeft) {
  struct Case {
    const char* what;
    bool stoppedCleanly;
  } cases[] = {{"servo was killed", false}, {"servo stopped cleanly", true}};
  for (const Case& c : cases) {
    TestDir board, elsewhere;
    LeftOver servo = startOnBoard(board.path(), true);
    LeftOver spared = startOnBoard(board.path(), false);
    LeftOver other = startOnBoard(elsewhere.path(), false);
    ASSERT_GT(servo.pid, 0) << c.what;
    ASSERT_GE(servo.shmid, 0) << c.what;
    ASSERT_GE(servo.semid, 0) << c.what;
    const std::string console = board.path() + "/servo.console";
    {
      std::ofstream out(console);
      out << "servo pid " << servo.pid << " (board " << board.path() << ")\n"
          << "semid=" << servo.semid << "\n";
      if (c.stoppedCleanly) out << "servo: stopped\n";
    }

    const board_tool::CleanUp r = board_tool::cleanUpBoard(board.path(), console, spared.pid);
    EXPECT_EQ(r.servo, servo.pid) << c.what;
    EXPECT_EQ(r.killed, std::vector<int>{servo.pid}) << c.what;
    if (r.killed.empty()) ::kill(servo.pid, SIGTERM);  // so that a missed process fails, not hangs
    EXPECT_EQ(endSignal(servo.pid), SIGKILL) << c.what;
    if (c.stoppedCleanly) {
      EXPECT_TRUE(r.said.empty()) << c.what;
      EXPECT_TRUE(segmentThere(servo.shmid)) << c.what << ": a clean stop left nothing to remove";
      EXPECT_TRUE(semaphoreThere(servo.semid)) << c.what;
    } else {
      EXPECT_EQ(r.removedSegments, std::vector<int>{servo.shmid}) << c.what;
      EXPECT_EQ(r.removedSemaphore, servo.semid) << c.what;
      const std::string s = std::to_string(servo.pid);
      EXPECT_EQ(r.said, (std::vector<std::string>{
                            "removed shared memory " + std::to_string(servo.shmid) + " of servo " + s,
                            "removed semaphore " + std::to_string(servo.semid) + " of servo " + s}))
          << c.what;
      EXPECT_FALSE(segmentThere(servo.shmid)) << c.what;
      EXPECT_FALSE(semaphoreThere(servo.semid)) << c.what;
    }
    // The process named as the caller's and a process of another board run on.
    for (const LeftOver& l : {spared, other}) {
      EXPECT_EQ(::waitpid(l.pid, nullptr, WNOHANG), 0) << c.what;
      ::kill(l.pid, SIGKILL);
      ::waitpid(l.pid, nullptr, 0);
    }
    ::shmctl(servo.shmid, IPC_RMID, nullptr);
    ::semctl(servo.semid, 0, IPC_RMID);
  }
}

TEST(BoardSupervise, CleanUpWithoutAServoOnTheConsoleDoesNothing) {
  TestDir board;
  LeftOver running = startOnBoard(board.path(), false);
  ASSERT_GT(running.pid, 0);
  const std::string console = board.path() + "/servo.console";
  { std::ofstream(console) << "semid=0\n"; }
  const board_tool::CleanUp r = board_tool::cleanUpBoard(board.path(), console, 0);
  EXPECT_EQ(r.servo, 0);
  EXPECT_TRUE(r.killed.empty());
  EXPECT_EQ(::waitpid(running.pid, nullptr, WNOHANG), 0);
  ::kill(running.pid, SIGKILL);
  ::waitpid(running.pid, nullptr, 0);
}

}  // namespace
