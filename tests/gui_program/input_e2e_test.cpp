// The input readers in the real gui on a board of model 44 (touch and panel keys): the mouse is set
// up through the recorded device writes, and nothing typed on the keyboard reaches gui's console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/project_builder.h"

namespace input_e2e_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using test_support::waitFor;

class InputThroughGui : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 44;
    return o;
  }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Bytes waiting in an input FIFO, without taking them.
  int pending(const std::string& rel) const {
    const int fd = ::open(board_.path(rel).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    int n = -1;
    if (fd >= 0 && ::ioctl(fd, FIONREAD, &n) != 0) n = -1;
    if (fd >= 0) ::close(fd);
    return n;
  }
};

TEST_F(InputThroughGui, TypedBytesNeverReachTheConsole) {
  std::string error;
  ASSERT_TRUE(pb::Project{}.writeFile(board_.workDir() + "/HMI0.hmi", &error)) << error;
  const pid_t gui = board_.startProgram(GUI_PROGRAM, 0);
  ASSERT_GT(gui, 0);
  // The mouse's set-up went to the record, not into the FIFO; the console was set up.
  ASSERT_TRUE(
      waitFor([&] { return slurp("log/ioctl.log").find("/dev/tty1 tcsetattr") != std::string::npos; }, 10s))
      << slurp("log/ioctl.log") << board_.console(gui);
  EXPECT_TRUE(waitFor(
      [&] { return slurp("log/ioctl.log").find("/dev/mouse write f3c8f364f350") != std::string::npos; }, 5s))
      << slurp("log/ioctl.log");
  EXPECT_EQ(pending("dev/mouse"), 0);

  const std::string typed = "Pa55w0rd\x1b[A\r";
  ASSERT_TRUE(board_tool::feedKeyboard(board_.root(), typed, &error)) << error;
  ASSERT_TRUE(waitFor([&] { return pending("dev/tty1") == 0; }, 5s)) << "the keyboard reader takes the bytes";
  std::this_thread::sleep_for(200ms);
  const std::string console = board_.console(gui);
  EXPECT_EQ(console.find("Pa55"), std::string::npos) << console;
  EXPECT_EQ(console.find("] = "), std::string::npos) << console;
  const int status = board_.stopProgram(gui, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << board_.console(gui);
}

}  // namespace
}  // namespace input_e2e_test
