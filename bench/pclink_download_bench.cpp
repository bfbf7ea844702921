// A 4 MiB download over UDP on loopback through the pclink client and servo (in download mode on a
// simulated board of the tests' launcher fixture; the file is checked and written into its working
// directory), beside a raw exchange of the same datagrams and acknowledgements with a trivial peer:
// a process of its own that answers each datagram at once with the 9-byte transfer answer, and a
// client of bare sendto and recv. Reported: MB/s of the file (bytes_per_second).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/pclink_word.h"
#include "tests/support/launcher_fixture.h"
#include "tools/pclink/pclink_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr size_t kFileSize = 4u << 20;
constexpr size_t kDatagram = 4200;
// The 8 bytes taken off are the packet number (2) and the frame around it: two mark bytes, a
// 2-byte length, the code and the closing checksum. A full data packet thus carries 4192 bytes of
// the file.
constexpr size_t kChunk = kDatagram - 8;

Bytes file_bytes() {
  Bytes b(kFileSize);
  // i * 31 alone repeats every 256 bytes; the shift adds 1 for each 2048 bytes, so neighbouring
  // blocks differ. Byte 0 is 0, byte 1 is 31 and byte 2048 is 1.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31 + (i >> 11));
  return b;
}
const Bytes& file() {
  static const Bytes b = file_bytes();
  return b;
}

// The packet number goes big-endian in front of the data, inside the frame, which is where the
// peer below picks it up again.
Bytes numbered(uint8_t code, uint16_t packet, const uint8_t* data, size_t n) {
  Bytes d(2 + n);
  byteio::put_u16be(d.data(), packet);
  std::copy(data, data + n, d.begin() + 2);
  return pclink::frame(code, d);
}

// The frames of the download: 16, the data packets, 18.
std::vector<Bytes> frames() {
  const Bytes& f = file();
  // Rounded up, plus the head and the sum: 4194304 / 4192 gives 1001 data packets, so n is 1003
  // and the packets are numbered 0 to 1002. The count must stay within 16 bits if the file grows
  // or the chunk shrinks.
  const uint16_t n = uint16_t((f.size() + kChunk - 1) / kChunk + 2);
  std::vector<Bytes> out;
  Bytes head(6);
  byteio::put_u32be(head.data(), uint32_t(f.size()));
  byteio::put_u16be(head.data() + 4, n);
  const std::string name = "bench.bin";
  head.insert(head.end(), name.begin(), name.end());
  out.push_back(numbered(16, 0, head.data(), head.size()));
  for (uint16_t p = 1; p + 1 < n; ++p) {
    const size_t at = size_t(p - 1) * kChunk;
    // The last chunk is short: packet 1001 starts at 4192000 and carries the remaining 2304 bytes.
    out.push_back(numbered(17, p, f.data() + at, std::min(kChunk, f.size() - at)));
  }
  uint8_t sum[4];
  byteio::put_u32be(sum, byteSum32(f));
  out.push_back(numbered(18, uint16_t(n - 1), sum, sizeof sum));
  return out;
}

// servo on a board, in download mode.
struct Panel {
  test_support::LauncherBoard board;
  pid_t servo = -1;
  uint16_t port = 0;
  std::unique_ptr<pclink::Client> client;

