/*
 * Makes and removes what a panel program expects from its launcher: the board folder, the shared
 * memory segment, the semaphore, and the start itself with a console log. Setting up begins with a
 * teardown, so one object can be used again, and a failure part-way leaves its ids and paths in
 * the members for the next teardown. The ids are also kept in a process-wide register, whose
 * destructor removes what is left at exit. A started pid counts as running until it is reaped or
 * given up, and stopping is built on the same polling wait.
 */
#include "tests/support/launcher_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/board.h"
#include "plugins/sim_plc/sim_plc_control.h"

namespace fs = std::filesystem;

namespace test_support {

namespace {

// The process's temporary folder and the IPC objects still alive. Whatever a test could not
// remove (it called exit, say) goes when the process ends; a forked child never cleans up for its
// parent.
struct ProcessLeftovers {
  // Taken when the register is first used; a fork copies the value, so in the child it differs
  // from getpid().
  pid_t owner = getpid();
  std::string base;
  std::mutex m;
  std::set<int> shm;
  std::set<int> sem;

  ~ProcessLeftovers() {
    if (getpid() != owner) return;
    for (int id : shm) ShareMemSeg::removeSegment(id);
    for (int id : sem) ShareMemSem::remove(id);
    std::error_code ec;
    if (!base.empty()) fs::remove_all(base, ec);
  }
};

ProcessLeftovers& leftovers() {
  // Built on the first call and destroyed at a normal exit, but not by _exit.
  static ProcessLeftovers l;
  return l;
}

// One folder per process (see LauncherBoard); made on first use.
std::string processBase(std::string* error) {
  ProcessLeftovers& l = leftovers();
  std::lock_guard lock(l.m);
  if (l.base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X in place, so tmpl
    // then holds the real name.
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/panel_launcher.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      *error = "mkdtemp " + tmpl + ": " + std::strerror(errno);
      return {};
    }
    // With TMPDIR=/tmp/ the name would contain "//"; the normal form drops it, as setUp compares
    // the root as text.
    l.base = fs::path(tmpl).lexically_normal().string();
  }
  return l.base;
}

// The result is false in every case, so callers can write "return fail(...)"; a null error just
// drops the text.
bool fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

std::string sysFail(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice. The socket is closed
// again, so the port is not reserved and another process can take it before it is used.
uint16_t freeLoopbackPort(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

bool LauncherBoard::setUp(const LauncherOptions& options, std::string* error) {
  tearDown();
  std::string why;
  const std::string base = processBase(&why);
  if (base.empty()) return fail(error, why);
  root_ = base + "/board";

  // The platform layer takes PANEL_ROOT once; it must be ours from the first call on.
  setenv("PANEL_ROOT", root_.c_str(), 1);
  if (board::root() != root_) {
    return fail(error,
                "PANEL_ROOT was read as \"" + board::root() + "\" before the fixture set it to " + root_);
  }
  std::error_code ec;
  // The path is the same for each board of the process, so anything left there goes before the new
  // one is made.
  fs::remove_all(root_, ec);
  if (!board_tool::makeBoard(root_, options.board, &why)) return fail(error, "board: " + why);
  // The new board may differ from the previous one at this path, for example in its model.
  board::reload_settings();
  if (!sim_plc::SimPlc(root_).set_all_ports_control(options.plc))
    return fail(error, "plc/all.ctl not written");

  shmid_ = ShareMemSeg::createSegment(0600);
  if (shmid_ < 0) return fail(error, sysFail("shmget"));
  semid_ = ShareMemSem::create(0600);
  {
    // Registered before semid_ is checked, so that a segment whose semaphore failed is also
    // removed at exit.
    ProcessLeftovers& l = leftovers();
    std::lock_guard lock(l.m);
    l.shm.insert(shmid_);
    if (semid_ >= 0) l.sem.insert(semid_);
  }
  if (semid_ < 0) return fail(error, sysFail("semget"));
  sem_ = ShareMemSem(semid_);
  attach_ = ShareMemAttach::attach(shmid_);
  if (!attach_) return fail(error, sysFail("shmat"));
  // seg_ works on the bytes that attach_ maps, so attach_ has to outlive it.
  seg_ = ShareMemSeg::format(attach_->bytes());
  if (!seg_) return fail(error, "segment smaller than ShareMemSeg");

  datahub_port_ = options.datahubPort != 0 ? options.datahubPort : freeLoopbackPort();
  if (datahub_port_ == 0) return fail(error, "no free loopback port");
  {
    ShareMemLock lock(sem_);
    if (!lock.held()) return fail(error, sysFail("semop"));
    seg_->setDatahubPort(datahub_port_);
    seg_->setPorts(options.ports);
  }

  if (options.enterWorkDir) {
    // Remembered for tearDown; it stays empty when the working directory is not changed, and then
    // nothing is restored.
    old_cwd_ = fs::current_path(ec).string();
    fs::current_path(workDir(), ec);
    if (ec) return fail(error, "chdir " + workDir() + ": " + ec.message());
  }
  return true;
}

void LauncherBoard::tearDown() {
  while (!running_.empty()) stopProgram(*running_.begin(), SIGKILL, std::chrono::seconds(2));
  consoles_.clear();
  // The view goes before the mapping it points into.
  seg_.reset();
  attach_.reset();
  ProcessLeftovers& l = leftovers();
  if (shmid_ >= 0) {
    // By now the started programs are stopped and this process has detached, so no mapping of
    // theirs keeps the removed segment alive.
    ShareMemSeg::removeSegment(shmid_);
    std::lock_guard lock(l.m);
    l.shm.erase(shmid_);
  }
  if (semid_ >= 0) {
    ShareMemSem::remove(semid_);
    std::lock_guard lock(l.m);
    l.sem.erase(semid_);
  }
  shmid_ = semid_ = -1;
  sem_ = ShareMemSem();
  std::error_code ec;
  // Leave the work folder before it is deleted, or the process would stand in a directory that no
  // longer exists.
  if (!old_cwd_.empty()) fs::current_path(old_cwd_, ec);
  old_cwd_.clear();
  if (!root_.empty()) fs::remove_all(root_, ec);
  // An empty root makes powerOn and startProgram refuse until the next setUp.
  root_.clear();
  started_ = 0;
}

bool LauncherBoard::powerOn(std::string* error) const {
  if (root_.empty()) return fail(error, "no board");
  return board_tool::powerOn(root_, error);
}

std::string LauncherBoard::consolePath(pid_t pid) const {
  auto it = consoles_.find(pid);
  return it == consoles_.end() ? std::string() : it->second;
}

std::string LauncherBoard::console(pid_t pid) const {
  const std::string p = consolePath(pid);
  if (p.empty()) return {};
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

pid_t LauncherBoard::startProgram(const std::string& program, int mode,
                                  const std::vector<std::string>& extra) {
  if (root_.empty() || program.empty()) return -1;
  const std::string name = fs::path(program).filename().string();
  // The counter runs over all programs of this board, so repeated starts keep separate logs: servo
  // started first and third writes console.servo.1.txt and console.servo.3.txt.
  const std::string log = path("log/console." + name + "." + std::to_string(++started_) + ".txt");
  std::vector<std::string> args{program, std::to_string(mode), std::to_string(shmid_),
                                std::to_string(semid_)};
  args.insert(args.end(), extra.begin(), extra.end());
  // These pointers lead into the strings of args, which must not change before the exec. All
  // allocation is done ahead of the fork.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string work = workDir();

  std::error_code ec;
  fs::create_directories(path("log"), ec);
  // Close-on-exec drops this descriptor in the program; the copies that dup2 makes as 1 and 2 do
  // not inherit the flag and stay open.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. Its own process group, so that stopping it
    // also stops whatever it started.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // The chdir comes first so that a relative program name is looked up in the work folder. execv
    // returns only on failure, which leads to the message below.
    if (chdir(work.c_str()) == 0) execv(argv[0], argv.data());
    static const char msg[] = "launcher fixture: cannot start the program\n";
    (void)!write(2, msg, sizeof msg - 1);
    // _exit skips the static destructors and the output buffers copied from the parent; 127 is the
    // shell's status for a command not found.
    _exit(127);
  }
  close(out);
  if (pid < 0) return -1;
  setpgid(pid, pid);  // also from here, so the group exists before the first stop
  consoles_[pid] = log;
  running_.insert(pid);
  return pid;
}

std::optional<int> LauncherBoard::waitProgram(pid_t pid, std::chrono::milliseconds timeout) {
  if (running_.count(pid) == 0) return std::nullopt;
  // The deadline is tested after each attempt, so a timeout of 0 still checks once.
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // An interrupted call is tried again; any other error means there is nothing to wait for, and
    // the result is -1.
    if (r == pid || (r < 0 && errno != EINTR)) {
      // Whatever the program left in its group goes with it.
      kill(-pid, SIGKILL);
      // From here on the pid is refused, as the system may give the number to another process.
      running_.erase(pid);
      return r == pid ? status : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int LauncherBoard::stopProgram(pid_t pid, int sig, std::chrono::milliseconds grace) {
  if (running_.count(pid) == 0) return -1;
  // The negative pid reaches the whole group, the second call the program itself even if it is not
  // in that group.
  kill(-pid, sig);
  kill(pid, sig);
  if (auto status = waitProgram(pid, grace)) return *status;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  if (auto status = waitProgram(pid, std::chrono::seconds(5))) return *status;
  // Given up even though it was not reaped, so that tearDown's loop over running_ comes to an end.
  running_.erase(pid);
  return -1;
}

void LauncherFixture::SetUp() {
  std::string error;
  // After a fatal failure here gtest skips the test body but still calls TearDown, which removes
  // what was made so far.
  ASSERT_TRUE(board_.setUp(options(), &error)) << error;
}

void LauncherFixture::TearDown() { board_.tearDown(); }

}  // namespace test_support
