// A block read of 12 addresses of 10 words each, relayed by command 85 over UDP on loopback through
// servo (launched on a simulated board of the tests' launcher fixture, where it starts the real
// datahub, which the simulation handshake restarts in mode 1 first) beside the same RegPack request sent
// straight to that datahub over TCP. Reported: the median round trip of each (five repetitions).
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared/pclink_word.h"
#include "shared/regpack.h"
#include "shared/sharemem.h"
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
    // The addresses run 100, 110 up to 210, so the request covers the 120 words from 100 to 219
    // without gaps.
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
  uint16_t datahub_port = 0;
  std::unique_ptr<pclink::Client> client;

  bool start(std::string* error) {
    port = test_support::freeLoopbackPort(SOCK_DGRAM);
    test_support::LauncherOptions o;
    o.board.pcLinkPort = port;
    for (ComPortRecord& p : o.ports) p.driverNo = ComPortRecord::kNoDriver;
    if (!board.setUp(o, error)) return false;
    std::error_code ec;
    // Has to be in the working directory before servo starts, as servo launches datahub itself. A
    // failed copy is kept in ec and reported with the connection check below.
    std::filesystem::copy_file(DATAHUB_PROGRAM, board.workDir() + "/datahub",
                               std::filesystem::copy_options::overwrite_existing, ec);
    servo = board.startProgram(SERVO_PROGRAM, 0);
    // servo publishes the port it gave datahub.
    const auto end = std::chrono::steady_clock::now() + 20s;
    // Running out of time is no error here: the connection attempt below decides whether datahub
    // is there.
    while (servo > 0 && board.console(servo).find("Launch datahub & gui") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    // Its own segment, named on its console.
    const std::string c = board.console(servo);
    // The leading newline ties the match to the start of a line; the 7 skipped below is the length
    // of this mark, newline included.
    const size_t shm = c.find("\nshmid=");
    std::optional<ShareMemAttach> att;
    if (shm != std::string::npos) att = ShareMemAttach::attach(std::atoi(c.c_str() + shm + 7));
    const auto seg = att ? ShareMemSeg::open(att->bytes()) : std::nullopt;
    // Stays 0 if the segment was not named, attached or opened. The port is read this once and
    // used again after the restart, so datahub must come back on the same one.
    datahub_port = seg ? seg->datahubPort() : 0;
    datahub_it::Client probe;
    if (ec || servo <= 0 || !probe.connect(datahub_port, 20s)) {
      *error = "servo did not start datahub:\n" + board.console(servo);
      return false;
    }
    auto t = pclink::openUdp("127.0.0.1", port, error);
    if (!t) return false;
    client = std::make_unique<pclink::Client>(std::move(t), 3000);
    // As the PC's simulation does: the simulation handshake, which restarts datahub in mode 1.
    if (!client->askStatus(pclink::handshakeRequest(2, 2, kDefaultPcLinkWord))) {
      *error = "no simulation handshake:\n" + board.console(servo);
      return false;
    }
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Without this wait the next connection could still reach the datahub of before the handshake.
    // The console line does not prove that the new one listens yet; the connection after the pause
    // does.
    while (board.console(servo).find("enter simulation mode") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(500ms);
    datahub_it::Client again;
    if (!again.connect(datahub_port, 20s)) {
      *error = "datahub did not come back in simulation mode:\n" + board.console(servo);
      return false;
    }
    return true;
  }
};
Panel* g_panel = nullptr;

void BM_RelayedThroughServo(benchmark::State& state) {
  // The request for the relay wraps the same block read as BM_Straight sends, with datahub's
  // address and port as the destination, and is built once outside the timing.
  const Bytes request = pclink::relayRequest({127, 0, 0, 1}, g_panel->datahub_port, block_read());
  for (auto _ : state) {
    const auto a = g_panel->client->ask(request);
    const auto r = a ? pclink::decodeRelay(*a) : std::nullopt;
    // An answer from servo is not enough: it must decode as a relay answer and hold something from
    // datahub.
    if (!r || r->answer.empty()) {
      state.SkipWithError("no relayed answer");
      break;
    }
  }
}

void BM_Straight(benchmark::State& state) {
  datahub_it::Client c;
  // One connection serves all iterations of a run, so connecting is not part of the round trip.
  if (!c.connect(g_panel->datahub_port)) {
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

// Real time, because servo and datahub do the work in processes of their own. The five repetitions
// are reported as aggregates only, the median among them.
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
  // Both benchmarks share this one launch; without a working panel nothing is measured and the
  // exit code is 1.
  if (!panel.start(&error)) {
    std::fprintf(stderr, "bench_relay: %s\n", error.c_str());
    return 1;
  }
  g_panel = &panel;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_panel = nullptr;
  // Taken down in reverse order: the client, then servo, then the board with its working
  // directory.
  panel.client.reset();
  panel.board.stopProgram(panel.servo);
  panel.board.tearDown();
  return 0;
}
