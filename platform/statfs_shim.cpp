/*
 * Reports file-system figures for a panel path through statvfs, except that a simulated board's
 * user file system answers from a text file of three numbers or, without one, from the work
 * folder.
 */
#include "platform/statfs_shim.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/board.h"

namespace board {

int statfs(std::string_view abs_path, FsFigures* out) {
  std::string p = path(abs_path);
  if (p.empty() || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (simulated() && (abs_path == "/dev/mtd3" || abs_path == "/dev/mtdblock3")) {
    std::ifstream in(path("/dev/mtd3.statfs"));
    if (in) {
      unsigned long long blocks = 0, free = 0, bsize = 0;
      // A file that opens but lacks three numbers is an error; there is no fallback then.
      if (!(in >> blocks >> free >> bsize)) {
        errno = EINVAL;
        return -1;
      }
      *out = FsFigures{blocks, free, bsize};
      return 0;
    }
    p = root() + "/work";
  }
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) return -1;
  *out = FsFigures{uint64_t(st.f_blocks), uint64_t(st.f_bfree), uint64_t(st.f_frsize)};
  return 0;
}

}  // namespace board
