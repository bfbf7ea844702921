// A block read of 12 addresses of 10 words each, relayed by command 85 over UDP on loopback through
// servo (launched on a simulated board of the tests' launcher fixture, where it starts the real
// datahub) beside the same RegPack request sent straight to that datahub over TCP. Reported: the
// median round trip of each (five repetitions).
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/support/launcher_fixture.h"
#include "tools/pclink/pclink_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes block_read() {
  std::vector<VRegAddr> as;
  for (int i = 0; i < 12; ++i) {
    VRegAddr a;
    a.addrUnit = 2;
    a.elemBytes = 2;
    a.regType = 255;
    a.address = uint32_t(100 + 10 * i);
    a.count = 10;
    as.push_back(a);
  }
  return regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, as));
}

struct Panel {
  test_support::LauncherBoard board;
  pid_t servo = -1;
  uint16_t port = 0;
  std::unique_ptr<pclink::Client> client;

  bool start(std::string* error) {
    port = test_support::freeLoopbackPort(SOCK_DGRAM);
    test_support::LauncherOptions o;
    o.board.pcLinkPort = port;
    for (ComPortRecord& p : o.ports) p.driverNo = ComPortRecord::kNoDriver;
    if (!board.setUp(o, error)) return false;
    std::error_code ec;
    std::filesystem::copy_file(DATAHUB_PROGRAM, board.workDir() + "/datahub",
                               std::filesystem::copy_options::overwrite_existing, ec);
    servo = board.startProgram(SERVO_PROGRAM, 0);
    if (ec || servo <= 0 || !datahub_it::listens(board, 20s)) {
      *error = "servo did not start datahub:\n" + board.console(servo);
      return false;
    }
    auto t = pclink::openUdp("127.0.0.1", port, error);
    if (!t) return false;
    client = std::make_unique<pclink::Client>(std::move(t), 3000);
    return true;
  }
};
Panel* g_panel = nullptr;

void BM_RelayedThroughServo(benchmark::State& state) {
  const Bytes request = pclink::relayRequest({127, 0, 0, 1}, g_panel->board.datahubPort(), block_read());
  for (auto _ : state) {
    const auto a = g_panel->client->ask(request);
    const auto r = a ? pclink::decodeRelay(*a) : std::nullopt;
    if (!r || r->answer.empty()) {
      state.SkipWithError("no relayed answer");
      break;
    }
  }
}

void BM_Straight(benchmark::State& state) {
  datahub_it::Client c;
  if (!c.connect(g_panel->board.datahubPort())) {
    state.SkipWithError("no connection");
    return;
  }
  const Bytes request = block_read();
  for (auto _ : state) {
    if (!c.ask(request)) {
      state.SkipWithError("no answer");
      break;
    }
  }
}

BENCHMARK(BM_RelayedThroughServo)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Straight)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Panel panel;
  std::string error;
  if (!panel.start(&error)) {
    std::fprintf(stderr, "bench_relay: %s\n", error.c_str());
    return 1;
  }
  g_panel = &panel;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_panel = nullptr;
  panel.client.reset();
  panel.board.stopProgram(panel.servo);
  panel.board.tearDown();
  return 0;
}
