// The real datahub program on a simulated board, started the way the launcher starts it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "datahub_run.h"
#include "shared/checksum.h"
#include "shared/regpack.h"
#include "tools/projectbuilder/project_builder.h"

namespace datahub_it {
namespace {

namespace fs = std::filesystem;
using regpack::Request;

VRegAddr word(int port, int32_t address, int16_t count = 1) {
  VRegAddr a;
  a.devicePort = static_cast<uint8_t>(port);
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}

Bytes request(const Request& r) { return regpack::encodeRequest(r); }
Bytes tail(const Bytes& answer) { return Bytes(answer.begin() + 10, answer.end()); }

class DatahubTest : public test_support::LauncherFixture {
 protected:
  void TearDown() override {
    client_.close();
    LauncherFixture::TearDown();
  }
  // Starts datahub and connects to it.
  pid_t start(int mode = 0) {
    pid_t pid = startDatahub(board_, mode);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(client_.connect(board_.datahubPort())) << board_.console(pid);
    return pid;
  }
  Client client_;
};

TEST_F(DatahubTest, StartsFromTheSharedMemoryAndAnswers) {
  pid_t pid = start();
  std::optional<Bytes> a = client_.ask(request(Request::list(1, std::vector<VRegAddr>{word(0, 100)})));
  ASSERT_TRUE(a) << board_.console(pid);
  EXPECT_EQ(tail(*a), (Bytes{0x01, 0x01, 0x02}));
  // The port workers (whose plug-ins are not installed here) print from their own threads, between
  // the start-up's lines; the start-up's own lines keep their order.
  std::string con = board_.console(pid);
  for (const char* worker_line : {"process thread\r", "deviceport=0\r\n", "deviceport=1\r\n", "so not find"})
    for (size_t p = con.find(worker_line); p != std::string::npos; p = con.find(worker_line))
      con.erase(p, strlen(worker_line));
  // The port is read as a signed 16-bit value, as the launcher's record gives it.
  const std::string want = "PORT=" + std::to_string(static_cast<int16_t>(board_.datahubPort())) +
                           "\r\nport_num=2\r\nDatahub: pid=" + std::to_string(pid) +
                           "\r\ndatahub:release semdatahub:released" +
                           "working_mode=0\r\nplc_driver_no=1\r\nworking_mode=0\r\nplc_driver_no=1\r\n";
  EXPECT_EQ(con.substr(0, want.size()), want) << con;
  {
    ShareMemLock lock(board_.sem());
    EXPECT_EQ(board_.seg().datahubPid(), static_cast<uint32_t>(pid));
  }
  // No project file: loopback and this panel only, said on the console.
  EXPECT_NE(con.find("no IP map"), std::string::npos) << con;
  // The semaphore was given back.
  EXPECT_EQ(board_.sem().value(), 1);
}

class PortsWithoutWorker : public DatahubTest {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports[0].driverNo = ComPortRecord::kNoDriver;
    o.ports[1].workingMode = ComPortRecord::kModeNoWorker;
    return o;
  }
};

TEST_F(PortsWithoutWorker, StartNothingAndStillRegister) {
  pid_t pid = start();
  std::vector<VRegAddr> as{word(0, 10, 2), word(1, 10, 2)};
  ASSERT_TRUE(client_.ask(request(Request::list(1, as))));
  // Registered: the block read finds them (never read, status 0).
  std::optional<Bytes> a = client_.ask(request(Request::list(0x13, as)));
  ASSERT_TRUE(a);
  std::optional<regpack::Answer> ans = regpack::decodeAnswer(*a);
  ASSERT_TRUE(ans);
  ASSERT_EQ(ans->subs.size(), 2u);
  for (const regpack::SubAnswer& s : ans->subs) {
    EXPECT_EQ(s.kind, regpack::SubAnswer::Kind::Status);
    EXPECT_EQ(s.status, 1);
  }
  // The main thread, the service thread and the one client: no port worker.
  int threads = 0;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    (void)e;
    ++threads;
  }
  EXPECT_EQ(threads, 3);
  const std::string con = board_.console(pid);
  EXPECT_NE(con.find("working_mode=160\r\nplc_driver_no=1\r\n"), std::string::npos) << con;
  EXPECT_NE(con.find("plc_driver_no=65535\r\n"), std::string::npos) << con;
}

