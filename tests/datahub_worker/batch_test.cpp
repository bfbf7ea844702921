// Batch reads of the batch drivers and the CAN worker's cycle, driven in the test's own thread
// against an in-process plug-in that records every call with its entries.
#include "datahub/batch.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datahub/can_worker.h"
#include "datahub/port_worker.h"
#include "datahub/realtime.h"
#include "shared/byteio.h"
#include "tests/datahub/table_helpers.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::addr;

// One record type serves all entry points: batch calls fill entries and spi, single calls fill req
// and count, and an initialisation sets just the name and the mutex. Fields that a call does not
// use keep their defaults.
struct Call {
  std::string entry;  // "reg", "bread", "can", "read", "write", "init"
  std::vector<DrvBatchEntry> entries;
  DrvRegRequest req;
  int32_t count = 0;
  pthread_mutex_t* mutex = nullptr;
  int32_t spi = 0;
};

// The PLC memory as the simulated driver lays it out: per (station, type), element address a of
// size e at bytes a x e.
struct Plc {
  std::map<std::pair<int, int>, Bytes> mem;
  std::vector<Call> calls;
  std::deque<int> results;  // of the data calls in order; 0 once empty

  // Memory comes into being zeroed on first use, 262144 bytes per (station, type), which is room
  // for 65536 elements of 4 bytes. The buffer keeps its size afterwards and map nodes do not move,
  // so a reference held by a test stays valid while other types are added.
  Bytes& memory(int station, int type) {
    Bytes& m = mem[{station, type}];
    if (m.empty()) m.assign(65536 * 4, 0);
    return m;
  }
  // Batch registrations take a result from this queue just as reads and writes do, so a scripted
  // list must count them. With {3} queued and a registration next, it is the registration that is
  // refused. f_init takes none.
  int next() {
    if (results.empty()) return 0;
    int r = results.front();
    results.pop_front();
    return r;
  }
  void fill(DrvBatchEntry& e) {
    const Bytes& m = memory(e.station, e.regType);
    memset(e.value, 0, 4);
    // An element size of 0 means bits. They are packed from the lowest bit of value up, and the
    // cap of 32 keeps them inside its 4 bytes. For address 35 and count 8, bit 42 of the memory
    // (byte 5, bit 2) becomes bit 7 of value[0].
    if (e.elemSize == 0) {
      for (int i = 0; i < e.count && i < 32; ++i) {
        const int b = e.address + i;
        if ((m[b / 8] >> (b % 8)) & 1)
          e.value[i / 8] = static_cast<uint8_t>(e.value[i / 8] | (1u << (i % 8)));
      }
    } else {
      // Exactly one element is copied whatever the count says, as value has room for no more than
      // 4 bytes.
      memcpy(e.value, m.data() + static_cast<size_t>(e.address) * e.elemSize, e.elemSize);
    }
  }
  int batch(const char* what, DrvBatchEntry* e, int n, DrvPortInfo* info, pthread_mutex_t* m, bool read) {
    Call c;
    c.entry = what;
    c.mutex = m;
    c.spi = info->spiFd;
    const int r = next();
    // Values are filled in only for a read that succeeds, so after a failure the caller's entries
    // are as it passed them.
    if (r == 0 && read)
      for (int i = 0; i < n; ++i) fill(e[i]);
    // Copied after the fill, so the log shows the entries as the worker gets them back, values
    // included.
    c.entries.assign(e, e + n);
    calls.push_back(c);
    return r;
  }
  int single(bool write, DrvRegRequest* req, DrvDataDesc* d, pthread_mutex_t* m) {
    Call c;
    c.entry = write ? "write" : "read";
    c.req = *req;
    c.count = d->count;
    c.mutex = m;
    // Logged before the result is known, so failed calls appear in the trace too.
    calls.push_back(c);
    const int r = next();
    // A failed call leaves both the memory and the caller's buffer untouched, which lets the tests
    // check that old data is kept.
    if (r != 0) return r;
    Bytes& mm = memory(req->station, req->regType);
    if (write) {
      // A bit write is logged and answered with 0, but the memory stays as it was.
      if (req->elemSize != 0)
        memcpy(mm.data() + static_cast<size_t>(req->address) * req->elemSize, d->data,
               static_cast<size_t>(d->count) * req->elemSize);
      return 0;
    }
    if (req->elemSize == 0) {
      // Bits are only ever set here, not cleared, so the result is right only if the caller hands
      // in a zeroed buffer.
      for (int i = 0; i < d->count; ++i) {
        const int b = req->address + i;
        if ((mm[b / 8] >> (b % 8)) & 1)
          d->data[i / 8] = static_cast<uint8_t>(d->data[i / 8] | (1u << (i % 8)));
      }
    } else {
      memcpy(d->data, mm.data() + static_cast<size_t>(req->address) * req->elemSize,
             static_cast<size_t>(d->count) * req->elemSize);
    }
    return 0;
  }
  // "reg 127", "bread 127", "can 36", "read 254 1", ...
  std::vector<std::string> trace() const {
    // Single calls show address and count, while batch calls show just the number of entries.
    // Results and values are left out, so a failed call looks the same as a good one.
    std::vector<std::string> v;
    for (const Call& c : calls) {
      if (c.entry == "read" || c.entry == "write")
        v.push_back(c.entry + " " + std::to_string(c.req.address) + " " + std::to_string(c.count));
      else if (c.entry == "init")
        v.push_back("init");
      else
        v.push_back(c.entry + " " + std::to_string(c.entries.size()));
    }
    return v;
  }
};

