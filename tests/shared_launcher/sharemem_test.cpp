#include "shared/sharemem.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "shared/byteio.h"

namespace {

// Takes ints so that computed values such as c.v >> 8 can be listed; a list of uint8_t would
// reject them as narrowing.
std::vector<uint8_t> exactBytes(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// Copies n bytes from off without a bounds check; off + n must stay within s.
std::vector<uint8_t> slice(std::span<const uint8_t> s, size_t off, size_t n) {
  return std::vector<uint8_t>(s.begin() + off, s.begin() + off + n);
}

// The baud rate differs per device, 19203 for device 3, so a record stored in the wrong slot
// compares unequal.
ComPortRecord port(uint8_t device) {
  ComPortRecord r = ComPortRecord::launcherDefault(device);
  r.baud = 19200 + device;
  return r;
}

// Numbers are stored low byte first: 9600 is 0x2580, so bytes 4 to 7 are 80 25 00 00, and 1000 is
// 0x03E8, so bytes 28 and 29 are E8 03.
TEST(ComPortRecord, LauncherDefaultHasTheExactBytes) {
  const auto bytes = ComPortRecord::launcherDefault(1).encode();
  // device 1, RS-232, 8 data bits, no parity, 9600 baud, 1 stop bit, slave 0, driver 1, 5, 0, 0,
  // station 0, 120 words, 1000 bits, gaps 4 and 32.
  const auto want = exactBytes({1, 0, 8, 0, 0x80, 0x25, 0, 0, 1, 0, 1,   0, 5,    0,    0, 0,
                                0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 120, 0, 0xE8, 0x03, 4, 32});
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want);
}

TEST(ComPortRecord, EveryFieldSitsAtItsOffsetAndComesBack) {
  ComPortRecord r;
  r.deviceNo = 3;
  r.workingMode = ComPortRecord::kModeFixedLine;
  r.dataBits = 7;
  r.parity = 2;
  // The bytes within each wide number differ, so a swapped byte order cannot pass: this one must
  // appear as 04 03 02 01. The station -2 is stored in two's complement as FE FF.
  r.baud = 0x01020304;
  r.stopBits = 2;
  r.slaveFlag = 1;
  r.driverNo = ComPortRecord::kNoDriver;
  r.setting12 = 0x11223344;
  r.setting16 = 0x55667788;
  r.setting20 = 0x99AABBCC;
  r.station = -2;
  r.maxWords = 0x0102;
  r.maxBits = 0x0304;
  r.wordGap = 0xFE;
  r.bitGap = 0x80;
  const auto b = r.encode();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            exactBytes({3,    0x55, 7,    2,    4,    3,    2,    1,    2,    1,    0xFF,
                        0xFF, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB,
                        0xAA, 0x99, 0xFE, 0xFF, 2,    1,    4,    3,    0xFE, 0x80}));
  EXPECT_EQ(ComPortRecord::decode(b), r);
  EXPECT_FALSE(r.hasDriver());
  EXPECT_FALSE(ComPortRecord::decode(std::span<const uint8_t>(b).first(31)).has_value());
}

