// Runs a body in a forked child whose address space is limited to what the process uses now plus
// some headroom, so that a test can see how code behaves when the system allocator has no memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace test_support {

// The child's exit code is body's result (0-76); kNoAddressLimit when the limit cannot be set, -1
// when the child did not end by itself. The child ends with _exit: the fixture is the parent's.
inline constexpr int kNoAddressLimit = 77;
inline int underAddressLimit(size_t headroom, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    rlimit rl{limit, limit};
    if (pages <= 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(kNoAddressLimit);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test_support