// The driver entry points are plain functions without a context argument, so they reach the
// running test's memory through this pointer. It is set between SetUp and TearDown only, and no
// worker may call a driver function outside that time.
Plc* plc = nullptr;

int f_read(DrvRegRequest* r, DrvDataDesc* d, DrvPortInfo*, pthread_mutex_t* m) {
  return plc->single(false, r, d, m);
}
int f_write(DrvRegRequest* r, DrvDataDesc* d, DrvPortInfo*, pthread_mutex_t* m) {
  return plc->single(true, r, d, m);
}
// Registration passes read = false: it can be refused through the result queue, but it puts no
// values into the entries.
int f_register(DrvBatchEntry* e, int n, DrvPortInfo* p) { return plc->batch("reg", e, n, p, nullptr, false); }
int f_bread(DrvBatchEntry* e, int n, DrvPortInfo* p) { return plc->batch("bread", e, n, p, nullptr, true); }
int f_can(DrvBatchEntry* e, int n, DrvPortInfo* p, pthread_mutex_t* m) {
  return plc->batch("can", e, n, p, m, true);
}
int f_init(DrvLineCfg*, DrvPortInfo*, pthread_mutex_t* m) {
  Call c;
  c.entry = "init";
  c.mutex = m;
  plc->calls.push_back(c);
  return 0;
}

// With both gaps at 0, blocks that do not touch stay areas of their own, which is what makes the
// area counts in these tests predictable.
ComPortRecord record(uint16_t driver, uint8_t mode = 0) {
  ComPortRecord rec;
  rec.deviceNo = 0;
  rec.workingMode = mode;
  rec.driverNo = driver;
  rec.maxWords = 32;
  rec.maxBits = 64;
  rec.wordGap = 0;
  rec.bitGap = 0;
  return rec;
}