TEST(ShareMemSeg, FormatWritesTheHeaderAndZeroesTheRest) {
  // Filled with a non-zero pattern so that the test sees format clearing old contents; a fresh
  // vector is zero anyway.
  std::vector<uint8_t> mem(ShareMemSeg::kSize, 0xAB);
  auto seg = ShareMemSeg::format(mem);
  ASSERT_TRUE(seg.has_value());
  // The areas follow each other without gaps: 36 + 264 = 300, 300 + 20000 = 20300, 20300 + 1250 =
  // 21550. The 20000 bytes hold 10000 words and the 1250 bytes hold 10000 bits.
  const uint32_t want[9] = {21550, 36, 264, 300, 20000, 20300, 1250, 21550, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(byteio::get_u32le(mem.data() + 4 * i), want[i]) << "word " << i;
  for (size_t i = ShareMemHeader::kSize; i < mem.size(); ++i) ASSERT_EQ(mem[i], 0) << "byte " << i;
  EXPECT_EQ(seg->header(), ShareMemHeader::standard());
  std::vector<uint8_t> small(ShareMemSeg::kSize - 1);
  EXPECT_FALSE(ShareMemSeg::format(small).has_value());
  EXPECT_FALSE(ShareMemSeg::open(small).has_value());
}

TEST(ShareMemSeg, ProcessInformationFieldsAtTheirBytes) {
  std::vector<uint8_t> mem(ShareMemSeg::kSize);
  auto seg = *ShareMemSeg::format(mem);
  seg.setDatahubPort(4660);
  seg.setGuiPid(0x01020304);
  seg.setDatahubPid(0x0A0B0C0D);
  const ComPortRecord recs[] = {port(0), port(1)};
  EXPECT_EQ(seg.setPorts(recs), 2u);
  // 4660 is 0x1234, giving 34 12, followed by the port count 2 and the two pids. The records start
  // right after, at byte 48, so record 1 is at 48 + 32 = 80.
  EXPECT_EQ(slice(mem, 36, 12), exactBytes({0x34, 0x12, 2, 0, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
  const auto r1 = recs[1].encode();
  EXPECT_EQ(slice(mem, 48 + 32, 32), std::vector<uint8_t>(r1.begin(), r1.end()));

  const ProcInfoBlock info = seg.procInfo();
  EXPECT_EQ(info.datahubPort, 4660);
  EXPECT_EQ(info.guiPid, 0x01020304u);
  EXPECT_EQ(info.datahubPid, 0x0A0B0C0Du);
  EXPECT_EQ(info.ports, std::vector<ComPortRecord>(std::begin(recs), std::end(recs)));

  // pixrelay's pid is LW 9900-9901, low half first.
  seg.setPixrelayPid(0x00051234);
  // LW 9900 starts at byte 300 + 19800 = 20100; the pid's low half 0x1234 goes there and its high
  // half 0x0005 into LW 9901.
  EXPECT_EQ(slice(mem, 300 + 2 * 9900, 4), exactBytes({0x34, 0x12, 0x05, 0x00}));
  EXPECT_EQ(seg.pixrelayPid(), 0x00051234u);
}

// Seven records end at 48 + 7 * 32 = 272, which leaves 28 spare bytes before the LW area at 300.
// An eighth would need bytes 272 to 303 and would overwrite LW 0 and LW 1.
TEST(ShareMemSeg, PortCountIsCutAtSevenAndNeverReachesTheLwArea) {
  std::vector<uint8_t> mem(ShareMemSeg::kSize);
  auto seg = *ShareMemSeg::format(mem);
  seg.setLw(0, 0xBEEF);
  std::vector<ComPortRecord> many;
  for (uint8_t d = 0; d < 9; ++d) {
    ComPortRecord r = port(d);
    r.bitGap = 0xFF;  // a non-zero last byte, so an overrun would show in LW 0
    many.push_back(r);
  }
  EXPECT_EQ(seg.setPorts(many), 7u);
  EXPECT_EQ(seg.storedPortCount(), 7);
  EXPECT_EQ(seg.lw(0), 0xBEEF);
  for (size_t i = 272; i < 300; ++i) EXPECT_EQ(mem[i], 0) << "spare byte " << i;
  EXPECT_FALSE(seg.setPortRecord(7, many[7]));
  EXPECT_FALSE(seg.portRecord(7).has_value());

  // The same through the whole block.
  ProcInfoBlock info;
  info.ports = many;
  seg.setProcInfo(info);
  EXPECT_EQ(seg.storedPortCount(), 7);
  EXPECT_EQ(seg.lw(0), 0xBEEF);

  // A count written by someone else above 7 gives readers seven records, never more.
  byteio::put_u16le(mem.data() + 38, 200);
  EXPECT_EQ(seg.portCount(), 7u);
  EXPECT_EQ(seg.ports().size(), 7u);
  EXPECT_EQ(seg.procInfo().ports.size(), 7u);
  EXPECT_EQ(seg.ports()[6], many[6]);
}

TEST(ShareMemSeg, LocalWordsAndBitsAtTheirBytes) {
  std::vector<uint8_t> mem(ShareMemSeg::kSize);
  auto seg = *ShareMemSeg::format(mem);
  struct Case {
    int n;
    uint16_t v;
  };
  // LW n is at 300 + 2n, low byte first. LW 9999 is at 20298, the last word before the LB area.
  for (const Case c : {Case{0, 0x1234}, Case{9034, 0xA55A}, Case{9999, 0xFFEE}}) {
    EXPECT_TRUE(seg.setLw(c.n, c.v));
    EXPECT_EQ(slice(mem, 300 + 2 * c.n, 2), exactBytes({c.v & 0xFF, c.v >> 8})) << c.n;
    EXPECT_EQ(seg.lw(c.n), c.v);
  }
  // A 32-bit value takes two words, with the low half in the lower number.
  EXPECT_TRUE(seg.set2Lw(9034, 0x00C0FFEE));
  EXPECT_EQ(seg.lw(9034), 0xFFEE);
  EXPECT_EQ(seg.lw(9035), 0x00C0);
  EXPECT_EQ(seg.read2Lw(9034), 0x00C0FFEEu);

  // LB n is bit n % 8 of byte n / 8, counted from the lowest bit. 9145 is bit 1 of byte 1143, and
  // 9999 is the top bit of byte 1249, the last byte of the segment.
  for (int n : {0, 7, 8, 9145, 9999}) {
    EXPECT_TRUE(seg.setLb(n, true));
    EXPECT_EQ(mem[20300 + n / 8] & (1 << (n % 8)), 1 << (n % 8)) << n;
    EXPECT_TRUE(seg.lb(n));
  }
  EXPECT_EQ(mem[20300], 0x81);  // LB 0 and LB 7 in the first byte, LB 8 in the next
  EXPECT_EQ(mem[20301], 0x01);
  EXPECT_TRUE(seg.setLb(7, false));
  EXPECT_EQ(mem[20300], 0x01);
  EXPECT_FALSE(seg.lb(7));

  // Numbers outside the areas are refused and touch nothing.
  const std::vector<uint8_t> before = mem;
  EXPECT_FALSE(seg.setLw(-1, 1));
  EXPECT_FALSE(seg.setLw(10000, 1));
  // The second half would be LW 10000. The whole write is refused, so LW 9999 does not end up
  // holding half a value.
  EXPECT_FALSE(seg.set2Lw(9999, 1));
  EXPECT_FALSE(seg.setLb(10000, true));
  EXPECT_FALSE(seg.setLb(-1, true));
  EXPECT_EQ(mem, before);
  // Reads outside the areas give 0 or false, which a caller cannot tell from a stored zero.
  EXPECT_EQ(seg.lw(10000), 0);
  EXPECT_EQ(seg.read2Lw(9999), 0u);
  EXPECT_FALSE(seg.lb(10000));
}

// Every register write through the setters moves the header's count, after the write; a refused
// one does not. A buffer whose count word is not aligned has no count to trust.
TEST(ShareMemSeg, RegisterWritesMoveTheHeadersCount) {
  std::vector<uint8_t> mem(ShareMemSeg::kSize);
  auto seg = *ShareMemSeg::format(mem);
  EXPECT_EQ(ShareMemSeg::writesOf(mem.data()), 0u);
  EXPECT_TRUE(seg.setLw(5, 1));
  EXPECT_TRUE(seg.setLb(5, true));
  EXPECT_TRUE(seg.set2Lw(6, 0x10002));
  EXPECT_EQ(ShareMemSeg::writesOf(mem.data()), 4u);
  EXPECT_EQ(byteio::get_u32le(mem.data() + 4 * ShareMemHeader::kWrites), 4u);
  EXPECT_FALSE(seg.setLw(10000, 1));
  EXPECT_FALSE(seg.setLb(-1, true));
  EXPECT_EQ(ShareMemSeg::writesOf(mem.data()), 4u);
  EXPECT_EQ(seg.header().words[ShareMemHeader::kWrites], 4u);

  std::vector<uint8_t> odd(ShareMemSeg::kSize + 1);
  auto shifted = *ShareMemSeg::format(std::span<uint8_t>(odd).subspan(1));
  EXPECT_TRUE(shifted.setLw(5, 1));
  EXPECT_EQ(ShareMemSeg::writesOf(odd.data() + 1), std::nullopt);
}

TEST(ShareMemSeg, ReadersFindTheAreasThroughTheHeader) {
  std::vector<uint8_t> mem(ShareMemSeg::kSize + 100);
  ShareMemSeg::format(mem);
  // Move the LW area 100 bytes on; a reader must follow the header, not the fixed offset.
  byteio::put_u32le(mem.data() + 4 * ShareMemHeader::kLwOffset, 400);
  auto seg = ShareMemSeg::open(mem);
  ASSERT_TRUE(seg.has_value());
  seg->setLw(1, 0x0102);
  EXPECT_EQ(slice(mem, 402, 2), exactBytes({0x02, 0x01}));

  // Areas that would end past the segment are refused.
  struct Case {
    size_t word;
    uint32_t value;
  };
  // The first two offsets are one byte too high: size - 19999 + 20000 is size + 1. The third wraps
  // in 32 bits, where 0xFFFFFFF0 + 264 gives 248 and would look as if it fitted, so the end must
  // not be judged from a 32-bit sum.
  for (const Case c : {Case{ShareMemHeader::kLwOffset, static_cast<uint32_t>(mem.size() - 19999)},
                       Case{ShareMemHeader::kLbOffset, static_cast<uint32_t>(mem.size() - 1249)},
                       Case{ShareMemHeader::kProcInfoOffset, 0xFFFFFFF0u}}) {
    std::vector<uint8_t> bad = mem;
    byteio::put_u32le(bad.data() + 4 * c.word, c.value);
    EXPECT_FALSE(ShareMemSeg::open(bad).has_value()) << "word " << c.word;
  }
}

TEST(ShareMemSysV, SegmentAttachesWithItsSizeAndSmallSegmentsAreRefused) {
  const int id = ShareMemSeg::createSegment();
  ASSERT_GE(id, 0);
  {
    // The inner block ends the life of both attachments before the removal, because System V keeps
    // a removed segment until its last detach.
    auto att = ShareMemAttach::attach(id);
    ASSERT_TRUE(att.has_value());
    EXPECT_GE(att->bytes().size(), ShareMemSeg::kSize);
    auto seg = ShareMemSeg::format(att->bytes());
    ASSERT_TRUE(seg.has_value());
    seg->setLw(5, 55);
    // A second attachment in this process sees the same bytes.
    auto other = ShareMemAttach::attach(id);
    ASSERT_TRUE(other.has_value());
    // The second view uses open, since format would clear the word just written.
    EXPECT_EQ(ShareMemSeg::open(other->bytes())->lw(5), 55);
  }
  EXPECT_EQ(ShareMemSeg::removeSegment(id), 0);
  EXPECT_FALSE(ShareMemAttach::attach(id).has_value());
  EXPECT_FALSE(ShareMemAttach::attach(-1).has_value());

  // A valid id is not enough: 1000 bytes cannot hold the 21550-byte layout, so attach must refuse
  // on size.
  const int small = shmget(IPC_PRIVATE, 1000, IPC_CREAT | 0600);
  ASSERT_GE(small, 0);
  EXPECT_FALSE(ShareMemAttach::attach(small).has_value());
  shmctl(small, IPC_RMID, nullptr);
}

TEST(ShareMemSysV, SemaphoreStartsFreeAndPAndVMoveIt) {
  const int id = ShareMemSem::create();
  ASSERT_GE(id, 0);
  ShareMemSem sem(id);
  EXPECT_EQ(sem.value(), 1);
  EXPECT_EQ(sem.P(), 0);
  EXPECT_EQ(sem.value(), 0);
  EXPECT_EQ(sem.V(), 0);
  EXPECT_EQ(sem.value(), 1);
  {
    // The lock takes the semaphore when constructed and gives it back at the end of the block, so
    // the value goes 1, 0, 1.
    ShareMemLock lock(sem);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(sem.value(), 0);
  }
  EXPECT_EQ(sem.value(), 1);
  EXPECT_EQ(ShareMemSem::remove(id), 0);
  // After the removal P fails instead of waiting. A lock can thus exist without holding anything,
  // and its user has to ask held().
  EXPECT_EQ(ShareMemSem(id).P(), -1);
  const ShareMemSem gone(id);
  ShareMemLock none(gone);
  EXPECT_FALSE(none.held());
}

// Empty, but it must be installed: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt semop.
void noteSignal(int) {}

TEST(ShareMemSysV, PGoesOnWaitingWhenASignalInterruptsIt) {
  const int id = ShareMemSem::create();
  ASSERT_GE(id, 0);
  const ShareMemSem sem(id);
  ASSERT_EQ(sem.P(), 0);

  // semop is never restarted after a handler, so without the retry the waiter would fail.
  struct sigaction sa {
  }, old{};
  sa.sa_handler = noteSignal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  // 99 is neither the 0 of success nor the -1 of failure, so finding it later means P has not
  // returned.
  std::atomic<int> result{99};
  std::thread waiter([&] { result = sem.P(); });
  // Gives the waiter time to block inside P before the signal; the second pause gives a wrong
  // early return time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Aimed at the waiting thread, since a signal sent to the process could be handled by the main
  // thread and interrupt nothing.
  pthread_kill(waiter.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), 99);  // still waiting
  EXPECT_EQ(sem.V(), 0);
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  // V raised the value to 1 and the waiter took it at once, so it is 0 again until the V below.
  EXPECT_EQ(sem.value(), 0);
  EXPECT_EQ(sem.V(), 0);
  sigaction(SIGUSR1, &old, nullptr);
  ShareMemSem::remove(id);
}

}  // namespace
