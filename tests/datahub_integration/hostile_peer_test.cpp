// The real datahub against peers that do not play by the rules: a remote panel asking for secret
// words, registrations at the end of the address range and of more memory than the panel has, links
// nothing will serve, a frame with a wrong sum in front of good requests, more connections than the
// server takes. Every case must leave the server answering well-behaved clients.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "datahub_run.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/regpack.h"
#include "tests/support/netns.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/project_builder.h"

namespace datahub_it {
namespace {

using regpack::Request;
using Clock = std::chrono::steady_clock;

Bytes request(const Request& r) { return regpack::encodeRequest(r); }
Bytes tail(const Bytes& answer) { return Bytes(answer.begin() + 10, answer.end()); }
// The answer without its sum (which the client checked).
Bytes body(const Bytes& tail) { return tail.empty() ? tail : Bytes(tail.begin(), tail.end() - 1); }

bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout) {
  return test_support::waitFor(f, timeout, 10ms);
}

VRegAddr reg(int port, int elem, int type, int32_t address, int16_t count) {
  VRegAddr a;
  a.devicePort = static_cast<uint8_t>(port);
  a.station = 1;
  a.addrUnit = static_cast<uint8_t>(elem == 0 ? 0 : 2);
  a.elemBytes = static_cast<uint8_t>(elem);
  a.regType = static_cast<uint8_t>(type);
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}
VRegAddr lw(int n, int16_t count = 1) {
  VRegAddr a = reg(0, 2, 255, n, count);
  a.station = 0;
  return a;
}

ComPortRecord plc_port(uint8_t device, uint16_t driver) {
  ComPortRecord r = ComPortRecord::launcherDefault(device);
  r.driverNo = driver;
  r.maxWords = 32;
  r.maxBits = 64;
  return r;
}

// Kilobytes of a "VmRSS:" or "VmHWM:" line of a process.
int64_t memory_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

// Port 0 is served by the simulated PLC driver (driver 7, or the one ports() names), port 1 has no
// driver and so no worker.
class HostilePeer : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {plc_port(0, port0_driver()), plc_port(1, ComPortRecord::kNoDriver)};
    return o;
  }
  virtual uint16_t port0_driver() const { return 7; }
  void SetUp() override {
    LauncherFixture::SetUp();
    plc_.emplace(board_.root());
  }
  void TearDown() override {
    client_.close();
    LauncherFixture::TearDown();
  }
  void settings(const std::string& lines) { std::ofstream(board_.workDir() + "/panel.conf") << lines; }
  void start() {
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, 0));
    pid_ = startDatahub(board_, 1);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(client_.connect(board_.datahubPort())) << console();
  }
  std::string console() const { return board_.console(pid_); }
  // A project whose IP map holds the panel at `ip` (server 2), served on every address of the
  // panel's namespace as on a panel.
  bool mapPanel(uint32_t ip) {
    project_builder::Project p;
    project_builder::IpMapRow row;
    row.serverId = 2;
    row.ip = ip;
    p.ipMap.push_back(row);
    std::ofstream(board_.path("board.conf"), std::ios::app) << "listen=0.0.0.0\n";
    return p.writeFile(board_.workDir() + "/HMI0.hmi");
  }
  bool alive() { return !board_.waitProgram(pid_, 0ms); }
  Bytes ask(const Request& r, Client& c) {
    std::optional<Bytes> a = c.ask(request(r));
    return a ? tail(*a) : Bytes{};
  }
  Bytes ask(const Request& r) { return ask(r, client_); }

  std::optional<sim_plc::SimPlc> plc_;
  Client client_;
  pid_t pid_ = -1;
};

