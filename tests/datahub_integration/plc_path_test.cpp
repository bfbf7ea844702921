// PLC values end to end: the simulated PLC driver installed for the ports, the real datahub on the
// board, and a RegPack client over loopback built on the shared codec. The call log shows what the
// port workers asked the driver for.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "datahub_run.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/regpack.h"
#include "tests/support/wait.h"

namespace datahub_it {
namespace {

namespace fs = std::filesystem;
using regpack::Request;
using Clock = std::chrono::steady_clock;

constexpr int kType = 3;

VRegAddr word(int port, int32_t address, int16_t count = 1) {
  VRegAddr a;
  a.devicePort = static_cast<uint8_t>(port);
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kType;
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}

Bytes request(const Request& r) { return regpack::encodeRequest(r); }
Bytes tail(const Bytes& answer) {
  return answer.size() > 10 ? Bytes(answer.begin() + 10, answer.end()) : Bytes{};
}
// The data answer of a code, from byte 10 on.
Bytes data_answer(uint8_t code, const Bytes& data) {
  return tail(regpack::encodeAnswer(regpack::Answer::dataOf(code, data)));
}

// One sub-answer of a block read, copied out of its frame.
struct Sub {
  bool data = false;
  uint8_t status = 0;
  std::vector<uint16_t> words;
  bool operator==(const Sub&) const = default;
};
Sub status_sub(uint8_t s) { return Sub{false, s, {}}; }
Sub data_sub(std::vector<uint16_t> w) { return Sub{true, 0, std::move(w)}; }

std::ostream& operator<<(std::ostream& os, const Sub& s) {
  if (!s.data) return os << "{00, 0" << int(s.status) << "}";
  os << "data";
  for (uint16_t w : s.words) os << " " << w;
  return os;
}

// How long a wait gives a condition before it fails: far more than a loaded machine needs, since a
// wait ends as soon as its condition holds.
constexpr std::chrono::milliseconds kPatience = 30s;

bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout = kPatience) {
  return test_support::waitFor(f, timeout, 5ms);
}

int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

ComPortRecord plc_port(uint8_t device) {
  ComPortRecord r = simPlcPort(device);
  r.wordGap = 2;
  r.bitGap = 16;
  return r;
}

class PlcPath : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = {plc_port(0), plc_port(1)};
    change(o);
    return o;
  }
  // Derived fixtures change the ports here.
  virtual void change(test_support::LauncherOptions&) const {}
  void SetUp() override {
    LauncherFixture::SetUp();
    plc_.emplace(board_.root());
  }
  void TearDown() override {
    client_.close();
    LauncherFixture::TearDown();
  }
  void install(int port, const char* file = SIM_PLC_DRIVER) { ASSERT_TRUE(plc_->install(file, port)); }
  // Installs the driver for both ports and starts "datahub 1 shmid semid".
  void start(bool install_both = true) {
    if (install_both) {
      install(0);
      install(1);
    }
    pid_ = startDatahub(board_, 1);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(client_.connect(board_.datahubPort())) << board_.console(pid_);
  }
  std::string console() const { return board_.console(pid_); }

  std::vector<Sub> block_read(const std::vector<VRegAddr>& as) {
    std::vector<Sub> subs;
    std::optional<Bytes> a = client_.ask(request(Request::list(regpack::BLOCK_READ, as)));
    if (!a) return subs;
    std::optional<regpack::Answer> ans = regpack::decodeAnswer(*a);
    if (!ans) return subs;
    for (const regpack::SubAnswer& s : ans->subs) {
      Sub out;
      out.data = s.kind == regpack::SubAnswer::Kind::Data;
      out.status = s.status;
      for (size_t i = 0; out.data && i + 1 < s.data.size(); i += 2)
        out.words.push_back(static_cast<uint16_t>(s.data[i] | (s.data[i + 1] << 8)));
      subs.push_back(out);
    }
    return subs;
  }
  Sub read1(const VRegAddr& a) {
    std::vector<Sub> s = block_read({a});
    return s.size() == 1 ? s[0] : Sub{false, 0xFF, {}};
  }
  bool reads(const VRegAddr& a, const Sub& want, std::chrono::milliseconds timeout = kPatience) {
    return eventually([&] { return read1(a) == want; }, timeout);
  }
  // Polls a check code until its answer is no longer "still pending".
  Bytes poll(const Request& check, std::chrono::milliseconds timeout = kPatience) {
    Bytes last;
    eventually(
        [&] {
          std::optional<Bytes> a = client_.ask(request(check));
          last = a ? tail(*a) : Bytes{};
          return !(last.size() == 4 && last[1] == 0 && last[2] == 1);
        },
        timeout);
    return last;
  }
  std::vector<sim_plc::LogCall> reads_logged(int port) const { return plc_->calls(port, "zq_plc_read"); }

  std::optional<sim_plc::SimPlc> plc_;
  Client client_;
  pid_t pid_ = -1;
};

