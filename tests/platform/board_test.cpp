/*
 * Checks the board layer on a simulated board, a folder that stands for the device's root.
 * Absolute device paths map below that folder, commands passed to board::run() act on the files
 * there, and commands and device set-up are written to logs that the tests read back. The tests
 * share the folder, its logs, the working directory and the clock step, so a test must put the
 * step back to 0 and must not count on finding a log empty.
 */
#include "platform/board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/wall_clock.h"
#include "tests/support/board_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// board::root() is read once per process, so the whole suite shares one board folder made before
// the first call.
class BoardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder object lives until the process ends and not just to the end of this
    // function.
    static test_support::BoardDir folder("board_test");
    ASSERT_TRUE(folder.ok());
    dir_ = folder.root();
    fs::create_directories(dir_ + "/work");
    fs::create_directories(dir_ + "/dev");
    std::ofstream(dir_ + "/board.conf") << "model=100\nfb=800x480x16\nsram=524288\n";
    // The first call to root() comes after board.conf is written. Both sides are compared in
    // normal form, so a doubled slash or a dot in the folder's path does no harm.
    ASSERT_EQ(board::root(), fs::path(dir_).lexically_normal().string());
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ + "/work");
  }
  static void TearDownTestSuite() { fs::current_path(old_cwd_); }
  static inline std::string dir_;
  static inline fs::path old_cwd_;
};

TEST_F(BoardTest, TheWallClockStepsOnlyInThisProcessOfASimulatedBoard) {
  timeval host{};
  ::gettimeofday(&host, nullptr);
  // The step is in microseconds, here 86,400,500,000. The cast keeps the product out of 32-bit
  // int, which it would overflow.
  ASSERT_TRUE(board::sim::step_wall_clock(int64_t(86400) * 1000000 + 500000));
  const timeval stepped = board::wall_now();
  // The step is an offset from the host's clock and does not add up, so 0 takes it back. This is
  // done before the checks, so a failed one cannot leave the clock shifted.
  ASSERT_TRUE(board::sim::step_wall_clock(0));
  // The microsecond difference may be negative: from .900000 to .400000 with 86401 s between them
  // gives 86,401,000,000 - 500,000, again the exact step. Time passing between the two readings
  // only adds to it, hence a lower bound and 60 s of slack above.
  const int64_t ahead = (int64_t(stepped.tv_sec) - host.tv_sec) * 1000000 + (stepped.tv_usec - host.tv_usec);
  EXPECT_GE(ahead, int64_t(86400) * 1000000 + 500000);
  EXPECT_LT(ahead, int64_t(86400) * 1000000 + 500000 + 60 * 1000000) << "a day and a half second";
  EXPECT_GE(stepped.tv_usec, 0);
  EXPECT_LT(stepped.tv_usec, 1000000);
  // Back: the host's clock, and seconds are whole seconds of it.
  const std::time_t s = board::wall_seconds();
  // The two clocks are read one after the other and may fall on either side of a full second.
  EXPECT_LE(std::abs(s - std::time(nullptr)), 1);
  // A step backwards keeps the microseconds in range.
  ASSERT_TRUE(board::sim::step_wall_clock(-1));
  const timeval back = board::wall_now();
  ASSERT_TRUE(board::sim::step_wall_clock(0));
  EXPECT_GE(back.tv_usec, 0);
  EXPECT_LT(back.tv_usec, 1000000);
}

// Dots and doubled slashes are resolved before the root is put in front. A path that climbs above
// the root, a relative one and an empty one give an empty string, so callers must test for that
// before using the result.
TEST_F(BoardTest, PathMapsBelowRootAndRefusesEscapes) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"/dev/fb0", dir_ + "/dev/fb0"},
      {"/disk/sd/../usb1/a", dir_ + "/disk/usb1/a"},
      {"//var//hmi.jpg", dir_ + "/var/hmi.jpg"},
      {"/", dir_},
      {"/../etc/passwd", ""},
      {"/dev/../../etc", ""},
      {"relative/name", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(board::path(c.in), c.out) << c.in;
}

