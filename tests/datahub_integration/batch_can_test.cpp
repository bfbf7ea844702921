// Batch drivers and CAN ports end to end: the simulated PLC driver installed for the ports, the real
// datahub on the board, blocks registered over loopback; the call log shows the batches.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "datahub_run.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/regpack.h"
#include "tests/support/wait.h"

namespace datahub_it {
namespace {

using regpack::Request;
using Clock = std::chrono::steady_clock;

// elem fills both the unit and the element size; 0 is used for bits, 1, 2 and 4 for bytes, words
// and double words. The station is fixed at 1, which the preset calls of the tests must match.
VRegAddr reg_addr(int port, int elem, int type, int32_t address, int16_t count) {
  VRegAddr a;
  a.devicePort = static_cast<uint8_t>(port);
  a.station = 1;
  a.addrUnit = static_cast<uint8_t>(elem);
  a.elemBytes = static_cast<uint8_t>(elem);
  a.regType = static_cast<uint8_t>(type);
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}
// n one-word blocks two addresses apart: n read areas on ports without word gaps.
std::vector<VRegAddr> words(int port, int n, int type = 3, int first = 0) {
  std::vector<VRegAddr> v;
  for (int i = 0; i < n; ++i) v.push_back(reg_addr(port, 2, type, first + 2 * i, 1));
  return v;
}

bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout = 5s) {
  return test_support::waitFor(f, timeout, 10ms);
}

// Zero gaps keep blocks that do not touch from being joined into one area, so the tests can count
// areas by counting blocks. The bit limit of 64 lies above the 32 expected of driver 404, so the
// split seen there does not come from this record.
ComPortRecord port_record(uint8_t device, uint16_t driver, uint8_t mode = 0) {
  ComPortRecord r = ComPortRecord::launcherDefault(device);
  r.workingMode = mode;
  r.driverNo = driver;
  r.maxWords = 32;
  r.maxBits = 64;
  r.wordGap = 0;
  r.bitGap = 0;
  return r;
}

// Common ground for the batch tests: a derived class supplies the port records, SetUp builds the
// board and the simulated PLC, and the test presets PLC memory and delays before it calls start.
// After that the worker runs on its own, so results are polled for instead of being read once.
class BatchPorts : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.ports = ports();
    return o;
  }
  virtual std::vector<ComPortRecord> ports() const = 0;
  void SetUp() override {
    LauncherFixture::SetUp();
    // The simulated PLC needs the board's root directory, which is there only after the base
    // SetUp; hence the optional member.
    plc_.emplace(board_.root());
    { std::ofstream(board_.path("dev/spi")); }
  }
  void TearDown() override {
    client_.close();
    LauncherFixture::TearDown();
  }
  // The plug-ins go in before the program starts, so that the port workers find them. An assertion
  // failing in here ends only this function, not the calling test.
  void start(const std::vector<int>& install) {
    for (int p : install) ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, p));
    pid_ = startDatahub(board_, 1);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(client_.connect(board_.datahubPort())) << console();
  }
  std::string console() const { return board_.console(pid_); }
  // Registered in one request, so that a worker sees them all in one rebuild.
  void register_all(const std::vector<VRegAddr>& as) {
    std::optional<Bytes> a = client_.ask(regpack::encodeRequest(Request::list(regpack::REG_REGISTER, as)));
    ASSERT_TRUE(a);
  }
  // Each address's sub-answer: its data, or {00, status}.
  std::vector<Bytes> block_read(const std::vector<VRegAddr>& as) {
    std::vector<Bytes> out;
    std::optional<Bytes> a = client_.ask(regpack::encodeRequest(Request::list(regpack::BLOCK_READ, as)));
    std::optional<regpack::Answer> ans = a ? regpack::decodeAnswer(*a) : std::nullopt;
    // No answer or an undecodable one gives an empty list, which equals no expected list, so reads
    // simply tries again.
    if (!ans) return out;
    for (const regpack::SubAnswer& s : ans->subs)
      out.push_back(s.kind == regpack::SubAnswer::Kind::Data ? Bytes(s.data.begin(), s.data.end())
                                                             : Bytes{0x00, s.status});
    return out;
  }
  // All the blocks must match within one answer; a partly updated answer counts as not yet.
  bool reads(const std::vector<VRegAddr>& as, const std::vector<Bytes>& want) {
    return eventually([&] { return block_read(as) == want; });
  }
  std::vector<sim_plc::LogCall> calls(int port, const char* entry) const { return plc_->calls(port, entry); }
  // Every call takes some milliseconds, as a PLC line would: the call log stays small.
  void slow(int port, int ms, int fail_next = -1, int result = 0) {
    // A fresh Control is written each time, so a call replaces delay, failure count and result
    // together. For example, slow(0, 2, 9, 2) gives port 0 nine failing calls with result 2, after
    // which reads succeed again.
    sim_plc::Control c;
    c.delayMs = ms;
    c.failNext = fail_next;
    c.result = result;
    ASSERT_TRUE(plc_->set_control(port, c));
  }

  std::optional<sim_plc::SimPlc> plc_;
  Client client_;
  pid_t pid_ = -1;
};

