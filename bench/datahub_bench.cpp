// The communication server answering block reads, side by side with a libmodbus TCP server answering
// register reads of the same sizes and with a bare loopback echo of the same sizes, over loopback
// from 1, 8, 32 and 60 client threads with a connection each (libmodbus: 1 and 8). datahub runs as
// the launcher starts it (mode 1, the simulated PLC driver on port 0 at its own pace, that of a
// serial line), its blocks registered and kept fresh by the port worker; it answers a block read of
// 12 addresses of 10 words and one of 1 word. The libmodbus
// server runs in this program: a select loop over at most 8 connections with modbus_receive and
// modbus_reply over a modbus_mapping_new map; its clients read 120 and 1 registers. The echo server
// is a process of its own, as datahub is: a thread per connection that takes each request whole and
// sends an answer of the size datahub's has, in one call each, the floor of a request and its answer
// between two processes. The "Pinned" cases run the client and every thread of the server on one CPU.
// Reported: requests per second over all threads and the mean latency of a request.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/support/launcher_fixture.h"

#ifdef BENCH_WITH_LIBMODBUS
#include <modbus.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The libmodbus server's select loop takes at most 8 connections; datahub and the echo up to 60.
constexpr int kModbusClients = 8;
constexpr size_t kMaxConnections = kModbusClients;
constexpr int kMaxClients = 60;
constexpr double kSeconds = 2.0;  // each case runs about this long

VRegAddr words(int32_t address, int16_t count) {
  VRegAddr a;
  a.devicePort = 0;
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}

std::vector<VRegAddr> twelve_blocks() {
  std::vector<VRegAddr> v;
  for (int i = 0; i < 12; ++i) v.push_back(words(10 * i, 10));
  return v;
}
VRegAddr one_word() { return words(500, 1); }

int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One RegPack request and its whole answer; the answer's size, or 0.
size_t roundtrip(int fd, const Bytes& req, uint8_t* buf, size_t cap) {
  size_t done = 0;
  while (done < req.size()) {
    const ssize_t n = ::send(fd, req.data() + done, req.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  size_t have = 0, want = regpack::kHeadSize;
  while (have < want) {
    const ssize_t n = ::recv(fd, buf + have, cap - have, 0);
    if (n <= 0) return 0;
    have += static_cast<size_t>(n);
    if (want == regpack::kHeadSize && have >= regpack::kHeadSize) {
      want = regpack::kHeadSize + byteio::get_u16le(buf + regpack::kLenPos);
      if (want > cap) return 0;
    }
  }
  return have;
}

// Ends a case that cannot run, inside the timing loop: the benchmark library takes a thread that
// never entered it for a repetition of no iterations and aborts the whole program on it.
void fail(benchmark::State& state, const char* why) {
  for (auto _ : state) {
    state.SkipWithError(why);
    break;
  }
}

// Times the round trips `once` makes until the case ends and reports requests per second over all
// threads and the mean latency; `once` false ends the case with `lost`.
template <class F>
void time_round_trips(benchmark::State& state, F once, const char* lost) {
  double latency_us = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!once()) {
      state.SkipWithError(lost);
      break;
    }
    latency_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  state.counters["req_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["latency_us"] = benchmark::Counter(latency_us, benchmark::Counter::kAvgIterations);
}

// The board, the launcher's shared objects and datahub with its blocks registered and fresh.
struct Datahub {
  test_support::LauncherBoard board;
  pid_t pid = -1;
  std::string error;

  Datahub() {
    test_support::LauncherOptions o;
    o.plc = sim_plc::line_control();
    ComPortRecord plc = ComPortRecord::launcherDefault(0);
    plc.driverNo = 7;
    plc.maxWords = 32;
    plc.maxBits = 64;
    plc.wordGap = 2;
    plc.bitGap = 16;
    o.ports = {plc};
    if (!board.setUp(o, &error)) return;
    sim_plc::SimPlc sim(board.root());
    std::vector<uint16_t> values(130);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(0x100 + i);
    if (!sim.install(SIM_PLC_DRIVER, 0) || !sim.write_words(0, 1, 3, 0, values) ||
        !sim.write_words(0, 1, 3, 500, {0x1234})) {
      error = "simulated PLC";
      return;
    }
    pid = datahub_it::startDatahub(board, 1);
    datahub_it::Client client;
    if (pid <= 0 || !client.connect(board.datahubPort())) {
      error = "datahub did not start";
      return;
    }
    std::vector<VRegAddr> all = twelve_blocks();
    all.push_back(one_word());
    client.ask(regpack::encodeRequest(regpack::Request::list(regpack::REG_REGISTER, all)));
    // Fresh: every address answers with its data.
    const Bytes probe = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, all));
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      std::optional<Bytes> a = client.ask(probe);
      std::optional<regpack::Answer> ans = a ? regpack::decodeAnswer(*a) : std::nullopt;
      bool fresh = ans && ans->subs.size() == all.size();
      for (size_t i = 0; fresh && i < ans->subs.size(); ++i)
        fresh = ans->subs[i].kind == regpack::SubAnswer::Kind::Data;
      if (fresh) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "blocks never became fresh";
  }
  bool ok() const { return error.empty(); }
};