TEST_F(PlcPath, ValuesFlowFromThePlcAndBack) {
  std::vector<uint16_t> values;
  for (int i = 0; i < 10; ++i) values.push_back(static_cast<uint16_t>(0x100 + i));
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, values));
  ASSERT_TRUE(plc_->write_words(1, 1, kType, 100, {0x7777}));
  start();
  const VRegAddr blk = word(0, 100, 10);
  // Registered by the first read: not read yet.
  EXPECT_EQ(read1(blk), status_sub(1));
  ASSERT_TRUE(reads(blk, data_sub(values))) << console();
  // Later changes of the PLC come through.
  values[5] = 0xABCD;
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 105, {0xABCD}));
  EXPECT_TRUE(reads(blk, data_sub(values)));

  // A queued write, polled with code 7.
  const uint8_t w[] = {0x21, 0x43};
  std::optional<Bytes> a = client_.ask(request(Request::write(word(0, 107), w)));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x05, 0x00, 0x01, 0x06}));  // queued
  EXPECT_EQ(poll(Request::single(regpack::REALTIME_WRITE_CHECK, word(0, 107))),
            (Bytes{0x07, 0x01, 0x00, 0x08}));
  EXPECT_EQ(plc_->read_words(0, 1, kType, 107, 1), std::vector<uint16_t>{0x4321});
  values[7] = 0x4321;
  EXPECT_EQ(read1(blk), data_sub(values));  // copied into the block at once

  // A queued read, polled with code 6.
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 300, {0x0BAD}));
  a = client_.ask(request(Request::single(regpack::REALTIME_READ, word(0, 300))));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x04, 0x00, 0x01, 0x05}));
  EXPECT_EQ(poll(Request::single(regpack::REALTIME_READ_CHECK, word(0, 300))), data_answer(6, {0xAD, 0x0B}));

  // A read-change-write: step 5 up to 10 on 0x0BAD goes past the limit and back to L2 = 3.
  regpack::RcwOp op{5, 5, 10, 3, 0};
  a = client_.ask(request(Request::rcw(regpack::READ_CHANGE_WRITE, word(0, 300), op)));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x09, 0x00, 0x01, 0x0A}));
  EXPECT_EQ(poll(Request::rcw(regpack::READ_CHANGE_WRITE_CHECK, word(0, 300), op)),
            (Bytes{0x0A, 0x01, 0x02, 0x0D}));
  EXPECT_EQ(plc_->read_words(0, 1, kType, 300, 1), std::vector<uint16_t>{3});

  // The PLC stops answering: the block says so, a queued read too.
  sim_plc::Control c;
  c.result = 2;
  ASSERT_TRUE(plc_->set_control(0, c));
  EXPECT_TRUE(reads(blk, status_sub(2))) << read1(blk);
  ASSERT_TRUE(client_.ask(request(Request::single(regpack::REALTIME_READ, word(0, 301)))));
  EXPECT_EQ(poll(Request::single(regpack::REALTIME_READ_CHECK, word(0, 301))),
            (Bytes{0x06, 0x00, 0x02, 0x08}));
  // An error result.
  c.result = 3;
  ASSERT_TRUE(plc_->set_control(0, c));
  EXPECT_TRUE(reads(blk, status_sub(3))) << read1(blk);
  // Answering again brings the data back, as the PLC has them now.
  values[0] = 0x5555;
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 100, {0x5555}));
  ASSERT_TRUE(plc_->clear_control(0));
  EXPECT_TRUE(reads(blk, data_sub(values))) << read1(blk);

  // Port 1 keeps its own memory.
  EXPECT_TRUE(reads(word(1, 100), data_sub({0x7777}))) << read1(word(1, 100));
  EXPECT_EQ(plc_->read_words(1, 1, kType, 107, 1), std::vector<uint16_t>{0});

  // Each worker said what it serves; the driver number is printed by the start-up and the worker.
  const std::string con = console();
  EXPECT_EQ(countOf(con, "process thread\r"), 2) << con;
  EXPECT_EQ(countOf(con, "deviceport=0\r\n"), 1) << con;
  EXPECT_EQ(countOf(con, "deviceport=1\r\n"), 1) << con;
  EXPECT_EQ(countOf(con, "plc_driver_no=7\r\n"), 4) << con;
  // Every entry point there; the batch entries are not looked up for this driver.
  EXPECT_EQ(countOf(con, "didn't find"), 0) << con;
}

