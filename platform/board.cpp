/*
 * Sends paths, device calls and external commands either to the real system or to a folder
 * standing for the board. The choice comes from PANEL_ROOT: root() reads it once and simulated()
 * only tests whether it is empty. Paths are normalised as text before the board folder is put in
 * front of them, and compared with it afterwards where an argument could lead out. On a simulated
 * board the device calls are first offered to the sim functions and fall through to the plain
 * system call when those decline. Settings come from one mutex-guarded map, filled on first use.
 */
#include "platform/board.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/sim_devices.h"

namespace fs = std::filesystem;

namespace board {
namespace {

// Unset, empty and "/" all give an empty string, which selects the panel. Any other value is made
// absolute, so a later change of the working directory does not move the board: "/srv/x/../b/"
// becomes "/srv/b".
std::string read_root() {
  const char* env = std::getenv("PANEL_ROOT");
  if (env == nullptr || *env == '\0') return {};
  std::string r = fs::absolute(fs::path(env)).lexically_normal().string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r == "/") return {};
  return r;
}

// Lexical normalisation of an absolute path; nullopt when ".." climbs above "/".
std::optional<std::string> normalise_abs(std::string_view p) {
  // The parts are views into p and nothing is copied until out is built. "/a/./b//../c" pushes a
  // and b, pops b, pushes c and gives "/a/c"; "/../a" finds nothing to pop and is refused.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view part = p.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j;
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

bool is_below(const std::string& p, const std::string& base) {
  if (base.empty() || base == "/") return true;
  // The character after the prefix has to be a slash, otherwise "/srv/b2" would count as lying
  // below "/srv/b".
  return p == base ||
         (p.size() > base.size() && p.compare(0, base.size(), base) == 0 && p[base.size()] == '/');
}

// The mutex guards both other fields. std::less<> lets setting() look up a string_view without
// building a string.
struct Settings {
  std::mutex m;
  bool loaded = false;
  std::map<std::string, std::string, std::less<>> values;
};

Settings& settings_store() {
  static Settings s;
  return s;
}

// The caller holds s.m. The store counts as loaded even when the file cannot be opened, so a
// missing board.conf means no settings and is not tried again until reload_settings().
void load_settings_locked(Settings& s) {
  s.values.clear();
  s.loaded = true;
  std::ifstream in(path("/board.conf"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits, so "a=b=c" stores "b=c" under "a". Spaces are kept on both sides,
    // and a repeated key takes its last value.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    s.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

std::string cwd() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// An argument of a file command, as a host path inside the board; nullopt when it leaves it.
std::optional<std::string> board_arg(const std::string& arg) {
  // An absolute argument is a board path and gets the root in front; a relative one starts from
  // the host working directory and so passes only if the result lies in the board. With root
  // "/srv/b", "/etc/x" becomes "/srv/b/etc/x", while "/../x" becomes "/srv/x" and is refused.
  std::string abs = arg.starts_with('/') ? root() + arg : cwd() + "/" + arg;
  auto norm = normalise_abs(abs);
  if (!norm || !is_below(*norm, root())) return std::nullopt;
  return norm;
}

// The real path of an existing host path below the board; nullopt when it does not exist or
// resolves outside the board (a mount point of the simulated board is a link into media/).
std::optional<fs::path> real_below(const fs::path& p) {
  std::error_code ec;
  const fs::path real = fs::canonical(p, ec);
  // The root is resolved too, because it may itself be reached through a link and would then not
  // match the resolved path.
  const fs::path real_root = fs::canonical(root(), ec);
  if (ec || !is_below(real.string(), real_root.string())) return std::nullopt;
  return real;
}

// cp as the panel's cp does it on board paths: "-r" (or "-R") copies folders with their contents,
// links inside them copied as links, and a folder is never copied into itself; without it a folder
// is not copied (status 1, the others still are). "-f" replaces a destination file that cannot be
// written.
int simulate_cp(const std::vector<fs::path>& sources, const fs::path& dest, bool dest_dir, bool recursive,
                bool force) {
  int rc = 0;
  for (const fs::path& src : sources) {
    std::error_code ec;
    // Command-line arguments are followed (a mount point stands for its folder).
    const auto real = real_below(src);
    if (!real) {
      rc = 1;
      continue;
    }
    // The name is taken from the source as given, not from its resolved path, so a link "usb" to
    // "media/sda1" arrives as "usb".
    const fs::path target = dest_dir ? dest / src.filename() : dest;
    if (fs::is_directory(*real, ec)) {
      if (!recursive) {
        rc = 1;
        continue;
      }
      // The target need not exist yet, so its parent is resolved instead. Copying /a to /a/b finds
      // the parent /a, which is the source itself, and stops before the copy could descend into
      // its own output.
      const auto parent = real_below(target.parent_path());
      if (!parent || is_below(parent->string(), real->string())) {
        rc = 1;  // into itself
        continue;
      }
      fs::copy(*real, target,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                   fs::copy_options::copy_symlinks,
               ec);
    } else {
      fs::copy_file(*real, target, fs::copy_options::overwrite_existing, ec);
      if (ec && force && fs::is_regular_file(target)) {
        ec.clear();
        fs::remove(target, ec);
        if (!ec) fs::copy_file(*real, target, fs::copy_options::overwrite_existing, ec);
      }
    }
    if (ec) rc = 1;
  }
  return rc;
}

// Letters of all options are gathered into one string, so "-r" "-f" and "-rf" read the same; only
// cp looks at them. All paths are checked before the command starts, so one that leaves the board
// gives -1 with nothing changed.
int simulate_file_command(const std::vector<std::string>& argv) {
  const std::string& cmd = fs::path(argv[0]).filename().string();
  std::vector<std::string> paths;
  std::string flags;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].starts_with('-')) {
      flags += argv[i].substr(1);
      continue;
    }
    auto p = board_arg(argv[i]);
    if (!p) return -1;
    paths.push_back(*p);
  }
  std::error_code ec;
  if (cmd == "mkdir") {
    if (paths.empty()) return -1;
    for (auto& p : paths) {
      // Missing parents are created as well and an existing folder is no error, with or without
      // "-p".
      fs::create_directories(p, ec);
      if (ec) return 1;
    }
    return 0;
  }
  if (cmd == "rm") {
    if (paths.empty()) return -1;
    int rc = 0;
    for (auto& p : paths) {
      // Folders go with their contents and a missing path is no error, whatever options were
      // given. A failure is remembered while the remaining paths are still removed.
      fs::remove_all(p, ec);
      if (ec) rc = 1;
    }
    return rc;
  }
  if (paths.size() < 2) return -1;
  fs::path dest = paths.back();
  paths.pop_back();
  bool dest_dir = fs::is_directory(dest);
  // Several sources need a folder to land in; otherwise each would replace the one before.
  if (paths.size() > 1 && !dest_dir) return 1;
  if (cmd == "cp") {
    const bool recursive = flags.find_first_of("rR") != std::string::npos;
    const bool force = flags.find('f') != std::string::npos;
    return simulate_cp(std::vector<fs::path>(paths.begin(), paths.end()), dest, dest_dir, recursive, force);
  }
  for (auto& src : paths) {
    fs::path target = dest_dir ? dest / fs::path(src).filename() : dest;
    // A rename cannot cross file systems and then fails with status 1. The loop stops at the first
    // failure, and sources already moved stay moved.
    fs::rename(src, target, ec);
    if (ec) return 1;
  }
  return 0;
}

// The pointer array is built before fork, so the child has nothing to do but exec. It points into
// argv's strings, which outlive the wait.
int exec_real(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice. The parent sees 127 as the exit status when the program
    // could not be started.
    _exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait, and giving up then would leave the child unreaped. A child
  // killed by a signal has no exit status and yields -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const std::string& root() {
  static const std::string r = read_root();
  return r;
}

bool simulated() { return !root().empty(); }

std::string path(std::string_view abs_path) {
  if (abs_path.empty() || abs_path[0] != '/') return {};
  auto norm = normalise_abs(abs_path);
  if (!norm) return {};
  if (!simulated()) return *norm;
  // The board's own "/" is the root without a trailing slash; with root "/srv/b", "/dev/fb0"
  // becomes "/srv/b/dev/fb0".
  return *norm == "/" ? root() : root() + *norm;
}

// The text is checked first, then the resolved path of an existing target. With base "/srv/u",
// "a/../b" gives "/srv/u/b" and "../x" is refused. The result is the normalised path, not the
// resolved one, so names of links stay visible to the caller.
std::optional<std::string> join_inside(std::string_view base, std::string_view name) {
  if (base.empty()) return std::nullopt;
  std::string b = fs::absolute(fs::path(base)).lexically_normal().string();
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  std::string joined = name.starts_with('/') ? std::string(name) : b + "/" + std::string(name);
  auto norm = normalise_abs(joined);
  if (!norm || !is_below(*norm, b)) return std::nullopt;
  std::error_code ec;
  if (fs::exists(*norm, ec)) {
    auto real = fs::weakly_canonical(*norm, ec);
    auto real_base = fs::weakly_canonical(b, ec);
    if (ec || !is_below(real.string(), real_base.string())) return std::nullopt;
  }
  return norm;
}

std::optional<std::string> setting(std::string_view key) {
  auto& s = settings_store();
  std::lock_guard lock(s.m);
  if (!s.loaded) load_settings_locked(s);
  auto it = s.values.find(key);
  if (it == s.values.end()) return std::nullopt;
  // Returns a copy made under the lock, so a later reload cannot invalidate what the caller holds.
  return it->second;
}

int64_t setting_int(std::string_view key, int64_t fallback) {
  auto v = setting(key);
  if (!v) return fallback;
  // 64 bits: physical addresses such as fb_start pass a 32-bit long on the panel.
  char* end = nullptr;
  // Base 0 accepts "0x18" as 24 and reads "010" as octal 8. Text after the number is ignored; the
  // fallback serves only a missing key or a value that does not start with a number.
  long long n = std::strtoll(v->c_str(), &end, 0);
  return (end == v->c_str()) ? fallback : n;
}

void reload_settings() {
  auto& s = settings_store();
  std::lock_guard lock(s.m);
  load_settings_locked(s);
}

void log_line(std::string_view log_name, std::string_view line) {
  if (!simulated()) return;
  // One mutex serves all logs, so lines from different threads do not mix. The file is opened and
  // closed for each line, which puts the line in the file by the time the call returns.
  static std::mutex m;
  std::lock_guard lock(m);
  std::string dir = root() + "/log";
  ::mkdir(dir.c_str(), 0700);
  std::ofstream out(dir + "/" + std::string(log_name), std::ios::app);
  out << line << '\n';
}

int run(const std::vector<std::string>& argv) { return run(argv, 0); }

int run(const std::vector<std::string>& argv, uint32_t secret_args) {
  if (argv.empty() || argv[0].empty()) return -1;
  if (!simulated()) return exec_real(argv);
  std::ostringstream rec;
  for (size_t i = 0; i < argv.size(); ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on i. A secret_args of 4
    // (binary 100) masks argv[2].
    const bool secret = i < 32 && ((secret_args >> i) & 1u) != 0;
    rec << (i ? " " : "") << (secret ? std::string("***") : argv[i]);
  }
  // Recorded before anything is carried out, so a command that then fails still appears in the
  // log.
  log_line("commands.log", rec.str());
  const std::string cmd = fs::path(argv[0]).filename().string();
  if (cmd == "cp" || cmd == "mv" || cmd == "rm" || cmd == "mkdir") return simulate_file_command(argv);
  return 0;
}

void flush_file_systems() {
  if (!simulated()) ::sync();
}

int open_device(std::string_view abs_path, int flags, int mode) {
  std::string p = path(abs_path);
  if (p.empty()) {
    // No system call has run for a refused path, so errno is set here for callers that report it.
    errno = ENOENT;
    return -1;
  }
  if (simulated()) {
    if (auto d = sim::device_for_path(abs_path); d != sim::Device::none)
      return sim::open_sim_device(d, abs_path, flags, mode);
    struct stat st {};
    // The access mode is cleared before O_RDWR is set, as the modes are values and not separate
    // bits. Holding the write side too means a read does not see end of file when the last outside
    // writer leaves.
    if (::stat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  return ::open(p.c_str(), flags | O_CLOEXEC, mode);
}

int device_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg) {
  if (!simulated()) return ::ioctl(fd, request, arg);
  int sim_rc = 0;
  if (sim::sim_ioctl(fd, dev_name, request, arg, &sim_rc)) return sim_rc;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
    int rc = ::ioctl(fd, request, arg);
    if (rc == 0) return rc;
  }
  std::ostringstream rec;
  rec << dev_name << " 0x" << std::hex << request;
  log_line("ioctl.log", rec.str());
  return 0;
}

int device_tcsetattr(int fd, std::string_view dev_name, int actions, const struct termios* t) {
  if (!simulated() || ::isatty(fd)) return ::tcsetattr(fd, actions, t);
  log_line("ioctl.log", std::string(dev_name) + " tcsetattr " + std::to_string(actions));
  return 0;
}

ssize_t device_read(int fd, void* buf, size_t n) {
  ssize_t rc = 0;
  if (simulated() && sim::sim_read(fd, buf, n, &rc)) return rc;
  return ::read(fd, buf, n);
}

ssize_t device_write(int fd, const void* buf, size_t n) {
  ssize_t rc = 0;
  if (simulated() && sim::sim_write(fd, buf, n, &rc)) return rc;
  return ::write(fd, buf, n);
}

int close_device(int fd) {
  if (fd < 0) return -1;
  int rc = 0;
  if (simulated() && sim::sim_close(fd, &rc)) return rc;
  return ::close(fd);
}

void* map_device(int fd, size_t length, int prot, int flags, off_t offset) {
  void* m = MAP_FAILED;
  if (simulated() && sim::sim_map(fd, length, prot, flags, offset, &m)) return m;
  return ::mmap(nullptr, length, prot, flags, fd, offset);
}

int unmap_device(void* addr, size_t length) {
  int rc = 0;
  if (simulated() && sim::sim_unmap(addr, length, &rc)) return rc;
  return ::munmap(addr, length);
}

}  // namespace board
