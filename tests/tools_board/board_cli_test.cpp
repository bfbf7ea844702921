/*
 * Runs the board program as a child process and checks its exit status, its output and the files
 * or FIFO bytes it leaves. The tests go through runBoard, each on a folder of its own, and those
 * that feed input hold the device open themselves to play the reading program. The statuses they
 * expect are 0 for success, 1 for a request that could not be carried out and 2 for arguments that
 * are refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools_board/test_dir.h"

extern char** environ;

namespace {

// status stays -1 when the program did not start, overran its time or died by a signal. No exit
// status is negative, so -1 cannot match an expected one.
struct Result {
  int status = -1;
  std::string out;
};

// Runs the board program with `args`, its standard output captured; bounded to 20 s.
Result runBoard(std::vector<std::string> args) {
  // args is taken by value, so argv can point into its strings, writable and alive until this
  // function returns.
  args.insert(args.begin(), BOARD_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipefd[2];
  Result r;
  if (::pipe(pipefd) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child gets the pipe as standard output; its standard error stays that of the test. The
  // parent closes its own writing end after the spawn, since the read loop would otherwise never
  // see end of file.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipefd[0], POLLIN, 0};
    // Waiting in slices of 200 ms lets the loop look at the deadline even while the child prints
    // nothing.
    if (::poll(&p, 1, 200) <= 0) continue;
    ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  ::close(pipefd[0]);
  int status = 0;
  pid_t done = 0;
  // Output can end before the process does, so its exit is awaited under the same deadline. A
  // child still running then is killed and reaped, and the result keeps status -1.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    ::usleep(2000);
  if (done != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return r;
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(BoardProgram, MakeDescribesTheBoardAndDumpWritesAPicture) {
  TestDir t;
  const std::string dir = t / "sim";
  Result made = runBoard({"make", dir, "--model", "52", "--fb", "320x240x8"});
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find("model 52"), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("320x240x8"), std::string::npos);
  // 32768 is the SRAM size in bytes that goes with model 52.
  EXPECT_NE(made.out.find("32768"), std::string::npos);
  // At 8 bits a pixel takes one byte: 320 x 240 = 76800.
  EXPECT_EQ(std::filesystem::file_size(dir + "/dev/fb0"), 320u * 240u);

  Result dumped = runBoard({"dump", dir, t / "screen.png"});
  ASSERT_EQ(dumped.status, 0);
  std::ifstream png(t / "screen.png", std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  // A PNG file starts with the byte 0x89 and then the letters PNG, so the comparison skips one
  // byte.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// The network block of the EEPROM holds the ports the run script chose for this board.
TEST(BoardProgram, MakeWritesThePortsItIsGiven) {
  TestDir t;
  ASSERT_EQ(runBoard({"make", t.path(), "--datahub-port", "5001", "--pclink-port", "5002"}).status, 0);
  std::ifstream ee(t / "dev/eeprom", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(ee)), {});
  ASSERT_EQ(bytes.size(), 256u);
  // Each port is stored low byte first: 5001 is 0x1389, so 89 13, and 5002 is 0x138A, so 8A 13.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 176, bytes.begin() + 180),
            (std::vector<uint8_t>{0x89, 0x13, 0x8A, 0x13}));
  // 0 and 65536 lie just outside the port range of 1 to 65535; x is no number.
  for (const char* bad : {"0", "65536", "x"})
    EXPECT_EQ(runBoard({"make", t.path(), "--pclink-port", bad}).status, 2) << bad;
}

TEST(BoardProgram, FeedsInputWhileTheDeviceIsOpen) {
  TestDir t;
  ASSERT_EQ(runBoard({"make", t.path()}).status, 0);
  // O_RDWR opens a FIFO without waiting for another program and counts as its reader, which the
  // command needs. O_NONBLOCK makes a read with nothing there fail instead of hang.
  int fd = ::open((t / "dev/tty1").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // After C++ has halved the backslashes the program gets a\x41\e\r, which it turns into four
  // bytes: a, A (0x41), escape (0x1b) and carriage return.
  EXPECT_EQ(runBoard({"type", t.path(), "a\\x41\\e\\r"}).status, 0);
  char buf[16] = {};
  EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "aA\x1b\r");
  ::close(fd);
  // Nobody reads the touch FIFO now.
  EXPECT_EQ(runBoard({"tap", t.path(), "10", "10"}).status, 1);
  // A remote touch goes to a file and not through the FIFO, so it succeeds without a reader.
  EXPECT_EQ(runBoard({"remote-touch", t.path(), "5", "6"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(t / "var/touchpos.dat"));
}

// hold: the two pen-down samples at the screen point, then (the time held later) the pen-up.
TEST(BoardProgram, HoldPressesThenLetsGo) {
  TestDir t;
  ASSERT_EQ(runBoard({"make", t.path()}).status, 0);
  const int fd = ::open((t / "dev/ads7846").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(runBoard({"hold", t.path(), "12", "34", "--ms", "50", "--stamp", "7"}).status, 0);
  uint8_t buf[64] = {};
  // Three records of four 16-bit fields make 3 x 8 = 24 bytes. The program has ended by now, so
  // one read finds them all.
  ASSERT_EQ(::read(fd, buf, sizeof buf), 24);
  ::close(fd);
  // The fields are pen down or up, x, y and a stamp, which starts at the given 7 and rises by one
  // with each record.
  const uint16_t want[3][4] = {{1, 12, 34, 7}, {1, 12, 34, 8}, {0, 12, 34, 9}};
  for (int r = 0; r < 3; ++r)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(buf[8 * r + 2 * f] | buf[8 * r + 2 * f + 1] << 8, want[r][f])
          << "record " << r << " field " << f;
  // Nobody reads the touch FIFO now.
  EXPECT_EQ(runBoard({"hold", t.path(), "12", "34", "--ms", "1"}).status, 1);
}

TEST(BoardProgram, BadArgumentsAreRefused) {
  TestDir t;
  // The one status 1 is a frame size whose depth of 12 bits is not supported; the other cases
  // expect 2.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"make", t.path(), "--model", "300"}, 2},
      {{"make", t.path(), "--model", "1x"}, 2},
      {{"make", t.path(), "--fb", "800x480x12"}, 1},
      {{"make", t.path(), "--colour", "1"}, 2},
      {{"make"}, 2},
      {{"frobnicate", t.path()}, 2},
      {{"dump", t.path()}, 2},
      {{"tap", t.path(), "1"}, 2},
      {{"hold", t.path(), "1"}, 2},
      {{"hold", t.path(), "1", "2", "--ms", "0"}, 2},
      {{"hold", t.path(), "1", "2", "--ms", "x"}, 2},
      {{"key", t.path(), "256"}, 2},
      {{"mouse", t.path(), "300", "0"}, 2},
      {{"type", t.path(), "\\q"}, 2},
      {{"type", t.path(), "\\x4"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    EXPECT_EQ(runBoard(c.args).status, c.status);
  }
  // This holds only while no case in the table makes a board, since they share one folder.
  EXPECT_FALSE(std::filesystem::exists(t / "board.conf"));
}

}  // namespace
