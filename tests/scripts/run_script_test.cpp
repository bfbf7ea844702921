// The run command as a person uses it: scripts/run.sh boots the panel on a board of its own with the
// programs of this build. However servo ends, nothing of it is left once the command has ended; and
// two panels started at once on one machine each get ports of their own.
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/hmi_package.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/support/board_dir.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::gone;
using test_support::waitFor;

// The number after the first `key` in text, or -1.
long numberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + key.size());
}

// The pids of processes whose environment names this board.
std::vector<pid_t> programsOnBoard(const std::string& board) {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), {});
    if (env.find(std::string("PANEL_ROOT=") + board + '\0') != std::string::npos)
      out.push_back(std::stoi(name));
  }
  return out;
}

// The process that holds the listening TCP socket of `port`, among `candidates`; -1 when none.
pid_t listenerOf(uint16_t port, const std::vector<pid_t>& candidates) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line, inode;
  std::getline(tcp, line);
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string sl, local, remote, state, queues, timer, retr, uid, timeout;
    f >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) break;
    inode.clear();
  }
  if (inode.empty()) return -1;
  for (pid_t p : candidates) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(p) + "/fd", ec))
      if (fs::read_symlink(fd.path(), ec).string() == "socket:[" + inode + "]") return p;
  }
  return -1;
}

