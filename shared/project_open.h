// Opening a project file (HMI0.hmi, a setup project) for reading, the same way in every program.
#pragma once

namespace project_open {

// Opens the file read-only: the descriptor, or -1 when it does not open or is no regular file. The
// open itself does not block (a FIFO or a device under a project's name would otherwise hang the
// program until someone writes to it); the descriptor it gives blocks as usual.
int open_project_file(const char* path);

}  // namespace project_open
