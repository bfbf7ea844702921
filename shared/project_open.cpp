/*
 * Opens without blocking, examines the descriptor itself, so the file checked is the file
 * returned, and clears O_NONBLOCK last; a failure after the open closes the descriptor.
 */
#include "shared/project_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace project_open {

int open_project_file(const char* path) {
  if (path == nullptr) return -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace project_open
