// Batch reads and registration, the CANopen read under the co-processor mutex, and the slave loop.
#include <atomic>
#include <thread>

#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tests/plugins_sim_plc/sim_plc_fixture.h"

using sim_plc::Control;

namespace {

// Takes plain ints so that the tables stay short; they are narrowed to the field widths without a
// check. The value is filled with 0xEE so that a test can tell bytes the driver never touched from
// bytes it set to 0.
DrvBatchEntry entry(int station, int elem, int type, int address, int count) {
  DrvBatchEntry e;
  e.station = uint16_t(station);
  e.elemSize = uint8_t(elem);
  e.regType = uint8_t(type);
  e.address = address;
  e.count = uint16_t(count);
  for (auto& v : e.value) v = 0xEE;
  return e;
}

std::vector<uint8_t> value(const DrvBatchEntry& e) { return {e.value, e.value + 4}; }

}  // namespace

// One batch mixes words, a byte, a double word and bits from two stations. The expected values
// show that an entry's four bytes are filled from the low end and the rest are cleared.
TEST_F(SimPlcTest, BatchReadFillsEachEntrysValue) {
  LoadedDriver d = load(0);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 100, {0x1111, 0x2222}));
  ASSERT_TRUE(plc_.write_bytes(0, 2, 6, 7, {0x77}));
  ASSERT_TRUE(plc_.write_dwords(0, 1, 8, 3, {0xA1B2C3D4}));
  // Bits 14-19 cross a 16-bit word.
  ASSERT_TRUE(plc_.write_bits(0, 1, 0, 14, {true, false, true, true, false, true}));
  // The arguments are station, element size in bytes, register type, address and count; size 0
  // stands for bits.
  std::vector<DrvBatchEntry> entries = {entry(1, 2, 4, 100, 1), entry(1, 2, 4, 101, 1), entry(2, 1, 6, 7, 1),
                                        entry(1, 4, 8, 3, 1), entry(1, 0, 0, 14, 6)};
  DrvPortInfo info;
  ASSERT_EQ(d.omron_register(entries.data(), int(entries.size()), &info), 0);
  EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}));  // registering reads nothing
  ASSERT_EQ(d.omron_read(entries.data(), int(entries.size()), &info), 0);
  EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{0x11, 0x11, 0, 0}));
  EXPECT_EQ(value(entries[1]), (std::vector<uint8_t>{0x22, 0x22, 0, 0}));
  EXPECT_EQ(value(entries[2]), (std::vector<uint8_t>{0x77, 0, 0, 0}));
  // Low byte first: 0xA1B2C3D4 is stored as D4 C3 B2 A1.
  EXPECT_EQ(value(entries[3]), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
  // The first, third, fourth and sixth bits were set, which gives 1 + 4 + 8 + 32 = 45.
  EXPECT_EQ(value(entries[4]), (std::vector<uint8_t>{0b101101, 0, 0, 0}));

  auto log = plc_.log(0);
  // The plc_ writes that prepared the memory are not logged, so just the two driver calls appear,
  // with the entries in the order given.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].entry, kZqOmronPlcRegister);
  EXPECT_EQ(log[1].entry, kZqOmronPlcRead);
  EXPECT_EQ(log[1].num("entries"), 5);
  ASSERT_EQ(log[1].entries.size(), 5u);
  EXPECT_EQ(log[1].entries[4].at("addr"), "14");
  EXPECT_EQ(log[1].entries[4].at("count"), "6");
  EXPECT_EQ(log[1].entries[2].at("station"), "2");
}

// A batch is answered whole or not at all: one bad entry makes both calls return 3, and the good
// entry beside it stays untouched.
TEST_F(SimPlcTest, BatchWithAnEntryThatCannotBeAnsweredFailsWhole) {
  struct Case {
    const char* what;
    DrvBatchEntry bad;
  };
  const Case cases[] = {
      {"33 bits do not fit the value", entry(1, 0, 0, 0, 33)},
      {"two double words do not fit", entry(1, 4, 8, 0, 2)},
      {"address past the memory", entry(1, 2, 4, sim_plc::kAddressCount, 1)},
      {"count 0", entry(1, 2, 4, 0, 0)},
  };
  LoadedDriver d = load(0);
  DrvPortInfo info;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The good entry comes first, so a driver that filled values while still checking would be
    // caught by the 0xEE test below.
    std::vector<DrvBatchEntry> entries = {entry(1, 2, 4, 0, 1), c.bad};
    EXPECT_EQ(d.omron_register(entries.data(), 2, &info), 3);
    EXPECT_EQ(d.omron_read(entries.data(), 2, &info), 3);
    EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}));
  }
  EXPECT_EQ(d.omron_read(nullptr, 1, &info), 3);
  // A null pointer is accepted when the count says there is nothing to read.
  EXPECT_EQ(d.omron_read(nullptr, 0, &info), 0);
}