// The secret words through every code from a peer that is really remote: datahub listens in a
// network namespace of its own, the peer's address stands in the project's IP map, a second address
// of the same host does not.
TEST_F(HostilePeer, SecretWordsAreRefusedToARemotePanelOnEveryCode) {
  const std::string panel_ip = "198.18.57.1", mapped_ip = "198.18.57.2", unmapped_ip = "198.18.57.3";
  test_support::NetnsPair net;
  std::string why;
  if (!net.make(panel_ip, {mapped_ip, unmapped_ip}, &why)) GTEST_SKIP() << why;
  ASSERT_TRUE(mapPanel(project_builder::ipv4(198, 18, 57, 2)));
  {
    ShareMemLock lock(board_.sem());
    board_.seg().setLw(9059, 0x2222);
    board_.seg().setLw(9060, 0x1111);
  }
  {
    test_support::InNetns in(net.panel());
    ASSERT_TRUE(in.ok());
    pid_ = startDatahub(board_, 1);
  }
  ASSERT_GT(pid_, 0);
  Client remote, stranger, local;
  {
    test_support::InNetns in(net.peer());
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(remote.connect_to(test_support::ipv4_of(panel_ip), board_.datahubPort(),
                                  test_support::ipv4_of(mapped_ip)))
        << console();
    ASSERT_TRUE(stranger.connect_to(test_support::ipv4_of(panel_ip), board_.datahubPort(),
                                    test_support::ipv4_of(unmapped_ip)));
  }
  {
    test_support::InNetns in(net.panel());
    ASSERT_TRUE(local.connect(board_.datahubPort()));
  }
  ASSERT_TRUE(waitConsole(board_, pid_, "datahub: 1 panels of the IP map may connect")) << console();
  // The address outside the map is closed at once.
  EXPECT_FALSE(stranger.answer(2s));
  EXPECT_TRUE(waitConsole(board_, pid_, "datahub: refused " + unmapped_ip + ", not in the IP map"))
      << console();

  const uint8_t value[2] = {0x99, 0x99};
  const regpack::RcwOp toggle{1, 1, 0, 0, 0};
  const struct {
    const char* what;
    Request r;
    Bytes refused;
  } cases[] = {
      {"3 read", Request::single(3, lw(9060)), {0x03, 0x00, 0x03, 0x06}},
      {"4 real-time read", Request::single(4, lw(9060)), {0x04, 0x00, 0x03, 0x07}},
      {"5 write", Request::write(lw(9060), value), {0x05, 0x00, 0x03, 0x08}},
      {"6 read check", Request::single(6, lw(9060)), {0x06, 0x00, 0x03, 0x09}},
      {"7 write check", Request::single(7, lw(9060)), {0x07, 0x00, 0x03, 0x0A}},
      {"8 read or link", Request::single(8, lw(9059, 2)), {0x08, 0x00, 0x03, 0x0B}},
      {"9 read-change-write", Request::rcw(9, lw(9060), toggle), {0x09, 0x00, 0x03, 0x0C}},
      {"10 its check", Request::rcw(10, lw(9060), toggle), {0x0A, 0x00, 0x03, 0x0D}},
      {"1 registration", Request::list(1, std::vector<VRegAddr>{lw(9060)}), {0x01, 0x00, 0x03, 0x04}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.r, remote), c.refused) << c.what;
    ShareMemLock lock(board_.sem());
    EXPECT_EQ(board_.seg().lw(9060), 0x1111) << c.what;
  }
  // A block read answers the word beside the secrets and refuses the secret one.
  EXPECT_EQ(body(ask(Request::list(0x13, std::vector<VRegAddr>{lw(9059), lw(9060)}), remote)),
            (Bytes{0x13, 0x02, 0x06, 0x00, 0x0B, 0x00, 0x01, 0x02, 0x00, 0x22, 0x22, 0x00, 0x03}));

  // Over loopback the panel's own clients are served.
  EXPECT_EQ(body(ask(Request::single(3, lw(9060)), local)), (Bytes{0x03, 0x01, 0x02, 0x00, 0x11, 0x11}));
  EXPECT_EQ(body(ask(Request::list(0x13, std::vector<VRegAddr>{lw(9060)}), local)),
            (Bytes{0x13, 0x01, 0x04, 0x00, 0x01, 0x02, 0x00, 0x11, 0x11}));
  EXPECT_EQ(ask(Request::write(lw(9060), value), local), (Bytes{0x05, 0x01, 0x00, 0x06}));
  EXPECT_EQ(ask(Request::rcw(9, lw(9060), toggle), local), (Bytes{0x09, 0x01, 0x02, 0x0C}));
  ShareMemLock lock(board_.sem());
  EXPECT_EQ(board_.seg().lw(9060), 0x9998);
}

class BatchPort : public HostilePeer {
 protected:
  // A pass-batch driver that takes the port's limits: a block of 32 words is one area of 32 entries.
  uint16_t port0_driver() const override { return 404; }
};