Datahub& datahub() {
  static Datahub d;
  return d;
}

void run_datahub(benchmark::State& state, const std::vector<VRegAddr>& as) {
  Datahub& d = datahub();
  if (!d.ok()) return fail(state, d.error.c_str());
  const int fd = connect_loopback(d.board.datahubPort());
  if (fd < 0) return fail(state, "connect");
  const Bytes req = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, as));
  std::vector<uint8_t> buf(regpack::kMaxPack);
  // The first answer is checked whole: data for every address. On a loaded machine the simulated
  // PLC's poll now and then falls behind and a block answers without data for a moment: asked
  // again for a while, as the start-up waits for fresh blocks.
  size_t n = 0;
  bool good = false;
  for (const auto end = Clock::now() + std::chrono::seconds(5); !good && Clock::now() < end;) {
    n = roundtrip(fd, req, buf.data(), buf.size());
    std::optional<regpack::Answer> ans = regpack::decodeAnswer({buf.data(), n});
    good = ans && ans->subs.size() == as.size();
    for (size_t i = 0; good && i < as.size(); ++i) good = ans->subs[i].kind == regpack::SubAnswer::Kind::Data;
    if (!good) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!good) {
    ::close(fd);
    return fail(state, "block read not answered with data");
  }
  time_round_trips(
      state, [&] { return roundtrip(fd, req, buf.data(), buf.size()) != 0; }, "lost the connection");
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Every thread of a process (and the threads it starts later) on the CPUs of `set`.
void set_process_cpus(pid_t pid, const cpu_set_t& set) {
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    sched_setaffinity(static_cast<pid_t>(std::stol(t.path().filename().string())), sizeof set, &set);
}

// While it lives, the calling thread and `server` (a process, or 0 for none) run on one CPU: the
// last one this program may use.
class PinnedToOneCpu {
 public:
  explicit PinnedToOneCpu(pid_t server) : server_(server) {
    sched_getaffinity(0, sizeof all_, &all_);
    CPU_ZERO(&one_);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
      if (CPU_ISSET(c, &all_)) {
        CPU_SET(c, &one_);
        break;
      }
    sched_setaffinity(0, sizeof one_, &one_);
    if (server_ > 0) set_process_cpus(server_, one_);
  }
  ~PinnedToOneCpu() {
    sched_setaffinity(0, sizeof all_, &all_);
    if (server_ > 0) set_process_cpus(server_, all_);
  }

 private:
  pid_t server_;
  cpu_set_t all_{}, one_{};
};

void BM_Datahub_BlockRead12x10(benchmark::State& state) { run_datahub(state, twelve_blocks()); }
void BM_Datahub_BlockRead1(benchmark::State& state) { run_datahub(state, {one_word()}); }
void BM_Datahub_BlockRead12x10_Pinned(benchmark::State& state) {
  PinnedToOneCpu pin(datahub().pid);
  run_datahub(state, twelve_blocks());
}

void connections(benchmark::internal::Benchmark* b) {
  for (int n : {1, 8, 32, kMaxClients}) b->Threads(n);
  b->UseRealTime()->MinTime(kSeconds);
}

BENCHMARK(BM_Datahub_BlockRead12x10)->Apply(connections);
BENCHMARK(BM_Datahub_BlockRead1)->Apply(connections);
BENCHMARK(BM_Datahub_BlockRead12x10_Pinned)->Threads(1)->UseRealTime()->MinTime(kSeconds);

