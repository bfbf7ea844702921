// One code-4 read of 9 words through VSocketObj to a loopback server, side by side with a bare send
// of the same 28-byte request and receive of the same 33-byte answer on a raw socket: what the
// client adds to a round trip (refusal checks, building, draining, answer checks, PLC state).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VSocketObj.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace {

// Must be the id of the row that Server loads into the address table; it differs from the ownId of
// 1 set there.
constexpr int kServerId = 2;

VRegAddr nineWords() {
  VRegAddr a;
  a.serverId = kServerId;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = 100;
  // Nine words are 18 bytes of values; the other 15 of the 33-byte answer are framing.
  a.count = 9;
  return a;
}

struct Server {
  client_test::FakeServer fake;
  bool ok = false;
  Server() {
    fake.responder.keepRequests(false);
    if (!fake.start()) return;
    local_ip_info.ownId = 1;
    std::vector<uint8_t> seg(12);
    byteio::put_u32le(seg.data(), 1);
    IpMapFileRow r;
    r.serverId = kServerId;
    r.port = fake.port();
    r.ipv4 = 0x7F000001;
    r.encode(seg.data() + 4);
    ok = VIpMapTable::loadTable(seg) == 1;
  }
  ~Server() {
    VIpMapTable::freeTable();
    fake.stop();
  }
};

Server& server() {
  // Made at first use and shared by both benchmarks, outside their timed loops.
  static Server s;
  return s;
}

void BM_ReadThroughVSocketObj(benchmark::State& state) {
  if (!server().ok) return state.SkipWithError("no loopback server");
  const VRegAddr a = nineWords();
  uint16_t v[9];
  for (auto _ : state)
    if (VSocketObj::Instance().recvCommDat(a, v, regpack::REALTIME_READ, 0) != 1)
      return state.SkipWithError("read failed");
}

void BM_RawSendAndReceive(benchmark::State& state) {
  if (!server().ok) return state.SkipWithError("no loopback server");
  // Encoded once, so the loop times the bare exchange without the building.
  const std::vector<uint8_t> req =
      regpack::encodeRequest(regpack::Request::single(regpack::REALTIME_READ, nineWords()));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(server().fake.port());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (fd >= 0) ::close(fd);
    return state.SkipWithError("no connection");
  }
  uint8_t in[64];
  for (auto _ : state) {
    // MSG_NOSIGNAL turns a closed connection into an error return; a SIGPIPE would end the whole
    // program.
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) break;
    size_t got = 0;
    // TCP may deliver the answer in pieces, say 20 bytes and then 13. Asking for no more than the
    // rest keeps each answer apart from the next; an early end shows as got below 33.
    while (got < 33) {
      const ssize_t n = ::recv(fd, in + got, 33 - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != 33) {
      state.SkipWithError("short answer");
      break;
    }
  }
  ::close(fd);
}

}  // namespace

BENCHMARK(BM_ReadThroughVSocketObj)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSendAndReceive)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