// A block that would pass 2^31 - 1 is refused at registration: the batch driver's worker never
// sees it (its entries' addresses would overflow), and the server goes on.
TEST_F(BatchPort, RegistrationAtTheEndOfTheAddressRangeIsRefused) {
  start();
  const VRegAddr past = reg(0, 2, 3, 0x7FFFFFF0, 32), ends = reg(0, 2, 3, 0x7FFFFFF0, 16);
  const VRegAddr fine = reg(0, 2, 3, 100, 4);
  EXPECT_EQ(ask(Request::list(1, std::vector<VRegAddr>{fine, past})), (Bytes{0x01, 0x00, 0x03, 0x04}));
  EXPECT_EQ(ask(Request::single(3, past)), (Bytes{0x03, 0x00, 0x03, 0x06}));
  EXPECT_EQ(ask(Request::list(1, std::vector<VRegAddr>{fine, ends})), (Bytes{0x01, 0x01, 0x02}));
  // The worker's passes over the batch, the last element at 2^31 - 1 among them (the simulated PLC
  // refuses that address, so each pass registers the batch again).
  ASSERT_TRUE(eventually([&] { return plc_->calls(0, "zq_OMRON_plc_register").size() >= 3; }, 5s))
      << console();
  bool last_element = false;
  for (const sim_plc::LogCall& c : plc_->calls(0, "zq_OMRON_plc_register"))
    for (const auto& e : c.entries) {
      const auto addr = e.find("addr");
      last_element = last_element || (addr != e.end() && addr->second == "2147483647");
    }
  EXPECT_TRUE(last_element);
  EXPECT_TRUE(alive()) << console();
  EXPECT_EQ(ask(Request::single(3, past)), (Bytes{0x03, 0x00, 0x03, 0x06}));
  Bytes a = ask(Request::list(0x13, std::vector<VRegAddr>{fine, past}));
  ASSERT_GE(a.size(), 6u) << console();
  EXPECT_EQ(a[0], 0x13);
  EXPECT_EQ(Bytes(a.end() - 3, a.end() - 1), (Bytes{0x00, 0x03})) << "the block past the range";
}

// 255 blocks of 32,767 double words in one request would make the server zero 33 MB; 40 of them
// stay within the budget, the server answers throughout, and what aged out is free again.
TEST_F(HostilePeer, MaximalRegistrationsStayWithinTheMemoryBudget) {
  settings("datahub_memory_kb=4096\n");
  start();
  ASSERT_TRUE(waitConsole(board_, pid_, "datahub: memory for peers 4096 KiB")) << console();
  const int64_t rss_before = memory_kb(pid_, "VmRSS");
  ASSERT_GT(rss_before, 0);
  auto big = [](int port, int i) { return reg(port, 4, 3, 32767 * i, 32767); };
  // One block at a time until the budget is spent.
  int accepted = 0;
  while (accepted < 100 &&
         ask(Request::list(1, std::vector<VRegAddr>{big(0, accepted)})) == Bytes{0x01, 0x01, 0x02})
    ++accepted;
  EXPECT_GE(accepted, 5);
  EXPECT_LT(accepted, 100) << "never refused";
  for (int r = 0; r < 40; ++r) {
    std::vector<VRegAddr> blocks;
    for (int i = 0; i < 255; ++i) blocks.push_back(big(r % 2, 1000 + 255 * r + i));
    const Bytes frame = request(Request::list(1, blocks));
    ASSERT_EQ(frame.size(), 4093u);
    std::optional<Bytes> a = client_.ask(frame);
    ASSERT_TRUE(a) << r << console();
    EXPECT_EQ(tail(*a), (Bytes{0x01, 0x00, 0x03, 0x04})) << r;
  }
  EXPECT_TRUE(alive());
  EXPECT_EQ(ask(Request::single(3, reg(0, 2, 3, 5, 1))), (Bytes{0x03, 0x00, 0x01, 0x04}));
  // At most the budget's 4 MiB (with the read areas the worker built) above the start.
  const int64_t peak = memory_kb(pid_, "VmHWM");
  EXPECT_LT(peak - rss_before, 24 * 1024) << "peak " << peak << " kB, at the start " << rss_before << " kB";
  // Nobody reads the blocks: they age out within 34 s, and the budget takes as many again.
  ASSERT_TRUE(eventually(
      [&] {
        return ask(Request::list(1, std::vector<VRegAddr>{big(0, 500)})) == Bytes{0x01, 0x01, 0x02};
      },
      45s))
      << console();
  // Blocks registered across two ageing cycles go one cycle apart.
  std::this_thread::sleep_for(2500ms);
  int again = 1;
  while (again < accepted &&
         ask(Request::list(1, std::vector<VRegAddr>{big(0, 500 + again)})) == Bytes{0x01, 0x01, 0x02})
    ++again;
  EXPECT_EQ(again, accepted);
}