class BatchTest : public testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    plc = &plc_;
  }
  void TearDown() override {
    // The worker goes first, while the driver pointer and the base fixture's tables are still in
    // place.
    w_.reset();
    plc = nullptr;
    TablesTest::TearDown();
  }
  // The entry points are put in by hand instead of being looked up in a plug-in. Calling this
  // again replaces the worker, so the new one starts without the old one's registrations or
  // cursor.
  void make_worker(uint16_t driver) {
    const ComPortRecord rec = record(driver);
    auto bytes = rec.encode();
    w_ = std::make_unique<PortWorker>();
    worker_setup(*w_, bytes.data(), false);
    w_->drv.read = f_read;
    w_->drv.write = f_write;
    w_->drv.omron_read = f_bread;
    w_->drv.omron_register = f_register;
  }
  void make_can_worker(int32_t spi = 7) {
    CanStartRecord start;
    const ComPortRecord rec = record(5, ComPortRecord::kModeCan);
    rec.encode(std::span<uint8_t, ComPortRecord::kSize>(start.port_record));
    start.spi_fd = spi;
    w_ = std::make_unique<PortWorker>();
    can_worker_setup(*w_, start);
    // Only the CAN worker gets an init entry, since its cycle calls it after repeated failures.
    w_->drv.init = f_init;
    w_->drv.read = f_read;
    w_->drv.write = f_write;
    w_->drv.canopen_read = f_can;
  }
  // n one-word blocks of type 3, station 1, two addresses apart: n areas.
  std::vector<OrgBlock*> words(int n, int type = 3, int first = 0) {
    // Each block covers one address and leaves the next one free, so with a word gap of 0 no two
    // are merged. words(130) gives addresses 0, 2, ... 258.
    std::vector<OrgBlock*> v;
    for (int i = 0; i < n; ++i) v.push_back(reg(addr(0, 1, 2, type, first + 2 * i, 1)));
    return v;
  }
  void set_word(int type, int a, uint16_t v) { byteio::put_u16le(plc_.memory(1, type).data() + 2 * a, v); }
  std::vector<std::string> trace_from(size_t i) const {
    std::vector<std::string> t = plc_.trace();
    // The index is clamped, so a trace shorter than expected gives an empty list and a failed
    // comparison instead of an iterator past the end.
    return std::vector<std::string>(t.begin() + static_cast<std::ptrdiff_t>(std::min(i, t.size())), t.end());
  }
  static uint16_t word_of(const OrgBlock* b, int i = 0) { return byteio::get_u16le(b->data + 2 * i); }

  Plc plc_;
  std::unique_ptr<PortWorker> w_;
};

TEST_F(BatchTest, Driver1001BatchesTheFirst127AreasAndReadsTheRestSingly) {
  make_worker(1001);
  std::vector<OrgBlock*> blocks = words(130);
  for (int i = 0; i < 130; ++i) set_word(3, 2 * i, static_cast<uint16_t>(0x1000 + i));
  // The first cycle registers and reads the batch, and the next three read one area each. Cycle
  // five starts the second pass with the batch read alone, as the registration still holds: 2 + 3
  // + 1 + 3 = 9 calls.
  for (int i = 0; i < 8; ++i) port_cycle(*w_);
  EXPECT_EQ(plc_.trace(),
            (std::vector<std::string>{"reg 127", "bread 127", "read 254 1", "read 256 1", "read 258 1",
                                      "bread 127", "read 254 1", "read 256 1", "read 258 1"}));
  ASSERT_EQ(plc_.calls[0].entries.size(), 127u);
  EXPECT_EQ(plc_.calls[0].entries[126].address, 252);
  EXPECT_EQ(plc_.calls[0].entries[126].count, 1);
  for (int i = 0; i < 130; ++i) {
    EXPECT_EQ(blocks[i]->status, 1) << i;
    EXPECT_EQ(word_of(blocks[i]), 0x1000 + i) << i;
  }

  // A failed batch read marks its areas at once and makes the next pass register again.
  plc_.calls.clear();
  // The pass has just ended, so this result meets the batch read. The three single reads still
  // finish their pass before the batch is registered again.
  plc_.results = {2};
  port_cycle(*w_);
  EXPECT_EQ(blocks[0]->status, 2);
  EXPECT_EQ(blocks[126]->status, 2);
  EXPECT_EQ(word_of(blocks[0]), 0x1000);  // data kept
  EXPECT_EQ(blocks[127]->status, 1);
  for (int i = 0; i < 4; ++i) port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"bread 127", "read 254 1", "read 256 1", "read 258 1",
                                                    "reg 127", "bread 127"}));
  EXPECT_EQ(blocks[0]->status, 1);

  // New areas start a new pass, registered again; a refused registration ends the cycle and is
  // tried again in the next one.
  reg(addr(0, 1, 2, 3, 1000, 1));
  plc_.calls.clear();
  // The cursor stood after the batch, yet the new area makes the next call a registration instead
  // of "read 254 1". Cycle one is refused, cycle two registers and reads, cycles three to six read
  // 254, 256, 258 and 1000 singly.
  plc_.results = {3};
  for (int i = 0; i < 8; ++i) port_cycle(*w_);
  std::vector<std::string> t = plc_.trace();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0], "reg 127");
  EXPECT_EQ(blocks[0]->status, 1);  // registered and read again since
  EXPECT_EQ(std::count(t.begin(), t.end(), "reg 127"), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), "read 1000 1"), 1);
}

