// The panel's own registers through the real datahub over loopback: local words and bits in the
// launcher's shared segment, recipe words in the board's SRAM file, the bounds of both, and the
// semaphore that a client which stops reading must not hold.
#include <fcntl.h>
#include <sys/sem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "datahub_run.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace datahub_it {
namespace {

using regpack::Request;

VRegAddr local(uint8_t type, uint8_t elem, int32_t address, int16_t count) {
  VRegAddr a;
  a.addrUnit = elem == 2 ? 2 : 0;
  a.elemBytes = elem;
  a.regType = type;
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}

Bytes tail(const Bytes& answer) {
  return answer.size() > 10 ? Bytes(answer.begin() + 10, answer.end()) : Bytes{};
}
Bytes data_answer(uint8_t code, const Bytes& data) {
  return tail(regpack::encodeAnswer(regpack::Answer::dataOf(code, data)));
}
Bytes status_answer(uint8_t code, uint8_t status) {
  return tail(regpack::encodeAnswer(regpack::Answer::statusOf(code, 0, status)));
}
const Bytes kWriteSuccess{0x05, 0x01, 0x00, 0x06};

class LocalService : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    for (ComPortRecord& p : o.ports) p.driverNo = ComPortRecord::kNoDriver;  // no port worker
    return o;
  }
  void SetUp() override {
    LauncherFixture::SetUp();
    pid_ = startDatahub(board_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(client_.connect(board_.datahubPort())) << board_.console(pid_);
  }
  void TearDown() override {
    client_.close();
    LauncherFixture::TearDown();
  }

  Bytes ask(const Request& r) {
    std::optional<Bytes> a = client_.ask(regpack::encodeRequest(r));
    return a ? tail(*a) : Bytes{};
  }
  // The sub-answers of a block read, each as {01, L, data} or {00, status}.
  std::vector<Bytes> block_read(const std::vector<VRegAddr>& as) {
    std::vector<Bytes> out;
    std::optional<Bytes> a = client_.ask(regpack::encodeRequest(Request::list(regpack::BLOCK_READ, as)));
    std::optional<regpack::Answer> ans = a ? regpack::decodeAnswer(*a) : std::nullopt;
    if (!ans) return out;
    for (const regpack::SubAnswer& s : ans->subs) {
      if (s.kind == regpack::SubAnswer::Kind::Data)
        out.push_back(Bytes(s.data.begin(), s.data.end()));
      else
        out.push_back(Bytes{0x00, s.status});
    }
    return out;
  }

  // The segment, under the semaphore as every program takes it.
  uint16_t lw(int n) {
    ShareMemLock lock(board_.sem());
    return board_.seg().lw(n);
  }
  void set_lw(int n, uint16_t v) {
    ShareMemLock lock(board_.sem());
    board_.seg().setLw(n, v);
  }
  void set_lb(int n, bool on) {
    ShareMemLock lock(board_.sem());
    board_.seg().setLb(n, on);
  }
  // The segment's bytes but the header's count of writes, which every write moves.
  Bytes segment() {
    ShareMemLock lock(board_.sem());
    std::span<const uint8_t> b = board_.seg().bytes();
    Bytes out(b.begin(), b.end());
    std::fill_n(out.begin() + 4 * ShareMemHeader::kWrites, 4, 0);
    return out;
  }

  // The SRAM file.
  Bytes sram(off_t pos, size_t n) const {
    Bytes b(n);
    int fd = open(board_.path("dev/sram-mmap").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pread(fd, b.data(), n, pos), static_cast<ssize_t>(n));
    close(fd);
    return b;
  }
  void set_sram(off_t pos, const Bytes& b) const {
    int fd = open(board_.path("dev/sram-mmap").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, b.data(), b.size(), pos), static_cast<ssize_t>(b.size()));
    close(fd);
  }
  uint16_t recipe_word(uint32_t w) const {
    Bytes b = sram(1024 + 2 * static_cast<off_t>(w), 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  void set_recipe_word(uint32_t w, uint16_t v) const {
    set_sram(1024 + 2 * static_cast<off_t>(w), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  Bytes whole_sram() const {
    int fd = open(board_.path("dev/sram-mmap").c_str(), O_RDONLY);
    off_t size = lseek(fd, 0, SEEK_END);
    close(fd);
    return sram(0, static_cast<size_t>(size));
  }

  Client client_;
  pid_t pid_ = -1;
};

TEST_F(LocalService, BitsAndWordsOfTheSegment) {
  // LB 5 count 3 with LB 5 and LB 7 set: one byte 0x05, by code 3 and in a block read.
  set_lb(5, true);
  set_lb(7, true);
  set_lb(8, true);  // outside the request
  EXPECT_EQ(ask(Request::single(3, local(254, 0, 5, 3))), data_answer(3, {0x05}));
  // LW bits from bit 18: bit 2 of LW 1 and on, contiguous across the word boundary into LW 2.
  set_lw(1, 0x8004);  // bits 18 and 31
  set_lw(2, 0x0061);  // bits 32, 37 and 38 (38 is past the request)
  EXPECT_EQ(ask(Request::single(3, local(249, 0, 18, 20))), data_answer(3, {0x01, 0x60, 0x08}));
  EXPECT_EQ(block_read({local(254, 0, 5, 3), local(249, 0, 18, 20), local(255, 2, 1, 2)}),
            (std::vector<Bytes>{{0x05}, {0x01, 0x60, 0x08}, {0x04, 0x80, 0x61, 0x00}}));

  // Writing LW 100 count 2.
  const uint8_t words[] = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(ask(Request::write(local(255, 2, 100, 2), words)), kWriteSuccess);
  EXPECT_EQ(lw(100), 0x1234);
  EXPECT_EQ(lw(101), 0x5678);
  EXPECT_TRUE(waitConsole(board_, pid_, "start=100\r\n")) << board_.console(pid_);
  // LW bits and LB bits written bit by bit, their neighbours kept.
  set_lw(50, 0xF00F);
  const uint8_t bits[] = {0x05};  // bits 4 and 6 of the request set
  EXPECT_EQ(ask(Request::write(local(249, 0, 50 * 16 + 4, 4), bits)), kWriteSuccess);
  EXPECT_EQ(lw(50), 0xF05F);
  EXPECT_TRUE(waitConsole(board_, pid_, "length=4\r\n")) << board_.console(pid_);
  set_lb(20, true);
  set_lb(24, true);
  EXPECT_EQ(ask(Request::write(local(254, 0, 21, 3), bits)), kWriteSuccess);
  EXPECT_EQ(ask(Request::single(3, local(254, 0, 20, 5))), data_answer(3, {0x1B}));

  // Read-change-write operation 1 on a set LW bit: cleared, state 2, the other bits kept.
  set_lw(60, 0x00FF);
  const regpack::RcwOp toggle{1, 0, 0, 0, 0};
  EXPECT_EQ(ask(Request::rcw(9, local(249, 0, 60 * 16 + 7, 1), toggle)),
            tail(regpack::encodeAnswer(regpack::Answer::rcwOf(9, 2))));
  EXPECT_EQ(lw(60), 0x007F);
  // Step up with a limit on a word.
  set_lw(61, 9);
  EXPECT_EQ(ask(Request::rcw(9, local(255, 2, 61, 1), regpack::RcwOp{2, 1, 9, 0, 0})),
            tail(regpack::encodeAnswer(regpack::Answer::rcwOf(9, 2))));
  EXPECT_EQ(lw(61), 0);
  EXPECT_EQ(lw(62), 0);

  // A word another process writes under the semaphore is what the next read returns.
  set_lw(300, 0xCAFE);
  EXPECT_EQ(ask(Request::single(3, local(255, 2, 300, 1))), data_answer(3, {0xFE, 0xCA}));
  set_lw(300, 0xBEEF);
  EXPECT_EQ(ask(Request::single(8, local(255, 2, 300, 1))), data_answer(8, {0xEF, 0xBE}));
}

TEST_F(LocalService, ReadChangeWriteOfOtherSizesTakesTheResultAsFourBytes) {
  const Bytes done = tail(regpack::encodeAnswer(regpack::Answer::rcwOf(9, 2)));
  // LW 70-72 count as 0: step 7 gives 7 as a 32-bit value in LW 70-71, LW 72 is kept.
  for (int n : {70, 71, 72, 73}) set_lw(n, 9);
  EXPECT_EQ(ask(Request::rcw(9, local(255, 2, 70, 3), regpack::RcwOp{2, 7, 100, 0, 0})), done);
  EXPECT_EQ(lw(70), 7);
  EXPECT_EQ(lw(71), 0);
  EXPECT_EQ(lw(72), 9);
  EXPECT_EQ(lw(73), 9);
  // Recipe words in SRAM (type 253, not indexed), BCD: the result in eight BCD digits.
  set_recipe_word(40, 0x9999);
  set_recipe_word(41, 0x9999);
  set_recipe_word(42, 0x1234);
  VRegAddr bcd = local(253, 2, 40, 3);
  bcd.dataKind = 1;
  EXPECT_EQ(ask(Request::rcw(9, bcd, regpack::RcwOp{8, 25, 99, 0, 0})),
            tail(regpack::encodeAnswer(regpack::Answer::rcwOf(9, 0))));
  EXPECT_EQ(recipe_word(40), 0x25);
  EXPECT_EQ(recipe_word(41), 0);
  EXPECT_EQ(recipe_word(42), 0x1234);
}

TEST_F(LocalService, RecipeWordsInSram) {
  // Type 251 with LW 9000 = 5: address 10 is recipe word 15, SRAM byte 1054.
  set_lw(9000, 5);
  set_lw(9001, 0);
  set_sram(1054, {0xEF, 0xBE});
  EXPECT_EQ(ask(Request::single(3, local(251, 2, 10, 1))), data_answer(3, {0xEF, 0xBE}));
  const uint8_t w[] = {0x22, 0x11};
  EXPECT_EQ(ask(Request::write(local(251, 2, 11, 1), w)), kWriteSuccess);
  EXPECT_EQ(recipe_word(16), 0x1122);
  // Type 253 is not indexed.
  EXPECT_EQ(ask(Request::single(3, local(253, 2, 15, 2))), data_answer(3, {0xEF, 0xBE, 0x22, 0x11}));

  // Type 250 bit 3 with index 2: bit 3 of recipe word 2.
  set_lw(9000, 2);
  set_recipe_word(2, 0x0008);
  EXPECT_EQ(ask(Request::single(3, local(250, 0, 3, 1))), data_answer(3, {0x01}));
  EXPECT_EQ(block_read({local(250, 0, 3, 2), local(252, 2, 35, 1)}),
            (std::vector<Bytes>{{0x01}, {0x08, 0x00}}));
  // Written as bits: bit 3 cleared, bit 4 set, the rest of the word kept.
  set_recipe_word(2, 0x8008);
  const uint8_t b[] = {0x02};
  EXPECT_EQ(ask(Request::write(local(250, 0, 3, 2), b)), kWriteSuccess);
  EXPECT_EQ(recipe_word(2), 0x8010);
  // Read-change-write of a recipe bit.
  EXPECT_EQ(ask(Request::rcw(9, local(252, 0, 2 * 16 + 15, 1), regpack::RcwOp{1, 0, 0, 0, 0})),
            tail(regpack::encodeAnswer(regpack::Answer::rcwOf(9, 2))));
  EXPECT_EQ(recipe_word(2), 0x0010);

  // The index is unsigned: LW 9000 = 0x8000 is word 32,768 on, never a negative one.
  set_lw(9000, 0x8000);
  set_recipe_word(0x8000 + 1, 0x4321);
  EXPECT_EQ(ask(Request::single(3, local(251, 2, 1, 1))), data_answer(3, {0x21, 0x43}));
}

TEST_F(LocalService, OutOfBoundsIsRefusedAndChangesNothing) {
  // A smaller SRAM in the hardware block than the file holds: the block's size holds.
  set_sram(48, {0x00, 0x10, 0x00, 0x00});  // 4,096 bytes: recipe words 0-1535
  set_recipe_word(1535, 0x7777);
  set_lw(9999, 0x9999);
  set_lb(9999, true);
  const Bytes seg_before = segment();
  const Bytes sram_before = whole_sram();

  struct Case {
    const char* what;
    VRegAddr a;
    uint16_t lw9000 = 0, lw9001 = 0;
  };
  const Case cases[] = {
      {"LW 9999 count 2", local(255, 2, 9999, 2)},
      {"LW 10000 by type 254", local(254, 2, 10000, 1)},
      {"LB 10000", local(254, 0, 10000, 1)},
      {"LB 9999 count 2", local(255, 0, 9999, 2)},
      {"LW bits past LW 9999", local(249, 0, 9999 * 16 + 10, 7)},
      {"negative LW", local(255, 2, -1, 2)},
      {"negative LB", local(254, 0, -3, 4)},
      {"recipe past the SRAM size", local(253, 2, 1535, 2)},
      {"recipe bits past the SRAM size", local(252, 0, 1535 * 16 + 8, 9)},
      {"negative index", local(251, 2, 3, 1), 0xFFFF, 0xFFFF},
      {"index past the SRAM", local(251, 2, 0, 1), 0, 1},
      {"negative recipe address", local(253, 2, -1, 1)},
      {"negative recipe bit", local(250, 0, -20, 4), 1, 0},
      {"count 0", local(255, 2, 10, 0)},
  };
  const uint8_t data[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  for (const Case& c : cases) {
    set_lw(9000, c.lw9000);
    set_lw(9001, c.lw9001);
    EXPECT_EQ(ask(Request::single(3, c.a)), status_answer(3, 3)) << c.what;
    EXPECT_EQ(ask(Request::write(c.a, data)), status_answer(5, 3)) << c.what;
    EXPECT_EQ(ask(Request::rcw(9, c.a, regpack::RcwOp{1, 0, 0, 0, 0})), status_answer(9, 3)) << c.what;
    EXPECT_EQ(block_read({c.a, local(255, 2, 9999, 1)}), (std::vector<Bytes>{{0x00, 0x03}, {0x99, 0x99}}))
        << c.what;
  }
  set_lw(9000, 0);
  set_lw(9001, 0);
  EXPECT_EQ(segment(), seg_before);
  EXPECT_EQ(whole_sram(), sram_before);
  // The last elements inside are served.
  EXPECT_EQ(ask(Request::single(3, local(253, 2, 1535, 1))), data_answer(3, {0x77, 0x77}));
  EXPECT_EQ(ask(Request::single(3, local(254, 0, 9999, 1))), data_answer(3, {0x01}));
  EXPECT_EQ(ask(Request::single(3, local(249, 0, 9999 * 16 + 15, 1))), data_answer(3, {0x01}));
  // A write shorter than its count is refused as well.
  EXPECT_EQ(ask(Request::write(local(255, 2, 10, 3), std::span<const uint8_t>(data, 5))),
            status_answer(5, 3));
  EXPECT_EQ(lw(10), 0);
}

TEST_F(LocalService, SramThatCannotBeOpenedIsAnsweredAsAFailure) {
  ASSERT_EQ(chmod(board_.path("dev/sram-mmap").c_str(), 0), 0);
  const bool root = geteuid() == 0;  // root opens it all the same
  if (root) {
    ASSERT_EQ(rename(board_.path("dev/sram-mmap").c_str(), board_.path("dev/sram-away").c_str()), 0);
  }
  set_lw(5, 0x1234);
  EXPECT_EQ(ask(Request::single(3, local(253, 2, 0, 1))), status_answer(3, 3));
  EXPECT_EQ(block_read({local(253, 2, 0, 1), local(255, 2, 5, 1)}),
            (std::vector<Bytes>{{0x00, 0x03}, {0x34, 0x12}}));
  EXPECT_TRUE(waitConsole(board_, pid_, "SRAM open error\r")) << board_.console(pid_);
  if (root) rename(board_.path("dev/sram-away").c_str(), board_.path("dev/sram-mmap").c_str());
  chmod(board_.path("dev/sram-mmap").c_str(), 0600);
}

TEST_F(LocalService, AClientThatStopsReadingLeavesTheSemaphoreFree) {
  // Block reads of 240 local words each, never read: the server blocks in sending its answers.
  std::vector<VRegAddr> as(240, local(255, 2, 0, 16));
  const Bytes req = regpack::encodeRequest(Request::list(regpack::BLOCK_READ, as));
  Client stuck;
  ASSERT_TRUE(stuck.connect(board_.datahubPort()));
  int sent = 0;
  for (; sent < 2000; ++sent) {
    if (!stuck.send_nowait(req)) break;
  }
  ASSERT_LT(sent, 2000) << "the server kept reading";
  // Another process takes the semaphore (the server holds it only for a copy, never while it
  // waits on a client: the limit is far above any copy), and the other client is served.
  sembuf p{0, -1, SEM_UNDO};
  timespec limit{5, 0};
  ASSERT_EQ(semtimedop(board_.semid(), &p, 1, &limit), 0) << errno;
  sembuf v{0, 1, SEM_UNDO};
  semop(board_.semid(), &v, 1);
  EXPECT_EQ(ask(Request::single(3, local(255, 2, 0, 1))), data_answer(3, {0x00, 0x00}));
}

}  // namespace
}  // namespace datahub_it