TEST_F(SimPlcTest, BatchCallsTakeTheControlFaults) {
  LoadedDriver d = load(0);
  Control c;
  c.result = 2;
  // The count is shared by the different calls: the registration uses up one failure and the first
  // CANopen read the other, so the third call succeeds.
  c.failNext = 2;
  ASSERT_TRUE(plc_.set_control(0, c));
  std::vector<DrvBatchEntry> entries = {entry(1, 2, 4, 0, 1)};
  DrvPortInfo info;
  pthread_mutex_t spi = PTHREAD_MUTEX_INITIALIZER;
  EXPECT_EQ(d.omron_register(entries.data(), 1, &info), 2);
  EXPECT_EQ(d.canopen_read(entries.data(), 1, &info, &spi), 2);
  EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(d.canopen_read(entries.data(), 1, &info, &spi), 0);
  // This memory was never written, so the zeros replacing 0xEE show that the read took place.
  EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(SimPlcTest, CanopenReadWaitsForTheCoprocessorMutex) {
  LoadedDriver d = load(0);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 0, {0x0102}));
  pthread_mutex_t spi = PTHREAD_MUTEX_INITIALIZER;
  std::vector<DrvBatchEntry> entries(40);
  for (int i = 0; i < 40; ++i) entries[size_t(i)] = entry(1, 2, 4, i, 1);
  DrvPortInfo info;
  info.workingMode = ComPortRecord::kModeCan;
  // Locked before the thread starts, so the read cannot slip through ahead of the lock.
  ASSERT_EQ(pthread_mutex_lock(&spi), 0);
  std::atomic<bool> done{false};
  std::atomic<int> rc{-1};
  std::thread t([&] {
    rc.store(d.canopen_read(entries.data(), 36, &info, &spi));
    // Stored after the result, so done means that the call has come back.
    done.store(true);
  });
  // Time enough for a read that ignored the mutex to finish; the check after it must still find
  // the call waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_FALSE(done.load());
  ASSERT_EQ(pthread_mutex_unlock(&spi), 0);
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(rc.load(), 0);
  // The word 0x0102 with its low byte first.
  EXPECT_EQ(value(entries[0]), (std::vector<uint8_t>{2, 1, 0, 0}));
  EXPECT_EQ(value(entries[36]), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}));  // not in this call
  // The mutex is free again: a second call of the rest goes through at once.
  EXPECT_EQ(d.canopen_read(entries.data() + 36, 4, &info, &spi), 0);
  auto calls = plc_.calls(0, kZqCanopenPlcRead);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].num("entries"), 36);
  EXPECT_EQ(calls[1].num("entries"), 4);
  // The log names the mutex handed over: the same one in both calls, and not a null pointer.
  EXPECT_EQ(calls[0].fields.at("mutex"), calls[1].fields.at("mutex"));
  EXPECT_NE(calls[0].fields.at("mutex"), "0");
}

// Stands in for the shared memory with ordinary buffers, while the semaphore is a real one. System
// semaphores outlive the process, so TearDown has to remove it.
class SimPlcSlaveTest : public SimPlcTest {
 protected:
  void SetUp() override {
    SimPlcTest::SetUp();
    semid_ = ShareMemSem::create();
    ASSERT_GE(semid_, 0);
  }
  void TearDown() override {
    // Skipped when creation failed or when a test has already removed the semaphore and set the id
    // to -1.
    if (semid_ >= 0) ShareMemSem::remove(semid_);
    SimPlcTest::TearDown();
  }
  // Word n lies at kLwOffset + 2 * n, low byte first.
  uint16_t lw(int n) const { return byteio::get_u16le(seg_.data() + ShareMemSeg::kLwOffset + 2 * n); }
  uint8_t* local_short() { return seg_.data() + ShareMemSeg::kLwOffset; }
  uint32_t* local_bit() { return lb_; }

