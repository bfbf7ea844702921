/*
 * Starts a program with fork and exec and tells the caller whether the exec itself worked. The
 * argument array, the parent's pid and a close-on-exec pipe are prepared before the fork; the
 * child then resets its signals, marks its descriptors and calls execv. A successful exec closes
 * the pipe's write end, so the parent reads end of file and returns the pid. A failed one sends
 * errno through the pipe, and the parent reaps the child and returns -1.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/board.h"

namespace board {
namespace {

constexpr unsigned kCloseRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
constexpr long kFallbackFdLimit = 65536;

// In the child, between fork and exec: async-signal-safe calls only.
void mark_cloexec_from(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, unsigned(first), ~0u, kCloseRangeCloexec) == 0) return;
#endif
  rlimit rl{};
  long last = kFallbackFdLimit;
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && long(rl.rlim_cur) < last)
    last = long(rl.rlim_cur);
  // Marks instead of closing, because the report pipe must stay writable until execv has
  // succeeded. With a soft limit of 1024 the loop covers 3 to 1023.
  for (int fd = first; fd < last; ++fd) {
    int fl = ::fcntl(fd, F_GETFD);
    if (fl >= 0 && !(fl & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, fl | FD_CLOEXEC);
  }
}

void reset_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    ::sigaction(s, &dfl, nullptr);  // fails harmlessly for the numbers the C library keeps
  }
  // Unblocked only after the handlers are gone, so a signal waiting for the child cannot run one
  // of the parent's handlers in it.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

ssize_t read_full(int fd, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, static_cast<char*>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  return ssize_t(got);
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  // Everything the child needs is built before the fork: it may not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const bool die_with_parent = simulated();
  const pid_t parent = ::getpid();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = err;
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    reset_signals();
    if (die_with_parent) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the parent ended before the request took
    }
    mark_cloexec_from(3);
    ::execv(args[0], args.data());
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  const ssize_t n = read_full(report[0], &err, sizeof err);
  ::close(report[0]);
  // A whole int means execv failed; after a successful exec the read returns 0 bytes.
  if (n == ssize_t(sizeof err)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = err;
    return -1;
  }
  return pid;
}

}  // namespace board