// A link for a port without a worker would stay pending for ever; 1,001 of them used to fill the
// queue so that every later real-time read of a working port was "queued" and then lost.
TEST_F(HostilePeer, LinksToAPortWithoutAWorkerAreRefused) {
  start();
  const uint8_t value[2] = {1, 0};
  for (int i = 0; i < 1001; ++i)
    ASSERT_EQ(ask(Request::write(reg(1, 2, 3, i, 1), value)), (Bytes{0x05, 0x00, 0x03, 0x08})) << i;
  EXPECT_EQ(ask(Request::single(4, reg(1, 2, 3, 5000, 1))), (Bytes{0x04, 0x00, 0x03, 0x07}));
  ASSERT_TRUE(plc_->write_words(0, 1, 3, 7, {0x4321}));
  const VRegAddr word7 = reg(0, 2, 3, 7, 1);
  EXPECT_EQ(ask(Request::single(4, word7)), (Bytes{0x04, 0x00, 0x01, 0x05}));
  Bytes last;
  EXPECT_TRUE(eventually(
      [&] {
        last = ask(Request::single(6, word7));
        return last != Bytes{0x06, 0x00, 0x01, 0x07};
      },
      3s));
  EXPECT_EQ(body(last), (Bytes{0x06, 0x01, 0x02, 0x00, 0x21, 0x43})) << console();
}

// A frame whose sum is wrong, followed by good requests, arriving cut anywhere: every good request
// is answered, in order.
TEST_F(HostilePeer, GoodRequestsBehindABadSumAreAnswered) {
  start();
  Bytes bad = request(Request::single(3, reg(0, 2, 3, 1, 1)));
  bad.back() = static_cast<uint8_t>(bad.back() + 1);
  Bytes stream = bad;
  std::vector<Bytes> answers;
  for (int i = 0; i < 3; ++i) {
    const Bytes r = request(Request::list(2, std::vector<VRegAddr>{reg(0, 2, 3, 10 + i, 1)}));
    stream.insert(stream.end(), r.begin(), r.end());
  }
  for (size_t cut : {size_t{0}, size_t{5}, size_t{9}, size_t{10}, bad.size() - 1, bad.size(), bad.size() + 3,
                     bad.size() + 9, bad.size() + 12, 2 * bad.size() + 1, stream.size() - 1}) {
    Client c;
    ASSERT_TRUE(c.connect(board_.datahubPort()));
    // Each part goes out as it is given.
    ASSERT_TRUE(c.send(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut))) || cut == 0);
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(c.send(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end())));
    for (int i = 0; i < 3; ++i) {
      std::optional<Bytes> a = c.answer(2s);
      ASSERT_TRUE(a) << "cut " << cut << ", answer " << i;
      EXPECT_EQ(tail(*a), (Bytes{0x02, 0x01, 0x03})) << "cut " << cut;
    }
    EXPECT_TRUE(c.silent(100ms)) << "cut " << cut;
  }
  EXPECT_EQ(countOf(console(), "checksum error 1\r"), 11);
}

// The connection cap of panel.conf: at the cap a new connection takes the slot of the connection
// that has gone longest without a request, which is closed and counted; the others are served.
TEST_F(HostilePeer, AtTheCapANewConnectionTakesTheSlotOfTheOneLongestWithoutARequest) {
  settings("datahub_max_connections=3\n");
  start();  // client_ is the first
  const Request unregister = Request::list(2, std::vector<VRegAddr>{reg(0, 2, 3, 1, 1)});
  Client second, idle, fourth;
  ASSERT_TRUE(second.connect(board_.datahubPort()));
  for (Client* c : {&client_, &second}) EXPECT_EQ(ask(unregister, *c), (Bytes{0x02, 0x01, 0x03}));
  ASSERT_TRUE(idle.connect(board_.datahubPort()));
  ASSERT_TRUE(fourth.connect(board_.datahubPort()));
  EXPECT_EQ(ask(unregister, fourth), (Bytes{0x02, 0x01, 0x03})) << console();
  EXPECT_TRUE(idle.closed());
  EXPECT_TRUE(waitConsole(board_, pid_,
                          "datahub: 3 connections open, the one longest without a request closed (1 closed)"))
      << console();
  for (Client* c : {&client_, &second, &fourth}) EXPECT_EQ(ask(unregister, *c), (Bytes{0x02, 0x01, 0x03}));
  EXPECT_TRUE(alive());
}

