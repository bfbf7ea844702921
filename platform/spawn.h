// Starting a program as a separate process, without a shell: the launcher's way of starting the
// panel's other programs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace board {

// Forks and executes argv[0] (a path, relative to the working directory or absolute; PATH is not
// searched) with the argument vector, in the working directory and with the environment kept.
// Only descriptors 0-2 pass to the program: every other one is made close-on-exec in the child.
// The child starts with no signal blocked and the default action for every signal. On a simulated
// board the child is also killed when its parent ends, so no program outlives a launcher that was
// killed. Returns the pid, or -1 with errno set when the fork failed or the program could not be
// executed (reported by the child through a close-on-exec pipe; that child has been reaped).
pid_t spawn(const std::vector<std::string>& argv);

}  // namespace board