// Low byte first: with base 0x4000 the second value, 0x4001, becomes 01 40.
std::vector<Bytes> word_values(int n, uint16_t base) {
  std::vector<Bytes> v;
  for (int i = 0; i < n; ++i)
    v.push_back(Bytes{static_cast<uint8_t>(base + i), static_cast<uint8_t>((base + i) >> 8)});
  return v;
}

class PassBatchPort : public BatchPorts {
  std::vector<ComPortRecord> ports() const override { return {port_record(0, 1001), port_record(1, 404)}; }

 protected:
  // The log keeps growing, so this number can only rise; registrations that failed are left out,
  // as they may be tried any number of times while the PLC is failing.
  int good_registrations() const {
    int n = 0;
    for (const sim_plc::LogCall& c : calls(0, "zq_OMRON_plc_register")) n += c.num("result") == 0;
    return n;
  }
};

TEST_F(PassBatchPort, Driver1001BatchesTheFirst127AreasAndRegistersAgainOnlyWhenNeeded) {
  std::vector<uint16_t> preset;
  // Even addresses carry the values and odd ones zero, so block k at address 2k reads 0x4000 + k;
  // the last, k = 129, reads 0x4081 at address 258.
  for (int i = 0; i < 260; ++i) preset.push_back(static_cast<uint16_t>(i % 2 == 0 ? 0x4000 + i / 2 : 0));
  ASSERT_TRUE(plc_->write_words(0, 1, 3, 0, preset));
  // A millisecond a call keeps the log small.
  sim_plc::Control slow;
  slow.delayMs = 1;
  ASSERT_TRUE(plc_->set_control(0, slow));
  start({0, 1});
  const std::vector<VRegAddr> blocks = words(0, 130);
  register_all(blocks);
  ASSERT_TRUE(reads(blocks, word_values(130, 0x4000))) << console();
  std::vector<sim_plc::LogCall> reg = calls(0, "zq_OMRON_plc_register");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].num("entries"), 127);
  ASSERT_EQ(reg[0].entries.size(), 127u);
  // Areas lie two apart, so the 127th, index 126, is at 2 * 126 = 252.
  EXPECT_EQ(reg[0].entries[126].at("addr"), "252");
  for (const sim_plc::LogCall& c : calls(0, "zq_OMRON_plc_read")) EXPECT_EQ(c.num("entries"), 127) << c.text;
  std::set<long long> singles;
  for (const sim_plc::LogCall& c : calls(0, "zq_plc_read")) singles.insert(c.num("addr"));
  // The three areas left over from 130 are read one at a time; the set folds the repeats of later
  // cycles together.
  EXPECT_EQ(singles, (std::set<long long>{254, 256, 258}));

  // A failed batch read makes the next batch register again ...
  sim_plc::Control fail = slow;
  // Copied from slow, so the delay stays and only the result changes.
  fail.result = 2;
  ASSERT_TRUE(plc_->set_control(0, fail));
  // The failure must be seen in the log before it is lifted, or it could be gone before any batch
  // read met it.
  ASSERT_TRUE(eventually([&] {
    for (const sim_plc::LogCall& c : calls(0, "zq_OMRON_plc_read"))
      if (c.num("result") == 2) return true;
    return false;
  }));
  ASSERT_TRUE(plc_->set_control(0, slow));
  ASSERT_TRUE(eventually([&] { return good_registrations() == 2; }));
  // ... and so do changed areas; nothing else does.
  register_all({reg_addr(0, 2, 3, 1000, 1)});
  ASSERT_TRUE(eventually([&] { return good_registrations() == 3; }));
  // That nothing registers again can only be shown over time, so at least six more batch reads
  // have to pass first.
  const size_t reads_then = calls(0, "zq_OMRON_plc_read").size();
  ASSERT_TRUE(eventually([&] { return calls(0, "zq_OMRON_plc_read").size() > reads_then + 5; }));
  EXPECT_EQ(good_registrations(), 3);
  EXPECT_TRUE(reads(blocks, word_values(130, 0x4000)));
}