// A connection that sends no whole request within the first-request time of panel.conf (1 s here)
// is closed, whether it stays silent or trickles bytes that never make a request; one that has
// asked keeps its connection for the idle time.
TEST_F(HostilePeer, AConnectionWithoutAWholeRequestInTimeIsClosed) {
  settings("datahub_first_request_s=1\n");
  start();
  const Request unregister = Request::list(2, std::vector<VRegAddr>{reg(0, 2, 3, 1, 1)});
  EXPECT_EQ(ask(unregister), (Bytes{0x02, 0x01, 0x03}));
  EXPECT_TRUE(waitConsole(board_, pid_, "a request within 1 s of connecting")) << console();
  Client silent, trickle;
  ASSERT_TRUE(silent.connect(board_.datahubPort()));
  ASSERT_TRUE(trickle.connect(board_.datahubPort()));
  const Bytes r = request(unregister);
  std::thread dripping([&] {
    // One byte at a time, a third of a second apart, never the last one.
    for (size_t i = 0; i + 1 < r.size() && trickle.send(Bytes{r[i]}); ++i) std::this_thread::sleep_for(300ms);
  });
  EXPECT_TRUE(silent.closed(15s));
  EXPECT_TRUE(trickle.closed(15s));
  dripping.join();
  EXPECT_TRUE(
      waitConsole(board_, pid_, "datahub: no request within 1 s of connecting, connection closed", 5s, 2))
      << console();
  EXPECT_EQ(countOf(console(), "no request within"), 2);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ask(unregister), (Bytes{0x02, 0x01, 0x03}));
}

// A panel of the IP map, really remote in a network namespace of its own, holds at most half of the
// slots: its connection past that is closed at once and counted, and the panel's own clients
// still connect and are served.
TEST_F(HostilePeer, ARemotePanelIsRefusedPastItsShareOfTheConnections) {
  const std::string panel_ip = "198.18.58.1", mapped_ip = "198.18.58.2";
  test_support::NetnsPair net;
  std::string why;
  if (!net.make(panel_ip, {mapped_ip}, &why)) GTEST_SKIP() << why;
  ASSERT_TRUE(mapPanel(project_builder::ipv4(198, 18, 58, 2)));
  settings("datahub_max_connections=8\n");
  {
    test_support::InNetns in(net.panel());
    ASSERT_TRUE(in.ok());
    pid_ = startDatahub(board_, 1);
  }
  ASSERT_GT(pid_, 0);
  EXPECT_TRUE(waitConsole(board_, pid_, "datahub: at most 4 connections per panel of the IP map"))
      << console();
  const Request unregister = Request::list(2, std::vector<VRegAddr>{reg(0, 2, 3, 1, 1)});
  std::vector<std::unique_ptr<Client>> remote;
  {
    test_support::InNetns in(net.peer());
    ASSERT_TRUE(in.ok());
    for (int i = 0; i < 5; ++i) {
      remote.push_back(std::make_unique<Client>());
      ASSERT_TRUE(remote.back()->connect_to(test_support::ipv4_of(panel_ip), board_.datahubPort(),
                                            test_support::ipv4_of(mapped_ip)))
          << i << console();
    }
  }
  EXPECT_TRUE(remote[4]->closed()) << console();
  EXPECT_TRUE(waitConsole(board_, pid_,
                          "datahub: " + mapped_ip + " holds 4 of 8 connections, one more closed (1 closed)"))
      << console();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ask(unregister, *remote[size_t(i)]), (Bytes{0x02, 0x01, 0x03})) << i;
  // The other half stays for the panel's own clients, which have no share.
  std::vector<std::unique_ptr<Client>> local;
  {
    test_support::InNetns in(net.panel());
    ASSERT_TRUE(in.ok());
    for (int i = 0; i < 5; ++i) {
      local.push_back(std::make_unique<Client>());
      ASSERT_TRUE(local.back()->connect(board_.datahubPort())) << i;
      EXPECT_EQ(ask(unregister, *local.back()), (Bytes{0x02, 0x01, 0x03})) << i;
    }
  }
  EXPECT_EQ(countOf(console(), "holds 4 of 8 connections"), 1);
  EXPECT_TRUE(alive());
}

}  // namespace
}  // namespace datahub_it