TEST_F(BatchTest, Driver1001SelectionByCost) {
  make_worker(1001);
  // Bits 0-15 cost 2 (start mod 16 + count > 15), bits 18-21 cost 1, bytes count 2.
  reg(addr(0, 1, 0, 1, 0, 16));
  // 50 mod 16 is 2, and 2 + 4 = 6 is not above 15, so this area costs 1. Together with the 2
  // before it and the 124 words the cost is 127, spread over 126 entries.
  reg(addr(0, 1, 0, 1, 50, 4));
  words(124);                   // cost 124: 127 with the three above ...
  reg(addr(0, 1, 2, 4, 0, 1));  // ... so this area (type 4 after type 3) is read singly
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"reg 126", "bread 126"}));
  // An area of type 128 ends the selection before it.
  links_clear();
  make_worker(1001);
  plc_.calls.clear();
  words(3);
  words(2, 128, 100);
  words(2, 130, 200);  // after the type 128 areas in the list: not reached
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"reg 3", "bread 3"}));
}

TEST_F(BatchTest, Driver422ChunksOf70AndSingleReadsFromType128) {
  make_worker(422);
  words(150);
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(),
            (std::vector<std::string>{"reg 70", "bread 70", "reg 70", "bread 70", "reg 10", "bread 10"}));
  port_cycle(*w_);  // unchanged: read only
  EXPECT_EQ(trace_from(6), (std::vector<std::string>{"bread 70", "bread 70", "bread 10"}));
  // A failed read ends the cycle and the next one registers again.
  plc_.calls.clear();
  // The first chunk succeeds and the second fails, so the third is not asked for. The next cycle
  // registers all three chunks again, not just the failed one.
  plc_.results = {0, 2};
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"bread 70", "bread 70"}));
  port_cycle(*w_);
  EXPECT_EQ(trace_from(2),
            (std::vector<std::string>{"reg 70", "bread 70", "reg 70", "bread 70", "reg 10", "bread 10"}));

  links_clear();
  make_worker(422);
  plc_.calls.clear();
  std::vector<OrgBlock*> a = words(2);
  std::vector<OrgBlock*> b = words(1, 128, 40);
  std::vector<OrgBlock*> c = words(1, 130, 60);
  set_word(128, 40, 0x128);
  set_word(130, 60, 0x130);
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"reg 2", "bread 2", "read 40 1", "read 60 1"}));
  EXPECT_EQ(b[0]->status, 1);
  EXPECT_EQ(word_of(b[0]), 0x128);
  EXPECT_EQ(word_of(c[0]), 0x130);
  // One cycle has gone through the whole list, single reads included, so the cursor stands on the
  // element before the tail.
  EXPECT_EQ(w_->areas.cursor, w_->areas.tail()->prev);
}