// One run of the command on a board of its own, in a session of its own (so that a signal for it
// reaches nobody else), with its output in a file.
class PanelRun {
 public:
  PanelRun(const std::string& dir, const std::string& claims, const std::vector<std::string>& extra = {})
      : board_(dir + "/board"), out_(dir + "/run.out") {
    std::vector<std::string> args{"bash", RUN_SCRIPT, board_, "--no-build"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0 || null < 0) _exit(127);
      dup2(null, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      unsetenv("PANEL_ROOT");
      setenv("PANEL_BUILD_DIR", BUILD_DIR, 1);
      setenv("PANEL_RUN_CLAIMS", claims.c_str(), 1);
      execv("/bin/bash", argv.data());
      _exit(127);
    }
  }
  ~PanelRun() {
    if (pid_ > 0 && !status_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string out() const {
    std::ifstream in(out_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Up when datahub has said where it listens and taken its first connection.
  bool up() {
    if (!waitFor([&] { return out().find("datahub: at most") != std::string::npos; }, 60s)) return false;
    const std::string o = out();
    servo = pid_t(numberAfter(o, "servo pid "));
    datahub = pid_t(numberAfter(o, "Datahub: pid="));
    shmid = int(numberAfter(o, "\nshmid="));
    semid = int(numberAfter(o, "\nsemid="));
    port = uint16_t(numberAfter(o, "PORT="));
    datahub_it::Client c;
    return servo > 0 && datahub > 0 && shmid >= 0 && semid >= 0 && c.connect(port, 10s);
  }
  // The command's exit status once it ended by itself within `timeout`.
  std::optional<int> ended(std::chrono::milliseconds timeout) {
    waitFor(
        [&] {
          int st = 0;
          if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
          return status_.has_value();
        },
        timeout);
    return status_;
  }
  pid_t command() const { return pid_; }
  const std::string& board() const { return board_; }

  pid_t servo = -1, datahub = -1;
  int shmid = -1, semid = -1;
  uint16_t port = 0;

 private:
  std::string board_, out_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    fs::create_directories(dir_ + "/claims");
  }
  std::string place(const std::string& name) {
    fs::create_directories(dir_ + "/" + name);
    return dir_ + "/" + name;
  }
  void expectNothingLeft(PanelRun& r) {
    shmid_ds sd{};
    EXPECT_EQ(::shmctl(r.shmid, IPC_STAT, &sd), -1) << "segment " << r.shmid << "\n" << r.out();
    EXPECT_EQ(::semctl(r.semid, 0, GETVAL), -1) << "semaphore " << r.semid;
    EXPECT_TRUE(waitFor([&] { return gone(r.servo) && gone(r.datahub); }, 5s));
    EXPECT_TRUE(programsOnBoard(r.board()).empty());
  }
  test_support::BoardDir folder_{"panel_run"};
  std::string dir_;
};

// servo ended by a hang-up, a quit or a crash: once the command has ended, no segment, no semaphore
// and no program of the board is left.
TEST_F(RunScript, NothingIsLeftHoweverServoEnds) {
  for (int sig : {SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    PanelRun r(place(std::string("sig") + std::to_string(sig)), dir_ + "/claims");
    ASSERT_TRUE(r.up()) << r.out();
    ASSERT_EQ(::kill(r.servo, sig), 0);
    ASSERT_TRUE(r.ended(30s)) << r.out();
    expectNothingLeft(r);
    if (sig != SIGSEGV) {
      EXPECT_NE(r.out().find("servo: stopped"), std::string::npos) << r.out();
    }
  }
}

// The run command for a set time: servo starts datahub and gui, misses only pixrelay, and gui runs
// the demo project until servo stops it at the end; nothing is left afterwards.
TEST_F(RunScript, BootsDatahubAndGuiForTheWholeRun) {
  PanelRun r(place("timed"), dir_ + "/claims", {"--seconds", "20"});
  ASSERT_TRUE(r.up()) << r.out();
  ASSERT_TRUE(r.ended(90s)) << r.out();
  EXPECT_TRUE(WIFEXITED(*r.ended(0s)) && WEXITSTATUS(*r.ended(0s)) == 0) << r.out();
  const std::string out = r.out();
  const long gui = numberAfter(out, "./gui started, pid=");
  EXPECT_GT(gui, 0) << out;
  EXPECT_GT(numberAfter(out, "./datahub started, pid="), 0) << out;
  const std::string pixrelay = "./pixrelay: cannot start";
  const size_t missing = out.find(pixrelay);
  ASSERT_NE(missing, std::string::npos) << out;
  EXPECT_EQ(out.find(": cannot start"), missing + pixrelay.size() - std::string(": cannot start").size())
      << out;
  EXPECT_EQ(out.find(": cannot start", missing + pixrelay.size()), std::string::npos) << out;
  EXPECT_EQ(out.find("./gui started", out.find("./gui started") + 1), std::string::npos) << "gui restarted\n"
                                                                                         << out;
  // servo ends the gui it started first when the time is up.
  const size_t stopping = out.find("servo: stopping");
  ASSERT_NE(stopping, std::string::npos) << out;
  EXPECT_NE(out.find("\npid=" + std::to_string(gui) + "\n", stopping), std::string::npos) << out;
  expectNothingLeft(r);
}

// Two panels started at once: each datahub listens on a port of its own, and each command ends its
// own panel when it is told to end.
TEST_F(RunScript, TwoPanelsAtOnceEachAnswerOnTheirOwnPorts) {
  PanelRun a(place("a"), dir_ + "/claims"), b(place("b"), dir_ + "/claims");
  ASSERT_TRUE(a.up()) << a.out();
  ASSERT_TRUE(b.up()) << b.out();
  EXPECT_NE(a.port, b.port);
  EXPECT_EQ(listenerOf(a.port, {a.datahub, b.datahub}), a.datahub) << a.out();
  EXPECT_EQ(listenerOf(b.port, {a.datahub, b.datahub}), b.datahub) << b.out();
  for (PanelRun* r : {&a, &b}) {
    datahub_it::Client c;
    ASSERT_TRUE(c.connect(r->port));
    std::optional<datahub_it::Bytes> ans =
        c.ask(regpack::encodeRequest(regpack::Request::list(2, std::vector<VRegAddr>(1))));
    ASSERT_TRUE(ans);
    EXPECT_EQ(*ans, regpack::encodeAnswer(regpack::Answer::ack(regpack::REG_UNREGISTER)));
  }
  const std::string both = a.out() + b.out();
  EXPECT_NE(both.find("Ports 4660/4661 are taken on this machine"), std::string::npos) << both;
  // The command passes on what it is sent.
  for (PanelRun* r : {&a, &b}) {
    ASSERT_EQ(::kill(r->command(), SIGTERM), 0);
    ASSERT_TRUE(r->ended(30s)) << r->out();
    expectNothingLeft(*r);
  }
}

// The run command makes the demo a package beside the board, as pclink pack makes it from the work
// folder's project, drivers, macro and font, names the commands that download it and puts it on the
// board's USB disk 1; and it boots with an empty var/: the page and picture of an earlier session on
// the board are gone.
TEST_F(RunScript, LeavesTheDemoPackageAndBootsWithAnEmptyVar) {
  const std::string dir = place("package");
  fs::create_directories(dir + "/board/var");
  std::ofstream(dir + "/board/var/index.html") << "<img src=\"hmi.jpg\">";
  std::ofstream(dir + "/board/var/hmi.jpg") << "an earlier session's picture";
  PanelRun r(dir, dir_ + "/claims");
  ASSERT_TRUE(r.up()) << r.out();
  EXPECT_TRUE(fs::is_empty(r.board() + "/var"));

  const std::string pkgPath = r.board() + "/demo.pkg";
  EXPECT_NE(r.out().find("download && "), std::string::npos) << r.out();
  EXPECT_NE(r.out().find(" download " + pkgPath + "\n"), std::string::npos) << r.out();
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  };
  const std::vector<uint8_t> pkg = bytes(pkgPath);
  const PkgReader reader = PkgReader::memory(pkg);
  ASSERT_EQ(reader.projectCount(), 1u);
  const auto project = reader.project(0);
  ASSERT_TRUE(project);
  ASSERT_TRUE(project->dataInside(pkg.size()));
  auto member = [&](uint32_t at, uint32_t size) {
    return std::vector<uint8_t>(pkg.begin() + at, pkg.begin() + at + size);
  };
  const std::string work = r.board() + "/work/";
  EXPECT_TRUE(member(project->table.hmiOffset, project->table.hmiSize) == bytes(work + "HMI0.hmi"));
  ASSERT_EQ(project->drivers.size(), 2u);
  for (const PkgDriverRow& d : project->drivers) {
    const std::string n = std::to_string(d.number);
    EXPECT_TRUE(member(d.drvOffset, d.drvSize) == bytes(work + "drv_p" + n + ".so")) << n;
    EXPECT_TRUE(member(d.simOffset, d.simSize) == bytes(work + "sim_drv_p" + n + ".so")) << n;
  }
  ASSERT_EQ(project->macros.size(), 1u);
  EXPECT_EQ(project->macros[0].number, 7);
  EXPECT_TRUE(member(project->macros[0].offset, project->macros[0].size) == bytes(work + "macro_7.so"));
  EXPECT_TRUE(project->withFonts);
  EXPECT_EQ(project->fonts.size(), fs::exists(work + "font_1.ttf") ? 1u : 0u);
  for (const PkgFontRow& f : project->fonts)
    EXPECT_TRUE(member(f.offset, f.size) == bytes(work + "font_" + std::to_string(f.number) + ".ttf"));
  // USB disk 1 for the file browser holds the package and a recipe file, and gui's disk watcher
  // mounts it at /disk/usb1.
  EXPECT_TRUE(bytes(r.board() + "/media/sda1/projects/demo.pkg") == pkg);
  EXPECT_TRUE(fs::exists(r.board() + "/media/sda1/recipes/line1/mix.rcp"));
  EXPECT_TRUE(waitFor([&] { return fs::is_symlink(r.board() + "/disk/usb1"); }, 60s)) << r.out();

  ASSERT_EQ(::kill(r.command(), SIGTERM), 0);
  ASSERT_TRUE(r.ended(30s)) << r.out();
  expectNothingLeft(r);
}

}  // namespace