TEST_F(PassBatchPort, Driver404BitAreasOfAtMost32AndElementsAtTheirBytes) {
  ASSERT_TRUE(plc_->write_bits(1, 1, 1, 3, {true}));
  // The block starts at bit 3, so bit 42 is its bit 39: the top bit of the fifth byte, 0x80. Bit 3
  // itself becomes the lowest bit of the first byte.
  ASSERT_TRUE(plc_->write_bits(1, 1, 1, 42, {true}));
  ASSERT_TRUE(plc_->write_bytes(1, 1, 2, 10, {0xB0, 0xB1, 0xB2, 0xB3}));
  ASSERT_TRUE(plc_->write_dwords(1, 1, 5, 20, {0x11223344, 0x55667788}));
  slow(0, 1);
  slow(1, 1);
  start({0, 1});
  const std::vector<VRegAddr> blocks = {reg_addr(1, 0, 1, 3, 40), reg_addr(1, 1, 2, 10, 4),
                                        reg_addr(1, 4, 5, 20, 2)};
  register_all(blocks);
  ASSERT_TRUE(reads(
      blocks,
      {{0x01, 0, 0, 0, 0x80}, {0xB0, 0xB1, 0xB2, 0xB3}, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}}))
      << console();
  // From here on this name hides the fixture's reads function.
  std::vector<sim_plc::LogCall> reads = calls(1, "zq_OMRON_plc_read");
  ASSERT_FALSE(reads.empty());
  const sim_plc::LogCall& r = reads.back();
  // Two entries for the 40 bits, one for each of the 4 bytes and one for each of the 2 double
  // words make 8.
  ASSERT_EQ(r.entries.size(), 8u) << r.text;
  EXPECT_EQ(r.entries[0].at("count"), "32");
  // The second bit entry starts 32 further on, at 3 + 32 = 35, and holds the remaining 8 bits.
  EXPECT_EQ(r.entries[1].at("addr"), "35");
  EXPECT_EQ(r.entries[1].at("count"), "8");
  // Entries 2 to 5 are the bytes at 10 to 13, and entries 6 and 7 the double words at 20 and 21.
  EXPECT_EQ(r.entries[5].at("addr"), "13");
  EXPECT_EQ(r.entries[7].at("addr"), "21");
  EXPECT_EQ(r.entries[7].at("size"), "4");
  // Every area is read singly as well.
  ASSERT_TRUE(eventually([&] { return calls(1, "zq_plc_read").size() >= 4; }));
}

// Port 1 has the number that means no driver, so it gets no worker and start installs a plug-in
// for port 0 only.
class CycleBatchPort : public BatchPorts {
  std::vector<ComPortRecord> ports() const override { return {port_record(0, 422), port_record(1, 0xFFFF)}; }
};