// Sizes of a block read and of its data answer: n addresses of `words` words each.
size_t request_size(size_t n) {
  return regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, std::vector<VRegAddr>(n))).size();
}
size_t answer_size(size_t n, size_t words) {
  const std::vector<uint8_t> data(2 * words);
  std::vector<regpack::SubAnswer> subs(n, regpack::SubAnswer::withData(data));
  return regpack::encodeAnswer(regpack::Answer::blockRead(subs)).size();
}

// The floor of a request and its answer between two processes over loopback, as datahub is one: this
// program started again with --echo-server FD, serving the listening socket FD with a thread per
// connection that takes each request whole by its length and sends, in one call, an answer of the
// size the request's bytes 2-3 ask for.
constexpr const char* kEchoServerArg = "--echo-server";

[[noreturn]] void echo_server_main(int listen_fd) {
  for (;;) {
    const int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      _exit(1);
    }
    const int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([c] {
      std::vector<uint8_t> in(regpack::kMaxPack), out(regpack::kMaxPack, 0x55);
      size_t have = 0;
      for (;;) {
        const ssize_t n = ::recv(c, in.data() + have, in.size() - have, 0);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        while (have >= regpack::kHeadSize) {
          const size_t want = regpack::kHeadSize + byteio::get_u16le(in.data() + regpack::kLenPos);
          const size_t size =
              std::clamp<size_t>(byteio::get_u16le(in.data() + 2), regpack::kHeadSize, out.size());
          if (want > in.size()) {
            ::close(c);
            return;
          }
          if (have < want) break;
          byteio::put_u16le(out.data() + regpack::kLenPos, static_cast<uint16_t>(size - regpack::kHeadSize));
          if (::send(c, out.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            ::close(c);
            return;
          }
          std::copy(in.begin() + static_cast<std::ptrdiff_t>(want),
                    in.begin() + static_cast<std::ptrdiff_t>(have), in.begin());
          have -= want;
        }
      }
      ::close(c);
    }).detach();
  }
}

// The echo server's process, ended with this program.
struct EchoServer {
  pid_t pid = -1;
  uint16_t port = 0;

  EchoServer() {
    // Inherited by the server: no close-on-exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, kMaxClients) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      if (fd >= 0) ::close(fd);
      return;
    }
    const std::string fd_text = std::to_string(fd);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      execl("/proc/self/exe", "bench_datahub", kEchoServerArg, fd_text.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fd);
    if (pid > 0) port = ntohs(sa.sin_port);
  }
  ~EchoServer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  bool ok() const { return port != 0; }
};

EchoServer& echo_server() {
  static EchoServer s;
  return s;
}

void run_echo(benchmark::State& state, size_t addrs, size_t words) {
  EchoServer& s = echo_server();
  if (!s.ok()) return fail(state, "no echo server");
  const int fd = connect_loopback(s.port);
  if (fd < 0) return fail(state, "connect");
  const size_t answer = answer_size(addrs, words);
  Bytes req(request_size(addrs), 0);
  byteio::put_u16le(req.data() + 2, static_cast<uint16_t>(answer));
  byteio::put_u16le(req.data() + regpack::kLenPos, static_cast<uint16_t>(req.size() - regpack::kHeadSize));
  std::vector<uint8_t> buf(regpack::kMaxPack);
  time_round_trips(
      state, [&] { return roundtrip(fd, req, buf.data(), buf.size()) == answer; }, "echo lost");
  ::close(fd);
}

void BM_Echo_BlockRead12x10(benchmark::State& state) { run_echo(state, 12, 10); }
void BM_Echo_BlockRead1(benchmark::State& state) { run_echo(state, 1, 1); }
void BM_Echo_BlockRead12x10_Pinned(benchmark::State& state) {
  PinnedToOneCpu pin(echo_server().pid);
  run_echo(state, 12, 10);
}

BENCHMARK(BM_Echo_BlockRead12x10)->Apply(connections);
BENCHMARK(BM_Echo_BlockRead1)->Apply(connections);
BENCHMARK(BM_Echo_BlockRead12x10_Pinned)->Threads(1)->UseRealTime()->MinTime(kSeconds);

#ifdef BENCH_WITH_LIBMODBUS

