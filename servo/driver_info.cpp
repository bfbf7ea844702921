/*
 * Runs a function in a forked child and brings its bytes back through a pipe, so that a crash or
 * hang stays in the child. run_in_child forks, collects with a deadline, kills if late and reaps;
 * child_main is the other end of the pipe. call_plugin_entry adds the plug-in load and a five-byte
 * report on top, and GetPlcDrvInf is one use of it. Memory the child changes is its own copy, so
 * the pipe is the one way back for a result.
 */
#include "servo/driver_info.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "shared/byteio.h"
#include "shared/plc_driver.h"

namespace servo {
namespace {

// Both ends keep to this limit: the child cuts its output here and the parent refuses a chunk that
// would go past it.
constexpr size_t kMaxChildBytes = 65536;
// The driver information child's report: a kind byte, then the value.
constexpr uint8_t kChildValue = 1;
constexpr uint8_t kChildNoLoad = 2;
constexpr uint8_t kChildNoEntry = 3;
// One kind byte and a 32-bit little-endian value. The value stays 0 for the two failure kinds.
constexpr size_t kReportSize = 5;

// Leaves with _exit, so that exit handlers and stdio buffers inherited from the launcher do not
// run or flush a second time in the child.
[[noreturn]] void child_main(int wr, const std::function<std::vector<uint8_t>()>& body) {
  const std::vector<uint8_t> out = body();
  size_t done = 0;
  while (done < out.size() && done < kMaxChildBytes) {
    const ssize_t w = ::write(wr, out.data() + done, std::min(out.size(), kMaxChildBytes) - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  ::_exit(0);
}

// Reads until the pipe ends or the time is up: false on time-out.
bool read_all(int rd, std::vector<uint8_t>& out, int timeout_ms) {
  // The deadline is fixed once, so interruptions and a child that sends a few bytes at a time
  // cannot stretch the total wait.
  const int64_t end = monotonic_ms() + timeout_ms;
  uint8_t buf[4096];
  for (;;) {
    const int64_t left = end - monotonic_ms();
    if (left <= 0) return false;
    pollfd p{rd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::read(rd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the collection like a closed pipe; run_in_child then judges the child by
    // its exit status.
    if (n <= 0) return true;
    if (out.size() + size_t(n) > kMaxChildBytes) return true;
    out.insert(out.end(), buf, buf + n);
  }
}

std::vector<uint8_t> entry_report(const std::string& path, const char* entry,
                                  const std::function<uint32_t(void*)>& call) {
  std::vector<uint8_t> report(kReportSize, 0);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    report[0] = kChildNoLoad;
    return report;
  }
  void* symbol = ::dlsym(handle, entry);
  if (symbol == nullptr) {
    report[0] = kChildNoEntry;
  } else {
    report[0] = kChildValue;
    byteio::put_u32le(report.data() + 1, call(symbol));
  }
  ::dlclose(handle);
  return report;
}

}  // namespace

std::optional<std::vector<uint8_t>> run_in_child(const std::function<std::vector<uint8_t>()>& body,
                                                 int timeout_ms, std::string* why) {
  if (child_call_stand_in != nullptr) return child_call_stand_in(timeout_ms, why);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (why != nullptr) *why = "no pipe";
    return std::nullopt;
  }
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    if (why != nullptr) *why = "no child process";
    return std::nullopt;
  }
  // Each process closes the end it does not use. If the parent kept the write end open, the pipe
  // would never end and read_all would run into its time limit.
  if (pid == 0) {
    ::close(fds[0]);
    child_main(fds[1], body);
  }
  ::close(fds[1]);
  std::vector<uint8_t> out;
  const bool in_time = read_all(fds[0], out, timeout_ms);
  ::close(fds[0]);
  // The kill must come before the wait, which would otherwise block for as long as the child
  // hangs.
  if (!in_time) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) {
    if (why != nullptr) *why = "no answer within " + std::to_string(timeout_ms) + " ms";
    return std::nullopt;
  }
  // Bytes that arrived are discarded when the child did not end with status 0.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (why != nullptr)
      *why = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                 : "ended with status " + std::to_string(WEXITSTATUS(status));
    return std::nullopt;
  }
  return out;
}

std::optional<uint32_t> call_plugin_entry(const std::string& path, const char* entry,
                                          const std::function<uint32_t(void*)>& call, int timeout_ms,
                                          const char* what) {
  std::string why;
  const auto report = run_in_child([&] { return entry_report(path, entry, call); }, timeout_ms, &why);
  // Checked before any byte is looked at, since an empty or short report has no kind or value to
  // read.
  if (!report || report->size() != kReportSize) {
    console("%s: %s call failed (%s)\n", path.c_str(), what, report ? "no value" : why.c_str());
    return std::nullopt;
  }
  if ((*report)[0] == kChildNoLoad) {
    console("so not find\n");
    return std::nullopt;
  }
  if ((*report)[0] == kChildNoEntry) {
    console("didn't find %s\n", entry);
    return std::nullopt;
  }
  return byteio::get_u32le(report->data() + 1);
}

int GetPlcDrvInf(uint32_t* out, const std::string& path, int timeout_ms) {
  // Cleared first, so that a failure leaves 0; a null out is allowed and just drops the value.
  if (out != nullptr) *out = 0;
  const auto v = call_plugin_entry(
      path, kZqPlcDriverInfo,
      [](void* symbol) {
        uint32_t info = 0;
        reinterpret_cast<zq_plc_driver_info_fn>(symbol)(&info);
        return info;
      },
      timeout_ms, "driver information");
  if (!v) return 0;
  if (out != nullptr) *out = *v;
  return 1;
}

}  // namespace servo
