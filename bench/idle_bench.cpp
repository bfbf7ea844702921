// The demo panel left alone: the share of a core that gui and datahub take while nothing happens.
// servo boots the demo on the tests' simulated board with the simulated PLC at its own pace (that
// of a serial line, without call log); once the base screen is painted and the start-up has
// settled, each repetition watches a window of 30 s. Reported as the counters gui_cpu_percent and
// datahub_cpu_percent: the CPU time of all the program's threads over the window's real time.
// Beside it, the cadence alone: a process that keeps only the pauses and polls of gui's idle
// threads and does nothing else, what any gui with that cadence costs on this machine at least.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using gui_program_test::DemoRun;

constexpr auto kWindow = 30s;
// After the screen is painted: the start-up's own work (fonts, first reads) is over.
constexpr auto kSettle = 5s;

const gui_program_test::DemoPrograms kPrograms{SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER,
                                               MACRO_SIM};

// The pid servo names on its console for a program it started ("./gui started, pid=N"); 0 for none.
pid_t startedPid(const std::string& console, const std::string& program) {
  const std::string mark = "./" + program + " started, pid=";
  const size_t at = console.rfind(mark);
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(console.c_str() + at + mark.size()));
}

// User and system CPU time of every thread of a process so far, in clock ticks; nullopt once it
// has gone.
std::optional<long long> cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces: the fields count from behind its closing one (the
  // third field, the state, comes first there; utime and stime are the 14th and 15th).
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string f;
  long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> f; ++n) {
    if (n == 14) utime = std::atoll(f.c_str());
    if (n == 15) stime = std::atoll(f.c_str());
  }
  if (!fields) return std::nullopt;
  return utime + stime;
}

// The share of a core, in %, that each process took over one window, and the window's length;
// nullopt when one of them had gone by its end.
struct Window {
  std::vector<double> percent;
  double seconds = 0;
};
std::optional<Window> watchWindow(std::initializer_list<pid_t> pids) {
  std::vector<std::optional<long long>> before;
  for (pid_t p : pids) before.push_back(cpuTicks(p));
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kWindow);
  Window w;
  w.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  size_t i = 0;
  for (pid_t p : pids) {
    const auto after = cpuTicks(p);
    if (!before[i] || !after) return std::nullopt;
    w.percent.push_back(100.0 * static_cast<double>(*after - *before[i]) * tick / w.seconds);
    ++i;
  }
  return w;
}

struct IdlePanel {
  DemoRun demo;
  pid_t gui = 0, datahub = 0;
  std::string error;

  void boot() {
    demo.plcSettings = sim_plc::line_control();
    if (!demo.boot(kPrograms, false, &error)) return;
    if (!demo.showsState(demo::kLampPlc0, 0, 30s)) {
      error = "the base screen was never painted";
      return;
    }
    std::this_thread::sleep_for(kSettle);
    const std::string c = demo.console();
    gui = startedPid(c, "gui");
    datahub = startedPid(c, "datahub");
    if (gui <= 0 || datahub <= 0) error = "servo named no pid of gui or datahub:\n" + c;
  }
};

IdlePanel* g_panel = nullptr;

// The cadence of gui's threads on the idle demo, with no work in between: the main loop's 10 ms
// pause a turn; the block communication's request, answer and 10 ms pause for each of the base
// screen's two slices and 20 ms a pass; the background sampler's 10 ms turns with one request a
// 95 ms tick. The requests go over loopback TCP to a peer process that answers each at once, with
// the sizes the demo's slices ask and answer.
constexpr auto kTick = 95ms;
struct Slice {
  size_t ask, answer;
};
constexpr std::array<Slice, 2> kSlices{{{173, 92}, {45, 25}}};
constexpr Slice kSample{28, 14};