TEST_F(BoardTest, JoinInsideRefusesNamesThatLeaveTheRoot) {
  std::string base = dir_ + "/disk";
  fs::create_directories(base);
  EXPECT_EQ(board::join_inside(base, "a/b.csv"), base + "/a/b.csv");
  EXPECT_EQ(board::join_inside(base, "a/../b.csv"), base + "/b.csv");
  EXPECT_FALSE(board::join_inside(base, "../x"));
  EXPECT_FALSE(board::join_inside(base, "/etc/passwd"));
  // The name "out" has no dots and looks harmless as text; it is refused because the link behind
  // it leads to /tmp.
  fs::create_directory_symlink("/tmp", base + "/out");
  EXPECT_FALSE(board::join_inside(base, "out"));
}

TEST_F(BoardTest, SettingsComeFromBoardConf) {
  EXPECT_EQ(board::setting("fb"), "800x480x16");
  EXPECT_EQ(board::setting_int("model", 0), 100);
  EXPECT_EQ(board::setting_int("missing", 7), 7);
  EXPECT_FALSE(board::setting("missing"));
}

TEST_F(BoardTest, RunRecordsCommandsAndActsOnBoardFiles) {
  EXPECT_EQ(board::run({"ifconfig", "eth0", "192.168.1.5"}), 0);
  EXPECT_EQ(board::run({"mkdir", "-p", "/disk/sd/x"}), 0);
  EXPECT_TRUE(fs::is_directory(dir_ + "/disk/sd/x"));
  std::ofstream("a.txt") << "hello";
  EXPECT_EQ(board::run({"cp", "a.txt", "/disk/sd/x/"}), 0);
  EXPECT_EQ(slurp(dir_ + "/disk/sd/x/a.txt"), "hello");
  EXPECT_EQ(board::run({"mv", "/disk/sd/x/a.txt", "b.txt"}), 0);
  EXPECT_EQ(slurp(dir_ + "/work/b.txt"), "hello");
  EXPECT_EQ(board::run({"rm", "-f", "b.txt"}), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/work/b.txt"));

  // The log keeps the words as they were passed, with board paths not yet mapped to the folder. It
  // is searched, not compared whole, because other tests write to it too.
  std::string log = slurp(dir_ + "/log/commands.log");
  EXPECT_NE(log.find("ifconfig eth0 192.168.1.5\n"), std::string::npos);
  EXPECT_NE(log.find("cp a.txt /disk/sd/x/\n"), std::string::npos);
}

TEST_F(BoardTest, CpCopiesFoldersOnlyWithRAndNeverIntoThemselves) {
  fs::create_directories(dir_ + "/disk/sd/d/sub");
  fs::create_directories(dir_ + "/disk/sd/dst");
  std::ofstream(dir_ + "/disk/sd/d/sub/c.txt") << "C";
  // The target is relative to the link's own folder, so the copied link finds the copied
  // sub/c.txt.
  fs::create_symlink("sub/c.txt", dir_ + "/disk/sd/d/link");
  EXPECT_EQ(board::run({"cp", "/disk/sd/d", "/disk/sd/dst"}), 1) << "a folder needs -r";
  EXPECT_FALSE(fs::exists(dir_ + "/disk/sd/dst/d"));
  EXPECT_EQ(board::run({"cp", "-rf", "/disk/sd/d", "/disk/sd/dst/"}), 0);
  EXPECT_EQ(slurp(dir_ + "/disk/sd/dst/d/sub/c.txt"), "C");
  EXPECT_TRUE(fs::is_symlink(dir_ + "/disk/sd/dst/d/link")) << "links inside are copied as links";
  // The copy would land inside its own source and could meet its own output again. The next call
  // is the same case, since copying d into the existing folder d means d/d.
  EXPECT_EQ(board::run({"cp", "-R", "/disk/sd/d", "/disk/sd/d/sub"}), 1);
  EXPECT_EQ(board::run({"cp", "-r", "/disk/sd/d", "/disk/sd/d"}), 1);
  EXPECT_FALSE(fs::exists(dir_ + "/disk/sd/d/sub/d"));
  EXPECT_FALSE(fs::exists(dir_ + "/disk/sd/d/d"));
  // A file copy goes on past a folder among the sources, and replaces what stands there.
  std::ofstream(dir_ + "/disk/sd/a.txt") << "new";
  std::ofstream(dir_ + "/disk/sd/dst/a.txt") << "old";
  // A read-only target cannot simply be opened and overwritten by an ordinary user, so -f has to
  // replace it.
  fs::permissions(dir_ + "/disk/sd/dst/a.txt", fs::perms::owner_read);
  // The 1 reports the folder skipped for want of -r, yet a.txt after it is still copied.
  EXPECT_EQ(board::run({"cp", "-f", "/disk/sd/d", "/disk/sd/a.txt", "/disk/sd/dst"}), 1);
  EXPECT_EQ(slurp(dir_ + "/disk/sd/dst/a.txt"), "new");
  // A source that is a link out of the board is not followed.
  fs::create_symlink("/etc/hostname", dir_ + "/disk/sd/out");
  EXPECT_EQ(board::run({"cp", "/disk/sd/out", "/disk/sd/dst/"}), 1);
  EXPECT_FALSE(fs::exists(dir_ + "/disk/sd/dst/out"));
}

TEST_F(BoardTest, RunRefusesPathsOutsideTheBoard) {
  // The file lies beside the board folder. From /work, two steps up lead exactly there, so an
  // unchecked rm would delete it.
  std::string victim = dir_ + "/../board_test_victim";
  std::ofstream(victim) << "keep";
  // A refusal is -1, apart from the 1 of a command that was tried and failed.
  EXPECT_EQ(board::run({"rm", "-rf", "../../board_test_victim"}), -1);
  EXPECT_EQ(board::run({"cp", "/etc/hostname", "/../../tmp/x"}), -1);
  EXPECT_EQ(board::run({"mv", "b", "/../.."}), -1);
  EXPECT_TRUE(fs::exists(victim));
  fs::remove(victim);
  EXPECT_EQ(board::run({}), -1);
}

TEST_F(BoardTest, FifoDevicesOpenWithoutBlockingAndIoctlsAreRecorded) {
  std::string fifo = dir_ + "/dev/ads7846";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and there is none here; a plain open
  // would hang the test.
  int fd = board::open_device("/dev/ads7846", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(board::device_ioctl(fd, "/dev/ads7846", 0x1234, nullptr), 0);
  close(fd);
  EXPECT_NE(slurp(dir_ + "/log/ioctl.log").find("/dev/ads7846 0x1234"), std::string::npos);
  EXPECT_LT(board::open_device("/../etc/passwd", O_RDONLY), 0);
}

// What a program writes to an input FIFO (a mouse's set-up) is recorded, never fed back as input;
// the terminal set-up of a FIFO is recorded and succeeds.
TEST_F(BoardTest, WritesAndTerminalSetUpOfInputFifosAreRecorded) {
  for (const char* name : {"mouse", "tty1"}) ASSERT_EQ(mkfifo((dir_ + "/dev/" + name).c_str(), 0600), 0);
  const int fd = board::open_device("/dev/mouse", O_RDWR);
  ASSERT_GE(fd, 0);
  const unsigned char init[6] = {0xF3, 0xC8, 0xF3, 0x64, 0xF3, 0x50};
  EXPECT_EQ(board::device_write(fd, init, sizeof init), 6);
  // With the FIFO empty, a blocking read would hang. This descriptor is itself a writer, so the
  // empty FIFO answers EAGAIN and not end of file; had device_write() fed the six bytes in, they
  // would be read here.
  ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
  unsigned char back[8];
  EXPECT_EQ(board::device_read(fd, back, sizeof back), -1) << "nothing came back";
  EXPECT_EQ(errno, EAGAIN);
  board::close_device(fd);

  const int tty = board::open_device("/dev/tty1", O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  termios t{};
  // A FIFO is no terminal and the system's own tcsetattr would fail on it, so the 0 comes from the
  // recording.
  EXPECT_EQ(board::device_tcsetattr(tty, "/dev/tty1", TCSAFLUSH, &t), 0);
  board::close_device(tty);
  const std::string log = slurp(dir_ + "/log/ioctl.log");
  EXPECT_NE(log.find("/dev/mouse write f3c8f364f350\n"), std::string::npos) << log;
  EXPECT_NE(log.find("/dev/tty1 tcsetattr " + std::to_string(TCSAFLUSH) + "\n"), std::string::npos) << log;
}

}  // namespace