TEST_F(CycleBatchPort, ChunksOf70AndSingleReadsFromType128) {
  ASSERT_TRUE(plc_->write_words(0, 1, 128, 40, {0x0128}));
  ASSERT_TRUE(plc_->write_words(0, 1, 130, 60, {0x0130}));
  slow(0, 1);
  start({0});
  std::vector<VRegAddr> blocks = words(0, 150);
  blocks.push_back(reg_addr(0, 2, 128, 40, 1));
  blocks.push_back(reg_addr(0, 2, 130, 60, 1));
  register_all(blocks);
  // One cycle takes three batch reads for 150 areas, 70 + 70 + 10, so six calls show two whole
  // cycles.
  ASSERT_TRUE(eventually([&] { return calls(0, "zq_OMRON_plc_read").size() >= 6; })) << console();
  std::vector<long long> chunks;
  for (const sim_plc::LogCall& c : calls(0, "zq_OMRON_plc_read")) {
    chunks.push_back(c.num("entries"));
    for (const auto& e : c.entries) EXPECT_EQ(e.at("type"), "3");
  }
  EXPECT_EQ(std::vector<long long>(chunks.begin(), chunks.begin() + 6),
            (std::vector<long long>{70, 70, 10, 70, 70, 10}));
  std::vector<long long> reg;
  for (const sim_plc::LogCall& c : calls(0, "zq_OMRON_plc_register")) reg.push_back(c.num("entries"));
  // Two cycles of reads but only one set of registrations: each chunk is registered once and then
  // read repeatedly.
  EXPECT_EQ(reg, (std::vector<long long>{70, 70, 10}));
  std::set<long long> single_types;
  for (const sim_plc::LogCall& c : calls(0, "zq_plc_read")) single_types.insert(c.num("type"));
  EXPECT_EQ(single_types, (std::set<long long>{128, 130}));
  // Block 0 was never preset and reads zero; 150 and 151 are the two blocks added after the word
  // blocks, with the types that go by single reads.
  EXPECT_TRUE(reads({blocks[0], blocks[150], blocks[151]}, {{0, 0}, {0x28, 0x01}, {0x30, 0x01}}))
      << console();
}

// Two CAN ports with the same driver. The tests follow the shared co-processor through the call
// log and through the failure counts printed on the console.
class CanPorts : public BatchPorts {
  std::vector<ComPortRecord> ports() const override {
    return {port_record(0, 5, ComPortRecord::kModeCan), port_record(1, 5, ComPortRecord::kModeCan)};
  }

 protected:
  // The counts of "1++++can_plc_no_response=%d" in order, "R" for each re-initialisation.
  std::vector<std::string> counts() const {
    std::vector<std::string> v;
    const std::string con = console();
    const std::string count = "1++++can_plc_no_response=", reinit = "reinit LPC2119********************\r";
    for (size_t p = 0; p < con.size();) {
      const size_t c = con.find(count, p), r = con.find(reinit, p);
      if (c == std::string::npos && r == std::string::npos) break;
      // A marker not found gives npos, the largest value, so this comparison also picks the right
      // one when only one of the two is left.
      if (r < c) {
        v.push_back("R");
        p = r + reinit.size();
      } else {
        const size_t end = con.find("\r\n", c);
        // The line may still be in the middle of being printed; it is left for a later call, which
        // parses the console from the start again.
        if (end == std::string::npos) break;
        v.push_back(con.substr(c + count.size(), end - c - count.size()));
        p = end;
      }
    }
    return v;
  }
};

TEST_F(CanPorts, TwoPortsShareTheDescriptorAndTheMutexAndReadInBatchesOf36) {
  slow(0, 2);
  slow(1, 2);
  std::vector<uint16_t> preset;
  for (int i = 0; i < 80; ++i) preset.push_back(static_cast<uint16_t>(i % 2 == 0 ? 0x5000 + i / 2 : 0));
  ASSERT_TRUE(plc_->write_words(0, 1, 3, 0, preset));
  ASSERT_TRUE(plc_->write_words(1, 1, 3, 0, {0x0101}));
  start({0, 1});
  const std::vector<VRegAddr> blocks = words(0, 40);
  register_all(blocks);
  register_all({reg_addr(1, 2, 3, 0, 1)});
  ASSERT_TRUE(reads(blocks, word_values(40, 0x5000))) << console();
  ASSERT_TRUE(reads({reg_addr(1, 2, 3, 0, 1)}, {{0x01, 0x01}}));
  EXPECT_EQ(countOf(console(), "can process thread\r"), 2);
  // Two calls make a cycle, so six give about three cycles to look at.
  ASSERT_TRUE(eventually([&] { return calls(0, "zq_CANOPEN_plc_read").size() >= 6; }));

  std::vector<sim_plc::LogCall> init0 = calls(0, "zq_plc_init"), init1 = calls(1, "zq_plc_init");
  ASSERT_EQ(init0.size(), 1u);
  ASSERT_EQ(init1.size(), 1u);
  // The same descriptor and the same non-zero mutex in both init calls show that the ports share
  // them instead of each having its own.
  EXPECT_EQ(init0[0].fields.at("spi"), init1[0].fields.at("spi"));
  EXPECT_NE(init0[0].fields.at("mutex"), "0");
  EXPECT_EQ(init0[0].fields.at("mutex"), init1[0].fields.at("mutex"));
  EXPECT_EQ(init0[0].fields.at("device"), "/dev/ttyS1");
  const std::string mutex = init0[0].fields.at("mutex");
  std::vector<long long> sizes;
  for (const sim_plc::LogCall& c : calls(0, "zq_CANOPEN_plc_read")) {
    sizes.push_back(c.num("entries"));
    EXPECT_EQ(c.fields.at("mutex"), mutex);
  }
  for (const sim_plc::LogCall& c : calls(1, "zq_CANOPEN_plc_read")) EXPECT_EQ(c.fields.at("mutex"), mutex);
  // Every cycle reads all 40 areas: 36, then 4 (the first cycles may have seen fewer blocks).
  auto it = std::find(sizes.begin(), sizes.end(), 36);
  ASSERT_NE(it, sizes.end());
  // The log may end between the two calls of a cycle, so a last 36 without its partner is not
  // checked.
  for (; it + 1 < sizes.end(); it += 2) {
    EXPECT_EQ(*it, 36);
    EXPECT_EQ(*(it + 1), 4);
  }
}