// A libmodbus TCP server on an ephemeral loopback port, its select loop on its own thread: at most
// 8 connections, each request taken with modbus_receive and answered with modbus_reply.
struct ModbusServer {
  modbus_t* ctx = nullptr;
  modbus_mapping_t* map = nullptr;
  int listen_fd = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread loop;

  ModbusServer() {
    ctx = modbus_new_tcp("127.0.0.1", 0);
    map = modbus_mapping_new(0, 0, 1000, 0);
    if (ctx == nullptr || map == nullptr) return;
    for (int i = 0; i < 1000; ++i) map->tab_registers[i] = static_cast<uint16_t>(0x100 + i);
    listen_fd = modbus_tcp_listen(ctx, kMaxClients);
    if (listen_fd < 0) return;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return;
    port = ntohs(sa.sin_port);
    loop = std::thread([this] { serve(); });
  }
  ~ModbusServer() {
    stop = true;
    if (loop.joinable()) loop.join();
    if (listen_fd >= 0) ::close(listen_fd);
    if (map != nullptr) modbus_mapping_free(map);
    if (ctx != nullptr) modbus_free(ctx);
  }
  bool ok() const { return port != 0; }

  void serve() {
    std::vector<int> clients;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop) {
      fd_set rd;
      FD_ZERO(&rd);
      int top = -1;
      if (clients.size() < kMaxConnections) {
        FD_SET(listen_fd, &rd);
        top = listen_fd;
      }
      for (int c : clients) {
        FD_SET(c, &rd);
        top = std::max(top, c);
      }
      timeval tv{0, 100 * 1000};  // looks at `stop` ten times a second
      const int n = select(top + 1, &rd, nullptr, nullptr, &tv);
      if (n <= 0) continue;
      if (clients.size() < kMaxConnections && FD_ISSET(listen_fd, &rd)) {
        int s = listen_fd;
        const int c = modbus_tcp_accept(ctx, &s);
        if (c >= 0) clients.push_back(c);
      }
      for (size_t i = 0; i < clients.size();) {
        const int c = clients[i];
        if (!FD_ISSET(c, &rd)) {
          ++i;
          continue;
        }
        modbus_set_socket(ctx, c);
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) modbus_reply(ctx, query, rc, map);
        if (rc == -1) {
          ::close(c);
          clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        ++i;
      }
    }
    for (int c : clients) ::close(c);
  }
};

ModbusServer& modbus_server() {
  static ModbusServer s;
  return s;
}

void run_modbus(benchmark::State& state, int count) {
  ModbusServer& s = modbus_server();
  if (!s.ok()) return fail(state, "no libmodbus server");
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.port);
  if (ctx == nullptr || modbus_connect(ctx) != 0) {
    if (ctx != nullptr) modbus_free(ctx);
    return fail(state, "modbus_connect");
  }
  const int fd = modbus_get_socket(ctx);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint16_t regs[MODBUS_MAX_READ_REGISTERS];
  if (modbus_read_registers(ctx, 0, count, regs) != count || regs[count - 1] != 0x100 + count - 1) {
    modbus_close(ctx);
    modbus_free(ctx);
    return fail(state, "modbus_read_registers");
  }
  time_round_trips(
      state, [&] { return modbus_read_registers(ctx, 0, count, regs) == count; }, "modbus_read_registers");
  modbus_close(ctx);
  modbus_free(ctx);
}

void BM_Modbus_Read120(benchmark::State& state) { run_modbus(state, 120); }
void BM_Modbus_Read1(benchmark::State& state) { run_modbus(state, 1); }

BENCHMARK(BM_Modbus_Read120)->Threads(1)->Threads(kModbusClients)->UseRealTime()->MinTime(kSeconds);
BENCHMARK(BM_Modbus_Read1)->Threads(1)->Threads(kModbusClients)->UseRealTime()->MinTime(kSeconds);

#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kEchoServerArg) == 0) echo_server_main(std::atoi(argv[2]));
#ifndef BENCH_WITH_LIBMODBUS
  std::printf("built without libmodbus: only the datahub cases run\n");
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The server processes die with the thread that started them (the parent-death signal follows the
  // thread): started here, not by whichever benchmark thread comes first, which ends after its case.
  echo_server();
  datahub();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