TEST_F(PlcPath, ReadChangeWriteOfOtherSizesTakesTheResultAsFourBytes) {
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 400, {9, 9, 9}));
  ASSERT_TRUE(plc_->write_words(0, 1, kType, 410, {0x1111, 0x2222, 0x3333}));
  start();
  // Three words count as 0: step 7 gives 7 as a 32-bit value in the first two words; the third
  // is written back as it was read.
  const regpack::RcwOp up{2, 7, 100, 0, 0};
  std::optional<Bytes> a =
      client_.ask(request(Request::rcw(regpack::READ_CHANGE_WRITE, word(0, 400, 3), up)));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x09, 0x00, 0x01, 0x0A}));
  EXPECT_EQ(poll(Request::rcw(regpack::READ_CHANGE_WRITE_CHECK, word(0, 400, 3), up)),
            (Bytes{0x0A, 0x01, 0x02, 0x0D}));
  EXPECT_EQ(plc_->read_words(0, 1, kType, 400, 3), (std::vector<uint16_t>{7, 0, 9}));
  // Ping-pong down from 0 turns at L2 = -3 and reports the new direction.
  const regpack::RcwOp down{4, 5, 10, -3, 0};
  ASSERT_TRUE(client_.ask(request(Request::rcw(regpack::READ_CHANGE_WRITE, word(0, 410, 3), down))));
  EXPECT_EQ(poll(Request::rcw(regpack::READ_CHANGE_WRITE_CHECK, word(0, 410, 3), down)),
            (Bytes{0x0A, 0x01, 0x01, 0x0C}));
  EXPECT_EQ(plc_->read_words(0, 1, kType, 410, 3), (std::vector<uint16_t>{0xFFFD, 0xFFFF, 0x3333}));
  // The write carried the whole register.
  std::vector<sim_plc::LogCall> writes = plc_->calls(0, "zq_plc_write");
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().num("addr"), 410) << writes.back().text;
  EXPECT_EQ(writes.back().num("count"), 3) << writes.back().text;
}

TEST_F(PlcPath, NeighbouringBlocksAreOneRead) {
  start();
  // Registered together (one lock over the list), so no worker sees one without the other.
  const VRegAddr a = word(0, 100, 10), b = word(0, 112, 8), c = word(1, 100, 10), d = word(1, 113, 7);
  ASSERT_TRUE(client_.ask(request(Request::list(regpack::REG_REGISTER, std::vector<VRegAddr>{a, b, c, d}))));
  auto both_read = [&](const VRegAddr& x, const VRegAddr& y) {
    std::vector<Sub> s = block_read({x, y});
    return s.size() == 2 && s[0].data && s[1].data;
  };
  // A gap of 2 words is read along (g = 2) ...
  ASSERT_TRUE(eventually([&] { return both_read(a, b); })) << console();
  std::vector<sim_plc::LogCall> calls = reads_logged(0);
  ASSERT_FALSE(calls.empty());
  for (const sim_plc::LogCall& c : calls) {
    EXPECT_EQ(c.num("addr"), 100) << c.text;
    EXPECT_EQ(c.num("count"), 20) << c.text;
    EXPECT_EQ(c.num("station"), 1) << c.text;
    EXPECT_EQ(c.num("size"), 2) << c.text;
    EXPECT_EQ(c.num("type"), kType) << c.text;
  }
  // ... on port 1 a gap of 3 is not.
  ASSERT_TRUE(eventually([&] { return both_read(c, d); }));
  ASSERT_TRUE(eventually([&] { return reads_logged(1).size() >= 4; }));
  for (const sim_plc::LogCall& call : reads_logged(1)) {
    const bool first = call.num("addr") == 100 && call.num("count") == 10;
    const bool second = call.num("addr") == 113 && call.num("count") == 7;
    EXPECT_TRUE(first || second) << call.text;
  }
}

