// The run script's supervision of a panel on a board: the ports it claims on this machine and the
// clean-up after servo ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/board/board_tool.h"

namespace fs = std::filesystem;

namespace board_tool {

namespace {

bool fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

bool alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string claimFile(const std::string& claims, const char* proto, unsigned port) {
  return claims + "/" + proto + "-" + std::to_string(port);
}

int claimOwner(const std::string& path) {
  std::ifstream in(path);
  int pid = 0;
  return in >> pid ? pid : 0;
}

// The local ports of the sockets in /proc/net/<table> (and its IPv6 twin); TCP only those that
// listen (state 0A).
bool socketHas(const char* table, bool listenOnly, unsigned port) {
  for (const std::string& name : {std::string(table), std::string(table) + "6"}) {
    std::ifstream in("/proc/net/" + name);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string slot, local, remote, state;
      if (!(row >> slot >> local >> remote >> state)) continue;
      const size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
      if (!listenOnly || state == "0A") return true;
    }
  }
  return false;
}

// Taken: a live process other than `pid` claimed it, or a socket of this machine has it.
bool portTaken(const std::string& claims, const char* proto, unsigned port, int pid) {
  const int owner = claimOwner(claimFile(claims, proto, port));
  if (owner != 0 && owner != pid && alive(owner)) return true;
  const bool tcp = std::strcmp(proto, "tcp") == 0;
  return socketHas(tcp ? "tcp" : "udp", tcp, port);
}

bool freePort(const std::string& claims, const char* proto, unsigned first, unsigned skip, int pid,
              uint16_t* out) {
  for (unsigned p = first; p <= 0xFFFF; ++p) {
    if (p == skip || portTaken(claims, proto, p, pid)) continue;
    *out = static_cast<uint16_t>(p);
    return true;
  }
  return false;
}

bool writeClaim(const std::string& path, int pid) {
  std::ofstream out(path, std::ios::trunc);
  out << pid << "\n";
  return static_cast<bool>(out.flush());
}

// The number right behind `prefix` at the start of a line of the console file (the first such
// line, or the last when `last`); -1 when there is none.
int consoleNumber(const std::string& console, const std::string& prefix, bool last) {
  std::ifstream in(console);
  std::string line;
  int found = -1;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = line.c_str() + prefix.size();
    if (*digits < '0' || *digits > '9') continue;
    found = std::atoi(digits);
    if (!last) break;
  }
  return found;
}

// The pids of the programs servo names on its console as started ("./gui started, pid=N").
std::vector<int> startedPids(const std::string& console) {
  static const std::string kMark = " started, pid=";
  std::ifstream in(console);
  std::string line;
  std::vector<int> pids;
  while (std::getline(in, line)) {
    const size_t at = line.find(kMark);
    if (at == std::string::npos) continue;
    const int pid = std::atoi(line.c_str() + at + kMark.size());
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

bool consoleHasLine(const std::string& console, const std::string& prefix) {
  std::ifstream in(console);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Whether the process's environment holds exactly `entry`. A process that is ending can have its
// first thread gone while others still hold its memory (and its segments): their environment is read
// then.
bool environHas(const std::string& pidDir, const std::string& entry) {
  auto has = [&](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string var;
    bool read = false;
    while (std::getline(in, var, '\0')) {
      read = true;
      if (var == entry) return 1;
    }
    return read ? 0 : -1;  // -1: nothing to read
  };
  const int leader = has(pidDir + "/environ");
  if (leader >= 0) return leader == 1;
  std::error_code ec;
  for (const fs::directory_entry& t : fs::directory_iterator(pidDir + "/task", ec))
    if (has(t.path().string() + "/environ") == 1) return true;
  return false;
}

// Whether segment `id` still exists. Removed while a process of the board that is ending lets go of
// its memory (no longer to be seen by its environment or its maps), it lasts until that is done;
// nothing tells when, so its end is looked for a while.
bool segmentExists(int id) {
  shmid_ds ds{};
  return ::shmctl(id, IPC_STAT, &ds) == 0;
}

void awaitSegmentGone(int id, int ms) {
  for (int waited = 0; waited < ms && segmentExists(id); waited += 10) ::usleep(10000);
}

// Blocks until the killed process has ended (its memory and segments let go), at most `ms`. A
// system without process descriptors falls back to looking at /proc.
void awaitEnd(int pid, int ms) {
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return;
  }
  if (errno == ESRCH) return;
#endif
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int waited = 0; waited < ms; waited += 10) {
    std::ifstream in(stat);
    std::string pidField, comm, state;
    // Gone, or a zombie whose parent has not reaped it yet: either way it holds nothing any more.
    if (!(in >> pidField >> comm >> state) || state == "Z") return;
    ::usleep(10000);
  }
}

constexpr int kEndWaitMs = 5000;

}  // namespace

