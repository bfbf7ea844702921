// Runs a body in a forked child and hands back the fixed-size report it makes, so that a test can
// exercise what starts threads or never returns without leaving them in the test process.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

namespace test_support {

// Runs body in a child process and returns the bytes it reported, or nothing when it did not
// report within the time limit (it is killed then). The child ends with _exit: the fixture is the
// parent's. Report must be trivially copyable.
template <typename Report>
std::optional<Report> inChild(const std::function<Report()>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const Report r = body();
    const bool sent = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  std::optional<Report> out;
  pollfd p{fds[0], POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) == 1) {
    Report r{};
    if (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) out = r;
  }
  ::close(fds[0]);
  if (!out) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

}  // namespace test_support