TEST_F(PlcPath, FourQueuedLinksAreServedThreeThenAnAreaReadThenTheFourth) {
  start();
  const VRegAddr blk = word(0, 100, 10);
  ASSERT_TRUE(reads(blk, data_sub(std::vector<uint16_t>(10))));
  // Every call takes 300 ms from now on: the links are queued while an area read runs.
  sim_plc::Control c;
  c.delayMs = 300;
  const int64_t changed_us = now_us();
  ASSERT_TRUE(plc_->set_control(0, c));
  ASSERT_TRUE(eventually([&] {
    std::vector<sim_plc::LogCall> calls = reads_logged(0);
    return !calls.empty() && calls.back().num("t_us") > changed_us + 290000;
  }));
  const size_t mark = reads_logged(0).size();
  std::this_thread::sleep_for(20ms);
  for (int i = 0; i < 4; ++i) {
    std::optional<Bytes> a = client_.ask(request(Request::single(regpack::REALTIME_READ, word(0, 200 + i))));
    ASSERT_TRUE(a);
    ASSERT_EQ(tail(*a), (Bytes{0x04, 0x00, 0x01, 0x05}));
  }
  ASSERT_TRUE(eventually([&] { return reads_logged(0).size() >= mark + 6; }));
  std::vector<sim_plc::LogCall> calls = reads_logged(0);
  std::vector<long long> order;
  for (size_t i = mark; i < mark + 6; ++i) order.push_back(calls[i].num("addr"));
  EXPECT_EQ(order, (std::vector<long long>{100, 200, 201, 202, 100, 203}));
}

TEST_F(PlcPath, FailedWriteCallsAreRepeatedUpToThree) {
  start();
  sim_plc::Control c;
  c.result = 2;
  c.failNext = 2;
  ASSERT_TRUE(plc_->set_control(1, c));
  const uint8_t w[] = {0x34, 0x12};
  ASSERT_TRUE(client_.ask(request(Request::write(word(1, 50), w))));
  EXPECT_EQ(poll(Request::single(regpack::REALTIME_WRITE_CHECK, word(1, 50))),
            (Bytes{0x07, 0x01, 0x00, 0x08}));
  std::vector<sim_plc::LogCall> writes = plc_->calls(1, "zq_plc_write");
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].num("result"), 2);
  EXPECT_EQ(writes[1].num("result"), 2);
  EXPECT_EQ(writes[2].num("result"), 0);
  EXPECT_EQ(plc_->read_words(1, 1, kType, 50, 1), std::vector<uint16_t>{0x1234});
}

TEST_F(PlcPath, PortWithoutBlocksServesALinkWithinAboutTenMilliseconds) {
  start();
  ASSERT_TRUE(plc_->write_words(1, 1, kType, 9, {0x0909}));
  // Let the worker settle into its idle cycle.
  std::this_thread::sleep_for(100ms);
  // From the request to the driver's call, in microseconds, five times.
  std::vector<int64_t> waits;
  for (int i = 0; i < 5; ++i) {
    const size_t before = reads_logged(1).size();
    const int64_t sent = now_us();
    ASSERT_TRUE(client_.ask(request(Request::single(regpack::REALTIME_READ, word(1, 9)))));
    ASSERT_TRUE(eventually([&] { return reads_logged(1).size() > before; }));
    waits.push_back(reads_logged(1).back().num("t_us") - sent);
    EXPECT_EQ(poll(Request::single(regpack::REALTIME_READ_CHECK, word(1, 9))), data_answer(6, {0x09, 0x09}));
  }
  std::sort(waits.begin(), waits.end());
  // One idle pause of 10 ms at most, plus the request's way in; a busy test machine gets slack.
  EXPECT_LT(waits[2], 25000) << "median";
  EXPECT_LT(waits[4], 200000) << "worst";
}

class FixedLinePort : public PlcPath {
  void change(test_support::LauncherOptions& o) const override { o.ports[0].workingMode = 85; }
};

