// The demo panel left alone: the share of a core that gui and datahub take while nothing happens.
// servo boots the demo on the tests' simulated board with the simulated PLC at its own pace (that
// of a serial line, without call log); once the base screen is painted and the start-up has
// settled, each repetition watches a window of 30 s. Reported as the counters gui_cpu_percent and
// datahub_cpu_percent: the CPU time of all the program's threads over the window's real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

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

void BM_IdleDemo(benchmark::State& state) {
  if (!g_panel->error.empty()) {
    for (auto _ : state) {
      state.SkipWithError(g_panel->error.c_str());
      break;
    }
    return;
  }
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double gui = 0, datahub = 0;
  for (auto _ : state) {
    const auto g0 = cpuTicks(g_panel->gui), d0 = cpuTicks(g_panel->datahub);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kWindow);
    const auto g1 = cpuTicks(g_panel->gui), d1 = cpuTicks(g_panel->datahub);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // A program that ended (or was started again under another pid) was not idle.
    if (!g0 || !g1 || !d0 || !d1 || startedPid(g_panel->demo.console(), "gui") != g_panel->gui ||
        startedPid(g_panel->demo.console(), "datahub") != g_panel->datahub) {
      state.SkipWithError("gui or datahub ended during the window");
      break;
    }
    gui = 100.0 * static_cast<double>(*g1 - *g0) * tick / seconds;
    datahub = 100.0 * static_cast<double>(*d1 - *d0) * tick / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["gui_cpu_percent"] = gui;
  state.counters["datahub_cpu_percent"] = datahub;
}
BENCHMARK(BM_IdleDemo)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