class CanPort : public DatahubTest {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports[1].workingMode = ComPortRecord::kModeCan;
    return o;
  }
};

TEST_F(CanPort, WithoutTheSpiDeviceEnds) {
  fs::remove(board_.path("dev/spi"));
  pid_t pid = startDatahub(board_);
  std::optional<int> status = board_.waitProgram(pid, 5s);
  ASSERT_TRUE(status) << board_.console(pid);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(board_.console(pid).find("open error: can't open the spi file! "), std::string::npos);
}

TEST_F(CanPort, WithTheSpiDeviceServes) {
  { std::ofstream(board_.path("dev/spi")); }
  pid_t pid = start();
  EXPECT_TRUE(client_.ask(request(Request::single(3, word(0, 5))))) << board_.console(pid);
  EXPECT_FALSE(board_.waitProgram(pid, 10ms));
}

TEST_F(DatahubTest, TakenPortIsRetriedEverySecond) {
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(board_.datahubPort());
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  pid_t pid = startDatahub(board_);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitConsole(board_, pid, "datahub: Bind socket error\r", 5s, 3)) << board_.console(pid);
  auto took = std::chrono::steady_clock::now() - t0;
  // Three tries one second apart: about two seconds.
  EXPECT_GE(took, 1800ms);
  close(holder);
  ASSERT_TRUE(client_.connect(board_.datahubPort()));
  EXPECT_TRUE(client_.ask(request(Request::single(3, word(0, 5)))));
}

TEST_F(DatahubTest, RequestFraming) {
  pid_t pid = start();
  // A request in two parts 50 ms apart: one answer.
  Bytes r = request(Request::single(4, word(0, 1)));
  ASSERT_TRUE(client_.send(Bytes(r.begin(), r.begin() + 13)));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(client_.send(Bytes(r.begin() + 13, r.end())));
  std::optional<Bytes> a = client_.answer();
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x04, 0x00, 0x01, 0x05}));
  EXPECT_TRUE(client_.silent(200ms));

  // Two in one send: two answers, in order.
  Bytes two = request(Request::single(7, word(0, 2)));
  Bytes second = request(Request::single(6, word(0, 1)));
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(client_.send(two));
  a = client_.answer();
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x07, 0x00, 0x03, 0x0A}));
  a = client_.answer();
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x06, 0x00, 0x01, 0x07}));

  // A wrong sum: the four lines, no answer, the connection stays and takes the next request.
  Bytes bad = request(Request::single(3, word(0, 3)));
  bad.back() = static_cast<uint8_t>(bad.back() + 1);
  ASSERT_TRUE(client_.send(bad));
  EXPECT_TRUE(client_.silent(300ms));
  const std::string lines = "checksum error 1\rpackage_len = 18\r\nResult = " +
                            std::to_string(static_cast<uint8_t>(bad.back() - 1)) +
                            "\r\nExpected = " + std::to_string(bad.back()) + "\r\n";
  EXPECT_TRUE(waitConsole(board_, pid, lines, 2s)) << board_.console(pid);
  a = client_.ask(request(Request::list(2, std::vector<VRegAddr>{word(0, 3)})));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x02, 0x01, 0x03}));

  // N of 0, 1 and 5,000, and codes 11-18: nothing; each time the next request is answered.
  for (int N : {0, 1, 5000}) {
    Bytes head{1, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(N), static_cast<uint8_t>(N >> 8), 3};
    ASSERT_TRUE(client_.send(head));
    EXPECT_TRUE(client_.silent(200ms)) << N;
    ASSERT_TRUE(client_.ask(request(Request::single(3, word(0, 4))))) << N;
  }
  for (int code = 11; code <= 18; ++code) {
    Bytes f = request(Request::single(3, word(0, 4)));
    f[10] = static_cast<uint8_t>(code);
    ASSERT_TRUE(regpack::sealFrame(f));
    ASSERT_TRUE(client_.send(f));
    EXPECT_TRUE(client_.silent(100ms)) << code;
  }
  a = client_.ask(request(Request::single(3, word(0, 4))));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x03, 0x00, 0x01, 0x04}));
}