TEST_F(FixedLinePort, InitHasNoDevicePath) {
  start();
  ASSERT_TRUE(eventually(
      [&] { return !plc_->calls(0, "zq_plc_init").empty() && !plc_->calls(1, "zq_plc_init").empty(); }));
  const sim_plc::LogCall init0 = plc_->calls(0, "zq_plc_init")[0];
  EXPECT_FALSE(init0.has("device")) << init0.text;
  EXPECT_EQ(init0.num("mode"), 85);
  EXPECT_EQ(init0.num("driver"), 7);
  EXPECT_EQ(plc_->calls(1, "zq_plc_init")[0].fields.at("device"), "/dev/ttyS2");
}

TEST_F(PlcPath, SramSwapGivesPortZeroTheSecondSerialDevice) {
  {
    int fd = open(board_.path("dev/sram-mmap").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const uint8_t one[2] = {1, 0};
    ASSERT_EQ(pwrite(fd, one, 2, 550), 2);
    close(fd);
  }
  start();
  ASSERT_TRUE(eventually(
      [&] { return !plc_->calls(0, "zq_plc_init2").empty() && !plc_->calls(1, "zq_plc_init").empty(); }));
  EXPECT_EQ(plc_->calls(0, "zq_plc_init")[0].fields.at("device"), "/dev/ttyS2");
  EXPECT_EQ(plc_->calls(1, "zq_plc_init")[0].fields.at("device"), "/dev/ttyS1");
  // The second init gets the port's record.
  ASSERT_FALSE(plc_->calls(0, "zq_plc_init2").empty());
  EXPECT_EQ(plc_->calls(0, "zq_plc_init2")[0].fields.at("record").substr(0, 2), "00");
}

class SlavePort : public PlcPath {
  void change(test_support::LauncherOptions& o) const override {
    o.ports[0].slaveFlag = 1;
    o.ports[0].station = 23;
  }
};

TEST_F(SlavePort, RunsTheSlaveLoopThenCycles) {
  install(0);
  install(1);
  sim_plc::Control c;
  c.slaveLw = 20;
  c.slaveValue = 77;
  ASSERT_TRUE(plc_->set_control(0, c));
  start(false);
  ASSERT_TRUE(eventually([&] { return !plc_->calls(0, "zq_plc_init2").empty(); })) << console();
  std::vector<std::string> entries;
  for (const sim_plc::LogCall& call : plc_->log(0)) entries.push_back(call.entry);
  ASSERT_GE(entries.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 5),
            (std::vector<std::string>{"zq_plc_init", "zq_plc_slave_main", "zq_plc_slave_main", "zq_plc_init",
                                      "zq_plc_init2"}));
  const sim_plc::LogCall slave = plc_->calls(0, "zq_plc_slave_main")[0];
  EXPECT_EQ(slave.num("station"), 23) << slave.text;
  EXPECT_EQ(slave.num("semid"), board_.semid());
  {
    ShareMemLock lock(board_.sem());
    EXPECT_EQ(board_.seg().lw(20), 77);
  }
  EXPECT_EQ(board_.sem().value(), 1);
  // Then the port reads like any other.
  EXPECT_TRUE(reads(word(0, 0, 2), data_sub({0, 0}))) << console();
}

TEST_F(PlcPath, MissingPlugInOrEntryPointEndsTheWorker) {
  install(0, NO_WRITE_DRIVER);  // port 0: a plug-in without zq_plc_write; port 1: none at all
  start(false);
  ASSERT_TRUE(waitConsole(board_, pid_, "didn't find zq_plc_write")) << console();
  ASSERT_TRUE(waitConsole(board_, pid_, "so not find")) << console();
  EXPECT_NE(console().find("didn't find zq_plc_init2"), std::string::npos);
  EXPECT_EQ(console().find("didn't find zq_plc_read"), std::string::npos);
  for (int port : {0, 1}) {
    EXPECT_EQ(read1(word(port, 100, 10)), status_sub(1));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(read1(word(port, 100, 10)), status_sub(1)) << port;
  }
  // A queued read of such a port stays pending.
  ASSERT_TRUE(client_.ask(request(Request::single(regpack::REALTIME_READ, word(0, 5)))));
  std::optional<Bytes> a = client_.ask(request(Request::single(regpack::REALTIME_READ_CHECK, word(0, 5))));
  ASSERT_TRUE(a);
  EXPECT_EQ(tail(*a), (Bytes{0x06, 0x00, 0x01, 0x07}));
}

}  // namespace
}  // namespace datahub_it
