/*
 * Edits the board's start script so that a downloaded program is moved into place before it
 * starts, and reports a file's date and size. The script is read whole, changed in memory and
 * handed to replaceFile, which swaps it in by a rename. A second run finds the move line and
 * changes nothing.
 */
#include "gui/base/VFileInf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "gui/base/VCommon.h"
#include "platform/board.h"

namespace {

constexpr std::string_view kMoveLine = "mv servo.bak servo";
constexpr std::string_view kServoStart = "./servo";

bool readAll(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes text to a new file beside path with the given mode and renames it over path, so that the
// old script stays whole until the new one is complete on the medium.
bool replaceFile(const std::string& path, std::string_view text, mode_t mode) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // The temporary file sits in the script's own folder because a rename cannot cross file systems.
  std::string tmp = dir + "/.rcS.XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file for its owner alone, so the script's mode must be set again. The
  // fsync has to precede the rename, or a power cut could leave the script's name on incomplete
  // data.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself must reach the medium too.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new script is already in place here, so a failure to open the folder does not change the
  // result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace

int SetInitRcs() {
  const std::string path = board::path("/etc/init.d/rcS");
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  std::string text;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, &text);
  ::close(fd);
  if (!read) return -1;

  if (text.find(kMoveLine) != std::string::npos) return 0;
  const size_t at = text.find(kServoStart);
  if (at == std::string::npos) return -1;
  // A script line "./servo &" becomes two lines, "mv servo.bak servo" and "./servo &".
  text.insert(at, std::string(kMoveLine) + "\n");
  if (!replaceFile(path, text, st.st_mode & 07777)) return -1;
  OutputTmpString("%s", text.c_str());
  return 1;
}

VFileInf GetFileInf(const char* path) {
  VFileInf inf;
  struct stat st {};
  if (path == nullptr || ::stat(path, &st) != 0) return inf;
  std::tm t{};
  const std::time_t mtime = st.st_mtime;
  if (localtime_r(&mtime, &t) == nullptr) return inf;
  // tm_year counts from 1900 and tm_mon from 0; tm_mon 2 with tm_mday 7 adds 307.
  inf.date = static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
  const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  inf.size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  return inf;
}