  bool start(std::string* error) {
    port = test_support::freeLoopbackPort(SOCK_DGRAM);
    test_support::LauncherOptions o;
    o.board.pcLinkPort = port;
    if (!board.setUp(o, error)) return false;
    servo = board.startProgram(SERVO_PROGRAM, 0);
    // The handshake may go out only once servo has got this far; the text on its console is the
    // sign for it.
    if (servo <= 0 || !waitConsole("launch gui")) {
      *error = "servo did not start:\n" + board.console(servo);
      return false;
    }
    auto t = pclink::openUdp("127.0.0.1", port, error);
    if (!t) return false;
    client = std::make_unique<pclink::Client>(std::move(t), 3000);
    // Both signs are needed: the status 2 in the answer, and the console line telling that servo
    // has really changed mode before a download is timed.
    if (client->askStatus(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord)) != 2 ||
        !waitConsole("enter downloading mode")) {
      *error = "no download mode:\n" + board.console(servo);
      return false;
    }
    return true;
  }
  // Searches the whole console so far, so a text printed before the call counts too. Gives up
  // after 20 s.
  bool waitConsole(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (board.console(servo).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
};
// Benchmark functions receive nothing but their State, so main lends them its panel here while
// they run.
Panel* g_panel = nullptr;

// The trivial peer: each datagram answered at once with {code, packet, 1}.
struct Peer {
  pid_t pid = -1;
  uint16_t port = 0;
  Peer() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 in the bind lets the kernel choose; getsockname then tells which port it was. On
    // failure pid stays -1, which the benchmark checks.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
    const pid_t parent = ::getpid();
    // The socket is bound before the fork, so datagrams sent before the child first reads wait in
    // its queue. The parent closes only its own copy of the descriptor.
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Had the parent died before the prctl, no death signal would ever come; a changed parent
      // pid shows that case.
      if (::getppid() != parent) ::_exit(1);
      uint8_t buf[65536];
      for (;;) {
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        // Anything shorter holds no code and packet number; a failed receive (-1) is passed over
        // here too.
        if (n < 7) continue;
        // For packet 1002 of code 18 this is 5A A5 00 09 12 03 EA 01, followed by the checksum of
        // those eight bytes.
        uint8_t ack[9] = {0x5A, 0xA5, 0x00, 0x09, buf[4], buf[5], buf[6], 1, 0};
        ack[8] = getCheckSum(ack, 8);
        ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), flen);
      }
    }
    ::close(fd);
  }
  ~Peer() {
    // The test matters: kill with -1 would signal every process this user may reach. The wait
    // reaps the child.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

void BM_DownloadThroughServo(benchmark::State& state) {
  const Bytes& f = file();
  // Every iteration uses the client and the download mode set up by Panel, so neither launch nor
  // handshake is timed.
  for (auto _ : state) {
    const pclink::DownloadResult r = pclink::download(*g_panel->client, f, "bench.bin");
    if (!r.ok()) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size()));
}

void BM_RawExchange(benchmark::State& state) {
  // Framing and summing are done before the clock runs; the loop holds nothing but the exchange.
  const std::vector<Bytes> all = frames();
  Peer peer;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(peer.port);
  // Connecting a UDP socket sends nothing; it fixes the address for send and lets recv take
  // datagrams from this peer alone.
  if (peer.pid <= 0 || fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    state.SkipWithError("no peer");
    return;
  }
  uint8_t ack[64];
  for (auto _ : state) {
    for (const Bytes& frame : all) {
      if (::send(fd, frame.data(), frame.size(), 0) != ssize_t(frame.size())) {
        state.SkipWithError("send");
        break;
      }
      // One frame is under way at a time, and a lost one is not sent again: after 3 s without an
      // answer the exchange counts as failed.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 3000) != 1 || ::recv(fd, ack, sizeof ack, 0) != 9) {
        state.SkipWithError("no acknowledgement");
        break;
      }
    }
  }
  ::close(fd);
  // Counts the file's bytes and not the framing, as the download does, so that the two rates
  // compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file().size()));
}

// Real time, since most of the work is done in another process and the CPU time of this one would
// leave it out.
BENCHMARK(BM_DownloadThroughServo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Panel panel;
  std::string error;
  if (!panel.start(&error)) {
    std::fprintf(stderr, "bench_pclink_download: %s\n", error.c_str());
    return 1;
  }
  g_panel = &panel;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_panel = nullptr;
  // The client goes first, then servo, and last the board servo runs on.
  panel.client.reset();
  panel.board.stopProgram(panel.servo);
  panel.board.tearDown();
  return 0;
}