TEST_F(BatchTest, Driver404BitAreasOfAtMost32AndElementsAtTheirBytes) {
  make_worker(404);
  OrgBlock* bits = reg(addr(0, 1, 0, 1, 3, 40));
  OrgBlock* bytes = reg(addr(0, 1, 1, 2, 10, 4, 1));
  OrgBlock* dwords = reg(addr(0, 1, 4, 5, 20, 2, 4));
  Bytes& bm = plc_.memory(1, 1);
  bm[0] = 0x08;  // bit 3
  bm[5] = 0x04;  // bit 42, the last of the block
  Bytes& cm = plc_.memory(1, 2);
  for (int i = 0; i < 4; ++i) cm[10 + i] = static_cast<uint8_t>(0xB0 + i);
  // Element 20 of 4 bytes starts at byte 80, element 21 at byte 84.
  byteio::put_u32le(plc_.memory(1, 5).data() + 80, 0x11223344);
  byteio::put_u32le(plc_.memory(1, 5).data() + 84, 0x55667788);
  port_cycle(*w_);
  // The 40 bits make two entries, of 32 and 8, while bytes and double words get one entry per
  // element: 2 + 4 + 2 = 8.
  ASSERT_EQ(plc_.trace(), (std::vector<std::string>{"reg 8", "bread 8"}));
  const std::vector<DrvBatchEntry>& e = plc_.calls[1].entries;
  EXPECT_EQ(e[0].elemSize, 0);
  EXPECT_EQ(e[0].address, 3);
  EXPECT_EQ(e[0].count, 32);
  EXPECT_EQ(e[1].address, 35);
  EXPECT_EQ(e[1].count, 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[2 + i].address, 10 + i);
  EXPECT_EQ(e[6].address, 20);
  EXPECT_EQ(e[7].address, 21);
  EXPECT_EQ(e[7].elemSize, 4);
  EXPECT_EQ(bits->status, 1);
  // Block data counts from the block's start: bit 3 lands in bit 0 of the first byte, and bit 42,
  // at offset 39, in bit 7 of the fifth.
  EXPECT_EQ(Bytes(bits->data, bits->data + 5), (Bytes{0x01, 0, 0, 0, 0x80}));
  EXPECT_EQ(bytes->status, 1);
  EXPECT_EQ(Bytes(bytes->data, bytes->data + 4), (Bytes{0xB0, 0xB1, 0xB2, 0xB3}));
  EXPECT_EQ(dwords->status, 1);
  EXPECT_EQ(byteio::get_u32le(dwords->data), 0x11223344u);
  EXPECT_EQ(byteio::get_u32le(dwords->data + 4), 0x55667788u);
  // Every area is read singly as well, from the first; then the next pass is a batch again.
  for (int i = 0; i < 5; ++i) port_cycle(*w_);
  EXPECT_EQ(trace_from(2),
            (std::vector<std::string>{"read 3 32", "read 35 8", "read 10 4", "read 20 2", "bread 8"}));
}

TEST_F(BatchTest, OmronStoreKeepsAFailedPartOfABlockUntilItsStartIsReadAgain) {
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 3));
  const Bytes v{1, 0, 2, 0, 3, 0};
  auto area = [](int32_t start) {
    OptArea a;
    a.port = 0;
    a.station = 1;
    a.elem = 2;
    a.type = 3;
    a.start = start;
    a.count = 1;
    return a;
  };
  // The block is fed in three parts of one word. The middle one fails with 3, so its word stays 0.
  // The good third part stores its data but neither clears the status nor sets the stamp.
  refresh_ORG_buff_omron(area(0), v.data(), 2, 1);
  refresh_ORG_buff_omron(area(1), v.data() + 2, 2, 3);
  refresh_ORG_buff_omron(area(2), v.data() + 4, 2, 1);
  EXPECT_EQ(b->status, 3);
  EXPECT_EQ(b->stamp, 0u);
  EXPECT_EQ(Bytes(b->data, b->data + 6), (Bytes{1, 0, 0, 0, 3, 0}));
  refresh_ORG_buff_omron(area(0), v.data(), 2, 1);
  refresh_ORG_buff_omron(area(1), v.data() + 2, 2, 1);
  refresh_ORG_buff_omron(area(2), v.data() + 4, 2, 1);
  EXPECT_EQ(b->status, 1);
  EXPECT_NE(b->stamp, 0u);
  EXPECT_EQ(Bytes(b->data, b->data + 6), v);
}