bool claimPorts(const std::string& claims, int pid, uint16_t tcpFirst, uint16_t udpFirst, PortClaim* out,
                std::string* error) {
  std::error_code ec;
  fs::create_directories(claims, ec);
  const int lock = ::open((claims + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return fail(error, "cannot open " + claims + "/lock: " + std::strerror(errno));
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  PortClaim c;
  bool ok = freePort(claims, "tcp", tcpFirst, 0x10000, pid, &c.datahub) &&
            freePort(claims, "udp", udpFirst, c.datahub, pid, &c.pclink);
  if (!ok) {
    ::close(lock);
    return fail(error, "no free port");
  }
  ok = writeClaim(claimFile(claims, "tcp", c.datahub), pid) &&
       writeClaim(claimFile(claims, "udp", c.pclink), pid);
  ::close(lock);
  if (!ok) return fail(error, "cannot write the claims in " + claims);
  *out = c;
  return true;
}

void releasePorts(const std::string& claims, const PortClaim& c) {
  ::unlink(claimFile(claims, "tcp", c.datahub).c_str());
  ::unlink(claimFile(claims, "udp", c.pclink).c_str());
}

CleanUp cleanUpBoard(const std::string& dir, const std::string& console, int exceptPid) {
  CleanUp r;
  r.servo = consoleNumber(console, "servo pid ", false);
  if (r.servo <= 0) {
    r.servo = 0;
    return r;
  }
  std::error_code ec;
  const std::string entry = "PANEL_ROOT=" + fs::absolute(dir, ec).string();
  const int self = ::getpid();
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    if (pid == self || pid == exceptPid || !environHas(e.path().string(), entry)) continue;
    if (::kill(pid, SIGKILL) == 0) r.killed.push_back(pid);
  }
  // The run has ended only once they have, and the programs servo started have (those already
  // ending by themselves are no longer seen by their environment): what they held goes with them.
  for (int pid : r.killed) awaitEnd(pid, kEndWaitMs);
  for (int pid : startedPids(console))
    if (pid != self && pid != exceptPid) awaitEnd(pid, kEndWaitMs);
  if (consoleHasLine(console, "servo: stopped")) {
    // servo removed its segment; it is gone once the programs that ended with it let go of it.
    if (const int shmid = consoleNumber(console, "shmid=", true); shmid >= 0)
      awaitSegmentGone(shmid, kEndWaitMs);
    return r;
  }
  // The segment by its creator's pid; the semaphore has none, servo names it on its console.
  std::ifstream shm("/proc/sysvipc/shm");
  std::string line;
  std::getline(shm, line);
  while (std::getline(shm, line)) {
    std::istringstream row(line);
    long key = 0;
    int id = 0, cpid = 0;
    std::string perms, size;
    if (!(row >> key >> id >> perms >> size >> cpid) || cpid != r.servo) continue;
    if (::shmctl(id, IPC_RMID, nullptr) == 0) {
      awaitSegmentGone(id, kEndWaitMs);
      r.removedSegments.push_back(id);
      r.said.push_back("removed shared memory " + std::to_string(id) + " of servo " +
                       std::to_string(r.servo));
    }
  }
  const int semid = consoleNumber(console, "semid=", true);
  if (semid >= 0 && ::semctl(semid, 0, IPC_RMID) == 0) {
    r.removedSemaphore = semid;
    r.said.push_back("removed semaphore " + std::to_string(semid) + " of servo " + std::to_string(r.servo));
  }
  return r;
}

}  // namespace board_tool