TEST_F(DatahubTest, LargeBlockReadArrivesWhole) {
  start();
  std::vector<VRegAddr> as;
  for (int i = 0; i < 240; ++i) as.push_back(word(0, 10 * i, 4));
  Bytes r = request(Request::list(0x13, as));
  ASSERT_EQ(r.size(), 3853u);
  std::optional<Bytes> a = client_.ask(r);
  ASSERT_TRUE(a);
  std::optional<regpack::Answer> ans = regpack::decodeAnswer(*a);
  ASSERT_TRUE(ans);
  EXPECT_EQ(ans->subs.size(), 240u);
  // Blocks are shared by all clients: a second connection finds them registered.
  Client other;
  ASSERT_TRUE(other.connect(board_.datahubPort()));
  a = other.ask(request(Request::single(3, word(0, 2390, 4))));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x03, 0x00, 0x01, 0x04}));
}

// The IP map comes from the project on the medium that the load target (SRAM byte 1022) names.
TEST_F(DatahubTest, ReadsTheIpMapOfTheProjectOnTheLoadTarget) {
  auto project = [](int rows) {
    project_builder::Project p;
    for (int i = 0; i < rows; ++i) {
      project_builder::IpMapRow row;
      row.serverId = static_cast<uint8_t>(i + 1);
      row.ip = project_builder::ipv4(10, 1, 1, static_cast<uint8_t>(i + 2));
      p.ipMap.push_back(row);
    }
    return p;
  };
  ASSERT_TRUE(project(2).writeFile(board_.workDir() + "/HMI0.hmi"));
  fs::create_directories(board_.path("disk/sd"));
  ASSERT_TRUE(project(3).writeFile(board_.path("disk/sd/HMI0.hmi")));
  {
    std::fstream sram(board_.path("dev/sram-mmap"), std::ios::in | std::ios::out | std::ios::binary);
    sram.seekp(1022);
    const char target[2] = {1, 0};  // the SD card
    sram.write(target, 2);
  }
  pid_t pid = start();
  EXPECT_TRUE(waitConsole(board_, pid, "datahub: 3 panels of the IP map may connect\r\n"))
      << board_.console(pid);
  EXPECT_TRUE(client_.ask(request(Request::single(3, word(0, 5)))));
  board_.stopProgram(pid);
  // Without the medium's file, the working directory's.
  fs::remove(board_.path("disk/sd/HMI0.hmi"));
  pid = start();
  EXPECT_TRUE(waitConsole(board_, pid, "datahub: 2 panels of the IP map may connect\r\n"))
      << board_.console(pid);
}

// A FIFO where the project should be (a damaged medium, a hostile package) is no project: the server
// reads no IP map from it and answers on its port, instead of waiting for ever on the open.
TEST_F(DatahubTest, AProjectThatIsAFifoIsNoProjectAndTheServerAnswers) {
  const std::string fifo = board_.workDir() + "/HMI0.hmi";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = start();
  const std::optional<Bytes> a = client_.ask(request(Request::single(3, word(0, 5))));
  if (!a) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked open go on
  ASSERT_TRUE(a) << board_.console(pid);
  EXPECT_EQ(tail(*a), (Bytes{0x03, 0x00, 0x01, 0x04}));
  EXPECT_TRUE(
      waitConsole(board_, pid, "datahub: no IP map in HMI0.hmi, serving loopback and this panel only"))
      << board_.console(pid);
}

}  // namespace
}  // namespace datahub_it
