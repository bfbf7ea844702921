/*
 * Turns a device name into a link in the board folder and hands the caller the master, which the
 * caller then owns.
 */
#include "platform/serial_sim.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/board.h"

namespace board::sim {

int open_serial_pty(std::string_view device) {
  if (!simulated() || !device.starts_with("/dev/")) {
    errno = EINVAL;
    return -1;
  }
  const std::string link = path(device);
  if (link.empty()) {
    errno = EINVAL;
    return -1;
  }
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  char slave[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave, sizeof slave) != 0) {
    // close may change errno, so the first error is kept for the caller.
    int err = errno;
    ::close(master);
    errno = err;
    return -1;
  }
  ::unlink(link.c_str());
  // symlink fails on a name that exists, so the unlink must come first.
  if (::symlink(slave, link.c_str()) != 0) {
    int err = errno;
    ::close(master);
    errno = err;
    return -1;
  }
  return master;
}

}  // namespace board::sim