TEST_F(BatchTest, CanReadsEveryAreaEachCycleInBatchesOf36) {
  make_can_worker(7);
  std::vector<OrgBlock*> blocks = words(40);
  for (int i = 0; i < 40; ++i) set_word(3, 2 * i, static_cast<uint16_t>(i + 1));
  can_cycle(*w_);
  can_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"can 36", "can 4", "can 36", "can 4"}));
  for (const Call& c : plc_.calls) {
    EXPECT_EQ(c.mutex, &spi_mutex);
    EXPECT_EQ(c.spi, 7);
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(word_of(blocks[i]), i + 1) << i;

  // A failed second batch shows its blocks failed at once; the first stays good.
  plc_.results = {0, 2};
  can_cycle(*w_);
  EXPECT_EQ(blocks[35]->status, 1);
  EXPECT_EQ(blocks[36]->status, 2);
  EXPECT_EQ(w_->can_failures, 1);
  // The good second batch brings the failure count back to 0 although the first batch of the same
  // cycle failed.
  plc_.results = {3, 0};
  can_cycle(*w_);
  EXPECT_EQ(blocks[0]->status, 3);
  EXPECT_EQ(blocks[39]->status, 1);
  EXPECT_EQ(w_->can_failures, 0);
}

TEST_F(BatchTest, CanFailureCountReinitialisesAfterNine) {
  make_can_worker();
  words(1);
  plc_.results = std::deque<int>(9, 2);
  ::testing::internal::CaptureStdout();
  // Nine results are scripted for ten cycles, so the last read finds the queue empty and succeeds.
  for (int i = 0; i < 10; ++i) can_cycle(*w_);
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::string want;
  for (int i = 1; i <= 9; ++i) want += "1++++can_plc_no_response=" + std::to_string(i) + "\r\n";
  want += "reinit LPC2119********************\r1++++can_plc_no_response=0\r\n";
  EXPECT_EQ(out, want);
  std::vector<std::string> t = plc_.trace();
  EXPECT_EQ(std::count(t.begin(), t.end(), "init"), 1);
  // The nine failed reads are entries 0 to 8, so the initialisation follows directly on the ninth.
  EXPECT_EQ(t[9], "init");
  EXPECT_EQ(plc_.calls[9].mutex, &spi_mutex);

  // Seven failures, then a good read: the count starts again without an initialisation.
  plc_.calls.clear();
  plc_.results = std::deque<int>(7, 3);
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 8; ++i) can_cycle(*w_);
  const std::string out2 = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out2.find("=7\r\n1++++can_plc_no_response=0\r\n"), std::string::npos) << out2;
  EXPECT_EQ(out2.find("reinit"), std::string::npos);
  t = plc_.trace();
  EXPECT_EQ(std::count(t.begin(), t.end(), "init"), 0);
}

TEST_F(BatchTest, CanLinksAreSingleCallsWithTheMutex) {
  make_can_worker();
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 4));
  // A write that fails is not repeated; one that succeeds goes into the blocks.
  auto queue = [](const VRegAddr& a, int kind, const Bytes& data) {
    RealLink* l = new_realtime_link(std::max<int32_t>(2, static_cast<int32_t>(data.size())));
    memcpy(l->data, data.data(), data.size());
    std::lock_guard<std::mutex> lock(mutex);
    insert_realtime_link(l, a, kind);
    return l;
  };
  // Only the first write fails. The simulated memory then keeps 0 at address 1, so the area read
  // that follows in the same cycle cannot bring the refused value into the block either.
  plc_.results = {2};
  RealLink* l1 = queue(addr(0, 1, 2, 3, 1, 1), kLinkWrite, {0x34, 0x12});
  RealLink* l2 = queue(addr(0, 1, 2, 3, 2, 1), kLinkWrite, {0x78, 0x56});
  can_cycle(*w_);
  // Both links are served in one cycle, ahead of the areas. The one block of four words goes out
  // as four entries.
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"write 1 1", "write 2 1", "can 4"}));
  for (const Call& c : plc_.calls) EXPECT_EQ(c.mutex, &spi_mutex);
  EXPECT_EQ(word_of(b, 1), 0);
  EXPECT_EQ(word_of(b, 2), 0x5678);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(l1->status, 2);
  EXPECT_EQ(l2->status, 1);
}

}  // namespace
}  // namespace datahub