TEST_F(CanPorts, NineFailuresInARowInitialiseTheCoProcessorAgain) {
  // Set before the start, so that the first nine reads are the failing ones.
  slow(0, 2, 9, 2);
  start({0, 1});
  register_all({reg_addr(0, 2, 3, 0, 1)});
  // The first init belongs to the start-up, the second to the nine failures.
  ASSERT_TRUE(eventually([&] { return calls(0, "zq_plc_init").size() == 2; })) << console();
  ASSERT_TRUE(reads({reg_addr(0, 2, 3, 0, 1)}, {{0, 0}}));
  // The ninth failure is followed by the re-initialisation, and the next good read prints 0. The
  // search wants these next to each other, with nothing between.
  const std::vector<std::string> want{"1", "2", "3", "4", "5", "6", "7", "8", "9", "R", "0"};
  std::vector<std::string> got = counts();
  EXPECT_NE(std::search(got.begin(), got.end(), want.begin(), want.end()), got.end()) << console();
  // Seven failures, then a good read: the count starts again, without a re-initialisation.
  const size_t before = got.size();
  slow(0, 2, 7, 3);
  const std::vector<std::string> seven{"1", "2", "3", "4", "5", "6", "7", "0"};
  // Searching from the earlier length keeps the first run of failures out of the match.
  ASSERT_TRUE(eventually([&] {
    got = counts();
    return std::search(got.begin() + static_cast<std::ptrdiff_t>(before), got.end(), seven.begin(),
                       seven.end()) != got.end();
  })) << console();
  EXPECT_EQ(std::count(got.begin(), got.end(), "R"), 1);
  EXPECT_EQ(calls(0, "zq_plc_init").size(), 2u);
}

TEST_F(CanPorts, AFailedSecondBatchShowsItsBlocksFailedAtOnce) {
  // 50 ms a call: nine failed cycles would take a second.
  slow(0, 50);
  start({0, 1});
  // These 36 fill the first batch exactly, so the four bad blocks make up the second batch alone.
  std::vector<VRegAddr> blocks = words(0, 36);
  // Beyond the simulated PLC's memory: the batch holding them fails.
  for (int i = 0; i < 4; ++i) blocks.push_back(reg_addr(0, 2, 3, 70000 + 2 * i, 1));
  register_all(blocks);
  std::vector<Bytes> want(36, Bytes{0, 0});
  // Status 3 marks a failed block, while the 36 of the good batch keep their data, which is zero.
  want.insert(want.end(), 4, Bytes{0x00, 0x03});
  ASSERT_TRUE(reads(blocks, want)) << console();
  // The failed status must show before nine failures have added up, so no re-initialisation may
  // have happened yet.
  EXPECT_EQ(console().find("reinit"), std::string::npos);
}

}  // namespace
}  // namespace datahub_it