// One request and its answer; false once the peer has gone.
bool exchange(int fd, const Slice& s) {
  std::array<char, 256> b{};
  if (::send(fd, b.data(), s.ask, MSG_NOSIGNAL) != static_cast<ssize_t>(s.ask)) return false;
  size_t got = 0;
  while (got < s.answer) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1600) != 1) return false;
    const ssize_t n = ::recv(fd, b.data(), s.answer - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The peer: every request answered with the answer of its size.
[[noreturn]] void answerAll(int listener) {
  const int fd = ::accept(listener, nullptr, nullptr);
  std::array<char, 256> b{};
  for (;;) {
    const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
    if (n <= 0) ::_exit(0);
    size_t answer = kSample.answer;
    for (const Slice& s : kSlices)
      if (static_cast<size_t>(n) == s.ask) answer = s.answer;
    if (::send(fd, b.data(), answer, MSG_NOSIGNAL) != static_cast<ssize_t>(answer)) ::_exit(0);
  }
}

int connectTo(const sockaddr_in& at) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) ::_exit(1);
  return fd;
}

// withLoop false: the polls of the PLC alone, as if the main loop cost nothing.
[[noreturn]] void keepTheCadence(const sockaddr_in& peer, bool withLoop) {
  const int blocks = connectTo(peer), samples = connectTo(peer);
  std::thread([blocks] {
    for (;;) {
      for (const Slice& s : kSlices) {
        if (!exchange(blocks, s)) ::_exit(0);
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(20ms);
    }
  }).detach();
  std::thread([samples] {
    auto next = Clock::now() + kTick;
    for (;;) {
      std::this_thread::sleep_for(10ms);
      if (Clock::now() < next) continue;
      next += kTick;
      if (!exchange(samples, kSample)) ::_exit(0);
    }
  }).detach();
  for (;;) ::usleep(withLoop ? 10000 : 1000000);
}

struct Cadence {
  pid_t peer = 0, cadence = 0;
  explicit Cadence(bool withLoop) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 2) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
      return;
    peer = ::fork();
    if (peer == 0) {
      // Two connections: the block communication's and the sampler's, answered side by side.
      if (::fork() == 0) answerAll(listener);
      answerAll(listener);
    }
    ::close(listener);
    cadence = ::fork();
    if (cadence == 0) keepTheCadence(at, withLoop);
  }
  ~Cadence() {
    for (const pid_t p : {cadence, peer})
      if (p > 0) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
      }
  }
};

void BM_IdleDemo(benchmark::State& state) {
  if (!g_panel->error.empty()) {
    for (auto _ : state) {
      state.SkipWithError(g_panel->error.c_str());
      break;
    }
    return;
  }
  double gui = 0, datahub = 0;
  for (auto _ : state) {
    const auto w = watchWindow({g_panel->gui, g_panel->datahub});
    // A program that ended (or was started again under another pid) was not idle.
    if (!w || startedPid(g_panel->demo.console(), "gui") != g_panel->gui ||
        startedPid(g_panel->demo.console(), "datahub") != g_panel->datahub) {
      state.SkipWithError("gui or datahub ended during the window");
      break;
    }
    gui = w->percent[0];
    datahub = w->percent[1];
    state.SetIterationTime(w->seconds);
  }
  state.counters["gui_cpu_percent"] = gui;
  state.counters["datahub_cpu_percent"] = datahub;
}
BENCHMARK(BM_IdleDemo)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_CadenceAlone(benchmark::State& state) {
  const Cadence run(state.range(0) != 0);
  if (run.peer <= 0 || run.cadence <= 0) {
    for (auto _ : state) {
      state.SkipWithError("the cadence's processes did not start");
      break;
    }
    return;
  }
  std::this_thread::sleep_for(1s);
  double cpu = 0;
  for (auto _ : state) {
    const auto w = watchWindow({run.cadence});
    if (!w) {
      state.SkipWithError("the cadence ended during the window");
      break;
    }
    cpu = w->percent[0];
    state.SetIterationTime(w->seconds);
  }
  state.counters["cpu_percent"] = cpu;
}
// loop:1 the whole cadence; loop:0 the block communication's and the sampler's polls alone.
BENCHMARK(BM_CadenceAlone)
    ->ArgName("loop")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  IdlePanel panel;
  panel.boot();
  if (!panel.error.empty()) std::fprintf(stderr, "bench_idle: %s\n", panel.error.c_str());
  g_panel = &panel;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_panel = nullptr;
  return 0;
}
