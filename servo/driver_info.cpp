#include "servo/driver_info.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shared/byteio.h"
#include "shared/plc_driver.h"

namespace servo {
namespace {

// What the child reports besides the value.
constexpr uint8_t kChildValue = 1;
constexpr uint8_t kChildNoLoad = 2;
constexpr uint8_t kChildNoEntry = 3;
constexpr int kChildReportSize = 5;

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] void child_main(int wr, const std::string& path) {
  uint8_t report[kChildReportSize] = {};
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    report[0] = kChildNoLoad;
  } else {
    auto entry = reinterpret_cast<zq_plc_driver_info_fn>(::dlsym(handle, kZqPlcDriverInfo));
    if (entry == nullptr) {
      report[0] = kChildNoEntry;
    } else {
      uint32_t info = 0;
      entry(&info);
      report[0] = kChildValue;
      byteio::put_u32le(report + 1, info);
    }
    ::dlclose(handle);
  }
  ssize_t w;
  do {
    w = ::write(wr, report, sizeof report);
  } while (w < 0 && errno == EINTR);
  ::_exit(0);
}

// Reads the child's report until it is whole, the pipe ends or the time is up.
int read_report(int rd, uint8_t* report, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  int got = 0;
  while (got < kChildReportSize) {
    const int64_t left = end - now_ms();
    if (left <= 0) return -1;
    pollfd p{rd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    const ssize_t n = ::read(rd, report + got, size_t(kChildReportSize - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got += int(n);
  }
  return got;
}

}  // namespace

int GetPlcDrvInf(uint32_t* out, const std::string& path, int timeout_ms) {
  if (out != nullptr) *out = 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    console_error("pipe");
    return 0;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    console_error("fork");
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  if (pid == 0) {
    ::close(fds[0]);
    child_main(fds[1], path);
  }
  ::close(fds[1]);
  uint8_t report[kChildReportSize] = {};
  const int got = read_report(fds[0], report, timeout_ms);
  ::close(fds[0]);
  int status = 0;
  if (got != kChildReportSize) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got < 0) {
    console("%s: no driver information within %d ms\n", path.c_str(), timeout_ms);
    return 0;
  }
  if (got != kChildReportSize) {
    if (WIFSIGNALED(status))
      console("%s: driver information call ended by signal %d\n", path.c_str(), WTERMSIG(status));
    else
      console("%s: driver information call failed\n", path.c_str());
    return 0;
  }
  if (report[0] == kChildNoLoad) {
    console("so not find\n");
    return 0;
  }
  if (report[0] == kChildNoEntry) {
    console("didn't find %s\n", kZqPlcDriverInfo);
    return 0;
  }
  if (out != nullptr) *out = byteio::get_u32le(report + 1);
  return 1;
}

}  // namespace servo
