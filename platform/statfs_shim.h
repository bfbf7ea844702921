// Stand-in for board::statfs until the storage layer's own lands (then this file goes).
#pragma once

#include <cstdint>
#include <string_view>

namespace board {

struct FsFigures {
  uint64_t blocks = 0;
  uint64_t free = 0;
  uint64_t bsize = 0;
};
// The figures of the file system that holds `abs_path` (a panel path). On a simulated board the user
// file system "/dev/mtd3" ("/dev/mtdblock3") answers from dev/mtd3.statfs ("blocks free bsize") when
// that file is there, else with the figures of the working directory's file system.
int statfs(std::string_view abs_path, FsFigures* out);

}  // namespace board