  int semid_ = -1;
  std::vector<uint8_t> seg_ = std::vector<uint8_t>(ShareMemSeg::kSize);
  // The extra element leaves room for a last, partly used word when the bit count is not a
  // multiple of 32.
  uint32_t lb_[ShareMemSeg::kLbCount / 32 + 1] = {};
};

TEST_F(SimPlcSlaveTest, SlaveLoopSetsItsWordAndBitUnderTheSemaphoreAndReturns) {
  LoadedDriver d = load(1);
  Control c;
  c.slaveLw = 9999;  // the last word
  c.slaveLb = 37;
  // Keeps the loop running for 50 ms before it returns, which is measured here by the clock and
  // below by the log's time stamps.
  c.slaveMs = 50;
  ASSERT_TRUE(plc_.set_control(1, c));
  DrvPortInfo info;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(d.slave_main(12, local_bit(), local_short(), semid_, &info, nullptr), 0);
  EXPECT_GE(elapsed_ms(t0), 50);
  EXPECT_EQ(lw(9999), 12);  // the station, without slave_value
  EXPECT_EQ(lw(9998), 0);
  // Bit 37 is bit 5 of the second 32-bit word, since 37 = 32 + 5.
  EXPECT_EQ(lb_[1], 1u << 5);
  EXPECT_EQ(lb_[0], 0u);
  // Back at 1, so the loop released the semaphore it had taken.
  EXPECT_EQ(ShareMemSem(semid_).value(), 1);

  // The control is reused, so word 9999 and bit 37 stay selected; the explicit value now takes the
  // place of the station number.
  c.slaveValue = 4660;
  c.slaveMs = 0;
  ASSERT_TRUE(plc_.set_control(1, c));
  d.slave_main(-3, local_bit(), local_short(), semid_, &info, nullptr);
  EXPECT_EQ(lw(9999), 4660);

  auto log = plc_.calls(1, kZqPlcSlaveMain);
  // A call logs one line when it starts and one when it returns, so the second call begins at
  // index 2.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].num("station"), 12);
  EXPECT_EQ(log[0].num("lw"), 9999);
  EXPECT_EQ(log[0].num("lb"), 37);
  EXPECT_EQ(log[1].flags, std::vector<std::string>{"returned"});
  // t_us counts microseconds, so the 50 ms appear as 50,000.
  EXPECT_GE(log[1].num("t_us") - log[0].num("t_us"), 50000);
  EXPECT_EQ(log[2].num("station"), -3);
}

TEST_F(SimPlcSlaveTest, SlaveLoopRefusesWordsOutsideTheAreaAndABadSemaphore) {
  LoadedDriver d = load(0);
  Control c;
  // One past the last word, 9999.
  c.slaveLw = 10000;
  ASSERT_TRUE(plc_.set_control(0, c));
  DrvPortInfo info;
  d.slave_main(1, local_bit(), local_short(), semid_, &info, nullptr);
  c.slaveLw = 5;
  ASSERT_TRUE(plc_.set_control(0, c));
  ShareMemSem::remove(semid_);
  const int gone = semid_;
  // The id is kept in gone for the calls below, while TearDown must not remove the semaphore
  // again.
  semid_ = -1;
  d.slave_main(1, local_bit(), local_short(), gone, &info, nullptr);
  d.slave_main(1, local_bit(), nullptr, gone, &info, nullptr);
  // The buffer started out as zeros, so equality with a fresh one shows that none of the three
  // calls wrote to it.
  EXPECT_EQ(seg_, std::vector<uint8_t>(ShareMemSeg::kSize));

  auto log = plc_.calls(0, kZqPlcSlaveMain);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].fields.at("lw"), "refused");
  EXPECT_EQ(log[2].fields.at("sem"), "failed");
  // Both the area and the semaphore are bad in this call, and the log reports the area: it is
  // checked before the semaphore is taken.
  EXPECT_EQ(log[4].fields.at("lw"), "refused");
}
