#include "plugins/sim_plc/sim_plc_port.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/board.h"

namespace sim_plc {
namespace {

constexpr size_t kMaxMappingsPerPort = 64;

int64_t mtime_ns(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string plc_dir() {
  std::string dir = board::path("/plc");
  if (!dir.empty()) ::mkdir(dir.c_str(), 0700);
  return dir;
}

bool read_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() < 65536) out.append(buf, size_t(n));
  ::close(fd);
  return n >= 0;
}

}  // namespace

std::shared_ptr<Memory> Memory::map(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 ||
      (size_t(st.st_size) < kMemoryBytes && ::ftruncate(fd, off_t(kMemoryBytes)) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  return std::shared_ptr<Memory>(new Memory(path, static_cast<uint8_t*>(p), st.st_dev, st.st_ino));
}

Memory::~Memory() { ::munmap(base_, kMemoryBytes); }

Port::Port(int number)
    : number_(number),
      dir_(plc_dir()),
      all_ctl_path_(file(kAllPortsControlName)),
      ctl_path_(file(control_name(number))),
      log_path_(file(log_name(number))) {}

Port::~Port() {
  if (log_fd_ >= 0) ::close(log_fd_);
  if (watch_fd_ >= 0) ::close(watch_fd_);
}

void Port::take_folder_events_locked() {
  // A paced panel calls without end: one read of the watch instead of a look at every file.
  if (watch_fd_ < 0) watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd_ >= 0 && watch_ < 0 && !dir_.empty()) {
    watch_ = ::inotify_add_watch(watch_fd_, dir_.c_str(),
                                 IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    // What happened before the watch was set is not known: everything is looked at once.
    ctl_changed_ = true;
    ++mem_changes_;
  }
  if (watch_ < 0) {
    ctl_changed_ = true;
    ++mem_changes_;
    return;
  }
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(watch_fd_, buf, sizeof buf);
    if (n <= 0) break;  // nothing more (EAGAIN)
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const std::string_view name(buf + at + sizeof ev, ::strnlen(buf + at + sizeof ev, ev.len));
      at += ssize_t(sizeof ev + ev.len);
      if (ev.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // Events were lost, or the folder went away: look at everything, and watch anew.
        if (!(ev.mask & IN_Q_OVERFLOW)) watch_ = -1;
        ctl_changed_ = true;
        ++mem_changes_;
      } else if (name.ends_with(".ctl")) {
        ctl_changed_ = true;
      } else if (name.ends_with(".bin")) {
        ++mem_changes_;
      }
    }
  }
}

bool Port::read_control_file(const std::string& path, ControlFile& out) {
  out = ControlFile();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  out.present = true;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = st.st_size;
  out.mtime_ns = mtime_ns(st);
  return read_file(path, out.text);
}

void Port::refresh_control_locked() {
  take_folder_events_locked();
  if (!ctl_changed_) return;
  // The files are small: reading them whole also sees a rewrite within one tick of the file-system
  // clock that left size and time as they were.
  ControlFile now[2];
  if (!read_control_file(all_ctl_path_, now[0]) || !read_control_file(ctl_path_, now[1]))
    return;  // keep the settings in force; tried again next call
  ctl_changed_ = false;
  if (now[0] == ctl_files_[0] && now[1] == ctl_files_[1]) return;
  ctl_files_[0] = std::move(now[0]);
  ctl_files_[1] = std::move(now[1]);
  // The port's keys come last, so they win.
  ctl_ = parse_control(ctl_files_[0].text + "\n" + ctl_files_[1].text);
  fail_left_ = ctl_.failNext;
}

CallSetup Port::begin_call() {
  std::lock_guard lock(m_);
  refresh_control_locked();
  CallSetup cs{ctl_, 0};
  if (ctl_.result != 0) {
    if (fail_left_ < 0) {
      cs.fault = ctl_.result;
    } else if (fail_left_ > 0) {
      --fail_left_;
      cs.fault = ctl_.result;
    }
  }
  return cs;
}

Control Port::control() {
  std::lock_guard lock(m_);
  refresh_control_locked();
  return ctl_;
}

