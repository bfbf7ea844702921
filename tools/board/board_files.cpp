/*
 * Moves whole files between memory and disk with POSIX calls and parses key=value text. Text is
 * written through the byte writer. Writers return false and fill the optional error string, while
 * the byte reader returns nullopt without a message.
 */
#include "tools/board/board_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace board_tool::detail {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Reads errno, so call it right after the failure, before close() or another call can change it.
std::string sysError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t size, int mode,
               std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    setError(error, sysError("cannot create", path));
    return false;
  }
  // open() applies the umask and ignores mode for an existing file, so the exact mode is set here.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The rest stays zero: a file extended by ftruncate reads as zeros.
  if (ok && size > bytes.size() && ::ftruncate(fd, static_cast<off_t>(size)) != 0) ok = false;
  if (!ok) setError(error, sysError("cannot write", path));
  // close() can report a delayed write error; a message already set is kept.
  if (::close(fd) != 0 && ok) {
    setError(error, sysError("cannot write", path));
    ok = false;
  }
  return ok;
}

bool writeText(const std::string& path, const std::string& text, std::string* error) {
  return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()), 0, 0644, error);
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  while (out.size() < limit) {
    // With limit 100000, a full first read of 65536 leaves at most 34464 to ask for; a longer file
    // is cut at limit.
    size_t want = std::min(sizeof buf, limit - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

std::map<std::string, std::string> readConf(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Splits at the first '=', so "video0=640x480,palettes=3,frames=2" keeps the later ones in its
    // value. A repeated key takes its last value.
    values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace board_tool::detail