std::shared_ptr<Memory> Port::memory(int station, int type) {
  std::lock_guard lock(m_);
  take_folder_events_locked();
  auto key = std::make_pair(station, type);
  auto it = mem_.find(key);
  struct stat st {};
  if (it != mem_.end()) {
    if (it->second.seen == mem_changes_) return it->second.memory;
    // A test may have removed or replaced the file: map the one that is there now.
    const Memory& m = *it->second.memory;
    if (::stat(m.path().c_str(), &st) == 0 && m.same_file(st.st_dev, st.st_ino)) {
      it->second.seen = mem_changes_;
      return it->second.memory;
    }
    mem_.erase(it);
  }
  const std::string path = file(memory_name(number_, station, type));
  // The folder may have been removed since (tests clear it between cases).
  if (!dir_.empty()) ::mkdir(dir_.c_str(), 0700);
  auto m = Memory::map(path);
  if (!m) return nullptr;
  // Mappings still in use by another call stay alive through their shared pointer.
  if (mem_.size() >= kMaxMappingsPerPort) mem_.clear();
  mem_[key] = Mapped{m, mem_changes_};
  return m;
}

void Port::log(const std::string& line) {
  std::lock_guard lock(m_);
  if (!ctl_.log) return;
  const std::string& path = log_path_;
  struct stat on_disk {
  }, open_file{};
  if (log_fd_ >= 0 && (::stat(path.c_str(), &on_disk) != 0 || ::fstat(log_fd_, &open_file) != 0 ||
                       on_disk.st_dev != open_file.st_dev || on_disk.st_ino != open_file.st_ino)) {
    ::close(log_fd_);
    log_fd_ = -1;
  }
  if (log_fd_ < 0 && !dir_.empty()) ::mkdir(dir_.c_str(), 0700);
  if (log_fd_ < 0) log_fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd_ < 0) return;
  std::string out = line + "\n";
  // One write per line, so the lines of calls made at the same time never interleave.
  if (::write(log_fd_, out.data(), out.size()) < 0) return;
  if (::fstat(log_fd_, &open_file) == 0 && open_file.st_size > ctl_.logMax) {
    ::rename(path.c_str(), (path + ".1").c_str());
    ::close(log_fd_);
    log_fd_ = -1;
  }
}

int port_from_file_name(const std::string& name) {
  std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  for (const char* prefix : {"sim_drv_p", "drv_p"}) {
    const size_t plen = std::strlen(prefix);
    if (base.compare(0, plen, prefix) != 0) continue;
    size_t i = plen;
    int n = 0;
    while (i < base.size() && base[i] >= '0' && base[i] <= '9' && i - plen < 3)
      n = n * 10 + (base[i++] - '0');
    // A driver a container unpacks is loaded as its container's name + ".bak".
    if (i == plen || n > 255 ||
        (base.compare(i, std::string::npos, ".so") != 0 &&
         base.compare(i, std::string::npos, ".so.bak") != 0))
      return -1;
    return n;
  }
  return -1;
}

Driver& Driver::get() {
  static Driver d;
  return d;
}

Driver::Driver() {
  // The port comes from the name this copy was loaded under; no record of the calls holds it.
  Dl_info info{};
  int n = -1;
  if (::dladdr(reinterpret_cast<void*>(&port_from_file_name), &info) != 0 && info.dli_fname != nullptr)
    n = port_from_file_name(info.dli_fname);
  file_port_ = n < 0 ? 0 : n;
}

Port& Driver::port_number(int number) {
  std::lock_guard lock(m_);
  auto& p = ports_[number];
  if (!p) p = std::make_unique<Port>(number);
  return *p;
}

Port& Driver::port(const DrvPortInfo* info) {
  int number = file_port_;
  {
    std::lock_guard lock(m_);
    if (auto it = bound_.find(info); info != nullptr && it != bound_.end()) number = it->second;
  }
  return port_number(number);
}

void Driver::bind(const DrvPortInfo* info, int number) {
  if (info == nullptr) return;
  std::lock_guard lock(m_);
  bound_[info] = number;
}

}  // namespace sim_plc
